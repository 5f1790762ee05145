// Import of an archive of statement data: a zip made by Info-ZIP with the
// run-time password and members in folders; sections that land, sections
// that are refused while every task keeps its records, and the IN rules.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "common/chars.h"
#include "common/config.h"
#include "common/failure.h"
#include "common/scramble.h"
#include "common/sectfile.h"
#include "common/settings_keys.h"
#include "db/engine.h"
#include "db/recordlayer.h"
#include "exchange/exchfields.h"
#include "exchange/importarchive.h"
#include "exchange/taskreplace.h"
#include "exchange/tests/statement_fixture.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"
#include "shell/ports.h"
#include "shell/taskwiring.h"
#include "tasks/formplaces.h"
#include "tasks/activate.h"
#include "tasks/record.h"
#include "tasks/statrecords.h"
#include "tasks/taskrec.h"

namespace qvo {
namespace {

namespace fs = std::filesystem;

// Forty words: the full key is longer than the 32 characters exports use.
const char kSentence[] =
    "Alfa beta gama delta epsilon zeta eta theta iota kappa lambda my ny xi omikron pi rho sigma tau ypsilon "
    "fi chi psi omega jedna dva tri ctyri pet sest sedm osm devet deset jedenact dvanact trinact ctrnact patnact "
    "sestnact";

class ImportArchive : public testfix::StatementTaskTest {
 protected:
  void SetUp() override {
    testkit::CheckTask imp;
    imp.name = "imp";
    imp.fields = {{"ICO", 'C', 8}, {"OBDOBI", 'C', 4}, {"NAZEV", 'C', 10}, {"POCET", 'I', 10}, {"FB", 'B', 1},
                  {"ZQVO", 'C', 1}};
    imp.module.keys.push_back({"ICO+OBDOBI", 12, 0});
    Shape(imp);
    second = testkit::StatementTask("dvo", Opts().Plain().NoCisobd());
    second.tk2 = true;
    ASSERT_NO_FATAL_FAILURE(Install(imp, &second));
    UserFolder = dir.path();
    ImportCodeTable = ExportCodeTable = IdentityCharTable();
    SetScrambleSentence(kSentence);
    // As the task choice leaves a product with respondents: no task counts
    // as the statement set (TheMenusChoiceDecidesWhetherTheSetIsImportedInto
    // takes the other product).
    for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) ActiveTask(n)->InTaskSet = 0;
    // Records the import replaces.
    Use(1);
    ASSERT_TRUE(testkit::CheckTask::Add(Complex(), {{"ICO", "99999999"}, {"OBDOBI", "1112"}}));
    ASSERT_TRUE(testkit::CheckTask::Commit(Complex()));
    Use(2);
    ASSERT_TRUE(testkit::AddStatement(Complex(), "88888888", "1112"));
    ASSERT_TRUE(testkit::CheckTask::Commit(Complex()));
    Use(1);
    ui.Clear();
  }
  void TearDown() override {
    ResetKeySettings();
    testfix::StatementTaskTest::TearDown();
  }
  // What a fixture adds to the task imp before it is installed.
  virtual void Shape(testkit::CheckTask&) {}
  static void Use(uint16_t n) { SetCurrentTask(ActiveTask(n)); }
  // Every record of task N in key order: its text up to the IN flags, then
  // the flags.
  std::vector<std::string> Records(uint16_t n) {
    std::vector<std::string> out;
    Use(n);
    TDataComplex* c = Complex();
    for (GoTop(c); !c->AtEnd; GoNext(c)) {
      std::string r(reinterpret_cast<const char*>(c->Buffer) + 4, size_t(c->RecordLength() - 4));
      for (char& ch : r)
        if (ch == 0) ch = '.';
      out.push_back(r);
    }
    Use(1);
    return out;
  }
  // Task 1 holds nothing pending and walks from its first record to its end
  // over 00000001 alone, in a few steps and without a box.
  void ExpectTheTaskWalksOver1Only() {
    Use(1);
    TDataComplex* c = Complex();
    EXPECT_FALSE(HasPendingChange(c));
    ui.Clear();
    int steps = 0;
    std::vector<std::string> icos;
    for (GoTop(c); !c->AtEnd && steps < 5; GoNext(c), ++steps)
      icos.emplace_back(reinterpret_cast<const char*>(c->Buffer) + 4, 8);
    EXPECT_EQ(icos, std::vector<std::string>{"00000001"});
    EXPECT_TRUE(ui.shown().empty());
  }
  // An archive of Files (relative name, text) packed by Info-ZIP with the
  // password, keeping the members' folders.
  std::string Archive(const std::vector<std::pair<std::string, std::string>>& files, const std::string& password) {
    const std::string src = dir.path() + "src" + std::to_string(++archives_) + "/";
    std::vector<std::string> argv = {"env", "-C", src, "zip", "-q", "-P", password,
                                     dir.path() + "in" + std::to_string(archives_) + ".zip"};
    for (const auto& [name, text] : files) {
      fs::create_directories(fs::path(src + name).parent_path());
      testkit::WriteWholeFile(src + name, Cz(text));
      argv.push_back(name);
    }
    EXPECT_EQ(testkit::RunProcess(argv), 0);
    return argv[7];
  }
  std::vector<std::string> Import(const std::string& archive) {
    ui.Clear();
    ui.Queue(std::optional<std::string>(archive));
    ImportArchiveData();
    std::vector<std::string> texts;
    for (const ui::Shown& s : ui.shown())
      if (s.kind == ui::Shown::Message) texts.push_back(Cp1250ToUtf8(s.text));
    return texts;
  }
  testkit::CheckTask second;
  int archives_ = 0;
};

const char kImpSection[] =
    "@SECTION 1 ALL.DATA.imp.0\r\n"
    "imp|00000001|1203|Nový|12|||0|0|0|0|1|1\r\n"
    "imp|00000002|1203|x^|y|7|A||0|0|0|0|0|1\r\n"
    "@ENDSECTION\r\n";

TEST_F(ImportArchive, SectionsFromFoldersLandWithTheirMark) {
  const std::string archive = Archive(
      {{"a/data1.txt", std::string("\r\n") + kImpSection},
       {"b/c/data2.txt", "@SECTION 1 ALL.DATA.dvo.1203\r\ndvo|1|2|3|4\r\n@ENDSECTION\r\n"
                         "@SECTION 1 ALL.DATA.dvo.0\r\ndvo|10000001|1203|q|\r\n@ENDSECTION\r\n"}},
      BuildScrambleKey(32));
  EXPECT_EQ(Import(archive), (std::vector<std::string>{"... ze sekce IMP importováno 2 vět !",
                                                       "... ze sekce DVO importováno 1 vět !",
                                                       "Import dokončen !"}));
  // Values, the B field without a value left as the new record's zero, ZQVO
  // "A" with IN '0', the flags taken (IN1 over a value becomes '0').
  EXPECT_EQ(Records(1), (std::vector<std::string>{Cz("000000011203Nový      \x0c....A000010"),
                                                  "000000021203x|y       \x07...AA000000"}));
  EXPECT_EQ(Records(2).size(), 1u);
  EXPECT_TRUE(fs::is_empty(dir.path() + "__IMPORT"));
}

// An empty B text is no value: the new record's B byte stays as a new
// statement leaves it (zero), as the export of such a statement writes it,
// so that an export and its import give back every byte; a tick lands.
TEST_F(ImportArchive, AnEmptyLogicalTextLeavesTheNewRecordsByte) {
  const std::string archive =
      Archive({{"a.txt", "@SECTION 1 ALL.DATA.imp.0\r\nimp|00000001|1203|a||||0|0|0|0|1|1\r\n"
                         "imp|00000002|1203|b||x||0|0|0|0|0|1\r\n@ENDSECTION\r\n"}},
              BuildScrambleKey());
  EXPECT_EQ(Import(archive), (std::vector<std::string>{"... ze sekce IMP importováno 2 vět !", "Import dokončen !"}));
  const auto records = Records(1);
  ASSERT_EQ(records.size(), 2u);
  // After ICO, OBDOBI, NAZEV and POCET: FB (zero bytes show as dots).
  EXPECT_EQ(records[0][26], '.');
  EXPECT_EQ(records[1][26], 'x');
}

// A section written by the backup carries line breaks and zero bytes of its
// texts as escapes: they land as those bytes; an escaped caret stays a caret.
TEST_F(ImportArchive, ABackupsEscapesLandAsTheirBytes) {
  const std::string archive = Archive(
      {{"data.txt", "@SECTION 1 ALL.DATA.imp.0\r\nimp|00000001|1203|a^rb^n^0c^^r|12|||0|0|0|0|1|1\r\n@ENDSECTION\r\n"}},
      BuildScrambleKey(32));
  EXPECT_EQ(Import(archive).back(), "Import dokončen !");
  const std::vector<std::string> records = Records(1);
  ASSERT_EQ(records.size(), 1u);
  // Zero bytes show as dots in Records.
  EXPECT_EQ(records[0].substr(12, 10), std::string("a\rb\n.c^r  "));
}

// The file window may hand back the name in another case than the archive
// has on disk (as a name typed so): the import reads that archive.
TEST_F(ImportArchive, ImportsAnArchiveNamedInAnotherCase) {
  const std::string archive = Archive({{"a/data1.txt", kImpSection}}, BuildScrambleKey(32));
  fs::rename(archive, dir.path() + "QVO.ZIP");
  EXPECT_EQ(Import(dir.path() + "qvo.zip"),
            (std::vector<std::string>{"... ze sekce IMP importováno 2 vět !", "Import dokončen !"}));
}

TEST_F(ImportArchive, AWrongPasswordImportsNothing) {
  const auto before1 = Records(1), before2 = Records(2);
  const std::string archive = Archive({{"a/data1.txt", kImpSection}}, "jine");
  EXPECT_EQ(Import(archive), (std::vector<std::string>{"Soubor " + archive + " : Chyba rozbalení dat č. 44 !",
                                                       "Import skončil s chybami !"}));
  EXPECT_EQ(Records(1), before1);
  EXPECT_EQ(Records(2), before2);
}

// In a folder deeper than a box's 255 bytes, with a '~' in the names, the
// import's boxes keep their words: the file's name gives way in its middle.
TEST_F(ImportArchive, BoxesAboutAFileInADeepFolderKeepTheirWords) {
  std::string deep = dir.path() + "u~zivatel";
  for (int i = 0; deep.size() < 250; ++i) deep += "/a rather long folder name " + std::to_string(i);
  deep += "/";
  fs::create_directories(deep);
  const std::string archive = deep + "in~1.zip";
  fs::rename(Archive({{"a/data1.txt", kImpSection}}, "jine"), archive);
  std::vector<std::string> texts = Import(archive);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_LE(Cz(texts[0]).size(), 255u);
  EXPECT_TRUE(texts[0].starts_with("Soubor /")) << texts[0];
  EXPECT_TRUE(texts[0].ends_with("/in~1.zip : Chyba rozbalení dat č. 44 !")) << texts[0];
  // The helper folder lies in the user's folder: a section-less file there.
  UserFolder = deep;
  texts = Import(Archive({{"b~.txt", "@SECTION 1 ALL.DATA.imp.1203\r\n@ENDSECTION\r\n"}}, BuildScrambleKey()));
  UserFolder = dir.path();
  ASSERT_GE(texts.size(), 1u);
  EXPECT_LE(Cz(texts[0]).size(), 255u);
  EXPECT_TRUE(texts[0].ends_with("__IMPORT/b~.txt neobsahuje datovou sekci !")) << texts[0];
}

// A section that is refused before any of its records was read whole
// leaves its task as it was, and the later sections of its file are not
// read.
TEST_F(ImportArchive, RefusedSectionsChangeNothing) {
  const auto before1 = Records(1), before2 = Records(2);
  struct Case {
    std::string section, message;
  };
  const std::string nbsp = "\u00A0";
  const std::vector<Case> cases = {
      {"imp|00000001|1203|a|1|A||0|0|0\r\n", "Chyba importu sekce (Nesouhlasí počet IN-polí importovaného souboru !) !"},
      {"imp|00000001|1203|a|1|A||0|0|0|0|x|0\r\n", "Chyba importu sekce (Předpokládané IN-pole nemá očekávaný obsah !) !"},
      {"", "Chyba importu sekce (Datová" + nbsp + "sekce je prázdná" + nbsp + " !) !"},
      // The first record stops the section: no record was read whole.
      {"imp|00000001|1203|a|x|A|\r\nimp|00000002|1203|a|1|A|\r\n", "Chyba importu sekce (Pole 4 věty 1 nelze konvertovat na číslo) !"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.message);
    const std::string archive =
        Archive({{"x/a.txt", "@SECTION 1 ALL.DATA.imp.0\r\n" + k.section + "@ENDSECTION\r\n"
                             "@SECTION 1 ALL.DATA.dvo.0\r\ndvo|10000001|1203|q|\r\n@ENDSECTION\r\n"}},
                BuildScrambleKey(255));
    const auto texts = Import(archive);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "... ze sekce IMP importováno 0 vět !");
    EXPECT_EQ(texts[1].substr(0, k.message.size()), k.message);
    EXPECT_EQ(texts[2], "Import skončil s chybami !");
    EXPECT_EQ(Records(1), before1);
    EXPECT_EQ(Records(2), before2);
  }
}

// An import into a task whose index may only be read is refused before any
// task's files are set aside, naming the file: both tasks keep their records.
TEST_F(ImportArchive, AnImportIntoReadOnlyDataChangesNothingAndNamesTheFile) {
  const auto before1 = Records(1), before2 = Records(2);
  const std::string index = BTIndexFileName(Complex()->FileBlock);
  ASSERT_EQ(::chmod(index.c_str(), 0444), 0);
  Complex()->ReadOnlyFile = Complex()->ReadOnly = true;  // as the opening of a read-only file sets them
  const std::string archive =
      Archive({{"a.txt", std::string(kImpSection) + "@SECTION 1 ALL.DATA.dvo.0\r\ndvo|10000001|1203|q|\r\n@ENDSECTION\r\n"}},
              BuildScrambleKey(32));
  const auto texts = Import(archive);
  Use(1);
  Complex()->ReadOnlyFile = Complex()->ReadOnly = false;
  ::chmod(index.c_str(), 0644);
  EXPECT_EQ(texts, (std::vector<std::string>{"Neúspěšné mazání dat před importem sekce IMP,DVO(Soubor " + index +
                                             " je jen pro čtení, data úlohy do něj nelze zapsat.) !"}));
  EXPECT_EQ(Records(1), before1);
  EXPECT_EQ(Records(2), before2);
}

// A field type the task layer does not know comes from damaged task files:
// the import ends as an internal error (the value's conversion meets it
// first), every task keeps its records, and the program goes on: the next
// import works. The IN rule on its own ends the same way.
TEST_F(ImportArchive, ADamagedFieldTypeEndsTheImportAsAnInternalError) {
  const auto before1 = Records(1), before2 = Records(2);
  const std::string archive =
      Archive({{"a/data1.txt", kImpSection},
               {"b/data2.txt", "@SECTION 1 ALL.DATA.dvo.0\r\ndvo|10000001|1203|q|\r\n@ENDSECTION\r\n"}},
              BuildScrambleKey(32));
  char& type = CurrentTask->FieldTable->Fields[4].Type;  // FB
  ASSERT_EQ(type, 'B');
  type = '?';
  EXPECT_EQ(Import(archive), (std::vector<std::string>{"Interní chyba 531 !", "Import skončil s chybami !"}));
  EXPECT_EQ(Records(1), before1);
  EXPECT_EQ(Records(2), before2);

  NewRecord(Complex());
  ui.Clear();
  bool filled = false;
  std::string message;
  try {
    CheckImportINRule(5, '1', filled, message);
    ADD_FAILURE() << "no internal error";
  } catch (const EInternalError& e) {
    EXPECT_EQ(e.code(), 5320);
  }
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{Cz("Interní chyba 5320 !")});
  BlankNewRecord(Complex());

  type = 'B';
  EXPECT_EQ(Import(archive), (std::vector<std::string>{"... ze sekce IMP importováno 2 vět !",
                                                       "... ze sekce DVO importováno 1 vět !",
                                                       "Import dokončen !"}));
}

// A record the data layer refuses (an empty or a repeated identifier) is
// told by its own box, counted as not imported and left nowhere: the task
// walks from its first record to its end, and no move shows the box again.
// The import does not end as a clean one.
TEST_F(ImportArchive, RefusedRecordsAreNotImportedAndNothingStaysPending) {
  struct Case {
    std::string second, box;
  };
  const std::vector<Case> cases = {
      {"imp|||b|2|A|\r\n", "Prazdny klic pri ADD !!!"},
      {"imp|00000001|1203|b|2|A|\r\n", "Duplicitní identifikátor věty "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.box);
    const std::string archive = Archive(
        {{"a.txt", "@SECTION 1 ALL.DATA.imp.0\r\nimp|00000001|1203|a|1|A|\r\n" + k.second + "@ENDSECTION\r\n"}},
        BuildScrambleKey(32));
    const auto texts = Import(archive);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].substr(0, k.box.size()), k.box);
    EXPECT_EQ(texts[1], "... ze sekce IMP importováno 1 vět !");
    EXPECT_EQ(texts[2], "Import skončil s chybami !");
    ExpectTheTaskWalksOver1Only();
  }
}

// A section that stops on a record stores the records before it whole and
// drops the failing one: the task walks to its end over exactly those, no
// move posts anything of the failing record (nor shows a box), the count
// names the stored records only, and the file's later sections are not
// read.
TEST_F(ImportArchive, ASectionThatStopsOnARecordKeepsTheRecordsBeforeIt) {
  const std::string first = "imp|00000001|1203|a|1|A||0|0|0|0|0|0\r\n";
  const std::string dvo = "@SECTION 1 ALL.DATA.dvo.0\r\ndvo|10000001|1203|q|\r\n@ENDSECTION\r\n";
  EXPECT_EQ(Import(Archive({{"a.txt", "@SECTION 1 ALL.DATA.imp.0\r\n" + first + "@ENDSECTION\r\n"}},
                           BuildScrambleKey(32))),
            (std::vector<std::string>{"... ze sekce IMP importováno 1 vět !", "Import dokončen !"}));
  const auto whole = Records(1);
  ASSERT_EQ(whole.size(), 1u);
  const auto before2 = Records(2);
  const std::string rest = "imp|00000003|1203|c|3|A||0|0|0|0|0|0\r\n@ENDSECTION\r\n" + dvo;
  struct Case {
    std::string after, error;
  };
  const std::vector<Case> cases = {
      // The fifth IN flag is empty, after the record's values were taken.
      {"imp|||b|2|A||0|0|0|0||0\r\n" + rest, "Příznak IN u pole č.5 má délku <> 1 !"},
      {"imp|00000009|1203|b|2|A||0|0|0|0||0\r\n" + rest, "Příznak IN u pole č.5 má délku <> 1 !"},
      {"imp|00000002|1203|a|x|A||0|0|0|0|0|0\r\n" + rest, "Pole 4 věty 2 nelze konvertovat na číslo"},
      {"imp|00000002|1203\r\n" + rest, "Chyba v souboru /"},
      // The file ends inside the second record.
      {"imp|00000002|1203|a|1|A||0|0|0|0|0|0", "Předčasný konec souboru "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.after);
    // Another record in the task first, which the section replaces.
    Use(1);
    ASSERT_TRUE(testkit::CheckTask::Add(Complex(), {{"ICO", "77777777"}, {"OBDOBI", "1112"}}));
    ASSERT_TRUE(testkit::CheckTask::Commit(Complex()));
    ASSERT_EQ(Records(1).size(), 2u);
    const std::string archive = Archive(
        {{"a.txt", "@SECTION 1 ALL.DATA.imp.0\r\n" + first + k.after}},
        BuildScrambleKey(32));
    const auto texts = Import(archive);
    ASSERT_EQ(texts.size(), 3u);
    // The section's count, then its error.
    const std::string error = "Chyba importu sekce (" + k.error;
    EXPECT_EQ(texts[0], "... ze sekce IMP importováno 1 vět !");
    EXPECT_EQ(texts[1].substr(0, error.size()), error);
    EXPECT_EQ(texts[2], "Import skončil s chybami !");
    ExpectTheTaskWalksOver1Only();
    EXPECT_EQ(Records(1), whole);
    EXPECT_EQ(Records(2), before2);
  }
}

TEST_F(ImportArchive, SectionsWithoutATaskOrARightAreReported) {
  const auto before1 = Records(1);
  EXPECT_EQ(Import(Archive({{"a.txt", "@SECTION 1 ALL.DATA.xyz.0\r\nxyz|1\r\n@ENDSECTION\r\n"}}, BuildScrambleKey())),
            (std::vector<std::string>{"Pro sekci XYZ neexistuje odpovídající úloha !", "Import skončil s chybami !"}));
  const std::string archive = Archive({{"b.txt", "@SECTION 1 ALL.DATA.imp.1203\r\n@ENDSECTION\r\n"}}, BuildScrambleKey());
  EXPECT_EQ(Import(archive), (std::vector<std::string>{"Soubor " + dir.path() + "__IMPORT/b.txt neobsahuje datovou sekci !",
                                                       "Import skončil s chybami !"}));
  // No field may be imported.
  for (uint8_t& r : ActiveTask(1)->ItemRights) r = uint8_t(r & ~8);
  EXPECT_EQ(Import(Archive({{"c.txt", kImpSection}}, BuildScrambleKey())),
            (std::vector<std::string>{"... ze sekce IMP importováno 0 vět !",
                                      "Chyba importu sekce (Není povolen import do žádného pole.) !",
                                      "Import skončil s chybami !"}));
  // A task of the statement set is not imported into.
  ActiveTask(1)->InTaskSet = 1;
  EXPECT_EQ(Import(Archive({{"d.txt", kImpSection}}, BuildScrambleKey())),
            (std::vector<std::string>{"Do úlohy IMP nelze importovat !", "Import skončil s chybami !"}));
  EXPECT_EQ(Records(1), before1);
}

// The personalised data of the office are the respondents': the tasks the
// menu's choice activated (a set, or a task chosen alone, which is a set of
// its own) take them where the product has respondents, which clears the
// set's mark, and are refused without respondents.
TEST_F(ImportArchive, TheMenusChoiceDecidesWhetherTheSetIsImportedInto) {
  // The program's own wiring of the task choice, put back afterwards.
  const TTaskServices services = TaskServices();
  const TTaskSwitchPort switching = TaskSwitchPort();
  const auto lookup = RespondentLookup;
  ConnectTaskLayer();
  const std::string archive = Archive({{"a.txt", kImpSection}}, BuildScrambleKey());
  for (const bool respondents : {false, true}) {
    SCOPED_TRACE(respondents ? "with respondents" : "without respondents");
    // The set as the task choice installed it, then its product fields.
    for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) ActiveTask(n)->InTaskSet = 1;
    Use(1);
    TaskServices().SetProductFields("x01", false, respondents, respondents);
    const auto before = Records(1);
    const auto texts = Import(archive);
    if (!respondents) {
      EXPECT_EQ(texts, (std::vector<std::string>{"Do úlohy IMP nelze importovat !", "Import skončil s chybami !"}));
      EXPECT_EQ(Records(1), before);
    } else {
      EXPECT_EQ(texts, (std::vector<std::string>{"... ze sekce IMP importováno 2 vět !", "Import dokončen !"}));
      ASSERT_EQ(Records(1).size(), 2u);
      EXPECT_EQ(Records(1)[0].substr(0, 8), "00000001");
    }
  }
  TaskServices() = services;
  TaskSwitchPort() = switching;
  RespondentLookup = lookup;
}

TEST_F(ImportArchive, HostileArchivesAndFoldersAreRefusedWhole) {
  const auto before1 = Records(1);
  // Two members of one base name.
  const std::string twice = Archive({{"a/x.txt", kImpSection}, {"b/x.txt", kImpSection}}, BuildScrambleKey());
  // The refusal names the member as the archive reader does.
  EXPECT_EQ(Import(twice), (std::vector<std::string>{"Archiv " + twice + ", soubor b/x.txt : chyba (Vadná struktura archivu !) !",
                                                     "Import skončil s chybami !"}));
  EXPECT_TRUE(fs::is_empty(dir.path() + "__IMPORT"));
  // Two names that a Windows file system keeps as one file.
  const std::string alike = Archive({{"a.txt", kImpSection}, {"A.TXT", kImpSection}}, BuildScrambleKey());
  EXPECT_EQ(Import(alike), (std::vector<std::string>{"Archiv " + alike + ", soubor A.TXT : chyba (Vadná struktura archivu !) !",
                                                     "Import skončil s chybami !"}));
  EXPECT_TRUE(fs::is_empty(dir.path() + "__IMPORT"));
  // A work folder that is a link is not emptied through it.
  const std::string elsewhere = dir.path() + "jinde/";
  fs::create_directories(elsewhere);
  testkit::WriteWholeFile(elsewhere + "keep.txt", "keep");
  fs::remove_all(dir.path() + "__IMPORT");
  fs::create_directory_symlink(elsewhere, dir.path() + "__IMPORT");
  EXPECT_EQ(Import(Archive({{"e.txt", kImpSection}}, BuildScrambleKey())),
            (std::vector<std::string>{"Pomocný adresář pro import " + dir.path() + "__IMPORT nebylo možno založit !",
                                      "Import skončil s chybami !"}));
  EXPECT_TRUE(fs::exists(elsewhere + "keep.txt"));
  EXPECT_EQ(Records(1), before1);
}

// The file window starts in the user folder, beside the work folder: an
// archive kept in the work folder, reached by any path, is refused before
// the folder is emptied, and stays as it was.
TEST_F(ImportArchive, AnArchiveInsideTheWorkFolderIsRefusedAndKept) {
  const auto before1 = Records(1);
  const std::string work = dir.path() + "__IMPORT";
  fs::create_directories(work);
  fs::create_directory_symlink(work, dir.path() + "odkaz");
  const std::string packed = Archive({{"a.txt", kImpSection}}, BuildScrambleKey(32));
  const std::string bytes = testkit::ReadWholeFile(packed);
  testkit::WriteWholeFile(work + "/leftover.txt", "x");
  for (const std::string& chosen : {work + "/data.zip", dir.path() + "odkaz/data.zip"}) {
    SCOPED_TRACE(chosen);
    testkit::WriteWholeFile(work + "/data.zip", bytes);
    EXPECT_EQ(Import(chosen), (std::vector<std::string>{"Soubor " + chosen +
                                                            " leží v pomocném adresáři pro import " + work +
                                                            ", přesuňte jej jinam a import opakujte !",
                                                        "Import skončil s chybami !"}));
    EXPECT_EQ(testkit::ReadWholeFile(work + "/data.zip"), bytes);
    EXPECT_TRUE(fs::exists(work + "/leftover.txt"));
    EXPECT_EQ(Records(1), before1);
  }
  // Moved out of it, the same archive is imported and the folder emptied.
  fs::rename(work + "/data.zip", dir.path() + "data.zip");
  EXPECT_EQ(Import(dir.path() + "data.zip").back(), "Import dokončen !");
  EXPECT_TRUE(fs::exists(dir.path() + "data.zip"));
  EXPECT_FALSE(fs::exists(work + "/leftover.txt"));
  EXPECT_NE(Records(1), before1);
}

// The IN rules of an imported record, over a field that holds a value and
// one that does not, fillable or marked not fillable by the sheet.
TEST_F(ImportArchive, InRules) {
  TDataComplex* c = Complex();
  NewRecord(c);
  char type;
  int32_t number;
  uint8_t decimals, length;
  std::memcpy(FieldInfoByName(c, "NAZEV", type, number, decimals, length), "abc       ", 10);
  struct Case {
    int field;          // 3 NAZEV (a value), 4 POCET (none)
    bool notFillable;
    char c;
    bool allowed, filled;
    std::string message;
  };
  const std::vector<Case> cases = {
      {3, false, '0', true, false, ""},
      {3, false, '1', false, true, "imp, rec.1: Nelze importovat příznak IN1 k nevyplnitelnému poli č.3=abc"},
      {3, true, '2', false, true, "imp, rec.1: Nelze importovat příznak IN2 k nevyplnitelnému poli č.3=abc"},
      {3, true, '9', false, false, "imp: (pole NAZEV) Nelze importovat vyplněné pole do nevyplnitelného pole č.3"},
      {4, false, '1', true, false, ""},
      {4, false, '2', true, false, ""},
      {4, true, '1', false, false, "imp: (pole POCET) Nelze importovat IN1 do nevyplnitelného pole č.4"},
      {4, true, '2', true, false, ""},
      {4, true, '0', false, false, "imp: (pole POCET) Nelze importovat vyplněné pole do nevyplnitelného pole č.4"},
      {4, false, 'x', false, false, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.field) + k.c + (k.notFillable ? " not fillable" : ""));
    CurrentTask->In2Mask.assign(1, k.notFillable ? uint8_t(1 << (k.field - 1)) : 0);
    bool filled = !k.filled;
    std::string message;
    EXPECT_EQ(CheckImportINRule(k.field, k.c, filled, message), k.allowed);
    EXPECT_EQ(filled, k.filled);
    EXPECT_EQ(Cp1250ToUtf8(message), k.message);
  }
  // A value into a field that is not fillable.
  CurrentTask->In2Mask.assign(1, uint8_t(1 << 3));
  std::string message;
  EXPECT_TRUE(CheckImportValueRule(4, " ", message));
  EXPECT_FALSE(CheckImportValueRule(4, " 5 ", message));
  EXPECT_EQ(Cp1250ToUtf8(message), "imp: (pole POCET) 4. pole je nevyplnitelné. Nelze importovat nenulovou hodnotu=5");
  EXPECT_TRUE(CheckImportValueRule(3, "abc", message));
  CurrentTask->In2Mask.clear();
  BlankNewRecord(c);
}

// An IN2 for a field without a value is skipped when the record says IN1
// and the form does not place the field; a placed field takes the IN2.
TEST_F(ImportArchive, AnIn2WithoutAValueStaysIn1WhereTheFormHasNoPlace) {
  const std::string map = testkit::ScrambledModuleText("h\r\nFB 1 64 0 0 1 1 1 1;\r\n");
  LoadFormFieldPlaces(CurrentTask, {{map.data(), int32_t(map.size())}}, {1});
  ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  ASSERT_TRUE(IsFieldPlaced(5));
  ASSERT_FALSE(IsFieldPlaced(4));
  // POCET (no place) and FB (placed) without values, both with IN2.
  const std::string archive =
      Archive({{"a.txt", "@SECTION 1 ALL.DATA.imp.0\r\nimp|00000001|1203|a||||0|0|0|2|2|0\r\n@ENDSECTION\r\n"}},
              BuildScrambleKey());
  EXPECT_EQ(Import(archive), (std::vector<std::string>{"... ze sekce IMP importováno 1 vět !", "Import dokončen !"}));
  const auto records = Records(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].substr(records[0].size() - 6), "000120");
}

// An empty date, as the readers store it (-1) or as day 0, holds no value
// for the IN rules; a date does.
class ImportInRulesOfADate : public testfix::StatementTaskTest {};

TEST_F(ImportInRulesOfADate, AnEmptyDateIsNoValue) {
  Install(testkit::StatementTask("vyk"));
  TDataComplex* c = Complex();
  NewRecord(c);
  char type;
  int32_t number;
  uint8_t decimals, length;
  uint8_t* fd = FieldInfoByName(c, "FD", type, number, decimals, length);
  ASSERT_NE(fd, nullptr);
  ASSERT_EQ(type, 'D');
  const struct {
    std::string text;
    bool allowed, filled;
  } cases[] = {{"", true, false}, {"0", true, false}, {"24.12.2012", false, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    if (k.text == "0") platform::LePutI32(fd, 0);
    else ConvertFieldText(k.text, fd, 'D', 4, true, false);
    for (char in : {'1', '2'}) {
      bool filled = !k.filled;
      std::string message;
      EXPECT_EQ(CheckImportINRule(number, in, filled, message), k.allowed) << in;
      EXPECT_EQ(filled, k.filled) << in;
    }
  }
  BlankNewRecord(c);
}

// A damaged section header after a good section is told once and the import
// does not end as a clean one; the good section is imported. A section
// inside a data section stops that section after the records before it.
TEST_F(ImportArchive, ADamagedSectionHeaderIsToldOnce) {
  const std::string good = "@SECTION 1 ALL.DATA.imp.0\r\nimp|00000001|1203|a|1|A|\r\n@ENDSECTION\r\n";
  const std::string dvo = "dvo|10000001|1203|q|\r\n@ENDSECTION\r\n";
  struct Case {
    std::string after, error;
  };
  const std::vector<Case> cases = {
      {"@SECTION 2 ALL.DATA.dvo.0\r\n" + dvo, "Špatná úroveň vnoření sekce ALL.DATA.dvo.0."},
      {"@SECTION 1\r\n" + dvo, "Chybějící jméno sekce."},
      {"@ENDSECTION\r\n@SECTION 1 ALL.DATA.dvo.0\r\n" + dvo, "ENDSECTION na 0-té úrovni vnoření !"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.error);
    const auto before2 = Records(2);
    const auto texts = Import(Archive({{"a.txt", good + k.after}}, BuildScrambleKey(32)));
    ASSERT_EQ(texts.size(), 3u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], "... ze sekce IMP importováno 1 vět !");
    EXPECT_NE(texts[1].find(k.error), std::string::npos) << texts[1];
    EXPECT_EQ(texts[2], "Import skončil s chybami !");
    ExpectTheTaskWalksOver1Only();
    EXPECT_EQ(Records(2), before2);
  }
  const auto texts = Import(Archive(
      {{"b.txt", "@SECTION 1 ALL.DATA.imp.0\r\nimp|00000001|1203|a|1|A|\r\n@SECTION 2 ALL.DATA.dvo.0\r\n" + dvo +
                     "imp|00000002|1203|a|1|A|\r\n@ENDSECTION\r\n"}},
      BuildScrambleKey(32)));
  EXPECT_EQ(texts, (std::vector<std::string>{"... ze sekce IMP importováno 1 vět !",
                                             "Chyba importu sekce (Datová sekce obsahuje vnořenou sekci !) !",
                                             "Import skončil s chybami !"}));
  ExpectTheTaskWalksOver1Only();
}

// A section for a task without a data complex (a code list kept as a dBASE
// table) is refused like one for a task of the statement set; the other
// sections of the file are imported.
TEST_F(ImportArchive, ASectionForATaskWithoutDataComplexIsRefused) {
  TTaskRec* table = nullptr;
  AppendActiveTask(table);
  table->Name = "cis";
  table->State = kTaskTosk1;
  table->DataKind = kDataDbf;
  const auto texts = Import(Archive({{"a.txt", "@SECTION 1 ALL.DATA.cis.0\r\ncis|0001\r\n@ENDSECTION\r\n"},
                                     {"b.txt", kImpSection}},
                                    BuildScrambleKey(32)));
  EXPECT_EQ(texts, (std::vector<std::string>{"Do úlohy CIS nelze importovat !", "... ze sekce IMP importováno 2 vět !",
                                             "Import skončil s chybami !"}));
  EXPECT_EQ(Records(1).size(), 2u);
  EXPECT_EQ(CurrentTask, ActiveTask(1));
}

// An archive of many sections (a backup of a statement set) switches from
// task to task at each: the work of each section is bounded on its own, and
// a sound archive is imported whole however many sections it holds.
class ImportArchiveOfWideTasks : public ImportArchive {
 protected:
  void Shape(testkit::CheckTask& imp) override {
    imp.fields.push_back({"001", '(', 900});
    imp.fields.push_back({"V", 'C', 1});
    imp.fields.push_back({"", ')', 0});
  }
};

TEST_F(ImportArchiveOfWideTasks, EverySectionOfALongArchiveIsImported) {
  constexpr int kPairs = 1500;
  // A value for each field: the cycle's fields are left empty.
  const std::string imp = "imp|00000001|1203|a|1|A|" + std::string(900, '|');
  std::string sections;
  for (int i = 0; i < kPairs; ++i)
    sections += "@SECTION 1 ALL.DATA.imp.0\r\n" + imp + "\r\n@ENDSECTION\r\n"
                "@SECTION 1 ALL.DATA.dvo.0\r\ndvo|10000001|1203|q|\r\n@ENDSECTION\r\n";
  const auto texts = Import(Archive({{"a.txt", sections}}, BuildScrambleKey(32)));
  ASSERT_EQ(texts.size(), size_t(2 * kPairs + 1)) << ::testing::PrintToString(texts);
  EXPECT_EQ(texts[0], "... ze sekce IMP importováno 1 vět !");
  EXPECT_EQ(texts[2 * kPairs - 1], "... ze sekce DVO importováno 1 vět !");
  EXPECT_EQ(texts.back(), "Import dokončen !");
}

// Every record is held as read and as converted before any is stored: a
// section of many short records, which would take many times its size, is
// refused whole past the bound and its task keeps its records.
TEST_F(ImportArchive, ASectionTooLargeToHoldIsRefusedWhole) {
  struct Cap {
    uint64_t saved = ConvertedBytesCap;
    ~Cap() { ConvertedBytesCap = saved; }
  } cap;
  const auto before = Records(1);
  std::string section = "@SECTION 1 ALL.DATA.imp.0\r\n";
  for (int i = 1; i <= 2000; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "imp|%08d|1203||||\r\n", i);
    section += line;
  }
  section += "@ENDSECTION\r\n";
  const std::string archive = Archive({{"a.txt", section}}, BuildScrambleKey(32));
  // Bounds met while reading and while converting.
  for (uint64_t bound : {uint64_t(64) << 10, uint64_t(640) << 10}) {
    SCOPED_TRACE(bound);
    ConvertedBytesCap = bound;
    EXPECT_EQ(Import(archive),
              (std::vector<std::string>{"... ze sekce IMP importováno 0 vět !",
                                        "Chyba importu sekce (Data souboru jsou příliš rozsáhlá, nelze je převzít !) !",
                                        "Import skončil s chybami !"}));
    EXPECT_EQ(Records(1), before);
    Use(1);
    EXPECT_FALSE(HasPendingChange(Complex()));
  }
}

// A task's name holds the dots of its definition file's name but the last:
// the data section of the period "0" of such a task is its section; the
// pattern of the import takes every data section and keeps those of "0".
TEST(ImportSectionNames, ATasksNameMayHoldDots) {
  struct Case {
    const char* section;
    const char* task;  // "" not imported
  } cases[] = {
      {"ALL.DATA.imp.0", "imp"},     {"ALL.DATA.d.vo.0", "d.vo"}, {"ALL.DATA.a.b.c.0", "a.b.c"},
      {"ALL.DATA.imp.1203", ""},     {"ALL.DATA.d.vo.1203", ""},  {"ALL.DATA.0", ""},
      {"ALL.DATA.imp.0.x", ""},
  };
  TSectionPath pattern;
  ASSERT_TRUE(SplitSectionName("ALL.DATA.*", pattern));
  for (const Case& c : cases) {
    TSectionPath path;
    ASSERT_TRUE(SplitSectionName(c.section, path));
    EXPECT_TRUE(MatchSectionName(path, pattern)) << c.section;
    EXPECT_EQ(ImportSectionTask(path), c.task) << c.section;
  }
}

}  // namespace
}  // namespace qvo
