// Backup, restore and archive import after a refusal: each refusal a user
// meets says its text, leaves no flag, text or help line behind and keeps
// the current task; the next commands (a backup, its restore, the import of
// an archive holding it) then work.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "common/chars.h"
#include "common/config.h"
#include "common/helpline.h"
#include "common/scramble.h"
#include "common/settings_keys.h"
#include "db/recordlayer.h"
#include "exchange/backup.h"
#include "exchange/importarchive.h"
#include "exchange/restore.h"
#include "exchange/tests/statement_fixture.h"
#include "tasks/progflags.h"
#include "tasks/taskrec.h"

namespace qvo {
namespace {

namespace fs = std::filesystem;

// Drives the fixture through one refused command per table row, then through a backup, a restore
// and an import that have to succeed. A row's function gets the running fixture, queues the
// scripted answers, and only then calls the command that uses them. The test body compares the
// boxes, the global error texts, the flags and the record count with the state SetUp built. The
// class is declared ahead because the row type names it before it is defined.
class ExchangeAfterRefusal;

struct Refusal {
  // Becomes the end of the test's name, so it has to be unique in the table and made of letters,
  // digits and underscores.
  const char* name;
  std::function<void(ExchangeAfterRefusal&)> refuse;
  // Looked for anywhere in each message. With nullptr no particular text is required, and the test
  // only checks that no message box was empty.
  const char* said;  // the start of the box that says no
};

class ExchangeAfterRefusal : public testfix::StatementTaskTest, public ::testing::WithParamInterface<Refusal> {
 public:
  // Fills task 2 first and task 1 last, so that task 1 is current when the test starts. The test
  // relies on that (CurrentTaskNo 1) and on task 1 holding exactly three statements.
  void SetUp() override {
    second = testkit::StatementTask("dvo", Opts().Plain().NoCisobd());
    second.tk2 = true;
    ASSERT_NO_FATAL_FAILURE(Install(testkit::StatementTask("vyk"), &second));
    UserFolder = dir.path();
    ImportCodeTable = ExportCodeTable = IdentityCharTable();
    SetScrambleSentence("Jedna dva tri ctyri pet sest sedm osm devet deset");
    for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) ActiveTask(n)->InTaskSet = 0;
    SetCurrentTask(ActiveTask(2));
    Add({{"10000001", "1203"}});
    SetCurrentTask(ActiveTask(1));
    Add({{"00000001", "1203"}, {"00000002", "1203"}, {"25596641", "1204"}});
    // Drops whatever the set-up showed, so that Said() holds only what the refused command says.
    ui.Clear();
  }
  void TearDown() override {
    ResetKeySettings();
    testfix::StatementTaskTest::TearDown();
  }
  std::string Folder() { return ActiveTask(1)->DataDir; }
  ui::ScriptedUi& Ui() { return ui; }
  std::string Path() { return dir.path(); }
  // A backup written right now, by the command.
  std::string Backup() {
    // The name has to be asked for before the command runs: once the file exists, the same call
    // gives the next free number.
    const std::string name = BackupFileName(Folder());
    ui.Queue(ui::Button::Ok);
    BackupTaskData();
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(fs::exists(name)) << ::testing::PrintToString(ui.Texts());
    return name;
  }
  // An archive of the file, packed with the key exports use.
  std::string Zip(const std::string& file, const std::string& password) {
    // A new number for each archive: zip adds to an archive that already exists, so a reused name
    // would mix the contents of two calls.
    const std::string archive = dir.path() + "arch" + std::to_string(++zips) + ".zip";
    EXPECT_EQ(testkit::RunProcess({"zip", "-q", "-j", "-P", password, archive, file}), 0);
    return archive;
  }
  // The texts of the message boxes shown.
  std::vector<std::string> Said() {
    return ui.MessageTexts();
  }
  // The backup's data sections as an export carries them: without periods.
  std::string AsExport(const std::string& backup) {
    std::string text = testkit::ReadWholeFile(backup);
    // Only the headers of data sections are changed; the task list keeps its periods. The last dot
    // before the line end starts the period, so "ALL.DATA.vyk.0712" becomes "ALL.DATA.vyk.0", and
    // a dot inside a task name would be kept. The search goes on from at + 1 because the
    // replacement may shorten the text behind it.
    for (size_t at = text.find("ALL.DATA."); at != std::string::npos; at = text.find("ALL.DATA.", at + 1)) {
      const size_t end = text.find("\r\n", at), dot = text.rfind('.', end);
      text.replace(dot + 1, end - dot - 1, "0");
    }
    const std::string file = dir.path() + "data.txt";
    testkit::WriteWholeFile(file, text);
    return file;
  }
  // Walks the whole complex and leaves it at its end, so a caller that needs the current record
  // has to position again.
  int32_t Count() {
    int32_t n = 0;
    TDataComplex* c = Complex();
    for (GoTop(c); !c->AtEnd; GoNext(c)) ++n;
    return n;
  }
  testkit::CheckTask second;
  int zips = 0;
};

// Nothing here runs until a test calls the row's function. A row that puts an obstacle in the way
// of the later commands has to remove it itself, since the same folder is used for them.
const Refusal kRefusals[] = {
    {"BackupThatCannotBeWritten",
     [](ExchangeAfterRefusal&) { testkit::WithFileSizeLimit(300, [] { BackupTaskData(); }); },
     "Chyba zápisu do souboru"},
    {"RestoreOfAMissingFile",
     [](ExchangeAfterRefusal& t) {
       t.Ui().Queue(std::optional<std::string>(t.Folder() + "ZALOHADAT_0042.000"));
       // An empty optional cancels the file choice, should the window come back after the missing
       // name.
       t.Ui().Queue(std::optional<std::string>());
       RestoreTaskData();
     },
     "ZALOHADAT_0042.000' neexistuje !"},
    {"RestoreOfAFileWithoutSections",
     [](ExchangeAfterRefusal& t) {
       testkit::WriteWholeFile(t.Folder() + "ZALOHADAT_0042.000", "nic\r\n");
       t.Ui().Queue(std::optional<std::string>(t.Folder() + "ZALOHADAT_0042.000"));
       RestoreTaskData();
     },
     nullptr},
    {"RestoreOfADamagedBackup",
     [](ExchangeAfterRefusal& t) {
       const std::string name = t.Backup();
       std::string text = testkit::ReadWholeFile(name);
       // The 13 characters are the 8 of ICO, the bar and the 4 of OBDOBI. The period shrinks from
       // "1203" to "12", while the number of fields in the line stays right.
       text.replace(text.find("00000002|1203"), 13, "00000002|12");
       testkit::WriteWholeFile(name, text);
       t.Ui().Clear();
       t.Ui().Queue(std::optional<std::string>(name));
       RestoreTaskData();
       fs::remove(name);
     },
     nullptr},
    {"RestoreOfABackupOfOtherTasks",
     [](ExchangeAfterRefusal& t) {
       // A well-formed list whose only task, jina, is not among the active ones.
       testkit::WriteWholeFile(t.Folder() + "ZALOHADAT_0042.000",
                               "\r\n@SECTION 1 TOSK.EXPLIST\r\n  jina.0\r\n@ENDSECTION\r\n");
       t.Ui().Queue(std::optional<std::string>(t.Folder() + "ZALOHADAT_0042.000"));
       RestoreTaskData();
     },
     "Seznam neobsahuje žádnou (platnou) sekci."},
    {"RestoreChoiceCancelled",
     [](ExchangeAfterRefusal& t) {
       t.Ui().Queue(std::optional<std::string>());
       t.Ui().Queue(ui::Button::Ok);
       RestoreTaskData();
     },
     nullptr},
    {"ImportWithAWrongPassword",
     [](ExchangeAfterRefusal& t) {
       // The archive itself is sound; only the password differs from BuildScrambleKey(32), which
       // the working import below uses.
       const std::string archive = t.Zip(t.Backup(), "jine");
       t.Ui().Clear();
       t.Ui().Queue(std::optional<std::string>(archive));
       ImportArchiveData();
     },
     "Soubor "},
    {"ImportOfAnArchiveWithoutADataSection",
     [](ExchangeAfterRefusal& t) {
       // Packed with the right key, so what the import has to object to is the content: a task
       // list and no ALL.DATA section.
       testkit::WriteWholeFile(t.Path() + "prazdny.txt", "@SECTION 1 TOSK.EXPLIST\r\n@ENDSECTION\r\n");
       const std::string archive = t.Zip(t.Path() + "prazdny.txt", BuildScrambleKey(32));
       t.Ui().Queue(std::optional<std::string>(archive));
       ImportArchiveData();
     },
     "Soubor "},
    {"ImportWithoutItsWorkFolder",
     [](ExchangeAfterRefusal& t) {
       const std::string archive = t.Zip(t.AsExport(t.Backup()), BuildScrambleKey(32));
       // A plain file under the work folder's name keeps that folder from being created. It is
       // removed afterwards, or the import at the end of the test would fail on it as well.
       testkit::WriteWholeFile(t.Path() + "__IMPORT", "");
       t.Ui().Clear();
       t.Ui().Queue(std::optional<std::string>(archive));
       ImportArchiveData();
       fs::remove(t.Path() + "__IMPORT");
     },
     "Pomocný adresář pro import"},
    {"ImportChoiceCancelled",
     [](ExchangeAfterRefusal& t) {
       t.Ui().Queue(std::optional<std::string>());
       ImportArchiveData();
     },
     nullptr},
};

TEST_P(ExchangeAfterRefusal, NothingStaysBehindAndTheNextCommandsWork) {
  const Refusal& r = GetParam();
  // A known text, so that a command which leaves its own help line behind shows up in the
  // comparison below.
  SetHelpLine("Nabidka");
  r.refuse(*this);
  const std::vector<std::string> said = Said();
  if (r.said) {
    bool found = false;
    for (const std::string& s : said) found = found || s.find(r.said) != std::string::npos;
    EXPECT_TRUE(found) << ::testing::PrintToString(said);
  }
  for (const std::string& s : said) EXPECT_FALSE(s.empty());
  EXPECT_EQ(TaskAbort, 0);
  EXPECT_FALSE(StopFlag);
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "");
  EXPECT_EQ(Cp1250ToUtf8(DataErrorText), "");
  EXPECT_EQ(GetHelpLine(), "Nabidka");
  EXPECT_EQ(CurrentTaskNo, 1);
  // Asked before Count(), whose moves through the records could settle a pending change and hide
  // it.
  EXPECT_FALSE(HasPendingChange(Complex()));
  EXPECT_EQ(Count(), 3);

  // The next commands: a backup, its restore, and the import of an archive
  // that holds it.
  ui.Clear();
  const std::string name = Backup();
  EXPECT_NE(Said().back().find("H o t o v o"), std::string::npos) << ::testing::PrintToString(Said());
  ui.Clear();
  ui.Queue(std::optional<std::string>(name));
  ui.Queue(ui::Button::Ok);
  RestoreTaskData();
  // Compares the whole list: one box and no other, so a late message from the refused command
  // would fail here too.
  EXPECT_EQ(Said(), std::vector<std::string>{"Obnova dat Qvo pro VYK:  H o t o v o"});
  EXPECT_EQ(Count(), 3);
  const std::string archive = Zip(AsExport(name), BuildScrambleKey(32));
  ui.Clear();
  ui.Queue(std::optional<std::string>(archive));
  ImportArchiveData();
  // Stops the test here, because back() on an empty list is undefined.
  ASSERT_FALSE(Said().empty());
  EXPECT_EQ(Said().back(), "Import dokončen !") << ::testing::PrintToString(Said());
  // The archive holds the same three statements the task already has, so an import that added them
  // a second time would show as a higher count.
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(GetHelpLine(), "Nabidka");
  EXPECT_EQ(CurrentTaskNo, 1);
}

INSTANTIATE_TEST_SUITE_P(Exchange, ExchangeAfterRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qvo
