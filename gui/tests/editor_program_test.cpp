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
    TDataComplex* c = CurrentTask->Complex.get();
    char type = 0;
    int32_t number = 0;
    uint8_t decimals = 0, length = 0;
    for (GoTop(c); !c->AtEnd; GoNext(c)) {
      const uint8_t* ico = FieldInfoByName(c, "ICO", type, number, decimals, length);
      const uint8_t* name = FieldInfoByName(c, "NAZEV", type, number, decimals, length);
      const uint8_t* obrat = FieldInfoByName(c, "OBRAT", type, number, decimals, length);
      if (!ico || !name || !obrat) break;
      std::string n(reinterpret_cast<const char*>(name), 30);
      while (!n.empty() && n.back() == ' ') n.pop_back();
      out.push_back(std::string(reinterpret_cast<const char*>(ico), 8) + "|" + Cp1250ToUtf8(n) + "|" +
                    std::to_string(platform::LeGetI32(obrat)));
    }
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
