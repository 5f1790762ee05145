#include "lang/preproc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "common/config.h"
#include "common/crc.h"
#include "common/failure.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "tasks/taskreg.h"
#include "testkit/process.h"

using namespace qvo;

namespace {

// The CRC step written out from its definition (table of 0x1021, direct form).
const char* kCrcOracle = R"PY(
import sys
T = []
for i in range(256):
    c = i << 8
    for _ in range(8):
        c = ((c << 1) ^ 0x1021) if c & 0x8000 else (c << 1)
    T.append(c & 0xFFFF)
def crc(data):
    r = 0
    for b in data:
        r = (T[r >> 8] ^ (r << 8) ^ b) & 0xFFFF
    return r
assert crc(b'abc') == 0x1EE4
data = sys.stdin.buffer.read()
print(crc(data), len(data))
)PY";

class PreprocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ResetPlatformSettings();
    CurrentTaskSymbols = [] { return TTaskSymbolContext{"DAN", "200312", "QVO"}; };
  }
  void TearDown() override {
    CurrentTaskSymbols = nullptr;
    ResetPlatformSettings();
    ResetFailureState();
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(dir_ / name).parent_path());
    testkit::WriteWholeFile(dir_ / name, text);
    return dir_ / name;
  }
  // Everything the reader delivers, through the lexer's character routines.
  std::string Read(const std::string& text, uint8_t mode, bool brace = false, bool subst = false) {
    std::string path = Write("src.txt", text);
    TSourceReader r;
    r.InitSourceReader(path, brace, mode);
    if (subst) r.EnableParamSubstitution();
    r.OpenBufFile(kBufModeReadOnly);
    std::string out;
    while (r.HasMoreChars()) out += r.NextChar();
    lastCrc_ = r.GetSourceCrc();
    lastCount_ = r.GetSourceCount();
    r.DoneSourceReader();
    return out;
  }
  testkit::TempDir dir_;
  uint16_t lastCrc_ = 0;
  uint32_t lastCount_ = 0;
};

}  // namespace

TEST_F(PreprocTest, CommentsStringsAndParameters) {
  PlatformSettings.Param[0] = "P1";
  PlatformSettings.Param[2] = "";
  struct Case { const char* in; const char* out; bool brace; };
  const Case cases[] = {
      {"a{comment}b // rest\r\nc", "ab \r\nc", false},
      {"{lead}x", "x", false},
      {"'x//y{z}%1' %1", "'x//y{z}%1' P1", false},
      {"'it''s' done", "'it''s' done", false},
      {"a%3b%9c", "abc", false},
      {"{&keep me}{*and me}{drop}", "{&keep me}{*and me}", true},
      {"{&no brace flag}x", "x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Read(c.in, kSrcPlain, c.brace, true), c.out) << c.in;
    EXPECT_EQ(ErrorText, "") << c.in;
  }
  // Without substitution switched on, %1 stays.
  EXPECT_EQ(Read("a %1", kSrcPlain), "a %1");
}

TEST_F(PreprocTest, ConditionalText) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"{$DEFINE A,B}{$IFDEF A B}yes{$ELSE}no{$ENDIF}", "yes"},
      {"{$DEFINE A}{$IFDEF A B}yes{$ELSE}no{$ENDIF}", "no"},
      {"{$DEFINE A}{$IFNDEFS A B}one undefined{$ENDIF}", "one undefined"},
      {"{$DEFINE A B}{$IFNDEFS A B}x{$ELSE}all defined{$ENDIF}", "all defined"},
      {"{$IFDEFS A B}x{$ENDIF}{$IFNDEF A B}none{$ENDIF}", "none"},
      {"{$IFDEF WINDOWS MODE_QVO TASK_DAN PERIOD_200312 PERIOD_0312 YEAR_2003 MONTH_12}pre{$ENDIF}", "pre"},
      {"{$UNDEF WINDOWS}{$IFDEF WINDOWS}x{$ELSE}y{$ENDIF}", "y"},
      // Directives act in inactive text too; its quotes still count.
      {"{$IFDEF NO}{$DEFINE X}'{'{$ENDIF}{$IFDEF X}x{$ENDIF}.", "x."},
      {"{$IFDEF NO}a{$IFDEF WINDOWS}b{$ELSE}c{$ENDIF}d{$ELSE}e{$ENDIF}", "e"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Read(c.in, kSrcDirectives), c.out) << c.in;
    EXPECT_EQ(ErrorText, "") << c.in;
  }
  // In mode 5 a directive is a comment.
  EXPECT_EQ(Read("{$IFDEF NO}x{$ENDIF}", kSrcPlain), "x");
}

TEST_F(PreprocTest, ErrorsNameTheFile) {
  struct Case { const char* in; uint8_t mode; const char* text; };
  const Case cases[] = {
      {"a{never closed", kSrcPlain, "Neuzavřený komentář na konci souboru"},
      {"a}b", kSrcPlain, "Přebytečná koncová závorka komentáře"},
      {"'over\r\nline'", kSrcPlain, "Řetězec přesahuje řádku"},
      {"{$FOO}", kSrcDirectives, "Neznámý příkaz FOO"},
      {"{$ELSE}", kSrcDirectives, "Špatně umístěná podmínka ELSE"},
      {"{$IFDEF A}{$ELSE}{$ELSE}{$ENDIF}", kSrcDirectives, "Špatně umístěná podmínka ELSE"},
      {"{$ENDIF}", kSrcDirectives, "Špatně umístěné ENDIF"},
      {"{$DEFINE ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456}", kSrcDirectives,
       "Max.délka symbolu ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456 překročena"},
      {"{$IFDEF A", kSrcDirectives, "Očekávána závorka } "},
      {"{$IFDEF A}{$IFDEF A}{$IFDEF A}{$IFDEF A}{$IFDEF A}{$IFDEF A}{$IFDEF A}{$IFDEF A}{$IFDEF A}{$IFDEF A}"
       "{$IFDEF A}",
       kSrcDirectives, "Překročena max.hloubka vnoření podmínek"},
  };
  for (const auto& c : cases) {
    ResetFailureState();
    Read(c.in, c.mode);
    EXPECT_EQ(ErrorText, Cp1250UpperStr(dir_ / "src.txt") + ": " + Cz(c.text)) << c.in;
  }
  // The text itself is in the file's code page: a long symbol with Czech
  // letters is quoted as it stands.
  ResetFailureState();
  Read(Cz("{$DEFINE ŽLUŤOUČKÝ_KŮŇ_ABCDEFGHIJKLMNOPQRSTUVWXYZ}"), kSrcDirectives);
  EXPECT_EQ(ErrorText, Cp1250UpperStr(dir_ / "src.txt") + ": " +
                           Cz("Max.délka symbolu ŽLUŤOUČKÝ_KŮŇ_ABCDEFGHIJKLMNOPQRSTUVWXYZ překročena"));
  // Nested comments only when the configuration allows them.
  ResetFailureState();
  EXPECT_EQ(Read("a{x{y}b", kSrcPlain), "ab");
  PlatformSettings.NestedComments = true;
  EXPECT_EQ(Read("a{x{y}z}b", kSrcPlain), "ab");
  EXPECT_EQ(ErrorText, "");
  Read("{{{{{{{{{{x}}}}}}}}}}", kSrcPlain);
  EXPECT_NE(ErrorText.find(Cz("Překročena max.úroveň vnoření komentáře")), std::string::npos);
}

TEST_F(PreprocTest, NestedIncludesAndTheirChecks) {
  Write("inc/a.inc", "A{$INCLUDE b.inc}a");
  Write("inc/b.inc", "B");
  EXPECT_EQ(Read("<{$INCLUDE inc/a.inc}>", kSrcDirectives), "<ABa>");
  EXPECT_EQ(ErrorText, "");

  Write("loop.inc", "{$INCLUDE loop.inc}");
  Read("{$INCLUDE loop.inc}", kSrcDirectives);
  EXPECT_NE(ErrorText.find(Cz("Zacyklení vnořených souborů")), std::string::npos) << ErrorText;

  ResetFailureState();
  Write("open.inc", "{$IFDEF X}x");
  Read("{$INCLUDE open.inc}y", kSrcDirectives);
  EXPECT_NE(ErrorText.find(Cz("Nesouhlasí úroveň podmínek po zpracování souboru ")), std::string::npos)
      << ErrorText;

  for (const char* bad : {"../up.inc", "/etc/passwd"}) {
    ResetFailureState();
    Read(std::string("{$INCLUDE ") + bad + "}", kSrcDirectives);
    EXPECT_NE(ErrorText, "") << bad;
  }

  ResetFailureState();
  Read("{$INCLUDE none.inc}", kSrcDirectives);
  EXPECT_NE(ErrorText.find(Cz("Chyba otevření souboru")), std::string::npos) << ErrorText;

  // ".." climbs as a library a definition names does: inside the tasks'
  // folder, from a file inside it, and never out of it.
  Write("t/def.txt", "{$INCLUDE ../spol/x.inc}");
  Write("spol/x.inc", "S");
  Write("t/out.txt", "{$INCLUDE ../../x.inc}");
  TaskBaseDir = dir_.path();
  ResetFailureState();
  EXPECT_EQ(Read("<{$INCLUDE t/def.txt}>", kSrcDirectives), "<S>");
  EXPECT_EQ(ErrorText, "");
  for (const char* bad : {"{$INCLUDE t/out.txt}", "{$INCLUDE ../up.inc}"}) {
    ResetFailureState();
    Read(bad, kSrcDirectives);
    EXPECT_NE(ErrorText.find(Cz("Nepřípustné jméno vloženého souboru ..")), std::string::npos) << bad << ErrorText;
  }
  TaskBaseDir.clear();
  ResetFailureState();
  Read("<{$INCLUDE t/def.txt}>", kSrcDirectives);
  EXPECT_NE(ErrorText.find(Cz("Nepřípustné jméno vloženého souboru ..")), std::string::npos) << ErrorText;

  // A name in Czech is read whole; a character no file name takes is named
  // as the cause, not taken for a missing brace.
  ResetFailureState();
  Write("inc/přehled.inc", "P");
  EXPECT_EQ(Read(Cz("<{$INCLUDE inc/přehled.inc}>"), kSrcDirectives), "<P>");
  EXPECT_EQ(ErrorText, "");
  for (const char* bad : {"a*b.inc", "a,b.inc"}) {
    ResetFailureState();
    Read(std::string("{$INCLUDE ") + bad + "}", kSrcDirectives);
    EXPECT_EQ(ErrorText, Cp1250UpperStr(dir_ / "src.txt") + ": " + Cz("Nepřípustné jméno vloženého souboru ") +
                             std::string(bad).substr(0, 2))
        << bad;
  }
}

// A file that gives another text at its second inclusion (a DEFINE between
// the two, or the file changed meanwhile) ends the reading with a text that
// names it; the reading reports it, the program goes on.
TEST_F(PreprocTest, TheSameIncludeGivingAnotherTextIsRefusedNamingIt) {
  ui::ScriptedUi ui;
  const std::string expected = Cz("Vložený soubor dal při opakovaném vložení jiný text: ");
  std::string inc = Write("twice.inc", "{$IFDEF X}x{$ENDIF}1");
  Read("{$INCLUDE twice.inc}-{$DEFINE X}{$INCLUDE twice.inc}", kSrcDirectives);
  EXPECT_EQ(ErrorText, Cp1250UpperStr(dir_ / "src.txt") + ": " + expected + inc);

  ResetFailureState();
  std::string path = Write("src.txt", "{$INCLUDE twice.inc}-{$INCLUDE twice.inc}");
  TSourceReader r;
  r.InitSourceReader(path, false, kSrcDirectives);
  r.OpenBufFile(kBufModeReadOnly);
  EXPECT_EQ(r.NextChar(), '1');  // the first inclusion has ended
  testkit::WriteWholeFile(inc, "2");
  try {
    while (r.HasMoreChars()) r.NextChar();
  } catch (const EInternalError& e) {
    ADD_FAILURE() << "internal error " << e.code();
  }
  EXPECT_EQ(ErrorText, Cp1250UpperStr(path) + ": " + expected + inc);
  r.DoneSourceReader();
  // The same text twice is no change.
  ResetFailureState();
  testkit::WriteWholeFile(inc, "{$IFDEF X}x{$ENDIF}1");
  EXPECT_EQ(Read("{$INCLUDE twice.inc}-{$INCLUDE twice.inc}", kSrcDirectives), "1-1");
  EXPECT_EQ(ErrorText, "");
}

// Files that each include the next ten times multiply at every level: the
// reading ends with a text naming the file once its inclusions pass a bound
// of their own, long before the 10^5 openings of five levels.
TEST_F(PreprocTest, IncludesThatFanOutEndAtTheirBound) {
  for (int level = 1; level <= 5; ++level) {
    std::string text;
    for (int i = 0; i < 10; ++i) text += level < 5 ? "{$INCLUDE f" + std::to_string(level + 1) + ".inc}" : "x";
    Write("f" + std::to_string(level) + ".inc", text);
  }
  const std::string delivered = Read("{$INCLUDE f1.inc}", kSrcDirectives);
  EXPECT_LT(delivered.size(), 100000u);
  EXPECT_NE(ErrorText.find(Cz("Překročen nejvyšší počet vložení souborů (10000) u souboru ")), std::string::npos)
      << Cp1250ToUtf8(ErrorText);
  EXPECT_NE(ErrorText.find(".inc"), std::string::npos);
  // Many inclusions below the bound read whole.
  ResetFailureState();
  EXPECT_EQ(Read("{$INCLUDE f4.inc}{$INCLUDE f4.inc}", kSrcDirectives), std::string(200, 'x'));
  EXPECT_EQ(ErrorText, "");
}

// Few inclusions of a large file multiply its text: the reading ends with a
// text naming the file once the included text passes 32 MiB, far above any
// real definition text, which reads whole.
TEST_F(PreprocTest, IncludedTextEndsAtItsBound) {
  std::string line = std::string(62, 'x') + "\r\n";
  std::string leaf;
  while (leaf.size() < 2u << 20) leaf += line;
  Write("leaf.inc", leaf);
  std::string mid;
  for (int i = 0; i < 6; ++i) mid += "{$INCLUDE leaf.inc}";
  Write("mid.inc", mid);
  const std::string delivered = Read("{$INCLUDE mid.inc}{$INCLUDE mid.inc}{$INCLUDE mid.inc}", kSrcDirectives);
  EXPECT_LE(delivered.size(), (32u << 20) + leaf.size());
  EXPECT_NE(ErrorText.find(Cz("Překročen nejvyšší objem vložených textů (33554432 znaků) u souboru ")),
            std::string::npos)
      << Cp1250ToUtf8(ErrorText);
  EXPECT_NE(ErrorText.find("leaf.inc"), std::string::npos) << Cp1250ToUtf8(ErrorText);
  // Twelve MiB of included text read whole.
  ResetFailureState();
  EXPECT_EQ(Read("{$INCLUDE mid.inc}", kSrcDirectives).size(), 6 * leaf.size());
  EXPECT_EQ(ErrorText, "");
}

// One included file larger than the bound by itself is refused before any
// of it is read: delivered first, a file of a gigabyte took seconds and its
// whole text went to the caller.
TEST_F(PreprocTest, AnIncludedFileLargerThanTheBoundIsNotRead) {
  const std::string line = std::string(62, 'x') + "\r\n";
  std::string big;
  while (big.size() <= 32u << 20) big += line;
  Write("big.inc", big);
  const std::string delivered = Read("a{$INCLUDE big.inc}b", kSrcDirectives);
  EXPECT_EQ(delivered, "a");
  EXPECT_NE(ErrorText.find(Cz("Překročen nejvyšší objem vložených textů (33554432 znaků) u souboru ")),
            std::string::npos)
      << Cp1250ToUtf8(ErrorText);
  EXPECT_NE(ErrorText.find("big.inc"), std::string::npos) << Cp1250ToUtf8(ErrorText);
}

TEST_F(PreprocTest, CrcAndCountOfTheDeliveredText) {
  std::string text;
  for (int i = 0; i < 2000; ++i)
    text += "line " + std::to_string(i) + " {comment " + std::to_string(i) + "} 'str''ing' // tail\r\n";
  std::string delivered = Read(text, kSrcPlain, true);
  ASSERT_EQ(ErrorText, "");
  ASSERT_GT(delivered.size(), 8192u * 3);  // crosses several refills
  std::string out;
  ASSERT_EQ(testkit::RunPython(kCrcOracle, {}, &out, delivered), 0);
  EXPECT_EQ(out, std::to_string(lastCrc_) + " " + std::to_string(lastCount_) + "\n");
  EXPECT_EQ(lastCount_, delivered.size());
  EXPECT_EQ(lastCrc_, Crc16Buf(delivered));
}

TEST_F(PreprocTest, PeriodSymbols) {
  struct Case { const char* period; std::vector<std::string> symbols; };
  const Case cases[] = {
      {"9912", {"PERIOD_9912", "PERIOD_199912", "YEAR_99", "MONTH_12"}},
      {"0312", {"PERIOD_0312", "PERIOD_200312", "YEAR_03", "MONTH_12"}},
      {"200405", {"PERIOD_200405", "PERIOD_0405", "YEAR_2004", "MONTH_05"}},
      {"Q1", {"PERIOD_Q1", "PERIOD_????"}},
  };
  for (const auto& c : cases) {
    TCondSymbolTable t;
    DefinePredefinedSymbols(t, {"X", c.period, "QVO"});
    for (const auto& s : c.symbols) EXPECT_TRUE(TestCondSymbol(t, s, false)) << c.period << " " << s;
    EXPECT_TRUE(TestCondSymbol(t, "WINDOWS", false));
    EXPECT_TRUE(TestCondSymbol(t, "MODE_QVO", false));
    EXPECT_TRUE(TestCondSymbol(t, "USER_TKADM", false));
    EXPECT_TRUE(TestCondSymbol(t, "SUBTASK_????", false));
  }
  // The configuration's symbols come first with their states; all predefined.
  TCondSymbolTable& cfg = ConfigCondSymbols();
  DefineCondSymbol(cfg, "cfgon");
  UndefCondSymbol(cfg, "cfgoff");
  TCondSymbolTable t;
  PrepareCondSymbols(t);
  EXPECT_EQ(t.entries[0].name, "CFGON");
  EXPECT_TRUE(t.entries[0].defined);
  EXPECT_FALSE(t.entries[1].defined);
  EXPECT_TRUE(std::all_of(t.entries.begin(), t.entries.end(), [](auto& e) { return e.predefined; }));
}

TEST_F(PreprocTest, FindSourceModule) {
  ui::ScriptedUi ui;
  std::string path = Write("mods.txt", "*ONE;\r\nabc\r\nx *TWO;\r\n*two2;\r\n*Two;\r\ndef\r\n");
  TSourceReader r;
  r.InitSourceReader(path, false, kSrcRawModules);
  r.OpenBufFile(kBufModeReadOnly);
  r.SetSourceCrc(0);
  ASSERT_TRUE(r.FindSourceModule("two"));
  std::string rest;
  while (r.HasMoreChars()) rest += r.NextChar();
  EXPECT_EQ(rest, "*Two;\r\ndef\r\n");
  EXPECT_EQ(r.GetSourceCrc(), Crc16Buf("*ONE;\r\nabc\r\nx *TWO;\r\n*two2;\r\n*Two;\r\ndef\r\n"));
  r.SeekBufFile(0);
  r.SetSourceCrc(0);
  EXPECT_FALSE(r.FindSourceModule("three"));
  r.DoneSourceReader();

  std::string prog = Write("prog.txt", "PROGRAM (first);\nx\nprogram ( Second ) ;\ny");
  r.InitSourceReader(prog, false, kSrcRawProgram);
  r.OpenBufFile(kBufModeReadOnly);
  EXPECT_TRUE(r.FindSourceModule(""));
  EXPECT_EQ(r.PeekChar(), 'P');
  r.DoneSourceReader();

  r.InitSourceReader(prog, false, kSrcPlain);
  r.OpenBufFile(kBufModeReadOnly);
  EXPECT_THROW(r.FindSourceModule("x"), EInternalError);
}

TEST_F(PreprocTest, SourceStampsMatchUntilTheFileChanges) {
  std::string deep = "a_folder_with_a_long_name/another_folder_with_a_long_name/and_a_third_long_one/";
  std::string file = Write(deep + "desc.ssd", "A {comment} 'x' // end\r\nB");
  ASSERT_GT(file.size(), 80u);
  TSourceFileStamp stamp = MakeSourceFileStamp(file);
  stamp.path = deep + "desc.ssd";  // relative to the base
  EXPECT_EQ(stamp.count, 10u);  // "A  'x' \r\nB"
  ASSERT_EQ(TSourceFileStamp().Parse(stamp.Serialize()), true);

  bool all = false;
  std::string failed;
  SourceFilesUnchanged({stamp}, dir_.path(), all, failed);
  EXPECT_TRUE(all);
  EXPECT_EQ(failed, "");
  SourceFilesUnchanged({}, dir_.path(), all, failed);
  EXPECT_TRUE(all);

  Write(deep + "desc.ssd", "A {other comment} 'x' // other end\r\nB");  // comments do not count
  SourceFilesUnchanged({stamp}, dir_.path(), all, failed);
  EXPECT_TRUE(all);
  Write(deep + "desc.ssd", "A 'y'\r\nB");
  SourceFilesUnchanged({stamp}, dir_.path(), all, failed);
  EXPECT_FALSE(all);
  EXPECT_EQ(failed, "");

  TSourceFileStamp missing;
  missing.path = "gone.ssd";
  SourceFilesUnchanged({missing}, dir_.path(), all, failed);
  EXPECT_FALSE(all);
  EXPECT_EQ(failed, dir_ / "gone.ssd");
  EXPECT_EQ(ErrorText, "");
  missing.path = "..\\outside.ssd";
  SourceFilesUnchanged({missing}, dir_ / "sub/", all, failed);
  EXPECT_FALSE(all);
  EXPECT_NE(failed, "");
}

// Random definition texts built from the reader's own marker pieces, in
// every mode: reading ends in bounded steps, with the text delivered or a
// failure text, never a crash (the sanitizer build checks memory).

TEST(SourceReaderInput, RandomTextsEndInBoundedSteps) {
  ResetFailureState();
  ResetPlatformSettings();
  PlatformSettings.Param[0] = "%2'{";
  PlatformSettings.Param[1] = "}x";
  CurrentTaskSymbols = [] { return TTaskSymbolContext{"DAN", "200312", "QVO"}; };
  ui::ScriptedUi ui;
  testkit::TempDir dir;
  testkit::WriteWholeFile(dir / "a.inc", "A'{s}' // c\r\n");
  testkit::WriteWholeFile(dir / "b.inc", "{$INCLUDE a.inc}{");
  const char* pieces[] = {"{$IFDEF X}", "{$IFNDEF WINDOWS}", "{$ELSE}", "{$ENDIF}", "{$DEFINE X}",
                          "{$UNDEF X}", "{$INCLUDE a.inc}", "{$INCLUDE b.inc}", "{$INCLUDE ../z}",
                          "{$INCLUDE", "{$", "{&x}", "{*y}", "{", "}", "'", "''", "%1", "%2", "%",
                          "//", "\r\n", "\n", "\x1a", "PROGRAM (P1);", "*M1;", "text ", "(*", "*)"};
  std::mt19937 rng(4242);
  const std::string path = dir / "src.txt";
  for (int i = 0; i < 1500; ++i) {
    std::string text;
    const int n = 1 + int(rng() % 12);
    for (int k = 0; k < n; ++k) text += pieces[rng() % std::size(pieces)];
    testkit::WriteWholeFile(path, text);
    const uint8_t mode = uint8_t(1 + i % 5);
    ResetFailureState();
    TSourceReader r;
    r.InitSourceReader(path, i % 3 == 0, mode);
    if (i % 2) r.EnableParamSubstitution();
    r.OpenBufFile(kBufModeReadOnly);
    if (mode <= kSrcRawModules && i % 4 == 1) r.FindSourceModule(i % 8 == 1 ? "M1" : "");
    size_t steps = 0;
    while (r.HasMoreChars() && steps < 100000) {
      r.NextChar();
      ++steps;
    }
    EXPECT_LT(steps, 100000u) << text;
    EXPECT_LE(r.GetSourceCount(), text.size() * 4 + 64) << text;
    r.DoneSourceReader();
  }
  CurrentTaskSymbols = nullptr;
  ResetPlatformSettings();
  ResetFailureState();
}

// A file included in both branches of a condition is read twice, once in
// inactive text where it delivers nothing: that is no change of content.
TEST(SourceReaderInput, IncludeInInactiveTextIsNoOtherContent) {
  ResetFailureState();
  ResetPlatformSettings();
  CurrentTaskSymbols = [] { return TTaskSymbolContext{"DAN", "200312", "QVO"}; };
  testkit::TempDir dir;
  testkit::WriteWholeFile(dir / "part.inc", "P");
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
      ADD_FAILURE() << text << ": internal error " << e.code();
    }
    EXPECT_EQ(out, "P.") << text;
    EXPECT_EQ(ErrorText, "") << text;
    ASSERT_EQ(r.IncludeList().size(), 1u);
    EXPECT_TRUE(r.IncludeList()[0].read);
    EXPECT_EQ(r.IncludeList()[0].count, 1u);
    r.DoneSourceReader();
  }
  CurrentTaskSymbols = nullptr;
  ResetPlatformSettings();
  ResetFailureState();
}
