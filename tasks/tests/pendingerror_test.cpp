/*
 * Checks that a pending data error is shown without its tildes, then cleared, and raises the stop
 * flag, while an empty one does nothing.
 */
#include "tasks/pendingerror.h"

#include <gtest/gtest.h>

#include "common/failure.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "tasks/progflags.h"

using namespace qvo;

TEST(PendingDataError, ShownOnceThenTheProgramIsAskedToStop) {
  ResetFailureState();
  ResetProgramFlags();
  ui::ScriptedUi ui;
  ShowPendingDataError();
  EXPECT_TRUE(ui.shown().empty());
  EXPECT_FALSE(StopFlag);

  SetDataErrorTextCz("Soubor ~x.dat~ neexistuje");
  ShowPendingDataError();
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, Cz("Soubor x.dat neexistuje"));
  EXPECT_EQ(DataErrorText, "");
  EXPECT_TRUE(StopFlag);
  // StopFlag is global and would otherwise stay set for later tests.
  ResetProgramFlags();
}
