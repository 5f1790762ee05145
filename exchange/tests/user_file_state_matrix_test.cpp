// The files of the user folder that commands keep besides the task data: the
// check run's error file and protocol, the status file, the state file and
// its copy, the statement comments. Each command that reads or writes one
// runs over every state the file can be in; every cell ends one of two
// ways: done, the file holding what the command says, or refused with a
// text naming the file and every byte of the user folder as before.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "common/failure.h"
#include "common/statusfile.h"
#include "exchange/comments.h"
#include "exchange/tests/erroneous_ico_program.h"
#include "exchange/tests/statement_fixture.h"
#include "lang/checkrun.h"
#include "platform/files.h"
#include "platform/lebytes.h"
#include "shell/qvoparam.h"
#include "testkit/file_states.h"
#include "testkit/rights.h"

namespace qvo {
namespace {

namespace fs = std::filesystem;

class UserFileStateMatrix : public testfix::StatementTaskTest {
 protected:
  void SetUp() override {
    testkit::CheckTask t = testkit::StatementTask("vyk", Opts().Plain());
    t.program = testfix::ErroneousIcoProgram(t);
    ASSERT_NO_FATAL_FAILURE(Install(t));
    if (HasFatalFailure()) return;
    testfix::SetSweepCommandState(dir.path(), false);
    for (const char* ico : {"00000001", "00000002", "25596641"})
      ASSERT_TRUE(testkit::CheckTask::Add(Complex(), {{"ICO", ico}, {"OBDOBI", "1203"}, {"KONTROLYOK", "A"}}));
    ASSERT_TRUE(testkit::CheckTask::Commit(Complex()));
    user = spare.path();
    UserFolder = user;
    errorFile = fs::path(ErrorFileBaseName() + ".erk").filename().string();
    newErrorFile = fs::path(ErrorFileBaseName() + ".erq").filename().string();
  }
  void TearDown() override {
    testkit::MakeWritable(user);
    ResetStatusData();
    FreeProgramParams();
    testfix::StatementTaskTest::TearDown();
  }
  // The user folder emptied.
  void Fresh() {
    testkit::MakeWritable(user);
    fs::remove_all(user);
    fs::create_directories(user);
    ErrorText.clear();
    DataErrorText.clear();
    ui.Clear();
  }
  std::string Os(const std::string& name) const { return user + name; }
  // The file of Name in whatever letter case, or empty.
  std::string Found(const std::string& name) const {
    for (const auto& e : fs::directory_iterator(user))
      if (testkit::LowerName(e.path().filename().string()) == testkit::LowerName(name)) return e.path().string();
    return {};
  }
  // Files of Name in any letter case.
  int Count(const std::string& name) const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(user))
      n += testkit::LowerName(e.path().filename().string()) == testkit::LowerName(name);
    return n;
  }

  // The check run with its protocol to "prot.txt" in the user folder; true
  // when it found the one erroneous statement and told nothing else.
  bool CheckRun(bool errorsOnly, bool overwrite = false) {
    ui::ProtOutputChoice c;
    c.display = c.pageWise = false;
    c.disk = true;
    c.fileName = user + "prot.txt";
    ui.Queue(c);
    // "Přepsat soubor ?" of a protocol file that exists.
    if (overwrite) ui.Queue(ui::YesNoAnswer::Yes);
    int32_t count = 0;
    RunCheckProgram("kontrola", primary.Library(dir.path()), 2, count, errorsOnly, "kontrola");
    lastCount = count;
    return count == 1 && ui.MessageTexts().empty();
  }
  int32_t lastCount = 0;
  // What the check run's error file holds: the record numbers of the
  // erroneous statements.
  std::string ErroneousRecords() const {
    std::string b(4, '\0');
    platform::LePutI32(reinterpret_cast<uint8_t*>(b.data()), 2);
    return b;
  }

  struct TCommand {
    const char* name;
    std::string file;                // the file in its state
    std::function<void()> prepare;   // writes the files as an earlier run did
    std::function<bool()> run;       // true when the command says it is done
    std::function<bool()> landed;    // the files hold what the command says
    bool reads = false;              // a missing file (or a folder of its name) is read as none
    // The run's own output, written whatever befalls the file: the protocol
    // the user chose (where the run's messages go) and the new error list,
    // which keeps its own name beside an old file that cannot be replaced.
    std::vector<std::string> output = {};
    // A text that stands as it is, naming no file.
    std::string fixedText = {};
    // Refused, the file is kept under this name instead, every byte as it
    // was (a state file read only in part, set aside before anything
    // replaces it).
    std::string asideAs = {};
  };
  // The listing of Name (in any letter case) and what is under it alone.
  std::string Only(const std::string& name) const {
    std::vector<std::string> others;
    for (const auto& e : fs::directory_iterator(user))
      if (testkit::LowerName(e.path().filename().string()) != testkit::LowerName(name))
        others.push_back(e.path().filename().string());
    return Listing(others);
  }
  // The copy of the state file as it was before the command.
  std::string copyBefore;
  // Every file and folder of the user folder but the command's output, by name.
  std::string Listing(const std::vector<std::string>& output) const {
    std::map<std::string, std::string> entries;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(user, ec); it != fs::recursive_directory_iterator(); ++it) {
      const std::string rel = fs::relative(it->path(), user).string();
      const std::string top = rel.substr(0, rel.find('/'));
      bool skip = false;
      for (const std::string& o : output) skip = skip || testkit::LowerName(top) == testkit::LowerName(o);
      if (!skip)
        entries[rel] = it->is_directory() ? "D" : "F " + testkit::ReadWholeFile(it->path().string());
    }
    std::string out;
    for (const auto& [name, what] : entries) out += name + " " + what + "\n";
    return out;
  }

  testkit::TempDir spare;
  std::string user, errorFile, newErrorFile;
};

TEST_F(UserFileStateMatrix, EveryCommandIsDoneOrRefusedNamingTheFile) {
  if (HasFatalFailure()) return;
  const std::string comment = Cz("Poznámka k výkazu");
  const std::string key = "VYK|000000021203";
  const std::vector<TCommand> commands = {
      {"check run", errorFile,
       [&] {
         ASSERT_TRUE(CheckRun(false));
         // An earlier run that found another record.
         std::string old(4, '\0');
         platform::LePutI32(reinterpret_cast<uint8_t*>(old.data()), 3);
         testkit::WriteWholeFile(Os(errorFile), old + old);
         fs::remove(Os("prot.txt"));
       },
       [&] { return CheckRun(false); },
       [&] {
         return Count(errorFile) == 1 && testkit::ReadWholeFile(Found(errorFile)) == ErroneousRecords() &&
                testkit::ReadWholeFile(Os("prot.txt")).find(Cz("Chybný výkaz 00000002")) != std::string::npos;
       },
       false, {"prot.txt", newErrorFile}, "Chybový soubor neexistuje."},
      {"check run of the erroneous", errorFile,
       [&] {
         ASSERT_TRUE(CheckRun(false));
         fs::remove(Os("prot.txt"));
       },
       [&] { return CheckRun(true); },
       [&] {
         return Count(errorFile) == 1 && testkit::ReadWholeFile(Found(errorFile)) == ErroneousRecords() &&
                testkit::ReadWholeFile(Os("prot.txt")).find(Cz("Chybný výkaz 00000002")) != std::string::npos;
       },
       false, {"prot.txt", newErrorFile}, "Chybový soubor neexistuje."},
      {"check run, an earlier new list", newErrorFile,
       [&] {
         ASSERT_TRUE(CheckRun(false));
         fs::remove(Os("prot.txt"));
         // Left by a run that ended with a message.
         std::string old(4, '\0');
         platform::LePutI32(reinterpret_cast<uint8_t*>(old.data()), 3);
         testkit::WriteWholeFile(Os(newErrorFile), old);
       },
       [&] { return CheckRun(false); },
       // One left in another letter case stays beside the run's own, which
       // every reader meets first by its exact name.
       [&] {
         return Count(errorFile) == 1 && !fs::exists(Os(newErrorFile)) &&
                testkit::ReadWholeFile(Found(errorFile)) == ErroneousRecords();
       },
       false, {"prot.txt"}, "Nový chybový soubor nelze vytvořit."},
      {"check run's protocol", "prot.txt",
       [&] { testkit::WriteWholeFile(Os("prot.txt"), "an earlier protocol\r\n"); },
       [&] { return CheckRun(false, true); },
       [&] {
         return Count("prot.txt") == 1 &&
                testkit::ReadWholeFile(Found("prot.txt")).find(Cz("Chybný výkaz 00000002")) != std::string::npos;
       },
       false, {newErrorFile}},
      {"status file read", "tosk.pcw",
       [&] {
         ResetStatusData();
         StatusData.showAuthorityMessage = 1;
         SaveLoadStatusFile(true);
         ASSERT_EQ(ErrorText, "");
         ResetStatusData();
       },
       [&] {
         SaveLoadStatusFile(false);
         return ErrorText.empty() && !StatusData.unreadableAtStart;
       },
       [&] { return StatusData.showAuthorityMessage == 1; }, true},
      {"status file written", "tosk.pcw",
       [&] {
         ResetStatusData();
         SaveLoadStatusFile(true);
         ASSERT_EQ(ErrorText, "");
       },
       [&] {
         // As a run does it: read at the start, written at the end.
         ResetStatusData();
         SaveLoadStatusFile(false);
         if (!ErrorText.empty()) return false;
         StatusData.showAuthorityMessage = 1;
         SaveLoadStatusFile(true);
         return ErrorText.empty();
       },
       [&] {
         ResetStatusData();
         SaveLoadStatusFile(false);
         return Count("tosk.pcw") == 1 && ErrorText.empty() && StatusData.showAuthorityMessage == 1;
       }},
      {"state file read", "QVO.PCF",
       [&] {
         QvoParam->IcoProd = "25596641";
         ASSERT_TRUE(WriteStateFile());
         QvoParam->IcoProd = "99999999";
       },
       [&] { return ReadStateFile() && ui.MessageTexts().empty(); },
       [&] { return QvoParam->IcoProd == "25596641"; }, true, {}, {}, "QVO.PCF.bad"},
      {"state file written", "QVO.PCF",
       [&] {
         QvoParam->IcoProd = "11111111";
         ASSERT_TRUE(WriteStateFile());
         QvoParam->IcoProd = "25596641";
         ASSERT_TRUE(WriteStateFile());
         QvoParam->IcoProd = "33333333";
       },
       [&] { return WriteStateFile(); },
       [&] {
         return Count("QVO.PCF") == 1 &&
                testkit::ReadWholeFile(Found("QVO.PCF")).find("IcoProd='33333333'") != std::string::npos;
       }},
      {"state file written, its copy", "QVO.~pc",
       [&] {
         QvoParam->IcoProd = "11111111";
         ASSERT_TRUE(WriteStateFile());
         QvoParam->IcoProd = "25596641";
         ASSERT_TRUE(WriteStateFile());
         QvoParam->IcoProd = "33333333";
       },
       [&] { return WriteStateFile(); },
       // A copy that cannot be refreshed does not stop the state: the box
       // names it, and it stays as it was.
       [&] {
         const std::vector<std::string> told = ui.MessageTexts();
         const bool copyLeft = told.size() == 1 && told[0].find("~pc") != std::string::npos &&
                               told[0].find("Nový stav byl přesto zapsán") != std::string::npos &&
                               Only("QVO.~pc") == copyBefore;
         return Count("QVO.PCF") == 1 &&
                testkit::ReadWholeFile(Found("QVO.PCF")).find("IcoProd='33333333'") != std::string::npos &&
                (copyLeft || (Count("QVO.~pc") == 1 && told.empty() &&
                              testkit::ReadWholeFile(Found("QVO.~pc")).find("IcoProd='25596641'") != std::string::npos));
       }},
      {"statement comment", kCommentFileName,
       [&] { ASSERT_TRUE(WriteStatementComment(user + kCommentFileName, "VYK|000000011203", "jiný")); },
       [&] {
         ui.Queue(std::optional<std::string>(comment));
         EditStatementComment(user + kCommentFileName, key);
         return ui.MessageTexts().empty();
       },
       [&] { return Count(kCommentFileName) == 1 && ReadStatementComment(user + kCommentFileName, key) == comment; }},
  };

  for (const TCommand& command : commands) {
    for (const testkit::FileState& state : testkit::FileStates()) {
      SCOPED_TRACE(std::string(command.name) + " / " + state.name);
      Fresh();
      command.prepare();
      if (HasFatalFailure()) return;
      ASSERT_TRUE(state.apply(Os(command.file)));
      ErrorText.clear();
      ui.Clear();
      std::string result;
      bool done = false;
      const std::string before = Listing(command.output);
      copyBefore = Only("QVO.~pc");
      const std::string fileBefore = Only(command.file);
      {
        testkit::WithoutRightsOverride userRights;
        done = command.run();
      }
      std::vector<std::string> said = ui.MessageTexts();
      if (!ErrorText.empty()) said.push_back(Cp1250ToUtf8(ErrorText));
      // The check run's messages go to its protocol, the names unmarked.
      const std::string protocol = Cp1250ToUtf8(testkit::ReadWholeFile(Os("prot.txt")));
      std::string protocolError = "Chyba čtení souboru ";
      if (protocol.find(protocolError) == std::string::npos) protocolError = "Chyba zápisu souboru ";
      if (said.empty() && !command.output.empty() && protocol.find(protocolError) != std::string::npos)
        said.push_back(protocol.substr(protocol.find(protocolError), protocol.find("\r\n", protocol.find(protocolError)) -
                                                                      protocol.find(protocolError)));
      ErrorText.clear();
      if (done) {
        result = "done";
        const bool none = std::string(state.name) == "missing" || std::string(state.name) == "a folder in its place";
        if (!command.reads || !none) EXPECT_TRUE(command.landed()) << testkit::Listing(user);
      } else {
        result = "refused";
        EXPECT_FALSE(said.empty()) << lastCount << ::testing::PrintToString(ui.Texts()) << testkit::Listing(user);
        if (said.empty()) said.push_back("");
        // The text names the file, in whatever letter case it has.
        const std::string told = testkit::LowerName(said.back());
        const std::string stem = testkit::LowerName(fs::path(command.file).stem().string());
        if (said.back() != command.fixedText) EXPECT_NE(told.find(stem), std::string::npos) << said.back();
        if (command.asideAs.empty()) {
          EXPECT_EQ(Listing(command.output), before);
        } else {
          std::string kept = fileBefore;
          kept.replace(0, command.file.size(), command.asideAs);
          EXPECT_EQ(Only(command.asideAs), kept);
          EXPECT_EQ(Count(command.file), 0);
        }
      }
      if (!said.empty()) result += ": " + said.back();
      std::printf("%-30s %-32s %s\n", command.name, state.name, result.c_str());
      ErrorText.clear();
      DataErrorText.clear();
    }
  }
}

}  // namespace
}  // namespace qvo
