/*
 * Checks the configuration reader, the code table loader and the conditional symbol table. Most
 * tests write small files into a temporary folder, call ReadConfigFile, ReadStartupConfig or
 * LoadCodeTable, and then look at global state: PlatformSettings, the character tables, the
 * configuration's symbols and ErrorText. Success shows as an empty ErrorText, so the fixture
 * resets the failure state, the settings and the character tables around each of its tests. The
 * symbol tests work on local tables and need no files, and the last test feeds the reader mutated
 * text and checks limits instead of exact values.
 */
#include "common/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "common/codetable.h"
#include "common/condsym.h"
#include "common/failure.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "testkit/process.h"
#include "testkit/mutate.h"
#include "testkit/rights.h"

using namespace qvo;

namespace {

// Both folders point at the temporary one, so files named in a configuration are found there.
// GoogleTest builds a new fixture object for each test, so no files are shared between tests.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ResetPlatformSettings();
    ResetCharTables();
    ProgramFolder = dir_.path();
    UserFolder = dir_.path();
  }
  void TearDown() override {
    ResetPlatformSettings();
    ResetCharTables();
    ResetFailureState();
  }
  // Returns the full path, so that a call can be passed straight to the reader.
  std::string Write(const std::string& name, const std::string& text) {
    testkit::WriteWholeFile(dir_ / name, text);
    return dir_ / name;
  }
  // Gives count hex bytes rising from first, sixteen to a row, wrapping after FF. HexTable(2, 256)
  // therefore starts with 02 and ends with 01, which lets a test tell from one entry which file
  // was loaded.
  static std::string HexTable(int first, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
      char b[4];
      std::snprintf(b, sizeof b, "%02X", (first + i) & 0xFF);
      s += b;
      s += (i % 16 == 15) ? "\r\n" : " ";
    }
    return s;
  }
  testkit::TempDir dir_;
};

}  // namespace

TEST(ConfigTable, HasTheFixedOrderAndKinds) {
  // The positions are pinned at several points, so a variable inserted or moved in between shows
  // up as a wrong name.
  const auto& t = ConfigVariables();
  EXPECT_STREQ(t[0].name, "VideoSegment");
  EXPECT_EQ(t[0].kind, kCfgHexWord);
  EXPECT_STREQ(t[26].name, "DbgRunEnable");
  EXPECT_STREQ(t[27].name, "PickWindow");
  EXPECT_STREQ(t[96].name, "UlPrip");
  EXPECT_STREQ(t[97].name, "MouseCurAndCol");
  EXPECT_STREQ(t[112].name, "InnoSetupPgm");
  EXPECT_STREQ(t[121].name, "Param9");
  // Indexed by the kind value, so the kinds must stay below 9; a new kind beyond that needs a
  // larger array.
  int kinds[9] = {};
  for (const auto& v : t) ++kinds[v.kind];
  EXPECT_EQ(kinds[kCfgColourPair], 75);
  EXPECT_EQ(kinds[kCfgHexByte], 0);  // no variable has this kind
}

TEST_F(ConfigTest, EveryKindIsReadInFreeFormat) {
  Write("win31sgr.cri", HexTable(1, 256));
  Write("WIN31SGR.CRO", HexTable(2, 256));  // found whatever its case
  Write("latin.imp", HexTable(3, 256));
  // One text covers the free format: several items on a line, an item per line, blanks around the
  // equals sign or none, both line endings, comments, and names in any letter case.
  std::string cfg = Write("qvo.cfg",
                          "{ platform settings }\r\n"
                          "VideoSegment = B800 CheckSnow=n ColorDisplay = y\n"
                          "CzechCharSet = Win31Sgr ImportAlphabet=latin\n"
                          "GraphDriver = 7 Location = 'Praha ''5'''\r\n"
                          "UsrPath = 'C:\\DATA' TmpPath='C:\\TMP\\' SavPath = 'C:\\SAV\\\\'\r\n"
                          "UninstTskTmo = 20 ErrMsgRoll = 5 ErrMsgRoDel = 7\r\n"
                          "pickwindow=1F , 70 { a comment between items } ListMatxWidth = 65537\r\n"
                          "DefineCondSymb = Ver_2 UndefCondSymb = old DefineCondSymb = old\r\n"
                          "ListEmptyRows = N ListFldsWidth = 132 Param3 = 'třetí' Param3 = 'x'\r\n"
                          "ProtToDataDir = A\r\n");
  ReadConfigFile(cfg);
  // Stops here on an error, since reading ends at the first one and the checks below would then
  // fail for that reason alone.
  ASSERT_EQ(ErrorText, "");
  const auto& s = PlatformSettings;
  EXPECT_TRUE(s.ColorDisplay);
  // The .cri file, starting at 1, lands in the output table and the .CRO file, starting at 2, in
  // the input table. Entry 255 of the latter is (2 + 255) & 0xFF = 1.
  EXPECT_EQ(OutputCharTable[0], 1);
  EXPECT_EQ(InputCharTable[0], 2);
  EXPECT_EQ(InputCharTable[255], 1);
  EXPECT_EQ(ImportCodeTable[0], 3);
  EXPECT_EQ(s.ImportAlphabetName, "LATIN");
  EXPECT_EQ(s.GraphDriver, 7);
  // Inside a quoted value two apostrophes stand for one.
  EXPECT_EQ(s.Location, "Praha '5'");
  // Backslashes become slashes and a missing separator is added at the end, while TmpPath, which
  // already has one, gets no second.
  EXPECT_EQ(s.UsrPath, "C:/DATA/");
  EXPECT_EQ(s.TmpPath, "C:/TMP/");
  EXPECT_EQ(s.SavPath, "C:/SAV//");  // two trailing separators keep both
  // The file gives seconds and the setting holds milliseconds: 20 becomes 20000.
  EXPECT_EQ(s.UninstTskTmoMs, 20000);
  EXPECT_EQ(s.ErrMsgRoll, 1);  // out of range: unchanged, no error
  EXPECT_EQ(s.ErrMsgRoDel, 7);
  // 65537 is 0x10001, so cutting it to 16 bits leaves 1.
  EXPECT_EQ(s.ListMatxWidth, 1);  // the low 16 bits
  EXPECT_FALSE(s.ListEmptyRows);
  EXPECT_EQ(s.ListFldsWidth, 132);
  EXPECT_EQ(s.Param[2], "x");  // a repeated item is applied again
  // A is accepted as yes, just as y is for ColorDisplay above.
  EXPECT_TRUE(s.ProtToDataDir);
  TCondSymbolTable& t = ConfigCondSymbols();
  // Names are stored in capitals, so Ver_2 is found as VER_2. OLD was first undefined and then
  // defined: the later item wins and reuses the entry, hence two entries in all.
  EXPECT_TRUE(TestCondSymbol(t, "VER_2", false));
  EXPECT_TRUE(TestCondSymbol(t, "OLD", false));
  EXPECT_EQ(t.entries.size(), 2u);
}

TEST_F(ConfigTest, ErrorsGiveTheirTextsWrapped) {
  const std::string end = Cz("  Toskar bude ukončen !");
  struct Case {
    const char* text;
    std::string expected;  // exact text, or a part of it when partial
    bool partial;
  };
  const std::string file = dir_ / "bad.cfg";
  const Case cases[] = {
      {"ICO = 5", file + Cz(": Neznámá konfig. proměnná ICO.") + end, false},
      {"PrtOutTab = ABCDEFGHI", Cz("Jméno tabulky může mít max. 8 znaků.") + end, false},
      {"DefineCondSymb = A23456789012345678901234567890123",
       Cz("Jméno může mít max. 32 znaků.") + end, false},
      {"PickWindow = 1F 70", Cz("na řádce 1."), true},
      {"ColorDisplay 1", Cz("na řádce 1."), true},
      {"\r\n\r\nColorDisplay = X", Cz("na řádce 3."), true},
      {"ColorDisplay =", Cz("Předčasný konec"), true},
      {"ColorDisplay", Cz("na řádce 1."), true},
  };
  for (const auto& c : cases) {
    // The fixture resets once per test, so each case must clear the text of the case before it.
    ResetFailureState();
    ProgramFolder = UserFolder = dir_.path();
    Write("bad.cfg", c.text);
    ReadConfigFile(file);
    if (c.partial) {
      EXPECT_NE(ErrorText.find(c.expected), std::string::npos) << c.text << " -> " << ErrorText;
      EXPECT_EQ(ErrorText.substr(ErrorText.size() - end.size()), end) << c.text;
    } else {
      EXPECT_EQ(ErrorText, c.expected) << c.text;
    }
  }
}

TEST_F(ConfigTest, ReadingStopsAtTheFirstErrorKeepingWhatWasApplied) {
  // Items are applied as they are read, with no rollback: Param1 stays set although ICO fails, and
  // Param2 behind it is not reached.
  ReadConfigFile(Write("a.cfg", "Param1 = 'ok' UninstTskTmo = 0 ICO = 1 Param2 = 'never'"));
  EXPECT_NE(ErrorText, "");
  EXPECT_EQ(PlatformSettings.Param[0], "ok");
  EXPECT_EQ(PlatformSettings.Param[1], "");
  EXPECT_EQ(PlatformSettings.UninstTskTmoMs, 600000);  // 0 accepted, nothing changed
}

TEST_F(ConfigTest, MissingFileAndAlphabetErrors) {
  // A missing configuration file is no error, but an alphabet that the file names must exist. When
  // it does not, the output table stays the identity.
  ReadConfigFile(dir_ / "none.cfg");
  EXPECT_EQ(ErrorText, "");
  ReadConfigFile(Write("c.cfg", "CzechCharSet = nothere"));
  EXPECT_NE(ErrorText.find(Cz("Chyba otevření souboru")), std::string::npos) << ErrorText;
  EXPECT_EQ(OutputCharTable, IdentityCharTable());
}

// A configuration file that exists but cannot be opened ends the start-up
// like any other error of the file: its text carries the closing words.
TEST_F(ConfigTest, FileThatCannotBeOpenedGivesTheWrappedText) {
  const std::string cfg = Write("qvo.cfg", "Param1 = 'never'");
  ASSERT_EQ(::chmod(cfg.c_str(), 0), 0);
  {
    // The superuser may open a file whatever its mode bits say, so the read runs with that right
    // put aside. The inner block gives it back before the checks.
    testkit::WithoutRightsOverride reader;
    ReadConfigFile(cfg);
  }
  EXPECT_EQ(ErrorText, Cz("Chyba otevření souboru ~") + cfg + Cz("~.  Toskar bude ukončen !"));
  EXPECT_EQ(PlatformSettings.Param[0], "");
}

TEST_F(ConfigTest, LongPathsAreKeptWhole) {
  std::string deep = dir_.path();
  // Each name with its slash takes 28 characters, so the six levels add 168 to the temporary path.
  for (int i = 0; i < 6; ++i) deep += "a_rather_long_folder_name_" + std::to_string(i) + "/";
  ASSERT_TRUE(platform::DirectoryExists(dir_.path()));
  std::filesystem::create_directories(deep);
  // Without this check a shorter folder name could turn the test into one that proves nothing
  // about long paths.
  ASSERT_GT(deep.size(), 80u);
  testkit::WriteWholeFile(deep + "x.cfg", "Param9 = 'deep'");
  ReadConfigFile(deep + "x.cfg");
  EXPECT_EQ(ErrorText, "");
  EXPECT_EQ(PlatformSettings.Param[8], "deep");
}

TEST_F(ConfigTest, WorkFolderIsCreated) {
  // The blanks inside the quotes are trimmed, the relative path is joined to the temporary folder,
  // and both missing levels are created.
  ReadConfigFile(Write("w.cfg", "WorkFilePath = ' work/sub '"));
  EXPECT_EQ(ErrorText, "");
  EXPECT_EQ(PlatformSettings.WorkFilePath, dir_ / "work/sub");
  EXPECT_TRUE(platform::DirectoryExists(dir_ / "work/sub"));
  // A plain file stands where the parent folder would have to be, so the folder cannot be created
  // and the reader must report it.
  Write("file", "x");
  ReadConfigFile(Write("w2.cfg", "WorkFilePath = 'file/sub'"));
  EXPECT_EQ(ErrorText, Cz("Pracovní adresář musí být založen !  Toskar bude ukončen !"));
}

// A work folder that already exists under a Czech name is taken as it is.
TEST_F(ConfigTest, AnExistingWorkFolderWithACzechNameIsTaken) {
  std::filesystem::create_directories(dir_.path() + "Účetní/práce");
  ReadConfigFile(Write("w.cfg", Cz("WorkFilePath = 'Účetní/práce'")));
  // Converted to UTF-8 so that a failure prints readable Czech.
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "");
  // The stored path is in Windows-1250, unlike the UTF-8 name given to the file system above, and
  // it gets no separator at the end.
  EXPECT_EQ(PlatformSettings.WorkFilePath, dir_.path() + Cz("Účetní/práce"));
}

// A work folder named in another letter case than it lies on the disk is
// the folder that exists, kept as it lies there.
TEST_F(ConfigTest, AWorkFolderNamedInAnotherCaseIsTaken) {
  std::filesystem::create_directories(dir_.path() + "Práce/Sub");
  // Differs from the disk in three ways: the case of plain letters, the case of Á, and the
  // backslash.
  ReadConfigFile(Write("w.cfg", Cz("WorkFilePath = 'PRÁCE\\sub'")));
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "");
  EXPECT_EQ(PlatformSettings.WorkFilePath, dir_.path() + Cz("Práce/Sub"));
}

// The user folder the ini spells in another letter case is kept as it lies
// on the disk, so that names joined to it find their files.
TEST_F(ConfigTest, TheUserFolderIsKeptAsItLiesOnTheDisk) {
  std::filesystem::create_directories(dir_.path() + "Uzivatel/Data");
  UserFolder = dir_ / "UZIVATEL/data";
  ReadStartupConfig();
  // The separator at the end is added here too, since file names are joined directly to this
  // folder.
  EXPECT_EQ(UserFolder, dir_ / "Uzivatel/Data/");
  EXPECT_EQ(ErrorText, "");
}

TEST_F(ConfigTest, StartupReadsTheProgramFoldersFileOnlyWithoutAUserFolder) {
  Write("QVO.CFG", "Param1 = 'from program folder'");
  UserFolder = dir_.path();  // a user folder that exists: nothing is read
  ReadStartupConfig();
  EXPECT_EQ(PlatformSettings.Param[0], "");
  // With the user folder gone, start-up falls back to the program folder: UserFolder is set to it
  // and its QVO.CFG is read.
  UserFolder = dir_ / "gone/";
  ReadStartupConfig();
  EXPECT_EQ(UserFolder, dir_.path());
  EXPECT_EQ(PlatformSettings.Param[0], "from program folder");
  EXPECT_EQ(ErrorText, "");
}

TEST_F(ConfigTest, CodeTableFiles) {
  // Starts as zeros, so the identity expected after the empty file must really have been written
  // by the loader.
  CharTable t{};
  LoadCodeTable(Write("empty.cri", ""), t);
  EXPECT_EQ(ErrorText, "");
  EXPECT_EQ(t, IdentityCharTable());
  // One entry short of 256 is an error; a table is either empty or complete.
  LoadCodeTable(Write("short.cri", HexTable(9, 255)), t);
  EXPECT_NE(ErrorText.find(Cz("na řádce")), std::string::npos) << ErrorText;
  LoadCodeTable(Write("bad.cri", "0G"), t);
  EXPECT_NE(ErrorText, "");
  // Reading ends after 256 entries, so the text behind them is not looked at. ErrorText still
  // holds the error of bad.cri at this point, so a load must clear it. The last entry is (5 + 255)
  // & 0xFF = 4.
  LoadCodeTable(Write("long.cri", HexTable(5, 256) + " zz garbage"), t);
  EXPECT_EQ(ErrorText, "");
  EXPECT_EQ(t[0], 5);
  EXPECT_EQ(t[255], 4);
}

TEST(CondSymbols, DefineUndefTestAndMatch) {
  TCondSymbolTable t;
  InitCondSymbols(t);
  DefineCondSymbol(t, "abc");
  // Undefining an unknown name adds an entry as well, which is why the next symbol stands at index
  // 2.
  UndefCondSymbol(t, "x");
  // A name of 40 characters is cut to 32 here, whereas the configuration reader rejects one that
  // is too long.
  DefineCondSymbol(t, std::string(40, 'q'));
  EXPECT_EQ(t.entries[2].name, std::string(32, 'Q'));
  EXPECT_TRUE(TestCondSymbol(t, "ABC", false));
  // With true as the last argument an unknown name is recorded by the test itself, yet the answer
  // is still false.
  EXPECT_FALSE(TestCondSymbol(t, "new", true));
  EXPECT_TRUE(t.entries.back().createdByTest);
  EXPECT_TRUE(t.entries.back().tested);
  TCondSymbol a, b;
  a.name = "ABC";
  a.defined = true;
  b.name = "MISSING";
  // ABC agrees in state with the table, and a name absent from the table does not spoil the match.
  EXPECT_TRUE(CondSymbolsMatch(t, {a, b}));
  a.defined = false;
  EXPECT_FALSE(CondSymbolsMatch(t, {a}));
  EXPECT_TRUE(CondSymbolsMatch(t, {}));
  std::string disk = t.entries[0].Serialize();
  ASSERT_EQ(disk.size(), 37u);
  // The literal is split because a hex escape takes in all hex digits that follow, and A, B and C
  // are such digits.
  EXPECT_EQ(disk.substr(0, 4), std::string("\x03" "ABC"));
  // A length byte and room for 32 characters fill offsets 0 to 32, so the flags begin at 33.
  EXPECT_EQ(disk[33], 1);
  TCondSymbol back;
  EXPECT_TRUE(back.Parse(disk));
  EXPECT_EQ(back.name, "ABC");
  // The mark was set by the lookup of ABC above, before the entry was serialized.
  EXPECT_TRUE(back.tested);
  FreeCondSymbols(t);
  EXPECT_TRUE(t.entries.empty());
}

// Thousands of symbols keep the order of their first appearance and each its
// own state, in the table and in a copy of it, whatever the case and length
// of the names that reach them.
TEST(CondSymbols, ManySymbolsKeepTheirOrderAndStates) {
  TCondSymbolTable t;
  InitCondSymbols(t);
  constexpr int kCount = 3000;
  auto name = [](int i) { return "sym_" + std::to_string(i); };
  for (int i = 0; i < kCount; ++i) DefineCondSymbol(t, name(i));
  // Upper-case names must reach the entries made from lower-case ones; a miss would add new
  // entries and break the size check below.
  for (int i = 0; i < kCount; i += 3) UndefCondSymbol(t, Cp1250UpperStr(name(i)));
  for (int i = 0; i < kCount; ++i) DefineCondSymbol(t, name(i % 7));  // no new entries
  EXPECT_FALSE(TestCondSymbol(t, "NEW_ONE", true));
  // The first 32 characters count, so this name and the next one share a single entry, which ends
  // up defined. With NEW_ONE that makes kCount + 2.
  UndefCondSymbol(t, std::string(32, 'L') + "tail");
  DefineCondSymbol(t, std::string(32, 'l'));
  ASSERT_EQ(t.entries.size(), size_t(kCount) + 2);
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(t.entries[size_t(i)].name, Cp1250UpperStr(name(i))) << i;
  EXPECT_EQ(t.entries[kCount].name, "NEW_ONE");
  EXPECT_TRUE(t.entries.back().defined);
  TCondSymbolTable copy = t;
  for (TCondSymbolTable* table : {&t, &copy})
    for (int i = 0; i < kCount; ++i)
      ASSERT_EQ(TestCondSymbol(*table, name(i), false), i % 3 != 0 || i % 7 == i) << i;
  // A lookup structure shared by the two tables would let this name show up in the original as
  // well.
  DefineCondSymbol(copy, "only_in_copy");
  EXPECT_FALSE(TestCondSymbol(t, "ONLY_IN_COPY", false));
  EXPECT_TRUE(TestCondSymbol(copy, "ONLY_IN_COPY", false));
  InitCondSymbols(t);
  // With false as the last argument the lookup of an unknown name leaves no entry behind, so the
  // table stays empty.
  EXPECT_FALSE(TestCondSymbol(t, name(1), false));
  EXPECT_TRUE(t.entries.empty());
}

// A configuration file in a folder whose name has Czech letters is read.
TEST_F(ConfigTest, FileInAFolderWithCzechLettersIsRead) {
  const std::string folder = dir_ / Cz("Žluťoučký/");
  ASSERT_TRUE(std::filesystem::create_directory(platform::PathToOs(folder)));
  // The file system gets the converted path, the reader the Windows-1250 one, and the file name
  // differs in case as well.
  testkit::WriteWholeFile(platform::PathToOs(folder + "QVO.CFG"), "Location = 'Brno'\r\n");
  ReadConfigFile(folder + "qvo.cfg");
  EXPECT_EQ(ErrorText, "");
  EXPECT_EQ(PlatformSettings.Location, "Brno");
}

// Damaged configuration files: the reader's own text or none, and every
// value within its limit.
TEST(ConfigDamaged, MutatedFilesGiveTheReadersTextAndValuesInLimits) {
  // There is no fixture here, so the test resets the global state itself, before each round and
  // once more at the end for the tests that follow.
  ResetFailureState();
  testkit::TempDir dir;
  // A fixed seed repeats the same damage on each run, so the round number printed with a failure
  // is enough to find it again.
  std::mt19937 rng{20261214};
  std::string table;
  for (int i = 0; i < 256; ++i) table += (i % 16 == 15) ? "41\r\n" : "41 ";
  testkit::WriteWholeFile(dir / "latin.imp", table);
  const std::string good =
      "{ platform settings }\r\nVideoSegment = B800 CheckSnow=n ColorDisplay = y\n"
      "ImportAlphabet=latin GraphDriver = 7 Location = 'Praha ''5'''\r\n"
      "UsrPath = 'C:\\DATA' UninstTskTmo = 20 pickwindow=1F , 70 { a comment } ListMatxWidth = 65537\r\n"
      "DefineCondSymb = Ver_2 UndefCondSymb = old ListEmptyRows = N Param3 = 'x'\r\n";
  const std::string path = dir / "cfg.cfg";
  const std::string end = Cz("  Toskar bude ukončen !");
  for (int i = 0; i < 300; ++i) {
    testkit::WriteWholeFile(path, testkit::Mutate(good, rng));
    // Each round damages the good text afresh; damage does not pile up from round to round.
    ResetFailureState();
    ResetPlatformSettings();
    UserFolder = dir.path();
    ProgramFolder = dir.path();
    ReadConfigFile(path);
    // The reader's own text (it always ends so) or none; no value longer
    // than its limit.
    if (!ErrorText.empty()) {
      // Guards the subtraction below: with a shorter text the unsigned difference would wrap and
      // substr would throw.
      ASSERT_GE(ErrorText.size(), end.size()) << i;
      EXPECT_EQ(ErrorText.substr(ErrorText.size() - end.size()), end) << i;
    }
    const TPlatformSettings& s = PlatformSettings;
    EXPECT_LE(s.ImportAlphabetName.size(), 8u) << i;
    EXPECT_LE(s.ExportAlphabetName.size(), 8u) << i;
    EXPECT_LE(s.Location.size(), 80u) << i;
    EXPECT_LE(s.NetUserGroup.size(), 32u) << i;
    for (const std::string& p : s.Param) EXPECT_LE(p.size(), 255u) << i;
    // Together with the check of the ending, this means that a long message must lose its middle
    // or start, not its closing words.
    EXPECT_LE(ErrorText.size(), 255u) << i;
  }
  ResetPlatformSettings();
  ResetFailureState();
}
