// The commands that touch task data, each over every state the files of
// the task can be in when it is chosen: the data or index read-only, the
// folder read-only, the index missing, the data cut short, the update mark
// of a complex that was not closed, the files named in capitals, the user
// folder held by another run of the program. Every cell ends one of two
// ways: the command is done and the records are what it says, or it is
// refused with a text and every byte below the user folder is as it was
// before the command.
//
// The commands of the exchange and those of the editor that sit above it
// share the states and the judgement of each cell.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "common/armour.h"
#include "common/chars.h"
#include "common/config.h"
#include "common/failure.h"
#include "common/registry.h"
#include "common/scramble.h"
#include "common/settings_keys.h"
#include "db/engine.h"
#include "db/recordlayer.h"
#include "exchange/backup.h"
#include "exchange/tests/erroneous_ico_program.h"
#include "exchange/tests/statement_fixture.h"
#include "platform/files.h"
#include "shell/folderlock.h"
#include "shell/qvoparam.h"
#include "tasks/taskrec.h"
#include "testkit/program_builder.h"
#include "testkit/rights.h"

namespace qvo::testfix {

namespace matrix_fs = std::filesystem;

inline std::map<std::string, std::string> FilesBelow(const std::string& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = matrix_fs::recursive_directory_iterator(folder, ec); it != matrix_fs::recursive_directory_iterator();
       ++it)
    if (it->is_regular_file())
      out[matrix_fs::relative(it->path(), folder).string()] = testkit::ReadWholeFile(it->path().string());
  return out;
}

inline std::string Listing(const std::map<std::string, std::string>& files) {
  std::string out;
  for (const auto& [name, bytes] : files) out += name + " (" + std::to_string(bytes.size()) + ")\n";
  return out;
}

inline std::string OsName(const std::string& internal) { return platform::PathToOs(internal); }

using TRecords = std::multiset<std::string>;

class CommandStateMatrix : public StatementTaskTest {
 protected:
  void SetUp() override {
    work = dir.path() + "w/";
    keep = spare.path();
    SetRegistryFolders(spare / "user", spare / "machine");
    matrix_fs::create_directories(spare / "machine/Valcor Software s.r.o.");
    SetScrambleSentence("Jedna dva tri ctyri pet sest sedm osm devet deset");
    SetArmourPassPhrase("zkouskaa");
  }
  void TearDown() override {
    testkit::CheckTask::Deactivate();
    UnlockUserFolders();
    EndAnotherRun();
    Writable(work);
    matrix_fs::remove_all(work);
    FreeProgramParams();
    ResetKeySettings();
    SetRegistryFolders("", "");
    StatementTaskTest::TearDown();
  }
  static void Writable(const std::string& folder) {
    std::error_code ec;
    ::chmod(folder.c_str(), 0755);
    for (auto it = matrix_fs::recursive_directory_iterator(folder, ec); it != matrix_fs::recursive_directory_iterator();
         ++it)
      ::chmod(it->path().c_str(), it->is_directory() ? 0755 : 0644);
  }

  // Two tasks written afresh into an empty folder, with statements.
  void Fresh(bool periods) {
    testkit::CheckTask::Deactivate();
    ResetFailureState();
    Writable(work);
    matrix_fs::remove_all(work);
    matrix_fs::create_directories(work);
    if (periods) {
      primary = testkit::StatementTask("vyk", Opts().Periods(4).Plain());
      other = testkit::StatementTask("dru", Opts().Periods(4).NoCisobd().Plain());
    } else {
      primary = testkit::StatementTask("vyk", Opts().Plain());
      primary.program = ErroneousIcoProgram(primary);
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
    SetSweepCommandState(work, taskSet);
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

  // Another run of the program, a process of its own, started on the user
  // folder: it holds the lock its start took until EndAnotherRun.
  void StartAnotherRun() {
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const char held = LockUserFolder(work) ? 'y' : 'n';
      if (::write(ready[1], &held, 1) != 1) ::_exit(2);
      char end;
      while (::read(release[0], &end, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    anotherRun = pid;
    releaseAnotherRun = release[1];
    char held = 'n';
    const ssize_t got = ::read(ready[0], &held, 1);
    ::close(ready[0]);
    ASSERT_EQ(got, 1);
    ASSERT_EQ(held, 'y') << "the other run could not take the lock";
  }
  void EndAnotherRun() {
    if (anotherRun <= 0) return;
    ::close(releaseAnotherRun);
    int status = 0;
    ::waitpid(anotherRun, &status, 0);
    anotherRun = 0;
    releaseAnotherRun = -1;
  }

  // What a command does to the records: replaces them with a whole set, adds
  // some, or leaves them.
  // Marks: sets the check marks of the records it reads (as on a task as
  // closed where it read the same records; else as many records as before).
  // Converts: gives every record a new form (each one as on a task as
  // closed; as many as before unless the user was told of records lost).
  // Removes: takes out the records it took out on a task as closed.
  enum class Effect { Replaces, Adds, Reads, Marks, Converts, Removes };
  struct TCommand {
    const char* name;
    bool periods;                   // the task set of the new statements
    std::function<void()> prepare;  // after Fresh, before the state
    std::function<bool()> run;      // true when the command says it is done
    Effect effect;
    // A command whose work is the choice of the task itself: readies it
    // (the task not active, the state applied), and the choice does it;
    // Run then says whether it was done.
    std::function<void()> atChoice = nullptr;
    // The states in which the command must be refused as over data that
    // may only be read, saying Refusal + ": datový komplex <the first
    // task's data file as the choice opened it> je jen pro čtení."
    std::set<std::string> refusedIn = {};
    std::string refusal = {};
  };
  struct TState {
    const char* name;
    std::function<void()> apply;  // on the files, the task not active
  };

  std::vector<TState> States() {
    auto readOnly = [](const std::string& file) { ASSERT_EQ(::chmod(OsName(file).c_str(), 0444), 0); };
    auto header = [](const std::string& file, const std::function<void(std::string&)>& change) {
      std::string bytes = testkit::ReadWholeFile(OsName(file));
      change(bytes);
      testkit::WriteWholeFile(OsName(file), bytes);
    };
    // Renames File to its name in capitals; the new name.
    auto capitals = [](const std::string& file) {
      const matrix_fs::path p = OsName(file);
      std::string upper = p.filename().string();
      for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      matrix_fs::rename(p, p.parent_path() / upper);
      return (p.parent_path() / upper).string();
    };
    return {
        {"as closed", [] {}},
        {"data read-only", [this, readOnly] { readOnly(data); }},
        {"index read-only", [this, readOnly] { readOnly(index); }},
        {"data folder read-only",
         [this] {
           ASSERT_EQ(::chmod(OsName(matrix_fs::path(data).parent_path().string()).c_str(), 0555), 0);
         }},
        {"index missing", [this] { matrix_fs::remove(OsName(index)); }},
        {"data cut short", [this, header] { header(data, [](std::string& d) { d.resize(d.size() - 10); }); }},
        {"update mark set", [this, header] { header(data, [](std::string& d) { d[20] = 1; }); }},
        {"data cut short, read-only",
         [this, header, readOnly] {
           header(data, [](std::string& d) { d.resize(d.size() - 10); });
           readOnly(data);
         }},
        {"update mark set, read-only",
         [this, header, readOnly] {
           header(data, [](std::string& d) { d[20] = 1; });
           readOnly(data);
         }},
        {"data and index named in capitals",
         [this, capitals] {
           capitals(data);
           capitals(index);
         }},
        {"data named in capitals, index missing",
         [this, capitals] {
           capitals(data);
           matrix_fs::remove(OsName(index));
         }},
        {"data named in capitals, read-only",
         [this, capitals] {
           capitals(index);
           ASSERT_EQ(::chmod(capitals(data).c_str(), 0444), 0);
         }},
        {"another run holding the user folder", [this] { StartAnotherRun(); }},
    };
  }

  // Every command over every state; each cell is printed with its outcome.
  void RunMatrix(const std::vector<TCommand>& commands) {
    const std::vector<TState> states = States();
    for (const TCommand& command : commands) {
      // The command's work on a task as closed: what the records become.
      std::map<std::string, TRecords> cleanBefore, cleanAfter;
      for (const TState& state : states) {
        SCOPED_TRACE(std::string(command.name) + " / " + state.name);
        const bool asClosed = std::string(state.name) == "as closed";
        Fresh(command.periods);
        if (HasFatalFailure()) return;
        command.prepare();
        if (HasFatalFailure()) return;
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
          const std::map<std::string, std::string> beforeStart = FilesBelow(work);
          // The run starts as the program does: with the lock of its user folder.
          if (!LockUserFolder(work)) {
            result = "refused at the start of the run: " + Cp1250ToUtf8(ErrorText);
            EXPECT_FALSE(ErrorText.empty());
            EXPECT_EQ(Listing(FilesBelow(work)), Listing(beforeStart));
            EXPECT_TRUE(FilesBelow(work) == beforeStart);
            EXPECT_FALSE(asClosed) << "a run refused on a folder nobody holds";
          } else {
            if (command.atChoice) command.atChoice();
            if (HasFatalFailure()) return;
            const std::map<std::string, std::string> atStart = FilesBelow(work);
            if (!Activate() || !DataErrorText.empty() || !CurrentTask || !CurrentTask->Complex) {
              // The choice of the task refused it: nothing may have changed.
              result = "refused at the choice of the task";
              if (!ui.MessageTexts().empty()) result += ": " + ui.MessageTexts().back();
              else if (!ui.Texts().empty()) result += ": " + Cp1250ToUtf8(ui.Texts().back());
              else if (!DataErrorText.empty()) result += ": " + Cp1250ToUtf8(DataErrorText);
              EXPECT_EQ(Listing(FilesBelow(work)), Listing(atStart));
              EXPECT_TRUE(FilesBelow(work) == atStart);
              EXPECT_FALSE(DataErrorText.empty() && ErrorText.empty() && ui.Texts().empty());
              // Where the choice asked questions, the refusal is said besides them.
              if (command.atChoice) {
                EXPECT_FALSE(DataErrorText.empty() && ErrorText.empty() && ui.MessageTexts().empty());
              }
              EXPECT_FALSE(asClosed) << "the choice refused a task as closed";
            } else {
              // The choice of the task loses no record without saying so;
              // where the choice does the command, what it did is judged below.
              const std::map<std::string, TRecords> before = command.atChoice ? held : Records();
              if (!command.atChoice) {
                if (ui.Texts().empty()) {
                  EXPECT_TRUE(before == held) << "records lost at the choice of the task";
                }
                ui.Clear();
              }
              const std::map<std::string, std::string> files = command.atChoice ? atStart : FilesBelow(work);
              size_t count = 0;
              for (const auto& [task, records] : before) count += records.size();
              const std::string dataFile =
                  command.refusedIn.empty() ? std::string() : BTDataFileName(ActiveTask(1)->Complex->FileBlock);
              const bool done = command.run();
              const std::vector<std::string> said = ui.MessageTexts();
              const std::string told = Cp1250ToUtf8(ErrorText + DataErrorText);
              ErrorText.clear();
              DataErrorText.clear();
              const std::map<std::string, TRecords> now = Records();
              if (asClosed) {
                EXPECT_TRUE(done) << ::testing::PrintToString(said) << told;
                if (!done) return;
                cleanBefore = before;
                cleanAfter = now;
              }
              // A command that says it is done and changed nothing it was to
              // change (a count of none added) refused: the refusal's terms hold.
              const bool refusedAsDone =
                  done && now == before && command.effect != Effect::Reads && cleanAfter != cleanBefore;
              if (done && !refusedAsDone) {
                result = "done";
                std::map<std::string, TRecords> want = before;
                if (command.effect == Effect::Replaces) want = cleanAfter;
                if (command.effect == Effect::Adds)
                  for (const auto& [task, records] : cleanAfter)
                    for (const std::string& r : records)
                      if (cleanBefore[task].count(r) < records.count(r) && want[task].count(r) < records.count(r))
                        want[task].insert(r);
                if (command.effect == Effect::Removes)
                  for (const auto& [task, records] : cleanBefore)
                    for (const std::string& r : records)
                      if (cleanAfter[task].count(r) < records.count(r) && want[task].count(r))
                        want[task].erase(want[task].find(r));
                if (command.effect == Effect::Marks) {
                  if (before == cleanBefore) want = cleanAfter;
                  for (auto& [task, records] : want)
                    EXPECT_EQ(records.size(), now.count(task) ? now.at(task).size() : 0u) << task;
                  if (before == cleanBefore) {
                    EXPECT_TRUE(now == want) << ::testing::PrintToString(said) << told;
                  }
                } else if (command.effect == Effect::Converts) {
                  for (const auto& [task, records] : now) {
                    for (const std::string& r : records) {
                      EXPECT_LE(records.count(r), cleanAfter[task].count(r)) << task << " a record not as converted";
                    }
                  }
                  if (said.empty()) {
                    for (const auto& [task, records] : before) {
                      EXPECT_EQ(records.size(), now.count(task) ? now.at(task).size() : 0u) << task;
                    }
                  }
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
              if (command.refusedIn.count(state.name)) {
                EXPECT_EQ(result, "refused");
                const std::string text =
                    command.refusal + ": datový komplex " + Cp1250ToUtf8(dataFile) + " je jen pro čtení.";
                EXPECT_TRUE(std::find(said.begin(), said.end(), text) != said.end())
                    << text << "\n" << ::testing::PrintToString(said);
              }
              result += " (" + std::to_string(count) + " records before)";
              if (!said.empty()) result += ": " + said.back();
              else if (!told.empty()) result += ": " + told;
            }
          }
        }
        std::printf("%-16s %-38s %s\n", command.name, state.name, result.c_str());
        testkit::CheckTask::Deactivate();
        UnlockUserFolders();
        EndAnotherRun();
        Writable(work);
        ErrorText.clear();
        DataErrorText.clear();
      }
    }
  }

  std::string work, keep, data, index;
  bool taskSet = false;
  testkit::TempDir spare;
  testkit::CheckTask other;
  pid_t anotherRun = 0;
  int releaseAnotherRun = -1;
};

}  // namespace qvo::testfix
