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

// The demo's statements as "IČO|name|turnover", read through the task layer.
std::vector<std::string> DemoStatements(const std::string& user) {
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
    testdemo::ForEachRecord(CurrentTask->Complex.get(), {"ICO", "NAZEV", "OBRAT"}, [&](const auto& f) {
      std::string n(reinterpret_cast<const char*>(f[1]), 30);
      while (!n.empty() && n.back() == ' ') n.pop_back();
      out.push_back(std::string(reinterpret_cast<const char*>(f[0]), 8) + "|" + Cp1250ToUtf8(n) + "|" +
                    std::to_string(platform::LeGetI32(f[2])));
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

}  // namespace
