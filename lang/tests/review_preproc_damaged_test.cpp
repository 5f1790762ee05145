// Random definition texts built from the reader's own marker pieces, in
// every mode: reading ends in bounded steps, with the text delivered or a
// failure text, never a crash (the sanitizer build checks memory).
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "common/config.h"
#include "common/failure.h"
#include "lang/preproc.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"

using namespace qvo;

TEST(ReviewPreproc, RandomTextsEndInBoundedSteps) {
  ResetFailureState();
  ResetPlatformSettings();
  // The first parameter holds a "%2" of its own, an open quote and an open brace, and the second
  // starts with a closing brace. Substituted text can therefore open or close what the surrounding
  // text did not.
  PlatformSettings.Param[0] = "%2'{";
  PlatformSettings.Param[1] = "}x";
  CurrentTaskSymbols = [] { return TTaskSymbolContext{"DAN", "200312", "QVO"}; };
  ui::ScriptedUi ui;
  testkit::TempDir dir;
  testkit::WriteWholeFile(dir / "a.inc", "A'{s}' // c\r\n");
  // b.inc includes a.inc and then ends in an open brace, so including it gives a nested file and
  // an unclosed comment at its end.
  testkit::WriteWholeFile(dir / "b.inc", "{$INCLUDE a.inc}{");
  const char* pieces[] = {"{$IFDEF X}", "{$IFNDEF WINDOWS}", "{$ELSE}", "{$ENDIF}", "{$DEFINE X}",
                          "{$UNDEF X}", "{$INCLUDE a.inc}", "{$INCLUDE b.inc}", "{$INCLUDE ../z}",
                          "{$INCLUDE", "{$", "{&x}", "{*y}", "{", "}", "'", "''", "%1", "%2", "%",
                          "//", "\r\n", "\n", "\x1a", "PROGRAM (P1);", "*M1;", "text ", "(*", "*)"};
  // The fixed seed gives the same 1500 texts on every run, so a text printed by a failed
  // expectation can be met again.
  std::mt19937 rng(4242);
  const std::string path = dir / "src.txt";
  for (int i = 0; i < 1500; ++i) {
    std::string text;
    const int n = 1 + int(rng() % 12);
    // One to twelve pieces are joined without separators, so halves can combine: "{$INCLUDE"
    // followed by "}" makes a directive without a file name.
    for (int k = 0; k < n; ++k) text += pieces[rng() % std::size(pieces)];
    testkit::WriteWholeFile(path, text);
    // The mode runs through 1 to 5 (i = 4 gives 5, i = 5 gives 1 again). As 5, 3 and 2 share no
    // factor, 30 successive texts meet each mode with both values of the flag and with
    // substitution on and off.
    const uint8_t mode = uint8_t(1 + i % 5);
    ResetFailureState();
    TSourceReader r;
    r.InitSourceReader(path, i % 3 == 0, mode);
    if (i % 2) r.EnableParamSubstitution();
    r.OpenBufFile(kBufModeReadOnly);
    // Of the texts chosen here, i = 1, 9, 17 look for "M1" and i = 5, 13, 21 for the empty name.
    // These i are odd, so substitution is on as well.
    if (mode <= kSrcRawModules && i % 4 == 1) r.FindSourceModule(i % 8 == 1 ? "M1" : "");
    size_t steps = 0;
    // The step limit turns a read that would not end into a failed expectation instead of a
    // hanging test.
    while (r.HasMoreChars() && steps < 100000) {
      r.NextChar();
      ++steps;
    }
    EXPECT_LT(steps, 100000u) << text;
    EXPECT_LE(r.GetSourceCount(), text.size() * 4 + 64) << text;
    r.DoneSourceReader();
  }
  // The symbol hook and the settings are global, so they are put back for the tests that follow.
  CurrentTaskSymbols = nullptr;
  ResetPlatformSettings();
  ResetFailureState();
}

// A file included in both branches of a condition is read twice, once in
// inactive text where it delivers nothing: that is no change of content.
TEST(ReviewPreproc, IncludeInInactiveTextIsNoOtherContent) {
  ResetFailureState();
  ResetPlatformSettings();
  CurrentTaskSymbols = [] { return TTaskSymbolContext{"DAN", "200312", "QVO"}; };
  testkit::TempDir dir;
  testkit::WriteWholeFile(dir / "part.inc", "P");
  // The two texts differ in the sense of the condition, so the inactive include comes first in one
  // of them and second in the other.
  const char* texts[] = {"{$IFDEF WINDOWS}{$INCLUDE part.inc}{$ELSE}{$INCLUDE part.inc}{$ENDIF}.",
                         "{$IFNDEF WINDOWS}{$INCLUDE part.inc}{$ELSE}{$INCLUDE part.inc}{$ENDIF}."};
  for (const char* text : texts) {
    testkit::WriteWholeFile(dir / "src.txt", text);
    ResetFailureState();
    TSourceReader r;
    r.InitSourceReader(dir / "src.txt", false, kSrcDirectives);
    r.OpenBufFile(kBufModeReadOnly);
    std::string out;
    try {
      while (r.HasMoreChars()) out += r.NextChar();
    } catch (const EInternalError& e) {
      // Catching the error here names the text and the code, and the loop still goes on to the
      // checks below.
      ADD_FAILURE() << text << ": internal error " << e.code();
    }
    EXPECT_EQ(out, "P.") << text;
    EXPECT_EQ(ErrorText, "") << text;
    // The file is named twice but must be listed once; ASSERT stops the test before element 0 of
    // an empty list is read.
    ASSERT_EQ(r.IncludeList().size(), 1u);
    EXPECT_TRUE(r.IncludeList()[0].read);
    EXPECT_EQ(r.IncludeList()[0].count, 1u);
    r.DoneSourceReader();
  }
  CurrentTaskSymbols = nullptr;
  ResetPlatformSettings();
  ResetFailureState();
}
