// The form panel's editor commands: the key table, which commands leave the
// current field first, what the panel does with each itself, and how the
// navigators' and turners' notices become commands. Free of any toolkit: the
// window maps its key events onto PanelKey before asking.
#pragma once
#include <cstdint>

#include "editor/editorcommands.h"

namespace qvo::editor {

// Keys the table binds. Letters and digits are their upper-case ASCII code.
enum PanelKey : int {
  kKeyTab = 0x100,
  kKeyEnter,
  kKeyEsc,
  kKeyUp,
  kKeyDown,
  kKeyLeft,
  kKeyRight,
  kKeyPageUp,
  kKeyPageDown,
  kKeyHome,
  kKeyEnd,
  kKeyF1,
  kKeyF3,
  kKeyF11,
  kKeyF12,
};

enum PanelShift : unsigned {
  kShiftNone = 0,
  kShift = 1,
  kCtrl = 2,
  kAlt = 4,
};

// The command bound to Key with exactly the modifiers Shift; kCmdNone when
// the key is not bound (it is then the field editor's own).
int CommandForKey(int key, unsigned shift);

// Whether the command validates and stores the editor's value and runs the
// controller's field exit before it runs.
bool CommandLeavesField(int command);

// What the panel does with a command after the field exit.
enum class PanelStep {
  Move,            // moves among fields (266 272 274 284 287 291 299 301)
  PageUp,          // 267
  PageDown,        // 268
  ScrollHome,      // 269
  ScrollScreenRight,  // 270
  ScrollLeft,      // 279
  ScrollRight,     // 280
  ScrollUp,        // 281
  ScrollDown,      // 282
  PrevPage,        // 275
  NextPage,        // 276
  FirstPage,       // 277
  LastPage,        // 278
  End,             // 285 313
  RecordAction,    // 288 289 295 302 303 311 312
  TurnerRow,       // 305 306
  CodeList,        // 307
  PutChosenText,   // 308
  GroupRow,        // 309
  Help,            // 324
  Nothing,         // 310
  Controller,      // every other number: the controller's command callback
};
PanelStep StepForCommand(int command);

// The record action of a record command: 289 previous (2), 288 next (3),
// 302 first (1), 303 last (4), 295 delete (8), 312 new (7); 311 takes the
// argument. -1 for any other command.
int RecordActionFor(int command, int argument);

// A navigator's, turner's or header's notice (kind in the low word, argument
// in the low byte of the high word) as a command with its argument.
struct NoticeCommand {
  int command = kCmdNone;
  intptr_t argument = 0;  // a turner's window for 305, 306 and 309
};
NoticeCommand CommandForNotice(uint32_t wParam, intptr_t lParam);

// The argument of a notice: kind in the low word, Argument in the high word.
constexpr uint32_t MakeNotice(int kind, int argument) {
  return (uint32_t(argument & 0xFFFF) << 16) | uint32_t(kind & 0xFFFF);
}

}  // namespace qvo::editor
