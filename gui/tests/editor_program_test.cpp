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
#include "tasks/fieldaccess.h"
#include "tasks/record_port.h"
#include "tasks/taskrec.h"
#include "gui/tests/demo_program.h"
#include "gui/tests/task_records.h"
#include "testkit/process.h"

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
  UserFolder = user;
  if (BTInitEngine(false, 50) <= 0) return out;
  InstallRecordTaskPort();
  ConnectTaskLayer();
  auto& t = TaskServices();
  t.ResetTaskLayer();
  t.BuildTaskRegister();
  const auto entries = t.RegisterEntries();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name != "demo" || !t.ActivatePrimaryTask(int(i)) || !CurrentTask) continue;
    testdemo::ForEachRecord(CurrentTask->Complex.get(), names, [&](const auto& f) {
      std::string n(reinterpret_cast<const char*>(f[1]), 30);
      while (!n.empty() && n.back() == ' ') n.pop_back();
      std::string line = std::string(reinterpret_cast<const char*>(f[0]), 8) + "|" + Cp1250ToUtf8(n);
      for (size_t i = 2; i < f.size(); ++i) line += "|" + std::to_string(platform::LeGetI32(f[i]));
      out.push_back(line);
    });
  }
  t.ShutdownTaskLayer();
  BTExitEngine();
  ResetFailureState();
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

}  // namespace
