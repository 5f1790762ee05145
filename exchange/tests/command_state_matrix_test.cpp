// The commands of the exchange and of the task layer over every state of
// the task's files (see command_state_matrix.h): done as they say, or
// refused with a text leaving every byte.
#include <gtest/gtest.h>

#include "exchange/export.h"
#include "exchange/identindex.h"
#include "exchange/importarchive.h"
#include "exchange/newstatements.h"
#include "exchange/restore.h"
#include "exchange/tests/command_state_matrix.h"
#include "lang/checkrun.h"
#include "lang/evaluator.h"
#include "lang/progtypes.h"

namespace qvo {
namespace {

namespace fs = std::filesystem;

class CommandStateMatrix : public testfix::CommandStateMatrix {
 protected:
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

  int32_t oldLength = 0;
};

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
       Effect::Adds, nullptr,
       // Data that may only be read take no statement in any task of the
       // set: refused naming the file, not a count of none added.
       {"data read-only", "index read-only", "data named in capitals, read-only"}, "Výkazy nebyly založeny"},
      // The task's description gained fields since its data were written:
      // the choice of the task meets the mismatch, and the user has the old
      // records restructured into the new description.
      {"restructuring", false, [&] { oldLength = Complex()->RecordLength(); },
       [&] { return ActiveTask(1)->Complex->RecordLength() > oldLength; }, Effect::Converts,
       [&] {
         primary = testkit::StatementTask("vyk", Opts());
         primary.program = testfix::ErroneousIcoProgram(primary);
         // The new version is installed as it is, whatever the state of
         // the data folder beside it.
         const std::string folder = testfix::OsName(fs::path(work + primary.Folder()).string());
         struct stat was {};
         ASSERT_EQ(::stat(folder.c_str(), &was), 0);
         ::chmod(folder.c_str(), 0755);
         primary.Write(work);
         ::chmod(folder.c_str(), was.st_mode & 07777);
         ui.Queue(4);                     // the mismatch menu: restructuring
         ui.Queue(ui::YesNoAnswer::Yes);  // really
         ui.Queue(0);                     // globally
       }},
  };
  RunMatrix(commands);
}

}  // namespace
}  // namespace qvo
