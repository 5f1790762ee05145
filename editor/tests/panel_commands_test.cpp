// The form panel's key table, which commands leave the field, the panel's
// own steps and the notices of navigators and turners.
#include <gtest/gtest.h>

#include "editor/panelkeys.h"

namespace qvo::editor {
namespace {

// Pins the panel's lookups with literal command numbers: key plus modifiers to command, command to
// leaving the field, to step and to record action, and packed notice to command. The tests share
// no state and run in any order. The numbers tie them together: Esc gives 285, which must then
// leave the field and map to PanelStep::End. Renumbering a command therefore means changing
// several tables here.
TEST(PanelKeys, TableBindsEachKeyWithItsModifiers) {
  struct Case {
    int key;
    unsigned shift;
    int command;
  };
  // Modifiers must match exactly, not as a subset: H with Alt gives 292, but H with Alt and Shift
  // gives 0.
  const Case cases[] = {
      {kKeyTab, kShiftNone, 266},  {kKeyTab, kShift, 284},       {kKeyEnter, kShiftNone, 299},
      {kKeyUp, kShiftNone, 272},   {kKeyDown, kShiftNone, 274},  {kKeyPageUp, kShiftNone, 267},
      {kKeyPageDown, kShiftNone, 268}, {kKeyHome, kShift, 269},  {kKeyEnd, kShift, 270},
      {kKeyPageUp, kCtrl, 275},    {kKeyPageDown, kCtrl, 276},   {kKeyHome, kCtrl, 277},
      {kKeyEnd, kCtrl, 278},       {kKeyLeft, kCtrl, 279},       {kKeyRight, kCtrl, 280},
      {kKeyUp, kCtrl, 281},        {kKeyDown, kCtrl, 282},       {kKeyEsc, kShiftNone, 285},
      {kKeyF1, kShiftNone, 324},   {kKeyF3, kShiftNone, 283},    {kKeyF11, kShiftNone, 289},
      {kKeyF12, kShiftNone, 288},  {kKeyF11, kCtrl, 302},        {kKeyF12, kCtrl, 303},
      {'R', kAlt, 307}, {'3', kAlt, 313}, {'6', kAlt, 296}, {'7', kAlt, 297}, {'8', kAlt, 298},
      {'J', kAlt, 314}, {'H', kAlt, 292}, {'G', kAlt, 320}, {'K', kAlt, 315}, {'N', kAlt, 316},
      {'U', kAlt, 319}, {'L', kAlt, 317},
      {'h', kAlt, 292},  // a lower-case letter is the same key
      // Unbound: the field editor keeps them.
      {'H', kShiftNone, 0}, {kKeyLeft, kShiftNone, 0}, {kKeyTab, kCtrl, 0}, {kKeyF12, kShift, 0},
      {'H', kAlt | kShift, 0}, {'9', kAlt, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CommandForKey(c.key, c.shift), c.command) << "key " << c.key << " shift " << c.shift;
}

TEST(PanelKeys, FieldExitAndStepsFollowTheCommandNumbers) {
  // Neighbouring numbers differ, so no simple range works: 272 and 274 leave, 273 stays. The 0 of
  // an unbound key must stay too.
  const int leaving[] = {266, 272, 274, 275, 278, 284, 285, 287, 288, 289, 292, 295, 299, 300, 307, 311, 323};
  const int staying[] = {0, 265, 267, 268, 269, 270, 271, 273, 279, 282, 283, 286, 290, 291, 296, 298, 308, 310, 324};
  for (int c : leaving) EXPECT_TRUE(CommandLeavesField(c)) << c;
  for (int c : staying) EXPECT_FALSE(CommandLeavesField(c)) << c;

  // The step doesn't follow from leaving the field: 287 leaves and 291 stays, yet both are Move.
  EXPECT_EQ(StepForCommand(291), PanelStep::Move);
  EXPECT_EQ(StepForCommand(287), PanelStep::Move);
  EXPECT_EQ(StepForCommand(313), PanelStep::End);
  EXPECT_EQ(StepForCommand(285), PanelStep::End);
  EXPECT_EQ(StepForCommand(312), PanelStep::RecordAction);
  EXPECT_EQ(StepForCommand(292), PanelStep::Controller);
  EXPECT_EQ(StepForCommand(314), PanelStep::Controller);
  EXPECT_EQ(StepForCommand(283), PanelStep::Controller);

  // Columns are command, argument and expected action. 311 passes its argument through, and -1
  // means no record action.
  const int records[][3] = {{289, 0, 2}, {288, 0, 3}, {302, 0, 1}, {303, 0, 4}, {295, 0, 8},
                            {312, 0, 7}, {311, 5, 5}, {311, 6, 6}, {266, 0, -1}};
  for (const auto& r : records) EXPECT_EQ(RecordActionFor(r[0], r[1]), r[2]) << r[0];
}

TEST(PanelKeys, NoticesBecomeCommands) {
  struct Case {
    int kind, argument;
    intptr_t lParam;
    int command;
    intptr_t commandArgument;
  };
  // For kind 2 the argument's byte counts as signed: 255 is -1 and 0x80 is -128, so both give 275,
  // while 1 gives 276. Kind 1 keeps it unsigned, 0xFF staying 255, and ignores lParam; kind 4
  // hands lParam on as the argument.
  const Case cases[] = {
      {1, 2, 0, 311, 2},     {1, 6, 77, 311, 6},
      {2, 255, 0, 275, 0},   {2, 1, 0, 276, 0},   {2, 0x80, 0, 275, 0},
      {3, 0, 0, 301, 0},
      {4, 0, 1234, 309, 1234}, {4, 255, 1234, 305, 1234}, {4, 1, 1234, 306, 1234},
      {5, 0, 0, 0, 0},  // the task name for the header: no command
      {1, 0x1FF, 0, 311, 0xFF},  // only the low byte of the high word counts
  };
  for (const Case& c : cases) {
    const NoticeCommand n = CommandForNotice(MakeNotice(c.kind, c.argument), c.lParam);
    EXPECT_EQ(n.command, c.command) << c.kind << "/" << c.argument;
    EXPECT_EQ(n.argument, c.commandArgument) << c.kind << "/" << c.argument;
  }
}

}  // namespace
}  // namespace qvo::editor
