// The task choice in the program itself over a statement task that reads a
// code list whose module links the code list by a period while the program
// installs it without one: the reason is said once and the program goes on.
#include <gtest/gtest.h>

#include "gui/tests/demo_program.h"
#include "testkit/process.h"
#include "testkit/statement_task.h"

using namespace qvo;
using testkit::TempDir;
using testkit::WriteWholeFile;

namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

// The code list joins the set as its secondary task; the set is refused as
// its tasks' modules are looked at, and the task choice takes it down.
TEST(SelfLinkedCodeListProgram, TheChoiceSaysWhyOnceAndTheProgramGoesOn) {
  TempDir dir;
  testdemo::CopyProgram(dir);
  WriteWholeFile(dir / "QVO.CFG", "JeIndDist=0\r\nRocnik='2012'\r\nUloha='vyk','vy',''\r\nSekUloha='cis'\r\n");
  WriteWholeFile(dir / "QVO.PCF", "IcoProd='25596641'\r\nPorCisEx='vyk',0\r\n");
  testkit::CheckTask vyk =
      testkit::StatementTask("vyk", testkit::StatementTaskOptions().Plain().Form("vyk.zip", "vyk.v01"));
  testkit::CheckField kod{"KOD", 'C', 4};
  kod.codeList = "cis";
  kod.codeColumns = {"CIS.KOD", "CIS.NAZEV"};
  vyk.fields.push_back(kod);
  testkit::CheckTask cis = testkit::CodeListTask("cis");
  vyk.period.clear();
  cis.period.clear();
  cis.module.linkedTable = {{"cis", 0, 1}};
  cis.module.linkedList = {1};
  cis.module.identItems = {{0, 0}, {0, 0}};
  vyk.Write(dir.path());
  cis.Write(dir.path());
  std::string log;
  const int code = testdemo::RunProgram(dir, "menu 199\npick 1\nmenu 197\nyes\n", log);
  EXPECT_EQ(code, 0) << log;
  // The period the link reaches is the validity date's.
  EXPECT_EQ(Count(log, "Message|Chyba :|Neúspěšné hledání knihovního modulu cis s obdobím '"), 1u) << log;
  EXPECT_EQ(Count(log, "Message|"), 1u) << log;
  EXPECT_TRUE(testdemo::Has(log, "YesNo||Opravdu ukončit Qvo ?")) << log;
}
