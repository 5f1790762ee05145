// The exchange's roads over every variant of the task family: the export
// files of the statements read back by the archive import, and a backup
// restored after the data changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/chars.h"
#include "common/config.h"
#include "common/failure.h"
#include "common/scramble.h"
#include "common/settings_keys.h"
#include "db/recordlayer.h"
#include "exchange/backup.h"
#include "exchange/exchfields.h"
#include "exchange/export.h"
#include "exchange/identindex.h"
#include "exchange/importarchive.h"
#include "exchange/newstatements.h"
#include "exchange/restore.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/scripted_ui.h"
#include "shell/qvoparam.h"
#include "tasks/activate.h"
#include "tasks/fieldaccess.h"
#include "tasks/itemnames.h"
#include "tasks/taskrec.h"
#include "testkit/process.h"
#include "testkit/statement_task.h"
#include "testkit/task_variants.h"

namespace qvo {
namespace {

class VariantExchange : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testkit::ActivateVariant(variant(), dir.path()));
    UserFolder = platform::PathFromOs(dir.path());
    ImportCodeTable = ExportCodeTable = IdentityCharTable();
    SetScrambleSentence("Pet slov tajne vety staci Opravdu");
    CreateProgramParams().IcoProd = "99999999";
  }
  void TearDown() override {
    FreeProgramParams();
    ResetKeySettings();
    testkit::CheckTask::Deactivate();
    ResetFailureState();
  }
  const testkit::TaskVariant& variant() const { return testkit::FindTaskVariant(GetParam()); }
  // Every record of every active task in key order, whole.
  static std::vector<std::string> Records() {
    std::vector<std::string> out;
    TTaskRec* const saved = CurrentTask;
    for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) {
      SetCurrentTask(ActiveTask(n));
      TDataComplex* c = CurrentTask->Complex.get();
      if (!c) continue;
      for (GoTop(c); !c->AtEnd; GoNext(c))
        out.emplace_back(reinterpret_cast<const char*>(c->Buffer), size_t(c->RecordLength()));
    }
    SetCurrentTask(saved);
    return out;
  }
  // Every statement of the statement task gets another FC, stored.
  static void ChangeStatements() {
    TDataComplex* c = CurrentTask->Complex.get();
    const int32_t fc = FindComplexField(c, "FC");
    for (GoTop(c); !c->AtEnd; GoNext(c)) {
      ASSERT_TRUE(PutComplexFieldValue(c, fc, reinterpret_cast<const uint8_t*>("zmena     ")));
      PostRecord(c);
    }
    ASSERT_TRUE(testkit::CheckTask::Commit(c));
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> out = ui.MessageTexts();
    ui.Clear();
    return out;
  }
  testkit::TempDir dir;
  ui::ScriptedUi ui;
};

// The exchange's copy of the rights gives each DB field the rights of its
// own item, whatever selection, composite or relation items lie between.
TEST_P(VariantExchange, EachFieldTakesTheRightsOfItsOwnItem) {
  TTaskRec* t = CurrentTask;
  const int count = t->Complex->Fields->Count();
  auto rights = [](int m) { return uint8_t((m * 7) % 16); };
  for (int m = 1; m <= count; ++m) {
    const uint16_t item = DbFieldToTaskItem(t, uint16_t(m));
    ASSERT_TRUE(item >= 1 && item <= t->ItemRights.size()) << m;
    t->ItemRights[item - 1] = rights(m);
  }
  BuildExchangeFieldList();
  std::vector<uint8_t> expected;
  for (int m = 1; m <= count; ++m) expected.push_back(rights(m));
  EXPECT_EQ(ExchangeFields().Rights, expected);
  FreeExchangeFieldList();
}

// The export file holds a data line per statement; its data section, in an
// archive under the name the archive import takes (the period part 0) and
// packed with the run-time password, brings the statements back after they
// were changed.
TEST_P(VariantExchange, ExportedStatementsComeBackThroughTheArchiveImport) {
  for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) ActiveTask(n)->InTaskSet = 0;
  const testkit::TaskVariant& v = variant();
  const std::vector<std::string> before = Records();
  std::vector<std::string> keys;
  {
    TDataINavigSupp s;
    const uint8_t* k = nullptr;
    uint8_t* data = nullptr;
    int32_t len = 0;
    for (bool ok = s.Index()->First(1, k, data, len); ok; ok = s.Index()->Next(1, k, data, len))
      keys.push_back(TIdentKeyRecord::Decode(data, len).Key);
    ASSERT_EQ(keys.size(), v.statements.size());
    ASSERT_TRUE(WriteExportFiles(s, keys, platform::PathFromOs(dir / "d$.txt"), platform::PathFromOs(dir / "d&.txt")))
        << Cp1250ToUtf8(ErrorText);
  }
  const std::string exported = testkit::ReadWholeFile(dir / "d$.txt");
  const std::string head = "@SECTION 1 ALL.DATA." + v.Entry().name + "." + v.Entry().period + "\r\n";
  const size_t from = exported.find(head), to = exported.find("@ENDSECTION\r\n", from);
  ASSERT_NE(to, std::string::npos) << exported;
  const std::string lines = exported.substr(from + head.size(), to - from - head.size());
  for (const auto& statement : v.statements)
    EXPECT_NE(lines.find(v.Entry().name + "|" + statement[0].value + "|" + statement[1].value + "|"), std::string::npos)
        << lines;

  ChangeStatements();
  ASSERT_NE(Records(), before);
  std::filesystem::create_directories(dir / "src");
  testkit::WriteWholeFile(dir / "src/a.txt", "@SECTION 1 ALL.DATA." + v.Entry().name + ".0\r\n" + lines + "@ENDSECTION\r\n");
  ASSERT_EQ(testkit::RunProcess({"env", "-C", dir / "src", "zip", "-q", "-P", BuildScrambleKey(), dir / "in.zip",
                                 "a.txt"}),
            0);
  ui.Queue(std::optional<std::string>(platform::PathFromOs(dir / "in.zip")));
  ImportArchiveData();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"... ze sekce " + Cp1250ToUtf8(Cp1250UpperStr(v.Entry().name)) +
                                                      " importováno " + std::to_string(keys.size()) + " vět !",
                                                  "Import dokončen !"}));
  EXPECT_EQ(Records(), before);
}

// A backup of every task's data restored after the statements changed
// gives back every record; data that only their .tkd describes are not
// backed up and are told.
TEST_P(VariantExchange, ABackupRestoredGivesBackEveryRecord) {
  const std::vector<std::string> before = Records();
  ui.Queue(ui::Button::Ok);
  ui.Queue(ui::Button::Ok);
  BackupTaskData();
  const std::string name = CurrentTask->DataDir + "ZALOHADAT_0001.000";
  const std::vector<std::string> told = Messages();
  ASSERT_TRUE(std::filesystem::exists(platform::PathToOs(name))) << ::testing::PrintToString(told);
  // Data without a record description are told and left out.
  for (const std::string& task : variant().tkdOnly)
    EXPECT_NE(std::find(told.begin(), told.end(), "Data úlohy " + task + " nemají popis věty a nebyla zálohována."),
              told.end())
        << ::testing::PrintToString(told);
  ChangeStatements();
  ASSERT_NE(Records(), before);
  ui.Clear();
  ui.Queue(std::optional<std::string>(name));
  ui.Queue(ui::Button::Ok);
  RestoreTaskData();
  const std::vector<std::string> texts = Messages();
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(texts.back().find("H o t o v o"), std::string::npos) << ::testing::PrintToString(texts);
  EXPECT_EQ(Records(), before);
}

// A new statement typed into the new-statement window is made in every
// statement task of the set and stands among the others.
TEST_P(VariantExchange, ANewStatementIsMadeInEveryStatementTask) {
  std::vector<size_t> before;
  for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) before.push_back(size_t(LiveRecCount(ActiveTask(n)->Complex.get())));
  TDataINavigSupp s;
  const TNewStatementEntry entry = BuildStatementEntry(s, "2012");
  std::vector<std::string> texts;
  for (const TStatementEntryControl& c : entry.controls)
    texts.push_back(c.kind == TStatementEntryControl::MonthList ? c.items[2] : c.component == 1 ? "12345679" : "");
  ui.Queue(ui::YesNoAnswer::Yes);
  ui.Queue(ui::Button::Ok);
  EXPECT_TRUE(RunStatementEntry(s, entry, texts));
  const auto shown = Messages();
  EXPECT_EQ(shown.back(), "Bylo přidáno 1 výkazů !") << ::testing::PrintToString(shown);
  for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) {
    // The variant's own tasks but its code list hold statements.
    bool statements = false;
    for (const testkit::CheckTask& t : variant().tasks) statements |= t.name == ActiveTask(n)->Name && t.name != "cis";
    EXPECT_EQ(size_t(LiveRecCount(ActiveTask(n)->Complex.get())), before[n - 1] + (statements ? 1 : 0))
        << ActiveTask(n)->Name;
  }
}

INSTANTIATE_TEST_SUITE_P(Matrix, VariantExchange, ::testing::ValuesIn(testkit::TaskVariantIds()),
                         [](const auto& info) { return info.param; });

// A task of another period whose relation and selection items take from
// the code list (activated aside): made current and put aside again (by another task
// made current, by the maximized first task made current again, and by an
// export that visits it as a companion), it keeps its linked tasks.
TEST(SetMemberPutAside, KeepsTheTasksItsRelationAndSelectionItemsTakeFrom) {
  testkit::TempDir dir;
  testkit::TaskVariant set;
  testkit::WriteTaskVariant("RelationFirst", dir.path(), [&](testkit::TaskVariant& v) {
    testkit::CheckTask second = v.tasks[0];
    second.name = "vyk2";
    second.formArchive = "vyk2.zip";
    second.formFile = "vyk2.v01";
    second.programName.clear();
    // Of another period than the first: activated aside, not maximized.
    second.period = second.period == "0612" ? "0512" : "0612";
    v.tasks.push_back(second);
    set = v;
  });
  std::vector<const testkit::CheckTask*> others;
  for (size_t i = 1; i < set.tasks.size(); ++i) others.push_back(&set.tasks[i]);
  testkit::CheckTask first = set.tasks[0];
  ASSERT_TRUE(first.Activate(dir.path(), others));
  ImportCodeTable = ExportCodeTable = IdentityCharTable();
  CreateProgramParams().IcoProd = "99999999";
  int second = 0;
  for (int n = 1; n <= ActiveTaskCount(); ++n)
    if (ActiveTask(n)->Name == "vyk2") second = n;
  ASSERT_GT(second, 0);
  TTaskRec* const member = ActiveTask(second);
  auto links = [member] {
    std::vector<std::string> out;
    const TTaskDescription& d = member->Descr;
    for (uint16_t n = 1; n <= d.Count(); ++n) {
      const char k = d.Item(n).Kind;
      if (k != 'E' && k != 'N' && k != 'Q' && k != 'R' && k != 'S') continue;
      const TTaskRec* linked = ActiveTask(d.Binding(n).LinkTaskNo);
      out.push_back(std::string(1, k) + (linked ? linked->Name : "-"));
    }
    return out;
  };
  auto current = [&](int n) {
    ASSERT_TRUE(SwitchToActiveTask(n)) << Cp1250ToUtf8(ErrorText);
    ASSERT_EQ(CurrentTaskNo, n);
  };
  current(second);
  const std::vector<std::string> bound = links();
  ASSERT_FALSE(bound.empty());
  for (const std::string& b : bound) EXPECT_EQ(b.substr(1), "cis");
  for (int n = 1; n <= ActiveTaskCount(); ++n) {
    if (n == second) continue;
    current(n);
    EXPECT_EQ(links(), bound) << n;
    current(second);
    EXPECT_EQ(links(), bound) << n;
  }
  current(1);
  member->Caption += "<qvoexp>";
  TDataINavigSupp s;
  const uint8_t* k = nullptr;
  uint8_t* data = nullptr;
  int32_t len = 0;
  std::vector<std::string> keys;
  for (bool ok = s.Index()->First(1, k, data, len); ok; ok = s.Index()->Next(1, k, data, len))
    keys.push_back(TIdentKeyRecord::Decode(data, len).Key);
  EXPECT_TRUE(WriteExportFiles(s, keys, dir / "d$.txt", dir / "d&.txt")) << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(CurrentTaskNo, 1);
  EXPECT_EQ(links(), bound);
  testkit::CheckTask::Deactivate();
  FreeProgramParams();
  ResetFailureState();
}

// A code list chosen as the task (alone, as the shell activates it): its
// backup gives its codes back, and the archive import treats it as any task
// chosen alone: refused while it is the statement set, its codes replaced
// once respondents are configured (the mark cleared).
TEST(CodeListAsTheTask, BackupRestoreAndImportCarryItsCodes) {
  testkit::TempDir dir;
  ui::ScriptedUi ui;
  testkit::CheckTask cis = testkit::CodeListTask("cis");
  cis.Write(dir.path());
  ASSERT_TRUE(cis.Activate(dir.path())) << Cp1250ToUtf8(ErrorText + DataErrorText);
  CurrentTask->InTaskSet = 1;
  UserFolder = dir.path();
  ImportCodeTable = ExportCodeTable = IdentityCharTable();
  SetScrambleSentence("Pet slov tajne vety staci Opravdu");
  CreateProgramParams().IcoProd = "99999999";
  TDataComplex* c = CurrentTask->Complex.get();
  ASSERT_TRUE(testkit::AddCode(c, "01", "0101", "Praha", 5));
  ASSERT_TRUE(testkit::AddCode(c, "01", "0102", "Brno", 7, "31.12.2030"));
  ASSERT_TRUE(testkit::CheckTask::Commit(c));
  auto codes = [&] {
    std::vector<std::string> out;
    for (GoTop(c); !c->AtEnd; GoNext(c)) out.emplace_back(reinterpret_cast<const char*>(c->Buffer), size_t(c->RecordLength()));
    return out;
  };
  auto told = [&] {
    std::vector<std::string> out = ui.MessageTexts();
    ui.Clear();
    return out;
  };
  const std::vector<std::string> before = codes();

  ui.Queue(ui::Button::Ok);
  BackupTaskData();
  const std::string name = CurrentTask->DataDir + "ZALOHADAT_0001.000";
  EXPECT_EQ(told(), std::vector<std::string>{"Zálohování dat Qvo pro CIS do souboru " + name + " :  H o t o v o"});
  ASSERT_TRUE(testkit::AddCode(c, "02", "0201", "Plzeň", 3));
  ASSERT_TRUE(testkit::CheckTask::Commit(c));
  ui.Queue(std::optional<std::string>(name));
  ui.Queue(ui::Button::Ok);
  RestoreTaskData();
  EXPECT_EQ(told(), std::vector<std::string>{"Obnova dat Qvo pro CIS:  H o t o v o"});
  EXPECT_EQ(codes(), before);

  std::filesystem::create_directories(dir / "src");
  testkit::WriteWholeFile(dir / "src/a.txt",
                          "@SECTION 1 ALL.DATA.cis.0\r\ncis|01.01.2000|02|0201|Plzen|3|\r\n@ENDSECTION\r\n");
  ASSERT_EQ(testkit::RunProcess({"env", "-C", dir / "src", "zip", "-q", "-P", BuildScrambleKey(), dir / "in.zip",
                                 "a.txt"}),
            0);
  ui.Queue(std::optional<std::string>(dir / "in.zip"));
  ImportArchiveData();
  EXPECT_EQ(told(), (std::vector<std::string>{"Do úlohy CIS nelze importovat !", "Import skončil s chybami !"}));
  EXPECT_EQ(codes(), before);
  CurrentTask->InTaskSet = 0;
  ui.Queue(std::optional<std::string>(dir / "in.zip"));
  ImportArchiveData();
  EXPECT_EQ(told(), (std::vector<std::string>{"... ze sekce CIS importováno 1 vět !", "Import dokončen !"}));
  const std::vector<std::string> after = codes();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_NE(after[0].find("020201Plzen"), std::string::npos);
  testkit::CheckTask::Deactivate();
  FreeProgramParams();
  ResetKeySettings();
  ResetFailureState();
}


}  // namespace
}  // namespace qvo
