/*
 * Turns keys and window notices into editor commands and sorts the commands by what the panel must
 * do with them. A key goes through the binding table and a notice through its packed words; the
 * resulting command is then tested for leaving the field, mapped to a panel step and, for record
 * commands, to an action number. The functions keep no state, so the order of work, field exit
 * before step, is the caller's to keep.
 */
#include "editor/panelkeys.h"

#include <iterator>

namespace qvo::editor {
namespace {

// One row per key and exact modifier set. The pairs are distinct, so their order does not matter;
// a repeated pair would be shadowed by the earlier row.
struct Binding {
  int key;
  unsigned shift;
  int command;
};

// The editor's key bindings: the one table the panel and both field editors
// consult.
constexpr Binding kBindings[] = {
    {kKeyTab, kShiftNone, kCmdNextField},
    {kKeyTab, kShift, kCmdPrevField},
    {kKeyEnter, kShiftNone, kCmdEnterField},
    {kKeyUp, kShiftNone, kCmdFieldUp},
    {kKeyDown, kShiftNone, kCmdFieldDown},
    {kKeyPageUp, kShiftNone, kCmdPageUp},
    {kKeyPageDown, kShiftNone, kCmdPageDown},
    {kKeyHome, kShift, kCmdScrollHome},
    {kKeyEnd, kShift, kCmdScrollScreenRight},
    {kKeyPageUp, kCtrl, kCmdPrevPage},
    {kKeyPageDown, kCtrl, kCmdNextPage},
    {kKeyHome, kCtrl, kCmdFirstPage},
    {kKeyEnd, kCtrl, kCmdLastPage},
    {kKeyLeft, kCtrl, kCmdScrollLeft},
    {kKeyRight, kCtrl, kCmdScrollRight},
    {kKeyUp, kCtrl, kCmdScrollUp},
    {kKeyDown, kCtrl, kCmdScrollDown},
    {kKeyEsc, kShiftNone, kCmdEnd},
    {kKeyF1, kShiftNone, kCmdHelp},
    {kKeyF3, kShiftNone, kCmdRefreshNavigator},
    {kKeyF11, kShiftNone, kCmdPrevRecord},
    {kKeyF12, kShiftNone, kCmdNextRecord},
    {kKeyF11, kCtrl, kCmdFirstRecord},
    {kKeyF12, kCtrl, kCmdLastRecord},
    {'R', kAlt, kCmdCodeList},
    {'3', kAlt, kCmdSwitchTask},
    {'6', kAlt, kCmdKeyFunction1},
    {'7', kAlt, kCmdKeyFunction2},
    {'8', kAlt, kCmdKeyFunction3},
    {'J', kAlt, kCmdOverview},
    {'H', kAlt, kCmdCheck},
    {'G', kAlt, kCmdKeyRange},
    {'K', kAlt, kCmdFindKey},
    {'N', kAlt, kCmdGotoRecord},
    {'U', kAlt, kCmdChooseOrder},
    {'L', kAlt, kCmdOverviewAll},
};

}  // namespace

// Modifiers are compared whole, so Ctrl+Shift (3) does not match a Ctrl row.
int CommandForKey(int key, unsigned shift) {
  // Folds 'r' to 'R' to fit the table; the special keys start at 0x100 and are out of this range.
  if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
  for (const Binding& b : kBindings)
    if (b.key == key && b.shift == shift) return b.command;
  return kCmdNone;
}

// Scrolling within the page (267 to 270, 279 to 282) keeps the field, while page changes (275 to
// 278) leave it.
bool CommandLeavesField(int c) {
  return c == 266 || c == 272 || (c >= 274 && c <= 278) || c == 284 || c == 285 || (c >= 287 && c <= 289) ||
         (c >= 292 && c <= 295) || (c >= 299 && c <= 307) || (c >= 311 && c <= 323);
}

PanelStep StepForCommand(int c) {
  switch (c) {
    case 266: case 272: case 274: case 284: case 287: case 291: case 299: case 301:
      return PanelStep::Move;
    case 267: return PanelStep::PageUp;
    case 268: return PanelStep::PageDown;
    case 269: return PanelStep::ScrollHome;
    case 270: return PanelStep::ScrollScreenRight;
    case 279: return PanelStep::ScrollLeft;
    case 280: return PanelStep::ScrollRight;
    case 281: return PanelStep::ScrollUp;
    case 282: return PanelStep::ScrollDown;
    case 275: return PanelStep::PrevPage;
    case 276: return PanelStep::NextPage;
    case 277: return PanelStep::FirstPage;
    case 278: return PanelStep::LastPage;
    case 285: case 313: return PanelStep::End;
    // These are the commands RecordActionFor knows; one added here needs a case there too, or its
    // action comes out as -1.
    case 288: case 289: case 295: case 302: case 303: case 311: case 312:
      return PanelStep::RecordAction;
    case 305: case 306: return PanelStep::TurnerRow;
    case 307: return PanelStep::CodeList;
    case 308: return PanelStep::PutChosenText;
    case 309: return PanelStep::GroupRow;
    case 324: return PanelStep::Help;
    case 310: return PanelStep::Nothing;
    // Unlisted numbers, unknown ones included, are passed on to the controller.
    default: return PanelStep::Controller;
  }
}

int RecordActionFor(int command, int argument) {
  switch (command) {
    case 289: return 2;
    case 288: return 3;
    case 302: return 1;
    case 303: return 4;
    case 295: return 8;
    case 312: return 7;
    case 311: return argument;
    default: return -1;
  }
}

NoticeCommand CommandForNotice(uint32_t wParam, intptr_t lParam) {
  const int kind = int(wParam & 0xFFFF);
  // Only the low byte of the argument is read, so -1 packed by MakeNotice arrives as 255.
  const int arg = int((wParam >> 16) & 0xFF);
  switch (kind) {
    case 1: return {kCmdRecordAction, arg};
    // Bit 0x80 is the sign of that byte: -1 turns back, while 0 and 1 turn forward.
    case 2: return {(arg & 0x80) ? kCmdPrevPage : kCmdNextPage, 0};
    case 3: return {kCmdStay, 0};
    // 0 is the group row itself, 255 (a packed -1) the previous row and other values the next;
    // lParam travels along as the turner's window.
    case 4: return {arg == 0 ? kCmdGroupRow : arg == 255 ? kCmdTurnerPrev : kCmdTurnerNext, lParam};
    default: return {};
  }
}

}  // namespace qvo::editor
