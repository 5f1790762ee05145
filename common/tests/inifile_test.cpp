#include "common/inifile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/failure.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "testkit/hex.h"
#include "testkit/process.h"
#include "testkit/roundtrip_cases.h"

using namespace qvo;

namespace {

class Ini : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ProgramFileName = "qvo32";
    ProgramFolder = dir.path();
  }
  void TearDown() override { ResetFailureState(); }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  testkit::TempDir dir;
};

}  // namespace

TEST_F(Ini, ReadsFollowProfileStringRules) {
  const std::string content =
      "stray=before any section\r\n"
      "[Okna]\r\n"
      "  Left =  12  \r\n"
      "quoted=\"  a b  \"\r\n"
      "single='x'\r\n"
      "half=\"x\r\n"
      "empty=\r\n"
      "no equals sign\r\n"
      "left=second copy\n"               // LF alone is a line end too
      "long=" + std::string(300, 'v') + "\r\n"
      "[ SECOND ]\r\n"
      "Key=" + Cz("žluťoučký kůň") + "\r\n"
      "[okna]\r\n"
      "Top=duplicate section\r\n";
  IniText ini(content);
  struct Case {
    const char* section;
    const char* key;
    bool found;
    std::string value;
  } cases[] = {
      {"OKNA", "LEFT", true, "12"},            // case-insensitive, trimmed, first key wins
      {"okna", "quoted", true, "  a b  "},     // quotes stripped, the inside kept
      {"Okna", "single", true, "x"},
      {"Okna", "half", true, "\"x"},           // no pair: kept
      {"Okna", "empty", true, ""},
      {"Okna", "long", true, std::string(300, 'v')},  // a longer value than is written: whole
      {"Okna", "Top", false, ""},              // only the first of two sections counts
      {"Okna", "stray", false, ""},
      {"Okna", "no equals sign", false, ""},
      {"second", "key", true, Cz("žluťoučký kůň")},
      {"Missing", "Left", false, ""},
  };
  // A file is read by the same rules, looked up in its text.
  const std::string path = dir.path() + "pravidla.ini";
  testkit::WriteWholeFile(path, content);
  for (const Case& c : cases) {
    std::string v = "unset", fromFile = "unset";
    EXPECT_EQ(ini.Get(c.section, c.key, v), c.found) << c.section << "/" << c.key;
    if (c.found) EXPECT_EQ(v, c.value) << c.section << "/" << c.key;
    EXPECT_EQ(ProfileRead(path, c.section, c.key, fromFile), c.found) << c.section << "/" << c.key;
    EXPECT_EQ(fromFile, v) << c.section << "/" << c.key;
  }
}

TEST_F(Ini, MissingKeyGivesDefaultAndFileFollowsTheUserFolder) {
  EXPECT_EQ(IniFilePath(), dir.path() + "qvo32.ini");
  EXPECT_EQ(IniReadKey("Okna", "Left", "abc  "), "abc");  // trailing blanks of the default go
  EXPECT_EQ(IniReadInt("Okna", "Left", -7), -7);
  ASSERT_TRUE(IniWriteKey("Okna", "Left", "5"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "qvo32.ini"));

  testkit::TempDir user;
  UserFolder = user.path();
  EXPECT_EQ(IniFilePath(), user.path() + "qvo32.ini");
  EXPECT_EQ(IniReadInt("Okna", "Left", -7), -7);

  UserFolder.clear();
  EXPECT_EQ(IniReadInt("Okna", "Left", -7), 5);
  ProgramFolder.clear();
  EXPECT_EQ(IniFilePath(), "");
  EXPECT_FALSE(IniWriteKey("Okna", "Left", "1"));
  EXPECT_EQ(IniReadKey("Okna", "Left", "d"), "d");
}

TEST_F(Ini, IntegersAreDecimalOrTheDefault) {
  struct Case {
    const char* text;
    int want;
  } cases[] = {{"123", 123},  {"-5", -5},        {" 42 ", 42},        {"+7", 7},
               {"abc", -1},   {"12x", -1},       {"", -1},            {"-", -1},
               {"0x10", -1},  {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
               {"2147483648", -1}, {"99999999999999999999", -1}};
  for (const Case& c : cases) {
    ASSERT_TRUE(IniWriteKey("N", "v", c.text));
    EXPECT_EQ(IniReadInt("N", "v", -1), c.want) << c.text;
  }
}

TEST_F(Ini, WritesKeepTheRestOfTheFileAndUseCrLf) {
  testkit::WriteWholeFile(dir / "qvo32.ini",
                          "; comment\n[A]\nx=1\nLeft=0\n\n[B]\ny=2\n");
  ASSERT_TRUE(IniWriteKey("a", "LEFT", "10"));     // replaced in place
  ASSERT_TRUE(IniWriteKey("A", "new", "n"));       // after the section's last line
  ASSERT_TRUE(IniWriteKey("C", "z", Cz("č")));     // a new section at the end
  EXPECT_EQ(testkit::ReadWholeFile(dir / "qvo32.ini"),
            "; comment\r\n[A]\r\nx=1\r\nLeft=10\r\nnew=n\r\n\r\n[B]\r\ny=2\r\n\r\n[C]\r\nz=" + Cz("č") + "\r\n");
  EXPECT_EQ(Files(), std::vector<std::string>{"qvo32.ini"}) << "no temporary file is left";
}

// Whatever line ends a text has (none after the last line, a CR alone, LF
// alone, a CR inside a line), an edit gives every line with CR LF and leaves
// the lines it does not touch as they were.
TEST_F(Ini, EditsOfTextsWithAnyLineEnds) {
  struct Case {
    std::string content;
    const char *section, *key, *value;
    std::string written;
  } cases[] = {
      {"[A]\r\nx=1", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
      {"[A]\r\nx=1\r", "C", "z", "3", "[A]\r\nx=1\r\n\r\n[C]\r\nz=3\r\n"},
      {"[A]\nx=1\n\n\n[B]\n", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n\r\n\r\n[B]\r\n"},  // before the blanks
      {"[A]\r\nx=1\r\n\r\n", "C", "z", "3", "[A]\r\nx=1\r\n\r\n[C]\r\nz=3\r\n"},  // one blank line only
      {"", "A", "x", "1", "[A]\r\nx=1\r\n"},
      {"a\r\r\n[A]\r\nx=1\r\n", "a", "X", "22", "a\r\r\n[A]\r\nx=22\r\n"},
      {"[A]\r\n x = 1\nw=0", "A", "X", "12345", "[A]\r\nx=12345\r\nw=0\r\n"},
  };
  for (const Case& c : cases) {
    IniText ini(c.content);
    ASSERT_TRUE(ini.Set(c.section, c.key, c.value)) << c.content;
    EXPECT_EQ(ini.Serialize(), c.written) << c.content;
  }
}

// A file longer than the reader's block of 64 KB: wherever the key's line
// or its CR LF falls against the block's edge, and with no line end after
// the last line, the file gives what its text gives.
TEST_F(Ini, ALongFileGivesWhatItsTextGives) {
  const std::string path = dir.path() + "dlouhy.ini";
  for (size_t edge = 65520; edge <= 65540; edge += 2) {
    const std::string content = "[A]\r\n" + std::string(edge - 8, 'z') + "\r\n[B]\r\nk=v\r\n[C]\nlast=x";
    testkit::WriteWholeFile(path, content);
    const IniText text(content);
    struct Key {
      const char *section, *key, *value;
    } keys[] = {{"B", "k", "v"}, {"C", "last", "x"}, {"A", "k", nullptr}};
    for (const Key& k : keys) {
      std::string fromText = "unset", fromFile = "unset";
      EXPECT_EQ(ProfileRead(path, k.section, k.key, fromFile), k.value != nullptr) << edge << k.key;
      EXPECT_EQ(text.Get(k.section, k.key, fromText), k.value != nullptr) << edge << k.key;
      EXPECT_EQ(fromFile, fromText) << edge << k.key;
      if (k.value) EXPECT_EQ(fromFile, k.value) << edge << k.key;
    }
  }
}

TEST_F(Ini, ArgumentsThatWouldBreakTheFileAreRefused) {
  ASSERT_TRUE(IniWriteKey("S", "k", "v"));
  const std::string before = testkit::ReadWholeFile(dir / "qvo32.ini");
  struct Case {
    const char *section, *key, *value;
  } cases[] = {{"S", "k", "v\r\n[Evil]"}, {"S", "k", "a\nb"}, {"S]x", "k", "v"}, {"S\n", "k", "v"},
               {"S", "a=b", "v"},        {"S", "[k", "v"},   {"", "k", "v"},    {"S", " ", "v"}};
  for (const Case& c : cases) EXPECT_FALSE(IniWriteKey(c.section, c.key, c.value)) << c.section << "/" << c.key;
  EXPECT_FALSE(IniWriteKey("S", "k", std::string("a\0b", 3)));
  EXPECT_EQ(testkit::ReadWholeFile(dir / "qvo32.ini"), before);
}

// Every generated text as a value, a key and a section name, between
// neighbours, through the file's text: Get gives back the value exactly and
// the neighbours stay, or Set refuses an argument that would break the file.
TEST_F(Ini, GeneratedTextsComeBackOrAreRefused) {
  auto breaks = [](const std::string& t) { return t.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; };
  auto trimmed = [](std::string t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(0, 1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
    return t;
  };
  for (const auto& c : testkit::TextCases(255)) {
    SCOPED_TRACE(c.label);
    const std::string& t = c.value;
    struct Road {
      std::string section, key, value;
      bool refused;
    } roads[] = {
        {"Okna", "Hodnota", t, breaks(t)},
        {"Okna", t, "v", breaks(t) || t.find('=') != std::string::npos || trimmed(t).empty() || trimmed(t)[0] == '['},
        {t, "Hodnota", "v", breaks(t) || t.find(']') != std::string::npos || trimmed(t).empty()},
    };
    for (const Road& r : roads) {
      IniText ini;
      ASSERT_TRUE(ini.Set("Okna", "Pred", "1"));
      const bool set = ini.Set(r.section, r.key, r.value);
      ASSERT_TRUE(ini.Set("Dalsi", "Po", "2"));
      EXPECT_EQ(set, !r.refused);
      const IniText back(ini.Serialize());
      std::string v;
      EXPECT_EQ(back.Get(r.section, r.key, v), set);
      if (set) EXPECT_EQ(testkit::HexOf(v), testkit::HexOf(r.value));
      EXPECT_TRUE(back.Get("Okna", "Pred", v) && v == "1");
      EXPECT_TRUE(back.Get("Dalsi", "Po", v) && v == "2");
    }
  }
}

// An argument longer than a profile file holds (255 characters) is refused
// and the file kept, never cut to a value that reads back as another one;
// at 255 each comes back whole.
TEST_F(Ini, ArgumentsLongerThanTheFileHoldsAreRefusedNotCut) {
  ASSERT_TRUE(IniWriteKey("S", "k", "v"));
  const std::string before = testkit::ReadWholeFile(dir / "qvo32.ini");
  for (const size_t n : {size_t(256), size_t(1000)}) {
    const std::string longer(n - 1, 'a');
    EXPECT_FALSE(IniWriteKey("S", "k", longer + "z")) << n;
    EXPECT_FALSE(IniWriteKey("S", longer + "z", "v")) << n;
    EXPECT_FALSE(IniWriteKey(longer + "z", "k", "v")) << n;
  }
  EXPECT_EQ(testkit::ReadWholeFile(dir / "qvo32.ini"), before);
  const std::string full(254, 'b');
  ASSERT_TRUE(IniWriteKey(full + "s", full + "k", " " + full));  // quoted on disk: 257 characters there
  EXPECT_EQ(IniReadKey(full + "s", full + "k", ""), " " + full);
}

TEST_F(Ini, ExistingFileIsFoundWhateverItsCase) {
  testkit::WriteWholeFile(dir / "QVO32.INI", "[Okna]\r\nTop=33\r\n");
  EXPECT_EQ(IniReadInt("okna", "top", 0), 33);
  ASSERT_TRUE(IniWriteKey("Okna", "Top", "44"));
  EXPECT_EQ(Files(), std::vector<std::string>{"QVO32.INI"});
  EXPECT_EQ(IniReadInt("okna", "top", 0), 44);
}

TEST_F(Ini, FailedWriteReturnsFalseAndKeepsNothingHalfWritten) {
  ASSERT_TRUE(IniWriteKey("A", "b", "c"));
  const std::string good = testkit::ReadWholeFile(dir / "qvo32.ini");
  // The next write stops where the old file ended, as on a full disk.
  bool written = true;
  testkit::WithFileSizeLimit(good.size(), [&] { written = IniWriteKey("A", "d", std::string(200, 'e')); });
  EXPECT_FALSE(written);
  EXPECT_EQ(testkit::ReadWholeFile(dir / "qvo32.ini"), good);
  EXPECT_EQ(Files(), std::vector<std::string>{"qvo32.ini"});
  // A folder that does not exist: nothing at all.
  ProgramFolder = dir / "no/such/folder/";
  EXPECT_FALSE(IniWriteKey("A", "b", "c"));
  EXPECT_EQ(Files(), std::vector<std::string>{"qvo32.ini"});
}

TEST_F(Ini, WrittenFileIsReadByPythonConfigparser) {
  ASSERT_TRUE(IniWriteKey("TFMain", "Left", "10"));
  ASSERT_TRUE(IniWriteKey("TFMain", "Top", "-4"));
  ASSERT_TRUE(IniWriteKey(Cz("TFileView.Prohlížeč"), "Width", "640"));
  ASSERT_TRUE(IniWriteKey("Cesty", "UsrPath", Cz("/home/uživatel/Data Účetní/")));
  ASSERT_TRUE(IniWriteKey("tfmain", "LEFT", "11"));  // the same key, other case
  std::string out;
  ASSERT_EQ(testkit::RunPython(R"(
import configparser, sys
cp = configparser.ConfigParser(interpolation=None)
with open(sys.argv[1], encoding='cp1250', newline='') as f:
    text = f.read()
assert '\r\n' in text and '\n' not in text.replace('\r\n', '')
cp.read_string(text)
for s in cp.sections():
    for k, v in cp.items(s):
        print('%s|%s|%s' % (s, k, v))
)", {dir / "qvo32.ini"}, &out), 0);
  EXPECT_EQ(Utf8ToCp1250(out),
            "TFMain|left|11\nTFMain|top|-4\n" + Cz("TFileView.Prohlížeč|width|640\nCesty|usrpath|/home/uživatel/Data Účetní/\n"));
}

// Files in a folder whose name has Czech letters: the path is converted to
// the file system's form once.
TEST_F(Ini, FolderWithCzechLettersIsReadAndWritten) {
  const std::string folder = dir / Cz("Žluťoučký/");
  ASSERT_TRUE(std::filesystem::create_directory(platform::PathToOs(folder)));
  const std::string path = folder + Cz("Nastavení.ini");
  ASSERT_TRUE(ProfileWrite(path, "Okna", "Hlavni", "1,2"));
  ASSERT_TRUE(ProfileWrite(path, "Okna", "Druhe", "3"));
  std::string value;
  ASSERT_TRUE(ProfileRead(path, "okna", "HLAVNI", value));
  EXPECT_EQ(value, "1,2");
  EXPECT_EQ(testkit::ReadWholeFile(platform::PathToOs(path)), "[Okna]\r\nHlavni=1,2\r\nDruhe=3\r\n");
  ProgramFolder = folder;
  ASSERT_TRUE(IniWriteKey("Tisk", "Tiskarna", "PDF"));
  EXPECT_EQ(IniReadKey("Tisk", "Tiskarna", ""), "PDF");
}

// The program's ini edited or written in UTF-8 (a user folder with Czech
// letters): a value that is valid UTF-8 with a byte above 127 reads as the
// same letters; a value in code page 1250 reads as it stands.
TEST_F(Ini, AValueInUtf8ReadsAsTheSameLetters) {
  struct Case {
    std::string file;   // the bytes of the value in the file
    std::string value;  // internal text
  };
  const std::vector<Case> cases = {
      {"/home/jiří/Účetní data/", Cz("/home/jiří/Účetní data/")},
      {Cz("/home/jiří/Účetní data/"), Cz("/home/jiří/Účetní data/")},
      {"/home/plain/", "/home/plain/"},
      // UTF-8 of letters code page 1250 has no byte for stays as it is.
      {"/data/日本/", "/data/日本/"},
  };
  for (const Case& c : cases) {
    testkit::WriteWholeFile(dir / "qvo32.ini", "[InstallSettings]\nUsrPath=" + c.file + "\n");
    EXPECT_EQ(IniReadKey("InstallSettings", "UsrPath", ""), c.value) << c.file;
  }
}
