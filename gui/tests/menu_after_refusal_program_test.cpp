// The program on the demo after a refusal a user meets: the refusal is said,
// and the next natural action works: the editor opens on "Pořízení dat",
// F12 reaches the next statement, Esc with "Ano" closes it, and "Konec"
// ends the program normally.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "gui/tests/demo_program.h"

namespace qvo {
namespace {

using testdemo::Has;

struct Refusal {
  const char* name;
  std::function<void(const testkit::TempDir&)> prepare;
  const char* script;  // the steps that meet the refusal
  const char* said;    // in the log
};

const Refusal kRefusals[] = {
    // The overview's temporary file cannot be made in the user folder: a
    // folder stands in its place.
    {"OverviewWithoutItsTemporaryFile",
     [](const testkit::TempDir& dir) { ASSERT_EQ(::mkdir((dir / "demo/TOSK.$TM").c_str(), 0700), 0); },
     "menu 199\npick 1\nkey Alt+J\nkey F12\nkey Esc\nyes\n", "Nelze založit přechodný soubor prohlížeče."},
    // The check's protocol output is cancelled.
    {"CheckWithItsOutputCancelled", nullptr, "menu 196\npick 1\nprotocol cancel\n", nullptr},
    // The end of the editing declined, then the next statement and the end.
    {"EditorEndDeclined", nullptr, "menu 199\npick 1\nkey Esc\nno\nkey F12\nkey Esc\nyes\n", nullptr},
    // The task choice cancelled.
    {"TaskChoiceCancelled", nullptr, "menu 199\npick 0\n", nullptr},
    // The program's end declined.
    {"EndDeclined", nullptr, "menu 197\nno\n", nullptr},
    // A new statement whose IČO fails its check, then the window cancelled.
    {"NewStatementWithAnIcoThatFailsItsCheck", nullptr, "menu 189\npick 1\nform 12345678\nbutton ok\nbutton cancel\n",
     "Zadané IČO neprošlo kontrolou na modulo11 !"},
    // The statement manager asked to export with nothing selected.
    {"ManagerExportWithNothingSelected", nullptr, "menu 186\npick 1\nclick exportovat\nclick Konec\n",
     "Nebylo nic vybráno !"},
    // The statement manager's delete declined.
    {"ManagerDeleteDeclined", nullptr, "menu 186\npick 1\nclick všechno\nclick zrušit\nno\nclick Konec\n",
     "Opravdu si přejete zrušit 3 vybraných výkazů ?"},
    // The restore's file choice cancelled.
    {"RestoreChoiceCancelled", nullptr, "menu 74\npick 1\nnotext\n", "S t o r n o v á n o"},
    // The import of an archive that is not there.
    {"ImportOfAMissingArchive", nullptr, "menu 185\npick 1\ntext /nikde/chybi.zip\nnotext\n", "Zvolený soubor '/nikde/chybi.zip' neexistuje !"},
    // The text of the Texty menu missing from the user folder.
    {"MenuTextMissing", [](const testkit::TempDir& dir) { ASSERT_EQ(::unlink((dir / "demo/info.txt").c_str()), 0); },
     "menu 201\n", "nelze otevřít."},
    // The viewers and settings windows left without a change.
    {"TextViewerPrintCancelled", nullptr, "menu 201\nclick Tisk\nkey Esc\nkey Esc\n", nullptr},
    {"CheckProtocolOnTheScreenEnded", nullptr, "menu 196\npick 1\nprotocol screen\nclick Konec\n", nullptr},
    {"PrinterSetupWithoutAPrinter", nullptr, "menu 195\n", "Žádná tiskárna není k dispozici."},
    {"MailSettingsClosed", nullptr, "menu 77\nkey Esc\n", nullptr},
    {"ProxySettingsCancelled", nullptr, "menu 76\nbutton cancel\n", nullptr},
    // In the editor: the workbook's name and the export's target declined.
    {"EditorXlsExportCancelled", nullptr, "menu 199\npick 1\nclick do XLS\nnotext\nkey F12\nkey Esc\nyes\n", nullptr},
    {"EditorXlsImportOutsideASection", nullptr, "menu 199\npick 1\nclick z XLS\nkey F12\nkey Esc\nyes\n",
     "Pole NAZEV není polem klasického oddílu, import nelze provést !"},
    // The print's file cannot be written (its name leads nowhere).
    {"EditorPrintToAFileThatCannotBeWritten",
     [](const testkit::TempDir& dir) { ASSERT_EQ(::symlink("/nikde/x.pdf", (dir / "demo/vykaz.pdf").c_str()), 0); },
     "menu 199\npick 1\nclick tisk\npages 1 1\nkey F12\nkey Esc\nyes\n", "Chyba začátku dokumentu !"},
    // The workbook cannot be written where it was named.
    {"EditorXlsExportToAFolderThatIsNotThere", nullptr,
     "menu 199\npick 1\nclick do XLS\ntext /nikde/x.xls\nno\nkey F12\nkey Esc\nyes\n", "Chyba zápisu souboru /nikde/x.xlsx"},
    {"EditorPrintCancelled", nullptr, "menu 199\npick 1\nclick tisk\nbutton cancel\nkey F12\nkey Esc\nyes\n", nullptr},
    {"EditorExportTargetCancelled", nullptr, "menu 199\npick 1\nclick export\nyes\nnotext\nkey F12\nkey Esc\nyes\n",
     nullptr},
};

class MenuAfterRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(MenuAfterRefusal, TheNextCommandsWork) {
  const Refusal& r = GetParam();
  testkit::TempDir dir;
  testdemo::CopyDemoProgram(dir);
  if (r.prepare) r.prepare(dir);
  // After the refusal: the check of the demo, with its protocol in a file.
  const std::string next = "menu 196\npick 1\nprotocol disk " + dir / "prot.txt" + "\nmenu 197\nyes\n";
  std::string log;
  const int code = testdemo::RunProgram(dir, std::string(r.script) + next, log);
  EXPECT_EQ(code, 0) << log;
  if (r.said) EXPECT_TRUE(Has(log, r.said)) << log;
  EXPECT_FALSE(Has(log, "Interní chyba")) << log;
  // No box without a text.
  EXPECT_FALSE(Has(log, "|Chyba :|\n")) << log;
  EXPECT_TRUE(Has(testkit::ReadWholeFile(dir / "prot.txt"), "27082440")) << log;
}

INSTANTIATE_TEST_SUITE_P(Program, MenuAfterRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qvo
