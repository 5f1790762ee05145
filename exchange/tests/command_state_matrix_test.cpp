// The commands that touch task data, each over every state the files of
// the task can be in when it is chosen: the data or index read-only, the
// folder read-only, the index missing, the data cut short, the update mark
// of a complex that was not closed, the files named in capitals. Every cell
// ends one of two ways: the command is done and the records are what it
// says, or it is refused with a text and every byte below the user folder
// is as it was before the command.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "common/chars.h"
#include "common/config.h"
#include "common/failure.h"
#include "common/registry.h"
#include "common/scramble.h"
#include "common/armour.h"
#include "common/settings_keys.h"
#include "db/engine.h"
#include "db/recordlayer.h"
#include "exchange/backup.h"
#include "exchange/export.h"
#include "exchange/identindex.h"
#include "exchange/importarchive.h"
#include "exchange/newstatements.h"
#include "exchange/restore.h"
#include "exchange/tests/erroneous_ico_program.h"
#include "exchange/tests/statement_fixture.h"
#include "platform/files.h"
#include "shell/qvoparam.h"
#include "lang/checkrun.h"
#include "lang/evaluator.h"
#include "lang/progtypes.h"
#include "tasks/taskrec.h"
#include "testkit/program_builder.h"
#include "testkit/rights.h"

namespace qvo {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> FilesBelow(const std::string& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file())
      out[fs::relative(it->path(), folder).string()] = testkit::ReadWholeFile(it->path().string());
  return out;
}

std::string Listing(const std::map<std::string, std::string>& files) {
  std::string out;
  for (const auto& [name, bytes] : files) out += name + " (" + std::to_string(bytes.size()) + ")\n";
  return out;
}

using TRecords = std::multiset<std::string>;


class CommandStateMatrix : public testfix::StatementTaskTest {
 protected:
  void SetUp() override {
    work = dir.path() + "w/";
    keep = spare.path();
    SetRegistryFolders(spare / "user", spare / "machine");
    fs::create_directories(spare / "machine/Valcor Software s.r.o.");
    SetScrambleSentence("Jedna dva tri ctyri pet sest sedm osm devet deset");
    SetArmourPassPhrase("zkouskaa");
  }
  void TearDown() override {
    testkit::CheckTask::Deactivate();
    Writable(work);
    fs::remove_all(work);
    FreeProgramParams();
    ResetKeySettings();
    SetRegistryFolders("", "");
    testfix::StatementTaskTest::TearDown();
  }
  static void Writable(const std::string& folder) {
    std::error_code ec;
    ::chmod(folder.c_str(), 0755);
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); ++it)
      ::chmod(it->path().c_str(), it->is_directory() ? 0755 : 0644);
  }

  // Two tasks written afresh into an empty folder, with statements.
  void Fresh(bool periods) {
    testkit::CheckTask::Deactivate();
    ResetFailureState();
    Writable(work);
    fs::remove_all(work);
    fs::create_directories(work);
    if (periods) {
      primary = testkit::StatementTask("vyk", Opts().Periods(4).Plain());
      other = testkit::StatementTask("dru", Opts().Periods(4).NoCisobd().Plain());
    } else {
      primary = testkit::StatementTask("vyk", Opts().Plain());
      primary.program = testfix::ErroneousIcoProgram(primary);
      other = testkit::StatementTask("dvo", Opts().Plain().NoCisobd());
      other.tk2 = true;
    }
    taskSet = periods;
    primary.Write(work);
    other.Write(work);
    ASSERT_TRUE(Activate());
    SetCurrentTask(ActiveTask(1));
    for (const char* ico : {"00000001", "00000002", "25596641"})
      ASSERT_TRUE(testkit::CheckTask::Add(Complex(), {{"ICO", ico}, {"OBDOBI", "1203"}, {"KONTROLYOK", "A"}}));
    ASSERT_TRUE(testkit::CheckTask::Commit(Complex()));
    SetCurrentTask(ActiveTask(2));
    ASSERT_TRUE(testkit::CheckTask::Add(Complex(), {{"ICO", "10000001"}, {"OBDOBI", "1203"}}));
    ASSERT_TRUE(testkit::CheckTask::Commit(Complex()));
    SetCurrentTask(ActiveTask(1));
    data = BTDataFileName(Complex()->FileBlock);
    index = BTIndexFileName(Complex()->FileBlock);
  }
  // The activation as the choice of the task makes it, with the program's
  // parameters the commands read.
  bool Activate() {
    if (!primary.Activate(work, &other)) return false;
    testfix::SetSweepCommandState(work, taskSet);
    return true;
  }
  void DeleteStatement(const std::string& ico) {
    TDataComplex* c = Complex();
    for (GoTop(c); !c->AtEnd; GoNext(c))
      if (std::memcmp(c->Buffer + 4, ico.data(), 8) == 0) {
        DeleteCurrentRecord(c);
        break;
      }
    ASSERT_TRUE(testkit::CheckTask::Commit(c));
  }
  // Every task's records by task name.
  std::map<std::string, TRecords> Records() {
    std::map<std::string, TRecords> out;
    const int current = CurrentTaskNo;
    for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) {
      if (!SwitchToActiveTask(n)) break;
      TDataComplex* c = Complex();
      for (GoTop(c); DataErrorText.empty() && !c->AtEnd; GoNext(c))
        out[CurrentTask->Name].emplace(reinterpret_cast<const char*>(c->Buffer), size_t(c->RecordLength()));
    }
    SwitchToActiveTask(current);
    return out;
  }
  bool Backup() {
    ui.Queue(ui::Button::Ok);
    BackupTaskData();
    const std::vector<std::string> said = ui.MessageTexts();
    return !said.empty() && said.back().find("H o t o v o") != std::string::npos;
  }
  // The backup and the archive the restore and the import read, made once
  // from the clean task and kept outside the user folder.
  void MakeSources() {
    if (fs::exists(keep + "zaloha")) return;
    Fresh(false);
    ASSERT_TRUE(Backup());
    std::string made;
    for (const auto& e : fs::directory_iterator(ActiveTask(1)->DataDir))
      if (e.path().filename().string().find("ZALOHADAT") != std::string::npos ||
          e.path().filename().string().find("zalohadat") != std::string::npos)
        made = e.path().string();
    ASSERT_FALSE(made.empty());
    fs::copy_file(made, keep + "zaloha");
    std::string text = testkit::ReadWholeFile(made);
    for (size_t at = text.find("ALL.DATA."); at != std::string::npos; at = text.find("ALL.DATA.", at + 1)) {
      const size_t end = text.find("\r\n", at), dot = text.rfind('.', end);
      text.replace(dot + 1, end - dot - 1, "0");
    }
    testkit::WriteWholeFile(keep + "data.txt", text);
    ASSERT_EQ(testkit::RunProcess({"zip", "-q", "-j", "-P", BuildScrambleKey(32), keep + "arch.zip", keep + "data.txt"}),
              0);
    ui.Clear();
  }

  // What a command does to the records: replaces them with a whole set, adds
  // some, or leaves them.
  // Marks: sets the check marks of the records it reads (as on a task as
  // closed where it read the same records; else as many records as before).
  enum class Effect { Replaces, Adds, Reads, Marks };
  struct TCommand {
    const char* name;
    bool periods;                   // the task set of the new statements
    std::function<void()> prepare;  // after Fresh, before the state
    std::function<bool()> run;      // true when the command says it is done
    Effect effect;
  };
  struct TState {
    const char* name;
    std::function<void()> apply;  // on the files, the task not active
  };

  std::string work, keep, data, index;
  bool taskSet = false;
  testkit::TempDir spare;
  testkit::CheckTask other;
};

std::string OsName(const std::string& internal) { return platform::PathToOs(internal); }

TEST_F(CommandStateMatrix, EveryCommandIsDoneOrRefusedLeavingEveryByte) {
  MakeSources();
  if (HasFatalFailure()) return;
  const std::string exportFolder = keep + "cil/";
  const std::vector<TCommand> commands = {
      {"backup", false, [] {}, [&] { return Backup(); }, Effect::Reads},
      {"restore", false, [&] { DeleteStatement("00000002"); },
       [&] {
         ui.Queue(std::optional<std::string>(keep + "zaloha"));
         ui.Queue(ui::Button::Ok);
         RestoreTaskData();
         const std::vector<std::string> said = ui.MessageTexts();
         return !said.empty() && said.back().find("H o t o v o") != std::string::npos;
       },
       Effect::Replaces},
      {"archive import", false, [&] { DeleteStatement("00000002"); },
       [&] {
         ui.Queue(std::optional<std::string>(keep + "arch.zip"));
         ImportArchiveData();
         const std::vector<std::string> said = ui.MessageTexts();
         return !said.empty() && said.back() == "Import dokončen !";
       },
       // A section takes the place of its task's records.
       Effect::Replaces},
      {"export", false, [] {},
       [&] {
         fs::remove_all(exportFolder);
         fs::create_directories(exportFolder);
         TDataINavigSupp s;
         ui.Queue(std::optional<std::string>(exportFolder));
         return ExportStatements(s, testfix::StatementKeys(s));
       },
       Effect::Reads},
      {"check run", false, [] {},
       [&] {
         ui::ProtOutputChoice c;
         c.display = c.pageWise = false;
         c.disk = true;
         c.fileName = keep + "prot.txt";
         fs::remove(keep + "prot.txt");
         ui.Queue(c);
         int32_t count = 0;
         RunCheckProgram("kontrola", primary.Library(work), 2, count, false, "kontrola");
         const std::string protocol = Cp1250ToUtf8(testkit::ReadWholeFile(keep + "prot.txt"));
         return count == 1 && ui.MessageTexts().empty() &&
                protocol.find("Chybný výkaz 00000002\r\n\r\nKonec kontroly dávky.") != std::string::npos;
       },
       Effect::Marks},
      {"new statements", true, [] {},
       [&] {
         TDataINavigSupp s;
         const TNewStatementEntry entry = BuildStatementEntry(s, "2012");
         ui.Queue(ui::YesNoAnswer::Yes);
         ui.Queue(ui::Button::Ok);
         return RunStatementEntry(s, entry, {"12345679", ""});
       },
       Effect::Adds},
  };
  auto readOnly = [](const std::string& file) { ASSERT_EQ(::chmod(OsName(file).c_str(), 0444), 0); };
  auto header = [](const std::string& file, const std::function<void(std::string&)>& change) {
    std::string bytes = testkit::ReadWholeFile(OsName(file));
    change(bytes);
    testkit::WriteWholeFile(OsName(file), bytes);
  };
  // Renames File to its name in capitals; the new name.
  auto capitals = [](const std::string& file) {
    const fs::path p = OsName(file);
    std::string upper = p.filename().string();
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    fs::rename(p, p.parent_path() / upper);
    return (p.parent_path() / upper).string();
  };
  const std::vector<TState> states = {
      {"as closed", [] {}},
      {"data read-only", [&] { readOnly(data); }},
      {"index read-only", [&] { readOnly(index); }},
      {"data folder read-only", [&] { ASSERT_EQ(::chmod(OsName(fs::path(data).parent_path().string()).c_str(), 0555), 0); }},
      {"index missing", [&] { fs::remove(OsName(index)); }},
      {"data cut short", [&] {
         header(data, [](std::string& d) { d.resize(d.size() - 10); });
       }},
      {"update mark set", [&] { header(data, [](std::string& d) { d[20] = 1; }); }},
      {"data cut short, read-only", [&] {
         header(data, [](std::string& d) { d.resize(d.size() - 10); });
         readOnly(data);
       }},
      {"update mark set, read-only", [&] {
         header(data, [](std::string& d) { d[20] = 1; });
         readOnly(data);
       }},
      {"data and index named in capitals", [&] { capitals(data); capitals(index); }},
      {"data named in capitals, index missing", [&] {
         capitals(data);
         fs::remove(OsName(index));
       }},
      {"data named in capitals, read-only", [&] {
         capitals(index);
         ASSERT_EQ(::chmod(capitals(data).c_str(), 0444), 0);
       }},
  };

  for (const TCommand& command : commands) {
    // The command's work on a task as closed: what the records become.
    std::map<std::string, TRecords> cleanBefore, cleanAfter;
    for (const TState& state : states) {
      SCOPED_TRACE(std::string(command.name) + " / " + state.name);
      Fresh(command.periods);
      if (HasFatalFailure()) return;
      command.prepare();
      const std::map<std::string, TRecords> held = Records();
      testkit::CheckTask::Deactivate();
      state.apply();
      if (HasFatalFailure()) return;
      ErrorText.clear();
      DataErrorText.clear();
      ui.Clear();
      std::string result;
      {
        testkit::WithoutRightsOverride user;
        const std::map<std::string, std::string> atStart = FilesBelow(work);
        if (!Activate() || !DataErrorText.empty() || !CurrentTask || !CurrentTask->Complex) {
          // The choice of the task refused it: nothing may have changed.
          result = "refused at the choice of the task";
          if (!ui.Texts().empty()) result += ": " + Cp1250ToUtf8(ui.Texts().back());
          else if (!DataErrorText.empty()) result += ": " + Cp1250ToUtf8(DataErrorText);
          EXPECT_EQ(Listing(FilesBelow(work)), Listing(atStart));
          EXPECT_TRUE(FilesBelow(work) == atStart);
          EXPECT_FALSE(DataErrorText.empty() && ErrorText.empty() && ui.Texts().empty());
        } else {
          // The choice of the task loses no record without saying so.
          const std::map<std::string, TRecords> before = Records();
          if (ui.Texts().empty()) EXPECT_TRUE(before == held) << "records lost at the choice of the task";
          ui.Clear();
          const std::map<std::string, std::string> files = FilesBelow(work);
          size_t count = 0;
          for (const auto& [task, records] : before) count += records.size();
          const bool done = command.run();
          const std::vector<std::string> said = ui.MessageTexts();
          const std::string told = Cp1250ToUtf8(ErrorText + DataErrorText);
          ErrorText.clear();
          DataErrorText.clear();
          const std::map<std::string, TRecords> now = Records();
          if (std::string(state.name) == "as closed") {
            ASSERT_TRUE(done) << ::testing::PrintToString(said) << told;
            cleanBefore = before;
            cleanAfter = now;
          }
          // A command that says it is done and changed nothing it was to
          // change (a count of none added) refused: the refusal's terms hold.
          const bool refusedAsDone = done && now == before && command.effect != Effect::Reads && cleanAfter != cleanBefore;
          if (done && !refusedAsDone) {
            result = "done";
            std::map<std::string, TRecords> want = before;
            if (command.effect == Effect::Replaces) want = cleanAfter;
            if (command.effect == Effect::Adds)
              for (const auto& [task, records] : cleanAfter)
                for (const std::string& r : records)
                  if (cleanBefore[task].count(r) < records.count(r) && want[task].count(r) < records.count(r))
                    want[task].insert(r);
            if (command.effect == Effect::Marks) {
              if (before == cleanBefore) want = cleanAfter;
              for (auto& [task, records] : want) EXPECT_EQ(records.size(), now.count(task) ? now.at(task).size() : 0u) << task;
              if (before == cleanBefore) EXPECT_TRUE(now == want) << ::testing::PrintToString(said) << told;
            } else {
              EXPECT_TRUE(now == want) << ::testing::PrintToString(said) << told;
            }
          } else {
            result = refusedAsDone ? "refused, told as done" : "refused";
            EXPECT_FALSE(said.empty() && told.empty());
            const std::map<std::string, std::string> after = FilesBelow(work);
            EXPECT_EQ(Listing(after), Listing(files));
            EXPECT_TRUE(after == files) << "bytes changed";
            EXPECT_TRUE(now == before);
          }
          result += " (" + std::to_string(count) + " records before)";
          if (!said.empty()) result += ": " + said.back();
          else if (!told.empty()) result += ": " + told;
        }
      }
      std::printf("%-16s %-34s %s\n", command.name, state.name, result.c_str());
      testkit::CheckTask::Deactivate();
      Writable(work);
      ErrorText.clear();
      DataErrorText.clear();
    }
  }
}

}  // namespace
}  // namespace qvo
