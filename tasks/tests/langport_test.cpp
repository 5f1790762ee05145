/*
 * Checks the replaceable hooks behind the Port calls and the two global program flags. With no
 * hook installed the calls do nothing and the queries answer false; once installed, the hooks are
 * reached through the same calls.
 */
#include <gtest/gtest.h>

#include "tasks/langport.h"
#include "tasks/progflags.h"

namespace qvo {

TEST(LangPort, CallsDoNothingUntilInstalledAndReachTheLanguageAfter) {
  ResetLangPort();
  PortEndSubtaskProgram(nullptr);
  PortFreeOnlineProgram();
  PortResetOnlineCheckState();
  EXPECT_FALSE(PortOnlineChecksRunning());
  EXPECT_FALSE(PortEditorBrowseMode());

  int ended = 0, freed = 0, reset = 0;
  LangPort().EndSubtaskProgram = [&](TTaskRec*) { ++ended; };
  LangPort().FreeOnlineProgram = [&] { ++freed; };
  LangPort().ResetOnlineCheckState = [&] { ++reset; };
  LangPort().OnlineChecksRunning = [] { return true; };
  PortEndSubtaskProgram(nullptr);
  PortFreeOnlineProgram();
  PortResetOnlineCheckState();
  EXPECT_EQ(ended + freed + reset, 3);
  EXPECT_TRUE(PortOnlineChecksRunning());
  // Besides restoring the defaults, this drops the hooks that hold references to the local
  // counters.
  ResetLangPort();
  EXPECT_FALSE(PortOnlineChecksRunning());
}

TEST(ProgramFlags, StartClearedAndResetClearsBoth) {
  ProgramReady = true;
  StopFlag = true;
  ResetProgramFlags();
  EXPECT_FALSE(ProgramReady);
  EXPECT_FALSE(StopFlag);
}

}  // namespace qvo
