/*
 * Checks how failures are stored, shown and turned into an exception or a program exit. The
 * scripted UI records the boxes instead of opening them, so their texts can be compared
 * afterwards.
 */
#include "common/failure.h"

#include <gtest/gtest.h>

#include "platform/cp1250.h"
#include "platform/scripted_ui.h"

using namespace qvo;

TEST(Failure, ErrorBoxDropsTildesAndIgnoresShownText) {
  ui::ScriptedUi ui;
  ShowErrorBox(kShownText);
  EXPECT_TRUE(ui.shown().empty());
  ShowErrorBox(Cz("Chyba otevření souboru ~a.txt~."));
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].caption, Cz("Chyba :"));
  EXPECT_EQ(ui.shown()[0].text, Cz("Chyba otevření souboru a.txt."));
  // Two calls were made but only one box was due: the ignored one must not pump messages either.
  EXPECT_EQ(ui.pumps(), 1);
}

TEST(Failure, TextsAreCutTo255Bytes) {
  SetErrorText(std::string(300, 'x'));
  EXPECT_EQ(ErrorText.size(), 255u);
  ResetFailureState();
  EXPECT_TRUE(ErrorText.empty());
}

TEST(Failure, RaiseInternalErrorShowsAndThrows) {
  ui::ScriptedUi ui;
  try {
    RaiseInternalError(60005);
    FAIL();
  } catch (const EInternalError& e) {
    EXPECT_EQ(e.code(), 60005);
    // The exception carries a longer text than the box, which shows only the part up to the
    // exclamation mark.
    EXPECT_EQ(std::string(e.what()), Cz("Interní chyba 60005 ! : záměrné ukončení TOSK"));
  }
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, Cz("Interní chyba 60005 !"));
}

TEST(FailureDeathTest, InternalHaltEndsWithNonZeroCodeAfterExitProcedures) {
  // The statement runs in a child process, so the halt does not end the test run. The pattern is
  // matched against the child's stderr, which proves that the exit procedure ran before the end.
  EXPECT_EXIT(
      {
        AddExitProcedure([] { std::fputs("exitproc ran\n", stderr); });
        InternalErrorHalt(786);
      },
      testing::ExitedWithCode(kInternalHaltExitCode), "exitproc ran");
  EXPECT_EXIT(HaltProgram(15), testing::ExitedWithCode(15), "");
}
