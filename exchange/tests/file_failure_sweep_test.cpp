// The commands above the data layer run with their k-th file call failing,
// for every k until the command completes without reaching k: one text says
// what failed (beside the command's own closing line), no descriptor or
// temporary file is left, the stored records are as before or as after,
// and the same command run again without a failure does its work.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "common/chars.h"
#include "common/config.h"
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
#include "lang/checkrun.h"
#include "lang/evaluator.h"
#include "lang/progtypes.h"
#include "platform/files.h"
#include "platform/killpoint.h"
#include "shell/qvoparam.h"
#include "tasks/progflags.h"
#include "tasks/taskrec.h"
#include "testkit/hex.h"
#include "testkit/program_builder.h"

namespace qvo {
namespace {

namespace fs = std::filesystem;

int OpenDescriptors() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

// Every file below Folder (relative names) with its bytes.
std::map<std::string, std::string> FilesBelow(const std::string& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file())
      out[fs::relative(it->path(), folder).string()] = testkit::ReadWholeFile(it->path().string());
  return out;
}

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> out;
  for (const auto& [name, bytes] : FilesBelow(folder)) out.insert(name);
  return out;
}


class CommandFailureSweep : public testfix::StatementTaskTest {
 protected:
  void SetUp() override {
    // The commands sync thousands of times: in memory where the machine has
    // a RAM folder, so that the disk's speed does not decide the test's time.
    char shm[] = "/dev/shm/qvosweep-XXXXXX";
    work = ::mkdtemp(shm) ? std::string(shm) + "/" : dir.path() + "w/";
    keep = spare.path();
    SetRegistryFolders(spare / "user", spare / "machine");
    fs::create_directories(spare / "machine/Valcor Software s.r.o.");
    SetScrambleSentence("Jedna dva tri ctyri pet sest sedm osm devet deset");
    SetArmourPassPhrase("zkouskaa");
    WriteRecordOverview = nullptr;
  }
  void TearDown() override {
    testkit::CheckTask::Deactivate();
    fs::remove_all(work);
    FreeProgramParams();
    ResetKeySettings();
    SetRegistryFolders("", "");
    testfix::StatementTaskTest::TearDown();
  }

  // The two tasks of every command, installed afresh in an empty folder.
  // Backup and import take the tasks outside the task set.
  void Start(testkit::CheckTask first, testkit::CheckTask second, bool taskSet = false) {
    testkit::CheckTask::Deactivate();
    ResetFailureState();
    fs::remove_all(work);
    fs::create_directories(work);
    primary = std::move(first);
    other = std::move(second);
    primary.Write(work);
    other.Write(work);
    this->taskSet = taskSet;
    Reactivate();
  }
  // The activation of the two tasks as the commands find it.
  void Reactivate() {
    ASSERT_TRUE(primary.Activate(work, &other));
    testfix::SetSweepCommandState(work, taskSet);
  }
  // The usual start: statements in both tasks, checked in the first.
  void StartWithStatements() {
    testkit::CheckTask second = testkit::StatementTask("dvo", Opts().Plain().NoCisobd());
    second.tk2 = true;
    testkit::CheckTask first = testkit::StatementTask("vyk", Opts().Plain());
    first.program = testfix::ErroneousIcoProgram(first);
    Start(first, second);
    SetCurrentTask(ActiveTask(2));
    Add({{"10000001", "1203"}});
    SetCurrentTask(ActiveTask(1));
    for (const char* ico : {"00000001", "00000002", "25596641"})
      ASSERT_TRUE(testkit::CheckTask::Add(Complex(), {{"ICO", ico}, {"OBDOBI", "1203"}, {"KONTROLYOK", "A"}}));
    ASSERT_TRUE(testkit::CheckTask::Commit(Complex()));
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

  using TRecordSets = std::map<std::string, std::multiset<std::string>>;
  // The stored records of every task as the program reads them (and each
  // task's records into Sets).
  std::string Records() { return Records(nullptr); }
  std::string Records(TRecordSets* sets) {
    const int current = CurrentTaskNo;
    std::string out;
    for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) {
      if (!SwitchToActiveTask(n)) return out + "!switch";
      TDataComplex* c = Complex();
      out += CurrentTask->Name + ":";
      for (GoTop(c); DataErrorText.empty() && !c->AtEnd; GoNext(c)) {
        const std::string record(reinterpret_cast<const char*>(c->Buffer), size_t(c->RecordLength()));
        out += record + "|";
        if (sets) (*sets)[CurrentTask->Name].insert(record);
      }
      if (!DataErrorText.empty()) out += "!" + Cp1250ToUtf8(DataErrorText);
      DataErrorText.clear();
    }
    SwitchToActiveTask(current);
    return out;
  }
  static void ClearTexts() {
    ErrorText.clear();
    DataErrorText.clear();
  }
  std::vector<std::string> Boxes() const {
    return ui.MessageTexts();
  }

  struct TOp {
    const char* name;
    std::function<void()> prepare;  // the start state, from an empty folder
    std::function<bool()> run;      // true when it reports success
    // Files a command keeps on purpose when it fails (a part of their names).
    std::vector<std::string> kept;
    // Files the command writes whose length is the same at every run (a
    // part of their names): whole or missing, or with Reported, whole when
    // the command reports success (a protocol cut short by a failure is told).
    std::vector<std::string> exact;
    bool reported = false;
    // Texts the command tells outside its boxes (the lines of its protocol).
    std::function<std::vector<std::string>()> told = [] { return std::vector<std::string>{}; };
    // The command stores record by record, each one whole (a statement made
    // in some tasks stays when another refuses it): the records of every
    // task lie between before and after, also after the next run (a period
    // the first task refuses is not made in the others).
    bool piecewise = false;
  };
  // Each task's records in Now are among those of After and include those
  // of Before.
  static bool Between(const TRecordSets& b, const TRecordSets& n, const TRecordSets& a) {
    if (n.size() != a.size()) return false;
    for (const auto& [task, records] : n) {
      if (!a.count(task)) return false;
      for (const std::string& r : records)
        if (!a.at(task).count(r)) return false;
      if (b.count(task))
        for (const std::string& r : b.at(task))
          if (!records.count(r)) return false;
    }
    return true;
  }
  // Whether a box named the file (a file left with a word is the user's).
  static bool Named(const std::vector<std::string>& boxes, const std::string& name) {
    for (const std::string& b : boxes)
      if (b.find(Cp1250ToUtf8(name)) != std::string::npos) return true;
    return false;
  }
  static bool Matches(const std::vector<std::string>& parts, const std::string& name) {
    for (const std::string& part : parts)
      if (name.find(part) != std::string::npos) return true;
    return false;
  }

  // Runs Op once cleanly and then with each of its file calls failing;
  // returns the number of failure points run.
  long Sweep(const TOp& op) {
    SCOPED_TRACE(op.name);
    op.prepare();
    if (HasFatalFailure()) return 0;
    TRecordSets beforeSets, afterSets;
    const std::string before = Records(&beforeSets);
    const std::set<std::string> namesBefore = Names(work);
    long calls = 0;
    size_t cleanTexts = 0;
    {
      platform::FailFileCall count(0, EIO);
      ui.Clear();
      EXPECT_TRUE(op.run()) << ::testing::PrintToString(Boxes());
      calls = count.Calls();
    }
    cleanTexts = Boxes().size();
    const std::vector<std::string> cleanTold = op.told();
    const std::string after = Records(&afterSets);
    const std::map<std::string, std::string> filesAfter = FilesBelow(work);
    long k = 1;
    for (;; ++k) {
      SCOPED_TRACE(testing::Message() << "file call " << k << " of " << calls);
      op.prepare();
      if (HasFatalFailure()) break;
      ui.Clear();
      ClearTexts();
      const int fds = OpenDescriptors();
      bool ok = false, fired = false;
      {
        platform::FailFileCall failing(k, EIO);
        ok = op.run();
        fired = failing.Fired();
      }
      const std::vector<std::string> boxes = Boxes();
      // The protocol is a medium of its own: it may say the failure once too.
      std::vector<std::string> told;
      for (const std::string& line : op.told())
        if (std::find(cleanTold.begin(), cleanTold.end(), line) == cleanTold.end()) told.push_back(line);
      if (fired) {
        // One text of the failure, beside the command's own closing line.
        EXPECT_LE(boxes.size(), cleanTexts + 1) << ::testing::PrintToString(boxes);
        EXPECT_LE(told.size(), 1u) << ::testing::PrintToString(told);
        if (!ok) EXPECT_GE(boxes.size() + told.size(), 1u);
        for (const std::string& b : boxes) EXPECT_NE(b.find_first_not_of(" \r\n"), std::string::npos);
        for (size_t i = 1; i < boxes.size(); ++i) EXPECT_NE(boxes[i], boxes[i - 1]);
      }
      EXPECT_EQ(Cp1250ToUtf8(ErrorText), "");
      EXPECT_EQ(Cp1250ToUtf8(DataErrorText), "");
      EXPECT_EQ(OpenDescriptors(), fds);
      // A temporary file whose removal was the failing call may stay: the
      // private folder goes with the process. Nothing else stays.
      const std::set<std::string> temps = Names(platform::PrivateTempDir());
      EXPECT_LE(temps.size(), 1u) << ::testing::PrintToString(temps);
      for (const std::string& t : temps) fs::remove(platform::PrivateTempDir() + t);
      ClearTexts();
      ui.Clear();
      TRecordSets nowSets;
      const std::string now = Records(&nowSets);
      if (op.piecewise)
        EXPECT_TRUE(Between(beforeSets, nowSets, afterSets)) << testkit::HexOf(now) << "\n" << testkit::HexOf(after);
      else
        EXPECT_TRUE(now == before || now == after) << (now == before ? "before" : "neither");
      std::set<std::string> stray;
      for (const auto& [name, bytes] : FilesBelow(work)) {
        if (!namesBefore.count(name) && !filesAfter.count(name) && !Matches(op.kept, name) && !Named(boxes, name))
          stray.insert(name);
        if (Matches(op.exact, name) && !namesBefore.count(name) && (ok || !op.reported))
          EXPECT_EQ(bytes.size(), filesAfter.count(name) ? filesAfter.at(name).size() : 0u)
              << name << (ok ? " ok " : " failed ") << ::testing::PrintToString(boxes);
      }
      // The same command again, with the disk well: it does its work, and
      // what a failed removal left is gone after it.
      if ((!ok || !stray.empty() || now != after) && !HasFailure()) {
        ui.Clear();
        EXPECT_TRUE(op.run()) << ::testing::PrintToString(Boxes()) << Cp1250ToUtf8(ErrorText);
        ClearTexts();
        TRecordSets againSets;
        const std::string again = Records(&againSets);
        if (op.piecewise)
          EXPECT_TRUE(Between(beforeSets, againSets, afterSets));
        else
          EXPECT_EQ(again, after);
        for (const std::string& name : stray) EXPECT_FALSE(fs::exists(work + name)) << name << " stays";
      }
      if (!fired || HasFailure()) break;
    }
    return k;
  }

  static std::vector<std::string> Keys(TDataINavigSupp& s) { return testfix::StatementKeys(s); }
  // The backup's data sections as an export carries them: without periods.
  std::string AsExport(const std::string& backup, const std::string& file) {
    std::string text = testkit::ReadWholeFile(backup);
    for (size_t at = text.find("ALL.DATA."); at != std::string::npos; at = text.find("ALL.DATA.", at + 1)) {
      const size_t end = text.find("\r\n", at), dot = text.rfind('.', end);
      text.replace(dot + 1, end - dot - 1, "0");
    }
    testkit::WriteWholeFile(file, text);
    return file;
  }
  bool Backup() {
    ui.Queue(ui::Button::Ok);
    BackupTaskData();
    const std::vector<std::string> said = Boxes();
    return !said.empty() && said.back().find("H o t o v o") != std::string::npos;
  }

  // The first task's data and index named in capitals, as a copy from a
  // system that does not tell cases apart leaves them, the tasks active again.
  void DataInCapitals() {
    TDataComplex* c = ActiveTask(1)->Complex.get();
    const std::vector<std::string> files = {BTDataFileName(c->FileBlock), BTIndexFileName(c->FileBlock)};
    testkit::CheckTask::Deactivate();
    for (const std::string& f : files) {
      const fs::path p = platform::PathToOs(f);
      std::string upper = p.filename().string();
      for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      fs::rename(p, p.parent_path() / upper);
    }
    Reactivate();
  }

  std::string work, keep;
  bool taskSet = false;
  testkit::TempDir spare;
  testkit::CheckTask other;
};

TEST_F(CommandFailureSweep, EveryStepOfTheExchangeCommands) {
  std::string backup, archive;
  const TOp ops[] = {
      {"backup", [&] { StartWithStatements(); }, [&] { return Backup(); }, {}, {"ZALOHADAT"}},
      {"restore",
       [&] {
         StartWithStatements();
         backup = BackupFileName(ActiveTask(1)->DataDir);
         ASSERT_TRUE(Backup());
         DeleteStatement("00000002");
         ui.Clear();
       },
       [&] {
         ui.Queue(std::optional<std::string>(backup));
         ui.Queue(ui::Button::Ok);
         RestoreTaskData();
         const std::vector<std::string> said = Boxes();
         return !said.empty() && said.back().find("H o t o v o") != std::string::npos;
       }},
      {"restore over data named in capitals",
       [&] {
         StartWithStatements();
         backup = BackupFileName(ActiveTask(1)->DataDir);
         ASSERT_TRUE(Backup());
         DeleteStatement("00000002");
         DataInCapitals();
         ui.Clear();
       },
       [&] {
         ui.Queue(std::optional<std::string>(backup));
         ui.Queue(ui::Button::Ok);
         RestoreTaskData();
         const std::vector<std::string> said = Boxes();
         return !said.empty() && said.back().find("H o t o v o") != std::string::npos;
       }},
      {"archive import",
       [&] {
         StartWithStatements();
         if (!fs::exists(keep + "arch.zip")) {
           backup = BackupFileName(ActiveTask(1)->DataDir);
           ASSERT_TRUE(Backup());
           AsExport(backup, keep + "data.txt");
           ASSERT_EQ(testkit::RunProcess({"zip", "-q", "-j", "-P", BuildScrambleKey(32), keep + "arch.zip",
                                          keep + "data.txt"}),
                     0);
           fs::remove(backup);
         }
         DeleteStatement("00000002");
         ui.Clear();
       },
       [&] {
         ui.Queue(std::optional<std::string>(keep + "arch.zip"));
         ImportArchiveData();
         const std::vector<std::string> said = Boxes();
         return !said.empty() && said.back() == "Import dokončen !";
       }},
      {"export",
       [&] { StartWithStatements(); },
       [&] {
         fs::create_directories(work + "cil");
         TDataINavigSupp s;
         ui.Queue(std::optional<std::string>(work + "cil/"));
         return ExportStatements(s, Keys(s));
       },
       // The encrypted archive stays where it could not be armoured.
       {".blb"}},
      {"check run",
       [&] { StartWithStatements(); },
       [&] {
         ui::ProtOutputChoice c;
         c.display = c.pageWise = false;
         c.disk = true;
         c.fileName = work + "prot.txt";
         fs::remove(work + "prot.txt");
         ui.Queue(c);
         int32_t count = 0;
         RunCheckProgram("kontrola", primary.Library(work), 2, count, false, "kontrola");
         // A run that went on after a box, or after a text in its protocol,
         // did not do all its work.
         const std::string protocol = Cp1250ToUtf8(testkit::ReadWholeFile(work + "prot.txt"));
         return count == 1 && Boxes().empty() &&
                protocol.find("Chybný výkaz 00000002\r\n\r\nKonec kontroly dávky.") != std::string::npos;
       },
       {},
       {"prot.txt"},
       true,
       [&] {
         std::vector<std::string> lines;
         std::string text = Cp1250ToUtf8(testkit::ReadWholeFile(work + "prot.txt"));
         for (size_t at = 0; at < text.size();) {
           const size_t end = std::min(text.find("\r\n", at), text.size());
           if (end > at) lines.push_back(text.substr(at, end - at));
           at = end + 2;
         }
         return lines;
       }},
      {"new statements",
       [&] {
         Start(testkit::StatementTask("vyk", Opts().Periods(4).Plain()),
               testkit::StatementTask("dru", Opts().Periods(4).NoCisobd().Plain()), true);
       },
       [&] {
         TDataINavigSupp s;
         const TNewStatementEntry entry = BuildStatementEntry(s, "2012");
         ui.Queue(ui::YesNoAnswer::Yes);
         ui.Queue(ui::Button::Ok);
         return RunStatementEntry(s, entry, {"25596641", ""});
       },
       {},
       {},
       false,
       [] { return std::vector<std::string>{}; },
       true},
  };
  for (const TOp& op : ops) {
    const long points = Sweep(op);
    std::printf("%s: %ld failure points\n", op.name, points);
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace qvo
