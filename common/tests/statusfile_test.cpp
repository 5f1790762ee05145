#include "common/statusfile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>

#include "common/config.h"
#include "common/failure.h"
#include "common/findrepl.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/killpoint.h"
#include "platform/lebytes.h"
#include "platform/textname.h"
#include "testkit/damage.h"
#include "testkit/process.h"
#include "testkit/mutate.h"
#include "testkit/roundtrip_cases.h"
#include "common/mru.h"

using namespace qvo;

namespace {

// Independent reader: lists "id length" per block and checks the fixed sizes.
const char* kWalker = R"PY(
import struct, sys
data = open(sys.argv[1], 'rb').read()
fixed = {0: 7, 3: 256, 4: 256, 5: 256, 6: 9, 7: 9, 15: 66, 16: 1, 17: 16}
pos = 0
while pos < len(data):
    bid, ln = struct.unpack_from('<II', data, pos)
    pos += 8
    body = data[pos:pos + ln]
    assert len(body) == ln, 'short block'
    if bid in fixed: assert ln == fixed[bid], (bid, ln)
    if 8 <= bid <= 13: assert ln == 3357
    if bid == 0: assert body == b'TOSKPCK'
    if bid == 14:
        p = 2
        for _ in range(2):
            p += 1 + body[p]
        for _ in range(2):
            (n,) = struct.unpack_from('<i', body, p); p += 4
            for _ in range(n):
                p += 1 + body[p]
        assert p == ln, 'block 14 fields do not use up the block'
        assert ln <= 65535
    if bid == 15:
        ext = body[4:4 + body[3]]
        font = body[21:21 + body[20]]
        (size,) = struct.unpack_from('<i', body, 61)
        print('editor', ext.decode(), font.decode(), size)
    if bid == 17:
        print('browser', *struct.unpack('<4i', body))
    print(bid, ln)
    pos += ln
)PY";

std::string Block(uint32_t id, const std::string& data) {
  std::string out;
  platform::LeAppendU32(out, id);
  platform::LeAppendU32(out, static_cast<uint32_t>(data.size()));
  return out + data;
}

class StatusFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ResetPlatformSettings();
    ResetStatusData();
    EditorFindReplParams().Reset();
    UserFolder = dir_.path();
  }
  void TearDown() override {
    ResetStatusData();
    ResetPlatformSettings();
    EditorFindReplParams().Reset();
    ResetFailureState();
  }
  testkit::TempDir dir_;
};

}  // namespace

TEST_F(StatusFileTest, WrittenReadBackAndWalkedByAnIndependentReader) {
  TMruList first, fourth;
  first.SetCurrent("/data/a.txt");
  MruUpdate(first, "/data/b.txt");
  fourth.SetCurrent(Cz("/data/žluť.tsk"));
  StatusData.mruLists[0] = &first;
  StatusData.mruLists[3] = &fourth;
  PrintCodeTable[65] = 66;
  ImportCodeTable[1] = 2;
  ExportCodeTable[255] = 7;
  PlatformSettings.ImportAlphabetName = "LATIN2";
  PlatformSettings.ExportAlphabetName = "KAMENIC";
  StatusData.editor.backupExt = "OLD";
  StatusData.editor.fontName = "Liberation Mono";
  StatusData.editor.fontSize = 12;
  StatusData.editor.value11 = -7;
  StatusData.showAuthorityMessage = 1;
  StatusData.browser = {10, 20, 300, -4};
  auto& fr = EditorFindReplParams();
  fr.options = 0x85;
  fr.findOnly = true;
  fr.findText = "hledat";
  fr.replaceText = "nahradit";
  fr.findHistory = {"b", "a"};
  fr.replaceHistory = {"c"};

  SaveLoadStatusFile(true);
  ASSERT_EQ(ErrorText, "");
  std::string path = dir_ / "tosk.pcw";
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);

  std::string listing;
  ASSERT_EQ(testkit::RunPython(kWalker, {path}, &listing), 0) << listing;
  EXPECT_EQ(listing,
            "0 7\n3 256\n4 256\n5 256\n6 9\n7 9\n8 3357\n11 3357\n14 32\n"
            "editor OLD Liberation Mono 12\n15 66\n16 1\nbrowser 10 20 300 -4\n17 16\n");

  // Back into fresh state.
  ResetPlatformSettings();
  StatusData.editor = TEditorSettings{};
  StatusData.browser = {};
  StatusData.showAuthorityMessage = 0;
  TMruList first2, fourth2;
  StatusData.mruLists[0] = &first2;
  StatusData.mruLists[3] = &fourth2;
  fr.Reset();
  SaveLoadStatusFile(false);
  ASSERT_EQ(ErrorText, "");
  EXPECT_EQ(first2.Serialize(), first.Serialize());
  EXPECT_EQ(fourth2.current(), Cz("/data/žluť.tsk"));
  EXPECT_EQ(PrintCodeTable[65], 66);
  EXPECT_EQ(ImportCodeTable[1], 2);
  EXPECT_EQ(ExportCodeTable[255], 7);
  EXPECT_EQ(PlatformSettings.ImportAlphabetName, "LATIN2");
  EXPECT_EQ(PlatformSettings.ExportAlphabetName, "KAMENIC");
  EXPECT_EQ(StatusData.editor.Serialize(), [] {
    TEditorSettings e;
    e.backupExt = "OLD";
    e.fontName = "Liberation Mono";
    e.fontSize = 12;
    e.value11 = -7;
    return e.Serialize();
  }());
  EXPECT_EQ(StatusData.showAuthorityMessage, 1);
  EXPECT_EQ(StatusData.browser.width, 300);
  EXPECT_EQ(StatusData.browser.height, -4);
  EXPECT_EQ(fr.options, 0x85);
  EXPECT_TRUE(fr.findOnly);
  EXPECT_EQ(fr.replaceText, "nahradit");
  EXPECT_EQ(fr.findHistory, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(fr.replaceHistory, (std::vector<std::string>{"c"}));
}

// Every generated text at each text's capacity and every 32-bit integer at
// its limits come back: from each block's bytes, and through the file, whose
// history lists carry every text in a few saves.
TEST_F(StatusFileTest, GeneratedTextsAndNumbersComeBack) {
  const auto ints = testkit::IntegerCases<int32_t>();
  const auto cases = testkit::TextCases(255);
  auto fit = [](const std::string& t, size_t capacity) { return t.substr(0, capacity); };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].label);
    const std::string& t = cases[i].value;
    const int32_t n = ints[i % ints.size()].value;
    TEditorSettings e;
    e.backupExt = fit(t, 3);
    e.fontName = fit(t, 40);
    e.value7 = e.value11 = e.value16 = e.fontSize = n;
    e.flags[0] = e.flag15 = e.flag65 = uint8_t(i);
    TEditorSettings back;
    ASSERT_TRUE(back.Parse(e.Serialize()));
    EXPECT_EQ(back.Serialize(), e.Serialize());
    EXPECT_EQ(back.fontName, e.fontName);
    EXPECT_EQ(back.backupExt, e.backupExt);
    EXPECT_EQ(back.value11, n);
  }
  std::array<TMruList, 6> lists;
  for (size_t k = 0; k < lists.size(); ++k) StatusData.mruLists[k] = &lists[k];
  const size_t perSave = lists.size() * TMruList::kCount;
  for (size_t first = 0; first < cases.size(); first += perSave) {
    std::vector<std::string> names;
    for (size_t i = first; i < cases.size() && i < first + perSave; ++i) names.push_back(cases[i].value);
    for (size_t i = 0; i < names.size(); ++i) lists[i / TMruList::kCount].items[i % TMruList::kCount].name = names[i];
    PlatformSettings.ImportAlphabetName = fit(names.front(), 8);
    PlatformSettings.ExportAlphabetName = fit(names.back(), 8);
    StatusData.editor.fontName = fit(names.back(), 40);
    const int32_t n = ints[(first / perSave) % ints.size()].value;
    const int32_t m = ints[(first / perSave + 1) % ints.size()].value;
    StatusData.browser = {n, m, n, n};
    auto& fr = EditorFindReplParams();
    fr.findText = names.front();
    fr.replaceText = names.back();
    fr.findHistory = names;
    fr.replaceHistory = {names.rbegin(), names.rend()};
    const std::array<TMruList, 6> savedLists = lists;
    const TFindReplDlgParam savedFind = fr;
    const TStatusData savedData = StatusData;
    const TPlatformSettings savedSettings = PlatformSettings;
    SaveLoadStatusFile(true);
    ASSERT_EQ(ErrorText, "");
    ResetStatusData();
    ResetPlatformSettings();
    for (size_t k = 0; k < lists.size(); ++k) {
      lists[k] = TMruList{};
      StatusData.mruLists[k] = &lists[k];
    }
    fr.Reset();
    SaveLoadStatusFile(false);
    ASSERT_EQ(ErrorText, "");
    for (size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(lists[i / TMruList::kCount].items[i % TMruList::kCount].name, names[i]) << cases[first + i].label;
    for (size_t k = 0; k < lists.size(); ++k) EXPECT_EQ(lists[k].Serialize(), savedLists[k].Serialize());
    EXPECT_EQ(fr.findText, savedFind.findText);
    EXPECT_EQ(fr.replaceText, savedFind.replaceText);
    EXPECT_EQ(fr.findHistory, savedFind.findHistory);
    EXPECT_EQ(fr.replaceHistory, savedFind.replaceHistory);
    EXPECT_EQ(StatusData.editor.Serialize(), savedData.editor.Serialize());
    EXPECT_EQ(StatusData.browser.left, n);
    EXPECT_EQ(StatusData.browser.top, m);
    EXPECT_EQ(PlatformSettings.ImportAlphabetName, savedSettings.ImportAlphabetName);
    EXPECT_EQ(PlatformSettings.ExportAlphabetName, savedSettings.ExportAlphabetName);
  }
}

TEST_F(StatusFileTest, EditorSettingsDefaultsHaveTheirOffsets) {
  std::string d = TEditorSettings{}.Serialize();
  ASSERT_EQ(d.size(), 66u);
  EXPECT_EQ(d.substr(0, 7), std::string("\x01\x01\x01\x03" "BAK", 7));
  EXPECT_EQ(d.substr(11, 4), std::string("\xFF\xFF\xFF\xFF", 4));
  EXPECT_EQ(d[15], 1);
  EXPECT_EQ(d.substr(20, 12), std::string("\x0B" "Courier New"));
  EXPECT_EQ(d[61], 10);
  EXPECT_EQ(d[65], 0);
}

TEST_F(StatusFileTest, LongFindHistoryIsCappedSoTheFileReadsBack) {
  auto& fr = EditorFindReplParams();
  for (int i = 0; i < 3000; ++i) fr.findHistory.push_back(std::string(60, 'a' + i % 26) + std::to_string(i));
  for (int i = 0; i < 500; ++i) fr.replaceHistory.push_back(std::string(100, 'r'));
  SaveLoadStatusFile(true);
  ASSERT_EQ(ErrorText, "");
  std::string listing;
  ASSERT_EQ(testkit::RunPython(kWalker, {dir_ / "tosk.pcw"}, &listing), 0) << listing;
  auto keptFind = fr.findHistory;
  fr.Reset();
  SaveLoadStatusFile(false);
  ASSERT_EQ(ErrorText, "");
  // The newest entries are kept, in order.
  ASSERT_GT(fr.findHistory.size(), 100u);
  ASSERT_LT(fr.findHistory.size(), 3000u);
  EXPECT_EQ(fr.findHistory.front(), keptFind.front());
  EXPECT_EQ(fr.findHistory.back(), keptFind[fr.findHistory.size() - 1]);
  EXPECT_LE(WriteFindReplBlock(fr).size(), kFindReplBlockMax);
}

// A find block whose history counts are negative holds no history; the
// file reads without complaint and the find texts are taken.
TEST_F(StatusFileTest, FindBlockWithNegativeHistoryCountsIsTaken) {
  std::string find("\x05\x01\x03" "abc" "\x02" "xy", 9);
  platform::LeAppendU32(find, 0xFFFFFFFFu);
  platform::LeAppendU32(find, 0x80000000u);
  EditorFindReplParams().findHistory = {"old"};
  testkit::WriteWholeFile(dir_ / "tosk.pcw", Block(0, "TOSKPCK") + Block(14, find) + Block(16, "\x01"));
  SaveLoadStatusFile(false);
  EXPECT_EQ(ErrorText, "");
  const auto& fr = EditorFindReplParams();
  EXPECT_EQ(fr.options, 5);
  EXPECT_TRUE(fr.findOnly);
  EXPECT_EQ(fr.findText, "abc");
  EXPECT_EQ(fr.replaceText, "xy");
  EXPECT_TRUE(fr.findHistory.empty());
  EXPECT_TRUE(fr.replaceHistory.empty());
  EXPECT_EQ(StatusData.showAuthorityMessage, 1);
}

// The file's name goes into the text marked, so that a box shows a '~' of
// the user's folder as it stands and a deep folder shortens the name, never
// the words.
TEST_F(StatusFileTest, TheDamageTextShowsAFolderWithATildeWhole) {
  const std::string folder = dir_.path() + "a~b/";
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  ResetFailureState();
  UserFolder = folder;
  testkit::WriteWholeFile(folder + "tosk.pcw", "TOSKPCX");
  SaveLoadStatusFile(false);
  EXPECT_EQ(ShownText(ErrorText), Cz("Chybný obsah stavového souboru.") + " (" + folder + "tosk.pcw).");
}

TEST_F(StatusFileTest, DamagedFilesGiveTheTextWithThePath) {
  const std::string magic = Block(0, "TOSKPCK");
  const std::string bad = Cz("Chybný obsah stavového souboru.");
  struct Case {
    const char* what;
    std::string content;
    std::string text;
  };
  const Case cases[] = {
      {"short header", magic + std::string("\x03\x00\x00\x00\x00", 5), bad},
      {"id 1", magic + Block(1, ""), bad},
      {"id 18", magic + Block(18, "x"), bad},
      {"id above 65535", magic + Block(0x10000, ""), bad},
      {"length above 65535", magic + std::string("\x03\x00\x00\x00\x00\x00\x01\x00", 8), bad},
      {"truncated data", magic + Block(3, std::string(256, 'x')).substr(0, 100), bad},
      {"wrong magic", Block(0, "TOSKPCX"), bad},
      {"block 6 of length 8", magic + Block(6, std::string("\x02" "AB\0\0\0\0\0", 8)), bad},
      {"block 14 with an extra byte",
       magic + Block(14, WriteFindReplBlock(TFindReplDlgParam{}) + "x"),
       Cz("Špatná struktura parametrů textového editoru !")},
      {"block 14 with a huge count",
       magic + Block(14, std::string("\0\0\0\0\xFF\xFF\xFF\x7F\0\0\0\0", 12)),
       Cz("Špatná struktura parametrů textového editoru !")},
  };
  for (const auto& c : cases) {
    ResetFailureState();
    UserFolder = dir_.path();
    testkit::WriteWholeFile(dir_ / "tosk.pcw", c.content);
    SaveLoadStatusFile(false);
    EXPECT_EQ(ErrorText, c.text + " (~" + dir_.path() + "tosk.pcw~).") << c.what;
  }
  // The bytes of a block 6 of length 8 are still taken.
  ResetFailureState();
  UserFolder = dir_.path();
  testkit::WriteWholeFile(dir_ / "tosk.pcw", magic + Block(6, std::string("\x02" "AB\0\0\0\0\0", 8)));
  SaveLoadStatusFile(false);
  EXPECT_EQ(PlatformSettings.ImportAlphabetName, "AB");
}

// A damaged status file, cut at every block boundary and inside each block,
// its tail filled with zeros from there, a zero byte there: every block
// before the damage is taken, and the damage is told with the file's path
// (a cut at a block boundary cannot be told from a shorter file).
TEST_F(StatusFileTest, DamageKeepsTheBlocksBeforeItAndNamesTheFile) {
  std::string browser;
  for (int32_t v : {11, 22, 33, 44}) platform::LeAppendU32(browser, uint32_t(v));
  const std::vector<std::string> blocks = {Block(0, "TOSKPCK"), Block(6, std::string("\x02" "AB\0\0\0\0\0\0", 9)),
                                           Block(16, "\x01"), Block(17, browser),
                                           Block(7, std::string("\x02" "CD\0\0\0\0\0\0", 9))};
  std::string good;
  std::vector<size_t> ends;
  for (const std::string& b : blocks) ends.push_back((good += b).size());
  std::vector<size_t> points;
  for (size_t b = 0; b < blocks.size(); ++b) {
    const size_t start = b ? ends[b - 1] : 0;
    for (size_t at : {start, start + 4, start + 8, start + 9, ends[b] - 1}) points.push_back(at);
  }
  const std::string tail = " (~" + dir_.path() + "tosk.pcw~).";
  for (const testkit::Damage kind : testkit::kDamages) {
    for (const size_t at : points) {
      SCOPED_TRACE(testkit::DamageName(kind, at));
      ResetFailureState();
      ResetPlatformSettings();
      ResetStatusData();
      UserFolder = dir_.path();
      const std::string damaged = testkit::Damaged(good, kind, at);
      if (damaged == good) continue;  // a zero where a zero stood
      testkit::WriteWholeFile(dir_ / "tosk.pcw", damaged);
      SaveLoadStatusFile(false);
      if (!ErrorText.empty()) {
        ASSERT_GE(ErrorText.size(), tail.size());
        EXPECT_EQ(ErrorText.substr(ErrorText.size() - tail.size()), tail);
      } else {
        // A block cut short, or a block header of zeros, is always told;
        // zeros inside a value are a value.
        const bool boundary = at == 0 || std::count(ends.begin(), ends.end(), at) > 0;
        EXPECT_FALSE(kind == testkit::Damage::Cut && !boundary) << "a cut block not told";
        EXPECT_FALSE(kind != testkit::Damage::Cut && boundary && at < good.size()) << "a zero header not told";
      }
      // Every block that ends before the damage was taken.
      if (at >= ends[1]) EXPECT_EQ(PlatformSettings.ImportAlphabetName, "AB");
      if (at >= ends[2]) EXPECT_EQ(StatusData.showAuthorityMessage, 1);
      if (at >= ends[3]) EXPECT_EQ(StatusData.browser.height, 44);
    }
  }
}

// A file grown long, its blocks written again and again: every block is
// taken in its turn, the last of a kind winning, and a block cut short at
// the end is found however far in it lies.
TEST_F(StatusFileTest, ALongFileOfRepeatedBlocksIsReadToItsEnd) {
  std::string content = Block(0, "TOSKPCK");
  for (int i = 0; i < 800; ++i) {
    std::string table(256, char(i % 250));
    content += Block(3, table) + Block(16, std::string(1, char(i % 2)));
  }
  content += Block(6, std::string("\x04" "LAST\0\0\0\0", 9));
  ASSERT_GT(content.size(), 3u * 65536);
  UserFolder = dir_.path();
  testkit::WriteWholeFile(dir_ / "tosk.pcw", content);
  SaveLoadStatusFile(false);
  EXPECT_EQ(ErrorText, "");
  EXPECT_EQ(PrintCodeTable[0], 799 % 250);
  EXPECT_EQ(PrintCodeTable[255], 799 % 250);
  EXPECT_EQ(StatusData.showAuthorityMessage, 1);
  EXPECT_EQ(PlatformSettings.ImportAlphabetName, "LAST");
  ResetFailureState();
  UserFolder = dir_.path();
  testkit::WriteWholeFile(dir_ / "tosk.pcw", content + Block(4, std::string(256, 'x')).substr(0, 200));
  SaveLoadStatusFile(false);
  EXPECT_EQ(ErrorText, Cz("Chybný obsah stavového souboru.") + " (~" + dir_.path() + "tosk.pcw~).");
}

TEST_F(StatusFileTest, ValidEdgeFiles) {
  UserFolder = dir_.path();
  SaveLoadStatusFile(false);  // no file: nothing happens
  EXPECT_EQ(ErrorText, "");
  testkit::WriteWholeFile(dir_ / "TOSK.PCW", Block(0, "TOSKPCK"));  // written on another system
  PrintCodeTable[3] = 9;
  SaveLoadStatusFile(false);
  EXPECT_EQ(ErrorText, "");
  EXPECT_EQ(PrintCodeTable[3], 9);  // only the magic: nothing changes
  // Writing replaces that same file rather than making a second one.
  SaveLoadStatusFile(true);
  EXPECT_EQ(ErrorText, "");
  EXPECT_GT(testkit::ReadWholeFile(dir_ / "TOSK.PCW").size(), 7u);
  // Asked of the file system as it is: the file layer would find TOSK.PCW.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "tosk.pcw"));
}

TEST_F(StatusFileTest, WriteFailureLeavesTheOldFile) {
  StatusData.showAuthorityMessage = 1;
  SaveLoadStatusFile(true);
  ASSERT_EQ(ErrorText, "");
  const std::string path = dir_ / "tosk.pcw";
  const std::string good = testkit::ReadWholeFile(path);
  ASSERT_GT(good.size(), 64u);
  // The next write stops after 64 bytes, as on a full disk.
  StatusData.showAuthorityMessage = 0;
  testkit::WithFileSizeLimit(64, [] { SaveLoadStatusFile(true); });
  EXPECT_EQ(ErrorText, Cz("Chyba zápisu do stavového souboru. (~") + path + "~).");
  EXPECT_EQ(testkit::ReadWholeFile(path), good);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"tosk.pcw"});  // no temporary file left
  // A folder that does not exist: the file cannot be made.
  ResetFailureState();
  UserFolder = dir_ / "missing/";
  SaveLoadStatusFile(true);
  EXPECT_EQ(ErrorText, Cz("Stavový soubor nemohl být založen. (~") + dir_.path() + "missing/tosk.pcw~).");
}

// Something of the status file's name that is no file (a folder) cannot be
// opened: reading it is no error and changes nothing, so the program starts;
// writing says that the file could not be made.
TEST_F(StatusFileTest, AFolderInThePlaceOfTheFileIsNotAFileToRead) {
  ASSERT_TRUE(std::filesystem::create_directory(dir_ / "tosk.pcw"));
  StatusData.showAuthorityMessage = 1;
  EXPECT_NO_THROW(SaveLoadStatusFile(false));
  EXPECT_EQ(ErrorText, "");
  EXPECT_EQ(StatusData.showAuthorityMessage, 1);
  SaveLoadStatusFile(true);
  EXPECT_EQ(ErrorText, Cz("Stavový soubor nemohl být založen. (~") + dir_.path() + "tosk.pcw~).");
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "tosk.pcw"));
}

// A status file that is there but cannot be opened is not damaged: nothing
// is read and no error is set, so the start goes on. What it holds is
// unknown, so the end of that run does not put its state in the file's
// place, and says so; once the file reads again, it is written as usual.
TEST_F(StatusFileTest, AFileThatCannotBeOpenedIsNeitherDamagedNorOverwritten) {
  StatusData.showAuthorityMessage = 1;
  SaveLoadStatusFile(true);
  ASSERT_EQ(ErrorText, "");
  const std::string path = dir_ / "tosk.pcw";
  const std::string kept = testkit::ReadWholeFile(path);
  ResetStatusData();
  {
    platform::FailFileCall fail(1, EACCES);
    SaveLoadStatusFile(false);
    EXPECT_TRUE(fail.Fired());
  }
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "");
  EXPECT_EQ(StatusData.showAuthorityMessage, 0);
  SaveLoadStatusFile(true);
  EXPECT_EQ(ErrorText, Cz("Stavový soubor nemohl být založen. (~") + path + "~).");
  EXPECT_TRUE(testkit::ReadWholeFile(path) == kept);

  ErrorText.clear();
  SaveLoadStatusFile(false);
  EXPECT_EQ(ErrorText, "");
  EXPECT_EQ(StatusData.showAuthorityMessage, 1);
  StatusData.showAuthorityMessage = 0;
  SaveLoadStatusFile(true);
  EXPECT_EQ(ErrorText, "");
  EXPECT_TRUE(testkit::ReadWholeFile(path) != kept);
}

// The same with a file that the system itself refuses to open (no read
// right; root, which runs the tests, reads anything, so the child that
// reads gives its rights up first): no damaged file and no error at the
// start, and the end leaves the file as it is and says so.
TEST_F(StatusFileTest, AFileWithoutTheRightToReadItIsNeitherDamagedNorOverwritten) {
  StatusData.showAuthorityMessage = 1;
  SaveLoadStatusFile(true);
  ASSERT_EQ(ErrorText, "");
  const std::string path = dir_ / "tosk.pcw";
  const std::string kept = testkit::ReadWholeFile(path);
  ResetStatusData();
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0711), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(10);
    if (::open(path.c_str(), O_RDONLY) >= 0 || errno != EACCES) _exit(11);
    SaveLoadStatusFile(false);
    if (!ErrorText.empty()) _exit(12);  // taken for a damaged file, which the start deletes
    if (StatusData.showAuthorityMessage != 0) _exit(13);
    SaveLoadStatusFile(true);
    if (ErrorText != Cz("Stavový soubor nemohl být založen. (~") + path + "~).") _exit(14);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(path.c_str(), 0600);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 rights not given up, 11 the file opened, 12 an error at the start, "
                                       "13 something read, 14 the end did not say so";
  EXPECT_TRUE(testkit::ReadWholeFile(path) == kept);
}

// A user folder whose name has Czech letters holds the status file like any
// other.
TEST_F(StatusFileTest, UserFolderWithCzechLetters) {
  UserFolder = dir_ / Cz("Žluťoučký/");
  ASSERT_TRUE(std::filesystem::create_directory(platform::PathToOs(UserFolder)));
  StatusData.showAuthorityMessage = 1;
  SaveLoadStatusFile(true);
  ASSERT_EQ(ErrorText, "");
  EXPECT_TRUE(std::filesystem::exists(platform::PathToOs(UserFolder + "tosk.pcw")));
  ResetStatusData();
  SaveLoadStatusFile(false);
  EXPECT_EQ(ErrorText, "");
  EXPECT_EQ(StatusData.showAuthorityMessage, 1);
}

// Damaged status files give the text that ends with the file's path, or
// nothing.
TEST(StatusFileDamaged, MutatedFilesGiveThePathText) {
  ResetFailureState();
  testkit::TempDir dir;
  std::mt19937 rng{20261214};
  UserFolder = dir.path();
  TMruList lists[6];
  for (auto& l : lists) {
    MruUpdate(l, "/tmp/a.txt");
    MruUpdate(l, "/tmp/b.txt");
  }
  for (int i = 0; i < 6; ++i) StatusData.mruLists[i] = &lists[i];
  SaveLoadStatusFile(true);
  ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  const std::string good = testkit::ReadWholeFile(dir / "tosk.pcw");
  ASSERT_GT(good.size(), 100u);
  const std::string tail = " (~" + dir.path() + "tosk.pcw~).";
  for (int i = 0; i < 400; ++i) {
    testkit::WriteWholeFile(dir / "tosk.pcw", testkit::Mutate(good, rng));
    ResetFailureState();
    UserFolder = dir.path();
    SaveLoadStatusFile(false);
    if (!ErrorText.empty()) {
      ASSERT_GE(ErrorText.size(), tail.size());
      EXPECT_EQ(ErrorText.substr(ErrorText.size() - tail.size()), tail) << i;
    }
  }
  StatusData.mruLists = {};
  ResetStatusData();
  ResetFailureState();
}

namespace {

int OpenFds() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

// Every block's id and length at zero, one, around its size and at the
// limits of their type: the block is taken, or the file's path is told;
// no file stays open, and the next write and read of the file work.
TEST_F(StatusFileTest, BlockHeadersAtTheirLimitsAreTakenOrNameTheFile) {
  const std::string magic = Block(0, "TOSKPCK");
  const std::string path = dir_.path() + "tosk.pcw";
  const std::string bad = Cz("Chybný obsah stavového souboru.") + " (~" + path + "~).";
  const std::string badEditor = Cz("Špatná struktura parametrů textového editoru !") + " (~" + path + "~).";
  const size_t sizes[] = {7, 0, 0, 256, 256, 256, 9, 9, 0, 0, 0, 0, 0, 0, 0, 66, 1, 16};
  int taken = 0, refused = 0;
  for (uint32_t id : {0u, 1u, 3u, 6u, 8u, 14u, 15u, 16u, 17u, 18u, 65535u, 65536u, 0xFFFFFFFFu}) {
    const size_t size = id < 18 ? sizes[id] : 0;
    for (uint64_t len : {uint64_t(0), uint64_t(1), uint64_t(size ? size - 1 : 2), uint64_t(size),
                         uint64_t(size + 1), uint64_t(65535), uint64_t(65536), uint64_t(0xFFFFFFFF)}) {
      SCOPED_TRACE("id " + std::to_string(id) + " length " + std::to_string(len));
      std::string content = magic;
      platform::LeAppendU32(content, id);
      platform::LeAppendU32(content, uint32_t(len));
      content.append(size_t(std::min<uint64_t>(len, 70000)), '\x01');
      testkit::WriteWholeFile(path, content);
      ResetFailureState();
      UserFolder = dir_.path();
      ResetStatusData();
      const int fds = OpenFds();
      SaveLoadStatusFile(false);
      EXPECT_EQ(OpenFds(), fds);
      EXPECT_TRUE(ErrorText.empty() || ErrorText == bad || ErrorText == badEditor) << Cp1250ToUtf8(ErrorText);
      ++(ErrorText.empty() ? taken : refused);
      // The next action: the state is written and reads back.
      ResetFailureState();
      UserFolder = dir_.path();
      SaveLoadStatusFile(true);
      EXPECT_EQ(ErrorText, "");
      SaveLoadStatusFile(false);
      EXPECT_EQ(ErrorText, "");
      EXPECT_EQ(OpenFds(), fds);
    }
  }
  // Blocks of their own size are taken, the rest refused.
  EXPECT_GT(taken, 5);
  EXPECT_GT(refused, 50);
}

}  // namespace
