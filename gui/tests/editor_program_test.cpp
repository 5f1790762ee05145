// The statement editor in the program itself, on a copy of the demo: a
// script opens "Pořízení dat", types a name and a turnover, writes the
// statement, leaves the editor and ends the program; the task layer then
// reads the values back from the task's data file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/failure.h"
#include "db/engine.h"
#include "db/recordlayer.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"
#include "shell/ports.h"
#include "shell/taskwiring.h"
#include "shell/uiscript.h"
#include "tasks/fieldaccess.h"
#include "tasks/record_port.h"
#include "tasks/taskrec.h"
#include "gui/tests/demo_program.h"
#include "gui/tests/task_records.h"
#include "tasks/formplaces.h"
#include "testkit/deftext.h"
#include "testkit/entryform.h"
#include "testkit/process.h"
#include "testkit/statement_task.h"

using namespace qvo;
using testdemo::Has;
using testkit::TempDir;

namespace {

// The demo's statements as "IČO|name|turnover" (and the cells of its
// section's Rows, row by row), read through the task layer.
std::vector<std::string> DemoStatements(const std::string& user, int rows = 0) {
  std::vector<std::string> names{"ICO", "NAZEV", "OBRAT"};
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= 2; ++c) names.push_back("OA001R0" + std::to_string(r) + "S" + std::to_string(c));
  std::vector<std::string> out;
  testdemo::ForEachTaskRecord(user, "demo", names, [&](const auto& f) {
    std::string n(reinterpret_cast<const char*>(f[1]), 30);
    while (!n.empty() && n.back() == ' ') n.pop_back();
    std::string line = std::string(reinterpret_cast<const char*>(f[0]), 8) + "|" + Cp1250ToUtf8(n);
    for (size_t i = 2; i < f.size(); ++i) line += "|" + std::to_string(platform::LeGetI32(f[i]));
    out.push_back(line);
  });
  std::sort(out.begin(), out.end());
  return out;
}

TEST(EditorProgram, AStatementTypedAndWrittenInTheEditorIsReadBack) {
  TempDir dir;
  testdemo::CopyDemoProgram(dir);
  // The editor opens on the first statement by IČO with the cursor in its
  // name (IČO identifies it and is not edited).
  std::string log;
  const int code = testdemo::RunProgram(
      dir,
      "menu 199\npick 1\ntype Knihovna Nová\nkey Tab\ntype 512000\nclick zápis\nkey Esc\nyes\nmenu 197\nyes\n",
      log);
  EXPECT_EQ(code, 0) << log;
  EXPECT_TRUE(Has(log, "Pick|Volba úlohy :|Demonstrační výkaz\nType||Knihovna Nová\nKey||Tab\n")) << log;
  EXPECT_TRUE(Has(log, "Click||zápis\n")) << log;
  EXPECT_TRUE(Has(log, "YesNo|| Ukončit edici souboru  ?\n")) << log;
  EXPECT_FALSE(Has(log, "Chyba")) << log;
  EXPECT_EQ(DemoStatements(dir / "demo/"), (std::vector<std::string>{"00064581|Knihovna Nová|512000",
                                                                     "25596641|Pekárna U Mlýna|1250000",
                                                                     "27082440|Stavby Novák|-35000"}));
}

// A script that has no answer for the editor's export question ends the
// program with its own exit code, not with a crash while the editor's
// windows are freed.
TEST(EditorProgram, AScriptOutOfAnswersInTheEditorEndsWithItsCode) {
  TempDir dir;
  testdemo::CopyDemoProgram(dir);
  std::string log;
  const int code = testdemo::RunProgram(dir, "menu 199\npick 1\nclick export\n", log);
  EXPECT_EQ(code, kScriptExhaustedExitCode) << log;
  EXPECT_TRUE(Has(log, "Unanswered||the script has no answer for this window")) << log;
}

// A statement task of its own beside the program, whose form places the
// name above the identifier, with two stored statements: "nový výkaz",
// a name and "zápis" without the identifier (refused once), then
// "zruš.výkaz" asks nothing and leaves a blank new statement. Its
// identifier is typed on the form (Tab reaches IČO) and written; every
// stored statement is read back.
TEST(EditorProgram, ADeleteAfterAFailedSaveOfANewStatementKeepsEveryStoredOne) {
  TempDir dir;
  testdemo::CopyProgram(dir);
  testkit::WriteWholeFile(dir / "QVO.CFG", "JeIndDist=0\r\nRocnik='2012'\r\nUloha='vyk','vy',''\r\n");
  testkit::CheckTask task =
      testkit::StatementTask("vyk", testkit::StatementTaskOptions().Plain().NoCisobd().Form("vyk/vyk.zip", "VYK.V01"));
  task.period = "";
  task.programName.clear();
  task.fields.push_back({"NAZEV", 'C', 30});
  const std::vector<testkit::entryform::FieldBox> boxes = {
      {"NAZEV", "Název", 70, 40, 100, 7}, {"ICO", "IČO", 70, 50, 30, 7}, {"OBDOBI", "Období", 70, 60, 20, 7}};
  const uint16_t fieldOf[] = {5, 1, 2};  // NAZEV, ICO, OBDOBI in the record
  testkit::entryform::AddModulePlaces(task.module, boxes, [&](size_t i) { return fieldOf[i]; });
  task.Write(dir.path());
  testkit::deftext::WriteZip(dir / "vyk/vyk.zip",
                             {{"vyk/VYK.V01", testkit::entryform::StatementFile("VYK", "Zkušební výkaz", boxes)}});
  auto statements = [&] {
    std::vector<std::string> out;
    if (!task.Activate(dir.path())) return out;
    testdemo::ForEachRecord(CurrentTask->Complex.get(), {"ICO", "OBDOBI", "NAZEV"}, [&](const auto& f) {
      std::string name(reinterpret_cast<const char*>(f[2]), 30);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      out.push_back(std::string(reinterpret_cast<const char*>(f[0]), 8) + "|" +
                    std::string(reinterpret_cast<const char*>(f[1]), 4) + "|" + Cp1250ToUtf8(name));
    });
    testkit::CheckTask::Deactivate();
    ResetFailureState();
    std::sort(out.begin(), out.end());
    return out;
  };
  ASSERT_TRUE(task.Activate(dir.path()));
  for (const char* ico : {"25596641", "27082440"})
    ASSERT_TRUE(testkit::CheckTask::Add(CurrentTask->Complex.get(), {{"ICO", ico}, {"OBDOBI", "1203"}, {"NAZEV", "p"}}));
  ASSERT_TRUE(testkit::CheckTask::Commit(CurrentTask->Complex.get()));
  testkit::CheckTask::Deactivate();
  ResetFailureState();
  std::string log;
  const int code = testdemo::RunProgram(dir,
                                        "menu 199\npick 1\nclick nový výkaz\ntype Nová firma\nclick zápis\n"
                                        "click zruš.výkaz\ntype Jiná firma\nkey Tab\ntype 12345678\nkey Tab\n"
                                        "type 1205\nclick zápis\nkey Esc\nyes\nmenu 197\nyes\n",
                                        log);
  EXPECT_EQ(code, 0) << log;
  size_t refused = 0;
  for (size_t at = log.find("Prazdny klic pri ADD !!!"); at != std::string::npos;
       at = log.find("Prazdny klic pri ADD !!!", at + 1))
    ++refused;
  EXPECT_EQ(refused, 1u) << log;
  EXPECT_FALSE(Has(log, "Opravdu si přejete zrušit tento výkaz")) << log;
  EXPECT_FALSE(Has(log, "DELETE#")) << log;
  EXPECT_EQ(statements(), (std::vector<std::string>{"12345678|1205|Jiná firma", "25596641|1203|p",
                                                     "27082440|1203|p"}))
      << log;
}

// A new statement on the demo written with the field editor back on its
// IČO: from then on its IČO is the identifier of a stored statement and
// takes no typing, so the next "zápis" leaves it as written.
TEST(EditorProgram, AWrittenStatementsIcoTakesNoMoreTyping) {
  TempDir dir;
  testdemo::BuildDemoProgram(dir);
  std::string log;
  const int code = testdemo::RunProgram(dir,
                                        "menu 199\npick 1\nclick nový výkaz\ntype 23456787\nkey Tab\ntype Nová firma\n"
                                        "key Tab\ntype 1000\nkey Tab\nkey Ctrl+Home\nclick zápis\ntype 11111119\nkey Tab\n"
                                        "click zápis\nkey Esc\nyes\nmenu 197\nyes\n",
                                        log);
  EXPECT_EQ(code, 0) << log;
  EXPECT_FALSE(Has(log, "Chyba")) << log;
  EXPECT_EQ(DemoStatements(dir / "demo/"),
            (std::vector<std::string>{"00064581|Městská knihovna|480000", "23456787|Nová firma|1000",
                                      "25596641|Pekárna U Mlýna|1250000", "27082440|Stavby Novák|-35000"}))
      << log;
}

// The road a new respondent takes on the demo: a statement made for a new
// IČO (Výkazy → Nový výkaz), then in the editor the first statement's
// section exported to a workbook ("do XLS") and the workbook's area read
// into the new statement's section from its first cell ("z XLS"), written.
TEST(EditorProgram, ANewStatementTakesASectionThroughAWorkbook) {
  TempDir dir;
  testdemo::BuildDemoProgram(dir);
  std::string log;
  const int code = testdemo::RunProgram(dir,
                                        "menu 189\npick 1\nform 12345679\nyes\n"
                                        "menu 199\npick 1\nclick do XLS\ntext " + dir / "sekce.xls" + "\nno\n"
                                        "key F12\nkey Tab\nkey Tab\nclick z XLS\nclick volba\ntext " +
                                            dir / "sekce.xlsx" +
                                            "\nkey Ctrl+Home\nkey Down\nkey Down\nkey Down\nkey Down\nkey Right\nkey Right\n"
                                            "key Right\nkey Right\nkey Shift+Down\nkey Shift+Down\nkey Shift+Right\n"
                                            "click Ok\nyes\n"
                                            "click zápis\nkey Esc\nyes\nmenu 197\nyes\n",
                                        log);
  EXPECT_EQ(code, 0) << log;
  EXPECT_TRUE(Has(log, "Bude založen výkaz s ICO=12345679")) << log;
  EXPECT_TRUE(Has(log, "Bylo přidáno 1 výkazů !")) << log;
  EXPECT_TRUE(Has(log, "Export do XLS proveden.")) << log;
  EXPECT_TRUE(Has(log, "Window||Import dat z XLS-souboru\n")) << log;
  EXPECT_TRUE(Has(log, "Do klasického oddílu A001 bude importováno nejvýše 6 polí. Opravdu provést ?")) << log;
  EXPECT_FALSE(Has(log, "Chyba")) << log;
  EXPECT_EQ(DemoStatements(dir / "demo/", 3), (std::vector<std::string>{"00064581|Městská knihovna|480000|0|0|120|2|360|6",
                                                                         "12345679||0|0|0|120|2|360|6",
                                                                         "25596641|Pekárna U Mlýna|1250000|900|8|350|3|0|0",
                                                                         "27082440|Stavby Novák|-35000|0|0|0|0|0|0"}));
}

// The program on a task variant with a relation item before every field
// (so that no field's DB field number is its task item number), as
// variant_demo writes it for trying by hand: leaving FC runs no check,
// leaving FI with a value over 100 shows FI's own check message.
TEST(EditorProgram, AFieldCheckAfterARelationItemRunsForItsOwnField) {
  TempDir dir;
  ASSERT_EQ(testkit::RunProcess({QVO_VARIANT_DEMO, "RelationFirst", dir.path()}), 0);
  std::filesystem::copy_file(QVO_QVO32, dir / "qvo32");
  std::string log;
  // The entry function leaves the cursor in OBDOBI; FC and FI follow it.
  const int code = testdemo::RunProgram(
      dir, "menu 199\npick 1\nkey Tab\ntype gama\nkey Tab\ntype 150\nkey Tab\nmenu 197\nyes\n", log);
  EXPECT_EQ(code, 0) << log;
  // The message comes as FI is left, and nothing before it.
  const size_t typed = log.find("Type||150\nKey||Tab\nTextBrowser|Chyby při kontrole :|K1 : Hodnota nad 100");
  ASSERT_NE(typed, std::string::npos) << log;
  EXPECT_FALSE(Has(log.substr(0, typed), "Chyby při kontrole")) << log;
}

}  // namespace
