// The editor's writing paths under a crash: a child process runs a save over
// two tasks, the copy of a respondent's name into its three statements and
// a delete over two entries, and dies at its N-th write or sync, for every N
// those paths make. Afterwards the complexes open, every step the child
// reported finished is there, every record is wholly old or wholly new, no
// identifier is there twice, and the independent checker accepts the files.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "db/engine.h"
#include "db/fileops.h"
#include "testkit/editor/statement_fixture.h"

namespace qvo::editortest {
namespace {

// Ends the process at the N-th write or sync (0: never); counts them.
class DieAtFileOps : public FileOps {
 public:
  DieAtFileOps(FileOps* inner, long n) : inner_(inner), n_(n) {}
  long count() const { return count_; }
  int Open(const std::string& p, bool c, bool r) override { return inner_->Open(p, c, r); }
  int Close(int h) override { return inner_->Close(h); }
  int64_t ReadAt(int h, void* b, size_t c, int64_t p) override { return inner_->ReadAt(h, b, c, p); }
  int64_t WriteAt(int h, const void* b, size_t c, int64_t p) override {
    Tick();
    return inner_->WriteAt(h, b, c, p);
  }
  int64_t Size(int h) override { return inner_->Size(h); }
  int Sync(int h) override {
    Tick();
    return inner_->Sync(h);
  }
  int Truncate(int h, int64_t s) override { return inner_->Truncate(h, s); }
  int Unlink(const std::string& p) override { return inner_->Unlink(p); }

 private:
  void Tick() {
    if (++count_ == n_) _exit(9);
  }
  FileOps* inner_;
  long n_, count_ = 0;
};

class EditorCrash : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    second = Task("vyk2", "vyk2.v01");
    ASSERT_NO_FATAL_FAILURE(Install(Task("vyk", "vyk.v01"), &second));
    for (int n = 1; n <= 2; ++n) {
      TTaskRec* t = ActiveTask(n);
      SetCurrentTask(t);
      CurrentTaskNo = uint16_t(n);
      for (const char* period : {"1203", "1204", "1205"})
        Add("25596641", period, {{"JMENO", "A"}, {"NAZEV", std::string("o") + period}});
    }
    testkit::CheckTask::Deactivate();
    namespace fs = std::filesystem;
    for (const char* task : {"vyk", "vyk2"})
      fs::copy(dir.path() + task, saved.path() + task, fs::copy_options::recursive);
  }
  // The places go with the activation: every activation puts them back.
  bool Activate() {
    if (!primary.Activate(dir.path(), &second)) return false;
    UserFolder = dir.path();
    for (int n = 1; n <= 2; ++n)
      SetPlaces(ActiveTask(n), {{"JMENO", 1, 64, 0, 0, 20, 20, 40, 5, "JMENO"}, {"NAZEV", 1, 65, 0, 0, 20, 30, 10, 5, "NAZEV"}});
    SetCurrentTask(ActiveTask(1));
    CurrentTaskNo = 1;
    return true;
  }
  void Restore() {
    namespace fs = std::filesystem;
    for (const char* task : {"vyk", "vyk2"}) {
      fs::remove_all(dir.path() + task);
      fs::copy(saved.path() + task, dir.path() + task, fs::copy_options::recursive);
    }
  }
  // The child's work; Log gets a line after each finished step.
  // With StopAfter the child ends after that many steps without dying.
  void Scenario(DieAtFileOps& ops, int stopAfter, const std::function<void(const std::string&)>& log) {
    if (!Activate()) _exit(3);
    OpenDataEditor(nullptr, false);
    TDataEditor* ed = DataEditor();
    if (!ed || ed->EntryCount() != 2) _exit(4);
    SetFileOps(&ops);
    for (int e = 1; e <= 2; ++e) {
      ed->SelectEditorTask(e);
      Set("NAZEV", "new");
      MarkRecordModified(Complex());
      Complex()->EditMark = 1;
    }
    ed->CurrentEntry = 1;
    ed->SelectEditorTask(1);
    ed->SaveAllEntries(false);
    if (!DataErrorText.empty()) _exit(5);
    log("saved");
    if (stopAfter == 1) _exit(0);
    Set("JMENO", "Nove");
    TFieldExit x;
    x.Command = kCmdNextField;
    x.Field = 1;
    x.Changed = true;
    ed->FieldExit(x);
    if (!DataErrorText.empty() || !ErrorText.empty()) _exit(6);
    log("copied");
    if (stopAfter == 2) _exit(0);
    ed->MayCreateDelete = true;
    ui.Queue(ui::YesNoAnswer::Yes);
    TRecordAction a;
    a.Action = 8;
    ed->RecordAction(a);
    if (a.Refusal != kRefuseNone) _exit(7);
    log("deleted");
    log("writes " + std::to_string(ops.count()));
    SetFileOps(nullptr);
    _exit(0);
  }
  // Runs a child that dies at write N; its log.
  std::string RunChild(long n, int& status, int stopAfter = 0) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      DieAtFileOps ops(&CurrentFileOps(), n);
      Scenario(ops, stopAfter, [&](const std::string& s) {
        const std::string line = s + "\n";
        if (write(fds[1], line.data(), line.size()) != ssize_t(line.size())) _exit(8);
      });
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t got;
    while ((got = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(got));
    close(fds[0]);
    waitpid(pid, &status, 0);
    return out;
  }
  // What is wrong with the files after a child reported Log.
  std::string Check(const std::string& log) {
    if (!Activate()) return "the tasks do not open again: " + Cp1250ToUtf8(ErrorText + DataErrorText);
    std::string problem;
    const bool saved = log.find("saved") != std::string::npos, copied = log.find("copied") != std::string::npos,
               deleted = log.find("deleted") != std::string::npos;
    const std::string first = "255966411203";
    for (int n = 1; n <= 2; ++n) {
      SetCurrentTask(ActiveTask(n));
      CurrentTaskNo = uint16_t(n);
      TDataComplex* c = Complex();
      std::map<std::string, std::pair<std::string, std::string>> statements;  // NAZEV, JMENO
      for (GoTop(c); !c->AtEnd && DataErrorText.empty(); GoNext(c)) {
        const std::string ident = Get("ICO") + Get("OBDOBI"), nazev = Get("NAZEV"), jmeno = Get("JMENO");
        if (!statements.emplace(ident, std::make_pair(nazev, jmeno)).second) problem += " identifier twice: " + ident;
        if (nazev != "new   " && nazev != "o" + Get("OBDOBI") + " ") problem += " torn NAZEV " + nazev;
        if (jmeno.substr(0, 4) != "Nove" && jmeno.substr(0, 1) != "A") problem += " torn JMENO " + jmeno;
      }
      if (!DataErrorText.empty()) problem += " " + Cp1250ToUtf8(DataErrorText);
      const std::string task = " in task " + std::to_string(n);
      const auto it = statements.find(first);
      // The statement goes only with the delete, which begins after the copy.
      if (it == statements.end() && !copied) problem += " the statement is gone" + task;
      if (it != statements.end() && saved && it->second.first != "new   ") problem += " the save is missing" + task;
      if (it != statements.end() && deleted) problem += " the delete is missing" + task;
      if (statements.size() + (it == statements.end() ? 1 : 0) != 3) problem += " a statement is missing" + task;
      if (n == 1 && copied)
        for (const auto& [ident, values] : statements)
          if (ident != first && values.second.substr(0, 4) != "Nove") problem += " the name copy is missing " + ident;
    }
    testkit::CheckTask::Deactivate();
    const std::string script = testkit::ReadWholeFile(std::string(QVO_SOURCE_DIR) + "/db/tests/tkcheck.py");
    for (const char* task : {"vyk/vyk0712", "vyk2/vyk20712"}) {
      std::string out;
      testkit::RunPython(script, {dir.path() + task + ".tk3", dir.path() + task + ".tkx"}, &out);
      if (out.find("OK") == std::string::npos) problem += std::string(" checker on ") + task + ": " + out;
    }
    return problem;
  }

  testkit::CheckTask second;
  testkit::TempDir saved;
};

TEST_F(EditorCrash, DyingAtAnyWriteLosesNoReportedStep) {
  int status = 0;
  const std::string full = RunChild(0, status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << " log " << full;
  const size_t at = full.find("writes ");
  ASSERT_NE(at, std::string::npos);
  const long writes = std::stol(full.substr(at + 7));
  ASSERT_GT(writes, 3);
  EXPECT_EQ(Check(full), "");
  // Each path is whole on disk when the process ends right after it.
  for (int steps = 1; steps <= 2; ++steps) {
    Restore();
    const std::string log = RunChild(0, status, steps);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(Check(log), "") << "ended after " << log;
  }
  for (long n = 1; n <= writes; ++n) {
    Restore();
    const std::string log = RunChild(n, status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << "write " << n << " status " << status;
    const std::string problem = Check(log);
    ASSERT_EQ(problem, "") << "died at write " << n << " of " << writes << " after: " << log;
  }
}

}  // namespace
}  // namespace qvo::editortest
