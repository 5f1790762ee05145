// Check runs over a real TK3 complex: the error files against an independent
// reader of the data file, re-checks, aborts and the error-file failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "common/failure.h"
#include "common/protokol.h"
#include "common/protokol_print.h"
#include "common/chars.h"
#include "common/strutil.h"
#include "testkit/rights.h"
#include "db/recordlayer.h"
#include "lang/checkrun.h"
#include "lang/evaluator.h"
#include "lang/interp.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "tasks/attach.h"
#include "tasks/fieldaccess.h"
#include "tasks/taskrec.h"
#include "tasks/tests/task_data_fixture.h"
#include "testkit/check_task.h"
#include "testkit/print_device.h"
#include "testkit/process.h"
#include "testkit/program_builder.h"
#include "testkit/sequence.h"

namespace qvo {
namespace {

using testkit::CheckTask;
using testkit::ProgramBuilder;

enum : uint8_t { IF = 4, FILL = 7, WRITELN = 10, ERROR = 17, SETORDER = 19 };

// Init: "Začátek" (after SETORDER 0 when PhysicalOrder). Per record: OBRAT < 0 marks the record and writes
// "Záporný obrat <ICO>"; POCET > 100 marks it too and writes "Velký počet
// <ICO>". Final: "Konec sekce".
// With FailAfterError the first marked record then fails ("Dělení nulou").
std::vector<uint8_t> CheckProgram(const CheckTask& t, bool physicalOrder, bool failAfterError = false) {
  ProgramBuilder pb;
  const int ref = pb.TaskRef(t.name, 0, t.period);
  const int ico = pb.TaskField("ICO", kTypeChar, uint8_t(ref), 1, uint32_t(t.Offset(1)), 8);
  const int obrat = pb.TaskField("OBRAT", kTypeLong, uint8_t(ref), 3, uint32_t(t.Offset(3)));
  const int pocet = pb.TaskField("POCET", kTypeLong, uint8_t(ref), 4, uint32_t(t.Offset(4)));
  if (physicalOrder) pb.Statement(SETORDER, 0, pb.Expr({pb.LitLong(0)}));
  const int init = pb.Statement(WRITELN, 1, pb.Expr({pb.LitText(Cz("Začátek"))}));
  const int if1 = pb.Statement(IF, 0, pb.Expr({pb.Var(obrat), pb.LitLong(0), ProgramBuilder::Op(kOpLt)}));
  pb.Statement(ERROR);
  const int t1 = pb.Expr({pb.LitText(Cz("Záporný obrat "))});
  pb.Expr({pb.Var(ico)});
  pb.Statement(WRITELN, 2, t1);
  if (failAfterError)
    pb.Statement(WRITELN, 1, pb.Expr({pb.LitLong(1), pb.LitLong(0), ProgramBuilder::Op(kOpIntDiv)}));
  pb.SetTarget(if1, uint16_t(if1 + (failAfterError ? 4 : 3)));
  const int if2 = pb.Statement(IF, 0, pb.Expr({pb.Var(pocet), pb.LitLong(100), ProgramBuilder::Op(kOpGt)}));
  pb.Statement(ERROR);
  const int t2 = pb.Expr({pb.LitText(Cz("Velký počet "))});
  pb.Expr({pb.Var(ico)});
  const int last = pb.Statement(WRITELN, 2, t2);
  pb.SetTarget(if2, uint16_t(if2 + 3));
  pb.Statement(WRITELN, 1, pb.Expr({pb.LitText(Cz("Konec sekce"))}));
  pb.TextBlock("*", Cz("Kontrola zkušební úlohy"));
  pb.Sections(1, init, last);
  return pb.Member();
}

// Per record: ICO := "00000002", an identifier another record has when the
// record is the first one. A turn counter ends the run with a division by
// zero after five turns, so that checking one record over and over shows as
// that text rather than as a hang.
std::vector<uint8_t> DuplicatingProgram(const CheckTask& t) {
  ProgramBuilder pb;
  const int ref = pb.TaskRef(t.name, 0, t.period);
  const int ico = pb.TaskField("ICO", kTypeChar, uint8_t(ref), 1, uint32_t(t.Offset(1)), 8);
  const int turns = pb.Variable("N", kTypeLong);
  const int first = pb.Expr({pb.Var(turns), pb.LitLong(1), ProgramBuilder::Op(kOpAdd)});
  pb.Expr({pb.Var(turns)});
  pb.Statement(FILL, 1, first);
  const int guard = pb.Statement(IF, 0, pb.Expr({pb.Var(turns), pb.LitLong(5), ProgramBuilder::Op(kOpGt)}));
  pb.Statement(WRITELN, 1, pb.Expr({pb.LitLong(1), pb.LitLong(0), ProgramBuilder::Op(kOpDiv)}));
  pb.SetTarget(guard, uint16_t(guard + 2));
  const int value = pb.Expr({pb.LitText("00000002")});
  pb.Expr({pb.Var(ico)});
  const int last = pb.Statement(FILL, 1, value);
  pb.TextBlock("*", Cz("Kontrola zkušební úlohy"));
  pb.Sections(1, 0, last);
  return pb.Member();
}

// Init: "Začátek" (after SETORDER 0 when PhysicalOrder). Per record:
// "Kontroluji <ICO>"; OBRAT < 0 marks the record; POCET > 100 then deletes it
// (DELREC), marked or not. Final: "Konec sekce".
std::vector<uint8_t> DeletingProgram(const CheckTask& t, bool physicalOrder) {
  enum : uint8_t { DELREC = 27 };
  ProgramBuilder pb;
  const int ref = pb.TaskRef(t.name, 0, t.period);
  const int ico = pb.TaskField("ICO", kTypeChar, uint8_t(ref), 1, uint32_t(t.Offset(1)), 8);
  const int obrat = pb.TaskField("OBRAT", kTypeLong, uint8_t(ref), 3, uint32_t(t.Offset(3)));
  const int pocet = pb.TaskField("POCET", kTypeLong, uint8_t(ref), 4, uint32_t(t.Offset(4)));
  if (physicalOrder) pb.Statement(SETORDER, 0, pb.Expr({pb.LitLong(0)}));
  const int init = pb.Statement(WRITELN, 1, pb.Expr({pb.LitText(Cz("Začátek"))}));
  const int seen = pb.Expr({pb.LitText("Kontroluji ")});
  pb.Expr({pb.Var(ico)});
  pb.Statement(WRITELN, 2, seen);
  const int if1 = pb.Statement(IF, 0, pb.Expr({pb.Var(obrat), pb.LitLong(0), ProgramBuilder::Op(kOpLt)}));
  pb.Statement(ERROR);
  pb.SetTarget(if1, uint16_t(if1 + 2));
  const int if2 = pb.Statement(IF, 0, pb.Expr({pb.Var(pocet), pb.LitLong(100), ProgramBuilder::Op(kOpGt)}));
  pb.Statement(DELREC);
  pb.SetTarget(if2, uint16_t(if2 + 2));
  const int last = pb.Statement(WRITELN, 1, pb.Expr({pb.LitText("-")}));
  pb.Statement(WRITELN, 1, pb.Expr({pb.LitText(Cz("Konec sekce"))}));
  pb.TextBlock("*", Cz("Kontrola zkušební úlohy"));
  pb.Sections(1, init, last);
  return pb.Member();
}

class CheckRun : public ::testing::Test {
 protected:
  void SetUp() override {
    task.period = Period();
    task.fields = {{"ICO", 'C', 8}, {"NAZEV", 'C', 20}, {"OBRAT", 'I', 10}, {"POCET", 'I', 10}};
    task.module.keys.push_back({"ICO", 8, 0});
    task.program = CheckProgram(task, PhysicalOrder(), FailAfterError());
    task.Write(tree.path());
    ASSERT_TRUE(task.Activate(tree.path()));
    WriteRecordOverview = nullptr;
  }
  void TearDown() override {
    WriteRecordOverview = nullptr;
    CheckTask::Deactivate();
    ResetFailureState();
  }
  virtual std::string Period() const { return "0712"; }
  virtual bool PhysicalOrder() const { return false; }
  virtual bool FailAfterError() const { return false; }
  TDataComplex* Complex() { return CurrentTask->Complex.get(); }

  // N records in shuffled key order; about one in ten erroneous, some twice.
  void AddRecords(int n, unsigned seed = 7) {
    std::mt19937 rnd(seed);
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[size_t(i)] = i + 1;
    std::shuffle(order.begin(), order.end(), rnd);
    for (int i : order) {
      char ico[9];
      std::snprintf(ico, sizeof ico, "%08d", i * 3);
      const int obrat = rnd() % 13 == 0 ? -int(rnd() % 1000) - 1 : int(rnd() % 100000);
      const int pocet = rnd() % 17 == 0 ? 101 + int(rnd() % 50) : int(rnd() % 100);
      ASSERT_TRUE(CheckTask::Add(Complex(), {{"ICO", ico}, {"NAZEV", "Firma č. " + std::to_string(i)},
                                             {"OBRAT", std::to_string(obrat)}, {"POCET", std::to_string(pocet)}}))
          << Cp1250ToUtf8(DataErrorText);
    }
    ASSERT_TRUE(CheckTask::Commit(Complex()));
  }
  void ChooseDisk() {
    ui::ProtOutputChoice c;
    c.display = c.pageWise = false;
    c.disk = true;
    c.fileName = "prot.txt";
    ui.Queue(c);
  }
  int32_t Run(bool errorsOnly, const std::string& program = "kontrola") {
    std::remove((tree.path() + "prot.txt").c_str());  // else the choice asks before overwriting
    ChooseDisk();
    int32_t count = 0;
    RunCheckProgram("kontrola", task.Library(tree.path()), 2, count, errorsOnly, program);
    return count;
  }
  std::string Base() { return tree.path() + task.name + task.period; }
  std::string Protocol() { return Cp1250ToUtf8(testkit::ReadWholeFile(tree.path() + "prot.txt")); }
  std::string DataFile() {
    std::string out;
    testkit::RunProcess({"sh", "-c", "ls " + tree.path() + "k/*.tk3 " + tree.path() + "*.tk3 2>/dev/null | head -1"},
                        &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // The independent reader's verdict ("OK <count>" or "FAULT …").
  std::string Verify(const std::string& errFile, bool withProtocol, bool prefix = false) {
    std::vector<std::string> args = {DataFile(), errFile, withProtocol ? tree.path() + "prot.txt" : "-"};
    if (prefix) args.push_back("--prefix");
    std::string out;
    testkit::RunPython(testkit::ReadWholeFile(QVO_TEST_DATA "/check_rules.py"), args, &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  static bool Exists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
  }
  std::vector<int32_t> Numbers(const std::string& path) {
    const std::string raw = testkit::ReadWholeFile(path);
    std::vector<int32_t> out;
    for (size_t i = 0; i + 4 <= raw.size(); i += 4) {
      int32_t v;
      std::memcpy(&v, raw.data() + i, 4);
      out.push_back(v);
    }
    return out;
  }
  std::vector<std::string> Boxes() {
    return ui.MessageTexts();
  }

  ui::ScriptedUi ui;
  testkit::TempDir tree;
  CheckTask task;
};

TEST_F(CheckRun, AllRecordsAgreeWithAnIndependentReader) {
  AddRecords(500);
  ASSERT_FALSE(DataFile().empty());
  const int32_t count = Run(false);
  const std::string verdict = Verify(Base() + ".erk", true);
  ASSERT_EQ(verdict.substr(0, 3), "OK ") << verdict << "\n" << Protocol();
  EXPECT_EQ(verdict, "OK " + std::to_string(count));
  EXPECT_GT(count, 20);
  EXPECT_FALSE(Exists(Base() + ".erq"));
  const std::string prot = Protocol();
  EXPECT_NE(prot.find("Kontrola zkušební úlohy"), std::string::npos);
  EXPECT_EQ(prot.find("Začátek"), prot.rfind("Začátek"));
  EXPECT_NE(prot.find("Konec sekce"), std::string::npos);
  // Some records fail both rules: each is still written once (the reader's
  // exact comparison above holds the numbers).
  int twice = 0;
  for (size_t at = prot.find("Velký počet "); at != std::string::npos; at = prot.find("Velký počet ", at + 1)) {
    const std::string ico = prot.substr(at + std::string("Velký počet ").size(), 8);
    twice += prot.find("Záporný obrat " + ico) != std::string::npos;
  }
  EXPECT_GT(twice, 0);
  // The complex is out of batch mode and keeps no reference to the freed protocol.
  EXPECT_FALSE(Complex()->Batch);
  EXPECT_EQ(Complex()->Protocol, nullptr);
  EXPECT_TRUE(Boxes().empty());
}

// A task of a day's period (YYMMDD, YYYYMMDD) is checked like one of a
// month: its program's reference to it keeps the task's own period, whatever
// the validity date makes of it.
class CheckRunOfADay : public CheckRun, public ::testing::WithParamInterface<const char*> {
 protected:
  std::string Period() const override { return GetParam(); }
};

TEST_P(CheckRunOfADay, TheProgramBindsAndChecksEveryRecord) {
  AddRecords(60);
  const int32_t count = Run(false);
  EXPECT_TRUE(Boxes().empty()) << Cp1250ToUtf8(Boxes().front());
  EXPECT_GT(count, 0) << Protocol();
  EXPECT_EQ(Verify(Base() + ".erk", true), "OK " + std::to_string(count));
  EXPECT_NE(Protocol().find("Konec sekce"), std::string::npos) << Protocol();
}

INSTANTIATE_TEST_SUITE_P(Periods, CheckRunOfADay, ::testing::Values("071215", "20071215"));

// A code-list table task (a dBASE table, no data complex) active beside the
// checked task: the flush after the run writes its cursor and ends nothing.
TEST_F(CheckRun, ATableTaskBesideTheCheckedOneIsFlushedAfterTheRun) {
  AddRecords(120);
  ASSERT_EQ(testfix::WriteNazevTable(tree / "cis.dbf", 3), 0);
  // The table is attached alone, as activation attaches each task in turn.
  TTaskRec* const checked = CurrentTask;
  std::vector<std::unique_ptr<TTaskRec>> others;
  others.swap(ActiveTasks);
  TTaskRec* table = testfix::AddTableTask("cis", tree, "cis", 9);
  AttachTaskDatabases();
  ASSERT_EQ(Cp1250ToUtf8(DataErrorText), "");
  others.push_back(std::move(ActiveTasks.back()));
  ActiveTasks.clear();
  ActiveTasks.swap(others);
  SetCurrentTask(checked);
  ASSERT_NE(TaskTable(*table), nullptr);
  TDbfCursor& cur = TaskTable(*table)->Cursor;
  cur.NewRecord();
  std::memcpy(cur.RecordBuffer() + 1, "novy    ", 8);
  cur.MarkModified();

  const int32_t count = Run(false);
  EXPECT_GT(count, 0);
  EXPECT_EQ(Cp1250ToUtf8(DataErrorText), "");
  EXPECT_NE(Protocol().find("Konec sekce"), std::string::npos) << Protocol();
  EXPECT_EQ(Verify(Base() + ".erk", true), "OK " + std::to_string(count));
  EXPECT_EQ(cur.Record.RecNo, 4);
  EXPECT_EQ(cur.Record.State, 0);
}

TEST_F(CheckRun, RecheckVisitsOnlyTheListedRecords) {
  AddRecords(120);
  Run(false);
  std::vector<int32_t> listed = Numbers(Base() + ".erk");
  ASSERT_GE(listed.size(), 3u);
  // Mend the first listed record; spoil a record that is not listed.
  TDataComplex* c = Complex();
  int32_t clean = 0;
  for (int32_t r = 1; r <= RecCount(c) && !clean; ++r)
    if (std::find(listed.begin(), listed.end(), r) == listed.end()) clean = r;
  auto put = [&](int32_t rec, int32_t obrat, int32_t pocet) {
    GotoRec(c, rec);
    ASSERT_TRUE(PutComplexFieldValue(c, 3, reinterpret_cast<const uint8_t*>(&obrat)));
    ASSERT_TRUE(PutComplexFieldValue(c, 4, reinterpret_cast<const uint8_t*>(&pocet)));
    PostRecord(c);
    ASSERT_TRUE(CheckTask::Commit(c));
  };
  put(listed[0], 5, 5);
  put(clean, -1, 5);
  const int32_t count = Run(true);
  std::vector<int32_t> rechecked = Numbers(Base() + ".erk");
  listed.erase(listed.begin());
  EXPECT_EQ(rechecked, listed) << Protocol();
  EXPECT_EQ(count, int32_t(listed.size()));
  EXPECT_EQ(Protocol().find("Začátek"), Protocol().rfind("Začátek"));
}

// Numbers that name no record, 0 and below as well as past the end, are
// passed over.
TEST_F(CheckRun, RecheckPassesOverNumbersThatNameNoRecord) {
  AddRecords(60);
  Run(false);
  const std::vector<int32_t> listed = Numbers(Base() + ".erk");
  ASSERT_GE(listed.size(), 2u);
  std::vector<int32_t> file;
  for (int32_t n : listed) {
    for (int32_t bad : {0, -1, INT32_MIN, RecCount(Complex()) + 1, INT32_MAX}) file.push_back(bad);
    file.push_back(n);
  }
  testkit::WriteWholeFile(Base() + ".erk", std::string(reinterpret_cast<const char*>(file.data()), file.size() * 4));
  EXPECT_EQ(Run(true), int32_t(listed.size()));
  EXPECT_EQ(Numbers(Base() + ".erk"), listed) << Protocol();
}

// A listed record deleted since the check is passed over: the record before
// it is not checked again nor listed twice.
TEST_F(CheckRun, RecheckPassesOverARecordDeletedSinceTheCheck) {
  AddRecords(60);
  // Records 10 and 11 both fail; 11 is deleted after the check.
  TDataComplex* c = Complex();
  for (const int32_t rec : {10, 11}) {
    GotoRec(c, rec);
    const int32_t obrat = -1;
    ASSERT_TRUE(PutComplexFieldValue(c, 3, reinterpret_cast<const uint8_t*>(&obrat)));
    PostRecord(c);
  }
  ASSERT_TRUE(CheckTask::Commit(c));
  Run(false);
  std::vector<int32_t> listed = Numbers(Base() + ".erk");
  ASSERT_NE(std::find(listed.begin(), listed.end(), 10), listed.end());
  ASSERT_NE(std::find(listed.begin(), listed.end(), 11), listed.end());
  // Records listed after the deleted one keep their numbers in the file: the
  // re-check reads them by those, not by their places among the live ones.
  ASSERT_TRUE(std::any_of(listed.begin(), listed.end(), [](int32_t n) { return n > 11; }));
  GotoRec(c, 11);
  DeleteCurrentRecord(c);
  ASSERT_TRUE(CheckTask::Commit(c));
  ASSERT_FALSE(LiveRecordNumber(c, 11));
  const int32_t count = Run(true);
  listed.erase(std::find(listed.begin(), listed.end(), 11));
  EXPECT_EQ(Numbers(Base() + ".erk"), listed) << Protocol();
  EXPECT_EQ(count, int32_t(listed.size()));
}

TEST_F(CheckRun, AnEmptyComplexRunsNoSectionAndLeavesAnEmptyFile) {
  testkit::WriteWholeFile(Base() + ".erk", std::string(8, '\1'));
  EXPECT_EQ(Run(false), 0);
  EXPECT_TRUE(Exists(Base() + ".erk"));
  EXPECT_TRUE(Numbers(Base() + ".erk").empty());
  const std::string prot = Protocol();
  EXPECT_EQ(prot.find("Začátek"), std::string::npos);
  EXPECT_EQ(prot.find("Konec sekce"), std::string::npos);
  EXPECT_NE(prot.find("Konec kontroly dávky."), std::string::npos);
}

TEST_F(CheckRun, AnEmptyErrorFileRunsOnlyTheFinalSection) {
  AddRecords(30);
  testkit::WriteWholeFile(Base() + ".erk", "");
  EXPECT_EQ(Run(true), 0);
  const std::string prot = Protocol();
  EXPECT_EQ(prot.find("Začátek"), std::string::npos);
  EXPECT_NE(prot.find("Konec sekce"), std::string::npos);
  EXPECT_TRUE(Numbers(Base() + ".erk").empty());
  EXPECT_FALSE(Exists(Base() + ".erq"));
}

TEST_F(CheckRun, BadErrorFilesEndTheRunAndKeepTheOldFile) {
  AddRecords(30);
  // Missing: the box, and nothing is created.
  Run(true);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Chybový soubor neexistuje."});
  EXPECT_FALSE(Exists(Base() + ".erk"));
  EXPECT_FALSE(Complex()->Batch);
  EXPECT_EQ(Complex()->Protocol, nullptr);
  // A length that is no multiple of 4: the read text, the old file stays.
  const std::string odd("\1\0\0\0\2", 5);
  testkit::WriteWholeFile(Base() + ".erk", odd);
  Run(true);
  EXPECT_EQ(testkit::ReadWholeFile(Base() + ".erk"), odd);
  EXPECT_NE(Protocol().find("Chyba čtení souboru " + Cp1250ToUtf8(Base()) + ".erk."), std::string::npos)
      << Protocol();
}

TEST_F(CheckRun, AnAbortKeepsTheOldFileAndLeavesTheNumbersFoundSoFar) {
  AddRecords(300);
  Run(false);
  const std::string old = testkit::ReadWholeFile(Base() + ".erk");
  ASSERT_GE(old.size(), 16u);
  // The stop button pressed while the third erroneous record is listed: the
  // run is not unattended, so it asks first; "Ne" goes on, "Ano" breaks off.
  CurrentTask->ListOptions[4] = 1;
  int listed = 0;
  WriteRecordOverview = [&](TProtokol& p) {
    EXPECT_FALSE(p.backgroundPaging);
    if (++listed == 2 || listed == 3) p.interruptPressed = true;
  };
  std::remove((tree.path() + "prot.txt").c_str());
  ChooseDisk();
  ui.Queue(ui::YesNoAnswer::No);
  ui.Queue(ui::YesNoAnswer::Yes);
  int32_t count = 0;
  RunCheckProgram("kontrola", task.Library(tree.path()), 2, count, false, "kontrola");
  std::vector<std::string> questions;
  for (const auto& s : ui.shown())
    if (s.kind == ui::Shown::YesNo) questions.push_back(Cp1250ToUtf8(s.text));
  EXPECT_EQ(questions, std::vector<std::string>(2, "Opravdu si přejete přerušit zpracování ?"));
  EXPECT_EQ(testkit::ReadWholeFile(Base() + ".erk"), old);
  ASSERT_TRUE(Exists(Base() + ".erq")) << Protocol();
  EXPECT_EQ(Numbers(Base() + ".erq").size(), 3u);
  const std::string verdict = Verify(Base() + ".erq", false, true);
  EXPECT_EQ(verdict, "OK 3");
  EXPECT_NE(Protocol().find(">>>>>>>>  Kontrola přerušena operátorem <<<<<<<"), std::string::npos);
}

TEST_F(CheckRun, AFailingNewErrorFileKeepsTheOldOne) {
  AddRecords(60);
  testkit::WriteWholeFile(Base() + ".erk", std::string("\1\0\0\0", 4));
  ASSERT_EQ(::mkdir((Base() + ".erq").c_str(), 0755), 0);
  Run(false);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Nový chybový soubor nelze vytvořit."});
  EXPECT_EQ(testkit::ReadWholeFile(Base() + ".erk"), std::string("\1\0\0\0", 4));
  EXPECT_NE(Protocol().find("Chyba zápisu souboru " + Cp1250ToUtf8(Base()) + ".erq."), std::string::npos);
}

// The user folder, which holds the data and the protocol, may not be
// written (root's override dropped, so that the folder's mode holds when the
// tests run as root): the run is refused at its protocol, with the file
// named, before it writes anything.
TEST_F(CheckRun, AFolderThatMayNotBeWritten) {
  AddRecords(60);
  ::chmod(tree.path().c_str(), 0555);
  int32_t count = -1;
  {
    testkit::WithoutRightsOverride user;
    count = Run(false);
  }
  ::chmod(tree.path().c_str(), 0755);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Chyba 5 při zakládání souboru " + tree.path() + "prot.txt."});
  for (const std::string& f : {tree.path() + "prot.txt", Base() + ".erk", Base() + ".erq"}) EXPECT_FALSE(Exists(f)) << f;
}

TEST_F(CheckRun, AFailedRenameLeavesBothFiles) {
  AddRecords(60);
  // An error-file name taken by a folder with content: it cannot be replaced.
  ASSERT_EQ(::mkdir((Base() + ".erk").c_str(), 0755), 0);
  testkit::WriteWholeFile(Base() + ".erk/keep", "x");
  const int32_t count = Run(false);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "Původní (vstupní) chybový soubor nelze zrušit ! (" + Cp1250ToUtf8(Base()) + ".erk)");
  EXPECT_EQ(testkit::ReadWholeFile(Base() + ".erk/keep"), "x");
  EXPECT_EQ(Numbers(Base() + ".erq").size(), size_t(count));
}

// The previous run's error file named in capitals (brought over from
// another disk, say) is the file the run reads and replaces: no second file
// of the name in small letters is left beside it. Marked read-only it stays
// as it was, and the box names it as it is named.
TEST_F(CheckRun, AnErrorFileInCapitalsIsTheOneReplaced) {
  AddRecords(60);
  Run(false);
  const std::string listed = testkit::ReadWholeFile(Base() + ".erk");
  ASSERT_FALSE(listed.empty());
  std::string name = task.name + task.period;
  for (char& ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  const std::string upper = tree.path() + name + ".ERK";
  struct Case {
    bool recheck, readOnly;
  } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.recheck ? "recheck" : "whole batch") + (c.readOnly ? ", read-only" : ""));
    for (const std::string& f : {Base() + ".erk", Base() + ".erq", upper}) {
      ::chmod(f.c_str(), 0644);
      std::remove(f.c_str());
    }
    // The old file lists a record more than this run finds.
    const std::string old = listed + std::string("\1\0\0\0", 4);
    testkit::WriteWholeFile(upper, old);
    if (c.readOnly) ASSERT_EQ(::chmod(upper.c_str(), 0444), 0);
    ui.Clear();
    {
      testkit::WithoutRightsOverride user;
      Run(c.recheck);
    }
    EXPECT_FALSE(Exists(Base() + ".erk"));
    if (c.readOnly) {
      EXPECT_EQ(testkit::ReadWholeFile(upper), old);
      EXPECT_EQ(Boxes(), std::vector<std::string>{"Původní (vstupní) chybový soubor nelze zrušit ! (" +
                                                  Cp1250ToUtf8(upper) + ")"});
    } else {
      EXPECT_EQ(testkit::ReadWholeFile(upper), listed);
      EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
      EXPECT_FALSE(Exists(Base() + ".erq"));
    }
    ::chmod(upper.c_str(), 0644);
  }
}

// A previous error file marked read-only is neither written nor deleted:
// the new file is made beside it all the same, the run checks the whole
// batch, the old file stays as it was with the box that says so, and the
// new file keeps its own name, holding this run's records.
struct ReadOnlyErrorFileCase {
  const char* what;
  bool errors;   // the batch has erroneous records
  bool recheck;  // a re-check of the old file's records
};

class CheckRunBesideAReadOnlyErrorFile : public CheckRun,
                                         public ::testing::WithParamInterface<ReadOnlyErrorFileCase> {};

TEST_P(CheckRunBesideAReadOnlyErrorFile, TheOldFileStaysAndTheNewOneKeepsItsName) {
  const ReadOnlyErrorFileCase& c = GetParam();
  if (c.errors) {
    AddRecords(60);
  } else {
    for (const char* ico : {"00000001", "00000002"})
      ASSERT_TRUE(CheckTask::Add(Complex(), {{"ICO", ico}, {"OBRAT", "5"}, {"POCET", "1"}}));
    ASSERT_TRUE(CheckTask::Commit(Complex()));
  }
  const std::string erk = Base() + ".erk", erq = Base() + ".erq";
  if (c.recheck) {
    Run(false);
    ui.Clear();
  } else {
    testkit::WriteWholeFile(erk, std::string("\2\0\0\0", 4));
  }
  const std::string old = testkit::ReadWholeFile(erk);
  ASSERT_EQ(::chmod(erk.c_str(), 0444), 0);
  int32_t count = -1;
  {
    testkit::WithoutRightsOverride user;
    count = Run(c.recheck);
  }
  EXPECT_EQ(Boxes(),
            std::vector<std::string>{"Původní (vstupní) chybový soubor nelze zrušit ! (" + Cp1250ToUtf8(erk) + ")"});
  EXPECT_EQ(testkit::ReadWholeFile(erk), old);
  struct stat st{};
  ASSERT_EQ(::stat(erk.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  ASSERT_TRUE(Exists(erq)) << Protocol();
  EXPECT_EQ(Numbers(erq).size(), size_t(count));
  if (c.recheck)
    EXPECT_EQ(Numbers(erq), Numbers(erk));  // the data did not change
  else if (c.errors)
    EXPECT_EQ(Verify(erq, true), "OK " + std::to_string(count)) << Protocol();
  EXPECT_EQ(count > 2, c.errors);
  EXPECT_NE(Protocol().find("Konec kontroly dávky."), std::string::npos) << Protocol();
  EXPECT_EQ(Protocol().find("Chyba zápisu"), std::string::npos) << Protocol();
  ::chmod(erk.c_str(), 0644);
}

INSTANTIATE_TEST_SUITE_P(Runs, CheckRunBesideAReadOnlyErrorFile,
                         ::testing::Values(ReadOnlyErrorFileCase{"WithErrors", true, false},
                                           ReadOnlyErrorFileCase{"Clean", false, false},
                                           ReadOnlyErrorFileCase{"Recheck", true, true}),
                         [](const auto& info) { return std::string(info.param.what); });

// A clean run whose new file cannot be made: the old file goes, as it no
// longer lists this run's records, and the protocol says why none replaces it.
TEST_F(CheckRun, ANewErrorFileThatCannotBeMadeStillRemovesTheOldOne) {
  for (const char* ico : {"00000001", "00000002"})
    ASSERT_TRUE(CheckTask::Add(Complex(), {{"ICO", ico}, {"OBRAT", "5"}, {"POCET", "1"}}));
  ASSERT_TRUE(CheckTask::Commit(Complex()));
  testkit::WriteWholeFile(Base() + ".erk", std::string("\1\0\0\0", 4));
  ASSERT_EQ(::mkdir((Base() + ".erq").c_str(), 0755), 0);
  EXPECT_EQ(Run(false), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Nový chybový soubor nelze vytvořit."});
  EXPECT_FALSE(Exists(Base() + ".erk"));
  EXPECT_NE(Protocol().find("Chybovému souboru nelze dát definitivní jméno."), std::string::npos) << Protocol();
}

// A run ended by a data error leaves nothing behind for the next run.
TEST_F(CheckRun, ADataErrorEndsOnlyItsOwnRun) {
  AddRecords(60);
  CurrentTask->ListOptions[4] = 1;
  WriteRecordOverview = [](TProtokol&) { DataErrorText = "disk"; };
  Run(false);
  EXPECT_NE(Protocol().find("Primární soubor : disk"), std::string::npos) << Protocol();
  EXPECT_TRUE(DataErrorText.empty());
  WriteRecordOverview = nullptr;
  const int32_t count = Run(false);
  for (const auto& s : ui.shown()) EXPECT_NE(s.kind, ui::Shown::YesNo) << Cp1250ToUtf8(s.text);
  EXPECT_EQ(Verify(Base() + ".erk", true), "OK " + std::to_string(count));
}

// The run's program changes the first record's identifier to that of the
// second: in the batch run the write is refused with the two protocol lines.
// The run ends there with the reason instead of checking the same record
// again and again; the stored records stay as they were.
TEST_F(CheckRun, ARefusedChangeEndsTheRunInsteadOfRepeatingTheRecord) {
  for (const char* ico : {"00000001", "00000002", "00000003"})
    ASSERT_TRUE(CheckTask::Add(Complex(), {{"ICO", ico}, {"OBRAT", "5"}, {"POCET", "1"}}));
  ASSERT_TRUE(CheckTask::Commit(Complex()));
  task.extraPrograms.push_back({"dupl", DuplicatingProgram(task)});
  task.Write(tree.path());
  ChooseDisk();
  int32_t count = 0;
  RunCheckProgram("kontrola", task.Library(tree.path()), 2, count, false, "dupl");
  const std::string prot = Protocol();
  EXPECT_NE(prot.find("Primární soubor : Věta č.1 nebyla opuštěna: její změnu nelze zapsat."), std::string::npos)
      << prot;
  EXPECT_EQ(prot.find("Dělení nulou"), std::string::npos) << prot;
  // Refused by the move and once more by the flush that closes the run; the
  // change stays pending, as after a refused DELREC.
  const std::string refused = "k - **** Věta č.1 - duplicitní klíč č.1 (ICO)";
  int told = 0;
  for (size_t at = prot.find(refused); at != std::string::npos; at = prot.find(refused, at + 1)) ++told;
  EXPECT_EQ(told, 2) << prot;
  EXPECT_EQ(prot.find("Primární soubor : Primární soubor"), std::string::npos) << prot;
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(Exists(Base() + ".erk"));
  TDataComplex* c = Complex();
  EXPECT_FALSE(c->Batch);
  EXPECT_EQ(c->State, kRecModified);
  c->State = kRecClean;  // the refused change dropped
  for (int32_t r = 1; r <= 3; ++r) {
    GotoRec(c, r);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(c->Buffer) + task.Offset(1), 8), "0000000" + std::to_string(r));
  }
}

// A check program that changes fields of data opened read-only: nothing is
// written, and the protocol says how many records kept their stored values
// and names the file, instead of dropping the changes without a word.
TEST_F(CheckRun, ChangesToReadOnlyDataAreReportedNamingTheFile) {
  for (const char* ico : {"00000001", "00000002", "00000003"})
    ASSERT_TRUE(CheckTask::Add(Complex(), {{"ICO", ico}, {"OBRAT", "5"}, {"POCET", "1"}}));
  ASSERT_TRUE(CheckTask::Commit(Complex()));
  task.extraPrograms.push_back({"dupl", DuplicatingProgram(task)});
  task.Write(tree.path());
  const std::string before = testkit::ReadWholeFile(DataFile());
  Complex()->ReadOnlyFile = true;  // as an opening of a file that may only be read sets it
  ChooseDisk();
  int32_t count = 0;
  RunCheckProgram("kontrola", task.Library(tree.path()), 2, count, false, "dupl");
  const std::string prot = Protocol();
  // Records 1 and 3 were changed; record 2 already had the value given.
  EXPECT_NE(prot.find("Změny vět, které program udělal, nebyly zapsány (počet vět: 2): datový komplex " +
                      DataFile() + " je jen pro čtení."),
            std::string::npos)
      << prot;
  EXPECT_NE(prot.find("Konec kontroly dávky."), std::string::npos) << prot;
  EXPECT_TRUE(Boxes().empty());
  Complex()->ReadOnlyFile = false;
  CheckTask::Deactivate();
  EXPECT_EQ(testkit::ReadWholeFile(DataFile()), before);
}

TEST_F(CheckRun, ListingAtTheEndFollowsTheRunOrder) {
  AddRecords(150);
  CurrentTask->ListOptions[4] = 1;
  CurrentTask->ListOptions[5] = 1;
  int overviews = 0;
  WriteRecordOverview = [&](TProtokol&) { ++overviews; };
  const int32_t count = Run(false);
  const std::vector<int32_t> numbers = Numbers(Base() + ".erk");
  ASSERT_EQ(numbers.size(), size_t(count));
  EXPECT_EQ(overviews, count);  // only at the end, not after each record
  std::vector<int32_t> listed;
  const std::string prot = Protocol();
  const std::string head = "Doklad č. ";
  for (size_t at = prot.find(head); at != std::string::npos; at = prot.find(head, at + 1))
    listed.push_back(std::stoi(prot.substr(at + head.size())));
  EXPECT_EQ(listed, numbers);
  EXPECT_LT(prot.rfind(head), prot.find("Konec kontroly dávky."));
}

// The listing at the end reads its numbers back from an error file of the
// user's folder, which may be damaged or older than a deletion: a number
// that names no live record (0 and below, past the end, a record deleted
// since) lists nothing, as the re-check passes over it, instead of listing
// the record shown before under that number. A data error ends the listing
// with its text for the protocol, not silently as if every record were
// listed.
TEST_F(CheckRun, TheListingAtTheEndListsOnlyRecordsTheErrorFileNames) {
  AddRecords(30);
  TDataComplex* c = Complex();
  GotoRec(c, 12);
  ASSERT_TRUE(DeleteCurrentRecord(c));
  ASSERT_TRUE(CheckTask::Commit(c));
  CurrentTask->ListOptions[4] = 1;
  CurrentTask->ListOptions[5] = 1;
  bool failAfterFirst = false;  // the first overview leaves a data error (of a linked task's read)
  std::vector<int32_t> overviews;
  WriteRecordOverview = [&](TProtokol&) {
    overviews.push_back(c->RecNo);
    if (failAfterFirst && overviews.size() == 1) DataErrorText = "disk";
  };
  struct Case {
    const char* what;
    std::vector<int32_t> file;
    std::vector<int32_t> listed;
    bool dataError;  // the listing ends at a data error
  };
  const int32_t past = RecCount(c) + 1;
  const std::vector<Case> cases = {
      {"numbers of no record", {5, 0, 7, -1, past, 9, INT32_MAX, INT32_MIN, 3}, {5, 7, 9, 3}, false},
      {"a record deleted since", {11, 12, 13}, {11, 13}, false},
      {"only numbers of no record", {0, 12, past}, {}, false},
      {"a data error after the first record", {5, 29, 7}, {5}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string erq = Base() + ".erq";
    testkit::WriteWholeFile(erq, std::string(reinterpret_cast<const char*>(k.file.data()), k.file.size() * 4));
    TTaskProgram p;
    TCheckRun run(p);
    run.erqName = erq;
    overviews.clear();
    failAfterFirst = k.dataError;
    ErrorText.clear();
    DataErrorText.clear();
    ListErrorRecords(run, 2);
    EXPECT_EQ(overviews, k.listed);
    EXPECT_FALSE(run.errorFileFailed);
    EXPECT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
    if (k.dataError)
      EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Primární soubor : disk");
    else
      EXPECT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
    ErrorText.clear();
    DataErrorText.clear();
  }
}

// Eight records added out of key order, so that key order and physical
// order differ; the places of the records in the run's order (from 1), their
// numbers and identifiers, with the marks and deletions of DeletingProgram
// set at the places given.
struct DeletionData {
  std::vector<int32_t> number;  // by place
  std::vector<std::string> ico;
};

class CheckRunDeletingRecords : public CheckRun {
 protected:
  void SetUp() override {
    CheckRun::SetUp();
    task.extraPrograms.push_back({"mazkey", DeletingProgram(task, false)});
    task.extraPrograms.push_back({"mazfyz", DeletingProgram(task, true)});
    task.Write(tree.path());
  }
  static const char* Program(bool physical) { return physical ? "mazfyz" : "mazkey"; }
  DeletionData Fill(bool physical) {
    TDataComplex* c = Complex();
    for (GoTop(c); !c->AtEnd; GoTop(c)) EXPECT_TRUE(DeleteCurrentRecord(c));
    for (const char* ico : {"00000005", "00000002", "00000008", "00000001", "00000007", "00000003", "00000006",
                            "00000004"})
      EXPECT_TRUE(CheckTask::Add(c, {{"ICO", ico}, {"OBRAT", "5"}, {"POCET", "1"}}));
    EXPECT_TRUE(CheckTask::Commit(c));
    DeletionData d;
    if (physical) {
      for (int32_t r = 1; r <= RecCount(c); ++r)
        if (LiveRecordNumber(c, r)) d.number.push_back(r);
    } else {
      for (GoTop(c); !c->AtEnd; GoNext(c)) d.number.push_back(c->RecNo);
    }
    for (const int32_t r : d.number) {
      GotoRec(c, r);
      d.ico.emplace_back(reinterpret_cast<const char*>(c->Buffer) + task.Offset(1), 8);
    }
    EXPECT_EQ(d.number.size(), 8u);
    return d;
  }
  // OBRAT and POCET of the record at each place: marked, deleted, neither.
  void Set(const DeletionData& d, const std::vector<int>& marked, const std::vector<int>& deleted) {
    TDataComplex* c = Complex();
    for (size_t at = 0; at < d.number.size(); ++at) {
      const int place = int(at) + 1;
      const int32_t obrat = std::count(marked.begin(), marked.end(), place) ? -1 : 5;
      const int32_t pocet = std::count(deleted.begin(), deleted.end(), place) ? 150 : 1;
      GotoRec(c, d.number[at]);
      ASSERT_TRUE(PutComplexFieldValue(c, 3, reinterpret_cast<const uint8_t*>(&obrat)));
      ASSERT_TRUE(PutComplexFieldValue(c, 4, reinterpret_cast<const uint8_t*>(&pocet)));
      ASSERT_TRUE(PostRecord(c));
    }
    ASSERT_TRUE(CheckTask::Commit(c));
  }
  // The identifiers the per-record section wrote, in the order written.
  std::vector<std::string> Seen() {
    std::vector<std::string> out;
    const std::string prot = Protocol(), head = "Kontroluji ";
    for (size_t at = prot.find(head); at != std::string::npos; at = prot.find(head, at + 1))
      out.push_back(prot.substr(at + head.size(), 8));
    return out;
  }
  static size_t Times(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

// A record the check program deletes (DELREC) is gone when the run comes to
// write it: neither its number nor the number of the record the deletion
// made current is written into the new error file, and no overview of that
// other record is listed under it. Marked, it still counts among the
// erroneous records: the program's findings for it stand in the protocol.
// The run goes on with the record after it, which the deletion made
// current, and checks that one too instead of passing over it; the first
// record, the last one, records in a row and every record in key order and
// in physical order.
TEST_F(CheckRunDeletingRecords, EveryRecordIsCheckedOnceAndOnlyKeptRecordsAreWritten) {
  struct Case {
    const char* what;
    std::vector<int> marked, deleted;  // places in the run's order, from 1
  };
  const std::vector<Case> cases = {
      {"marked and deleted in the middle", {2, 3, 6}, {3, 6}},
      {"deleted without a mark", {2, 5}, {4}},
      {"three in a row, two deleted", {3, 4, 5}, {3, 4}},
      {"the first", {1, 2}, {1}},
      {"the last", {7, 8}, {8}},
      {"the last two", {6, 7}, {7, 8}},
      {"every record", {1, 4}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"none deleted", {2, 8}, {}},
  };
  // The overview of each erroneous record right after it, or all of them at
  // the end from the new error file.
  CurrentTask->ListOptions[4] = 1;
  std::vector<int32_t> overviews;
  WriteRecordOverview = [&](TProtokol&) { overviews.push_back(Complex()->RecNo); };
  for (int pass = 0; pass < 4; ++pass) {
    const bool physical = pass & 1, atEnd = pass & 2;
    CurrentTask->ListOptions[5] = atEnd ? 1 : 0;
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.what) + (physical ? ", physical order" : ", key order") +
                   (atEnd ? ", listed at the end" : ", listed after each"));
      const DeletionData d = Fill(physical);
      Set(d, k.marked, k.deleted);
      std::vector<int32_t> kept;
      for (const int place : k.marked)
        if (!std::count(k.deleted.begin(), k.deleted.end(), place)) kept.push_back(d.number[size_t(place - 1)]);
      overviews.clear();
      ui.Clear();
      const int32_t count = Run(false, Program(physical));
      const std::string prot = Protocol();
      EXPECT_EQ(Seen(), d.ico) << prot;
      EXPECT_EQ(Numbers(Base() + ".erk"), kept) << prot;
      EXPECT_EQ(overviews, kept);
      EXPECT_EQ(count, int32_t(k.marked.size()));
      EXPECT_EQ(Times(prot, "Začátek"), 1u) << prot;
      EXPECT_EQ(Times(prot, "Konec sekce"), 1u) << prot;
      EXPECT_NE(prot.find("Konec kontroly dávky."), std::string::npos) << prot;
      EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
      for (size_t at = 0; at < d.number.size(); ++at)
        EXPECT_EQ(LiveRecordNumber(Complex(), d.number[at]),
                  !std::count(k.deleted.begin(), k.deleted.end(), int(at) + 1))
            << "place " << at + 1;
    }
  }
}

// The re-check of the listed records: a listed record the program deletes,
// marked again or not, the last one among them too, is not written, and the
// number of the record the deletion made current is not written in its
// place.
TEST_F(CheckRunDeletingRecords, TheRecheckWritesNoNumberForADeletedRecord) {
  CurrentTask->ListOptions[4] = 1;
  std::vector<int32_t> overviews;
  WriteRecordOverview = [&](TProtokol&) { overviews.push_back(Complex()->RecNo); };
  for (const bool physical : {false, true}) {
    SCOPED_TRACE(physical ? "physical order" : "key order");
    const DeletionData d = Fill(physical);
    Set(d, {2, 3, 5, 6, 8}, {});
    Run(false, Program(physical));
    const std::vector<int32_t> listed = {d.number[1], d.number[2], d.number[4], d.number[5], d.number[7]};
    ASSERT_EQ(Numbers(Base() + ".erk"), listed) << Protocol();
    // 3 and 8 stay marked and are deleted; 5 is mended and deleted.
    Set(d, {2, 3, 6, 8}, {3, 5, 8});
    overviews.clear();
    ui.Clear();
    const int32_t count = Run(true, Program(physical));
    const std::string prot = Protocol();
    EXPECT_EQ(Seen(), (std::vector<std::string>{d.ico[1], d.ico[2], d.ico[4], d.ico[5], d.ico[7]})) << prot;
    const std::vector<int32_t> kept = {d.number[1], d.number[5]};
    EXPECT_EQ(Numbers(Base() + ".erk"), kept) << prot;
    EXPECT_EQ(overviews, kept);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(Times(prot, "Konec sekce"), 1u) << prot;
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    for (const int place : {3, 5, 8}) EXPECT_FALSE(LiveRecordNumber(Complex(), d.number[size_t(place - 1)]));
  }
}

TEST_F(CheckRun, ACancelledOutputChoiceEndsQuietly) {
  AddRecords(10);
  ui.Queue(ui::Button::Cancel);
  int32_t count = 0;
  RunCheckProgram("kontrola", task.Library(tree.path()), 2, count, false, "kontrola");
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(Exists(Base() + ".erk"));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(Complex()->Batch);
}

// What a check run prints is what its protocol file holds, line for line,
// with the screen on or off, paged or not, over all records or the listed
// ones; a run that writes nothing (no list of records) takes its job back. While another
// job prints, the run is refused with a box and that job goes on untouched.
TEST_F(CheckRun, ThePrintedProtocolIsTheProtocolFile) {
  AddRecords(40);
  using Ops = std::vector<testkit::RecordingPrintDevice::Op>;
  Ops ops, viewer;
  Ops* next = &ops;
  SetTextPrintDeviceFactory([&](const TPrintFont&) { return std::make_unique<testkit::RecordingPrintDevice>(next); });
  std::mt19937 rng(4100);
  const int runs = testkit::SequenceCount(30);
  size_t printedLines = 0;
  for (int run = 0; run < runs; ++run) {
    const bool viewerPrints = rng() % 4 == 0, errorsOnly = rng() % 3 == 0;
    if (rng() % 5 == 0) std::remove((Base() + ".erk").c_str());  // no list for the listed records
    SCOPED_TRACE("run " + std::to_string(run) + (viewerPrints ? ", a viewer prints" : "") +
                 (errorsOnly ? ", the listed records" : ""));
    ui::ProtOutputChoice c;
    c.display = rng() % 2;
    c.pageWise = rng() % 2;
    c.print = c.disk = true;
    c.fileName = "prot.txt";
    std::remove((tree.path() + "prot.txt").c_str());
    ui.Clear();
    ui.Queue(c);
    ops.clear();
    viewer.clear();
    bool aborted = false;
    if (viewerPrints) {
      next = &viewer;
      ASSERT_TRUE(BeginTextPrint(TPrintFont{}, false));
      next = &ops;
      PrintTextBuffer("prohlizec", false, aborted);
    }
    int32_t count = 0;
    RunCheckProgram("kontrola", task.Library(tree.path()), 2, count, errorsOnly, "kontrola");
    if (viewerPrints) {
      EXPECT_EQ(Boxes(), std::vector<std::string>{"Probíhá jiný tisk. Nový tisk lze zahájit až po jeho skončení."});
      EXPECT_TRUE(ops.empty());
      ASSERT_TRUE(TextPrintState().active);
      PrintTextBuffer("dal", false, aborted);
      EndTextPrint();
      EXPECT_EQ(testkit::PrintedLines(viewer), (std::vector<std::string>{"prohlizec", "dal"}));
      continue;
    }
    EXPECT_FALSE(TextPrintState().active);
    std::vector<std::string> lines;
    const std::string disk = testkit::ReadWholeFile(tree.path() + "prot.txt");
    for (size_t at = 0; at < disk.size();) {
      const size_t end = disk.find("\r\n", at);
      lines.push_back(disk.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end == std::string::npos ? disk.size() : end + 2;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::vector<std::string> printed = testkit::PrintedLines(ops);
    for (std::string& l : printed) TranslateBytes(l, OutputCharTable);
    EXPECT_EQ(printed, lines);
    printedLines += printed.size();
    // A run that wrote nothing takes its job back: no blank sheet.
    if (!ops.empty()) EXPECT_EQ(ops.back().kind, lines.empty() ? 'D' : 'E');
  }
  EXPECT_GT(printedLines, size_t(runs) * 5);  // the runs printed their headings and findings
  SetTextPrintDeviceFactory(nullptr);
}

// The run's program turns to physical order in its initialisation section.
class CheckRunInPhysicalOrder : public CheckRun {
 protected:
  bool PhysicalOrder() const override { return true; }
};

TEST_F(CheckRunInPhysicalOrder, AFlagLeftByTheEditorDoesNotHoldBackTheOrderStatements) {
  AddRecords(120);
  // Records were added in shuffled key order: key order and physical order
  // list the erroneous records differently.
  CurrentTask->OnlineRun = 1;
  Run(false);
  const std::vector<int32_t> listed = Numbers(Base() + ".erk");
  ASSERT_GE(listed.size(), 3u) << Protocol();
  EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end())) << "SETORDER 0 was skipped";
  EXPECT_EQ(CurrentTask->OnlineRun, 0);
}

// The re-check's program turns to physical order in its initialisation
// section, which goes to the first record: the first listed record is still
// the one checked, not the first record in its place.
TEST_F(CheckRunInPhysicalOrder, TheRecheckChecksTheFirstListedRecordAfterTheInitialisationMoved) {
  AddRecords(120);
  Run(false);
  const std::vector<int32_t> listed = Numbers(Base() + ".erk");
  ASSERT_GE(listed.size(), 3u) << Protocol();
  ASSERT_NE(listed[0], 1);
  const int32_t count = Run(true);
  EXPECT_EQ(Numbers(Base() + ".erk"), listed) << Protocol();
  EXPECT_EQ(count, int32_t(listed.size()));
  EXPECT_EQ(Protocol().find("Začátek"), Protocol().rfind("Začátek"));
}

}  // namespace
}  // namespace qvo

namespace qvo {
namespace {

class CheckRunFailingAfterError : public CheckRun {
 protected:
  bool FailAfterError() const override { return true; }
};

// The listing of an erroneous record into the protocol must not swallow the
// failure of that record: the run ends with its text in the protocol and the
// previous error file stays, with the listing on or off.
TEST_F(CheckRunFailingAfterError, AFailureAfterErrorEndsTheRunAlsoWhileListing) {
  AddRecords(60);
  testkit::WriteWholeFile(Base() + ".erk", std::string("\1\0\0\0", 4));
  int32_t found = -1;
  for (const bool listing : {false, true}) {
    CurrentTask->ListOptions[4] = listing ? 1 : 0;
    int overviews = 0;
    WriteRecordOverview = [&](TProtokol&) { ++overviews; };
    const int32_t count = Run(false);
    // The records marked up to the failing one, and no further.
    if (!listing) found = count;
    EXPECT_EQ(count, found) << listing;
    EXPECT_EQ(overviews, listing ? found : 0);
    const std::string prot = Protocol();
    EXPECT_NE(prot.find("Dělení nulou"), std::string::npos) << listing << prot;
    EXPECT_EQ(testkit::ReadWholeFile(Base() + ".erk"), std::string("\1\0\0\0", 4)) << listing;
  }
}

}  // namespace
}  // namespace qvo
