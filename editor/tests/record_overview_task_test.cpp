// The record overview over a real task: the walk of its record description
// (single fields, a cycle, a matrix), the overview in the viewer with its
// options for one overview only, and a check run's protocol carrying the
// same text.
#include <gtest/gtest.h>

#include <cstring>

#include "common/chars.h"
#include "common/failure.h"
#include "common/fileview.h"
#include "common/mru.h"
#include "common/protokol.h"
#include "db/recordlayer.h"
#include "editor/dataeditor.h"
#include "editor/overview.h"
#include "editor/overview_walk.h"
#include "lang/checkrun.h"
#include "lang/evaluator.h"
#include "lang/progtypes.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "tasks/fieldaccess.h"
#include "tasks/record.h"
#include "tasks/taskrec.h"
#include "testkit/check_task.h"
#include "testkit/process.h"
#include "testkit/program_builder.h"

namespace qvo::editor {
namespace {

using testkit::CheckTask;
using testkit::ProgramBuilder;

enum : uint8_t { IF = 4, WRITELN = 10, ERROR = 17 };

// Marks a record whose OBRAT is below zero as erroneous.
std::vector<uint8_t> NegativeTurnover(const CheckTask& t) {
  ProgramBuilder pb;
  const int ref = pb.TaskRef(t.name, 0, t.period);
  const int obrat = pb.TaskField("OBRAT", kTypeLong, uint8_t(ref), 3, uint32_t(t.Offset(3)));
  const int init = pb.Statement(WRITELN, 1, pb.Expr({pb.LitText(Cz("Začátek"))}));
  const int check = pb.Statement(IF, 0, pb.Expr({pb.Var(obrat), pb.LitLong(0), ProgramBuilder::Op(kOpLt)}));
  const int last = pb.Statement(ERROR);
  pb.SetTarget(check, uint16_t(check + 2));
  pb.Statement(WRITELN, 1, pb.Expr({pb.LitText(Cz("Konec"))}));
  pb.TextBlock("*", Cz("Kontrola obratu"));
  pb.Sections(1, init, last);
  return pb.Member();
}

class RecordOverviewOfATask : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCharTables();
    task.fields = {{"ICO", 'C', 8},    {"NAZEV", 'C', 40}, {"OBRAT", 'I', 4}, {"POCET", 'I', 4},
                   {"POZN", 'C', 5},   {"DATUM", 'D', 4},  {"PODIL", 'R', 6, 2},
                   {"1", '(', 2},      {"PROV", 'C', 3},   {"", ')', 0},
                   {"1", '(', 3, 2},   {"KOD", 'C', 4},    {"MN", 'I', 4},  {"", ')', 0}};
    task.module.keys.push_back({"ICO", 8, 0});
    task.program = NegativeTurnover(task);
    task.Write(tree.path());
    ASSERT_TRUE(task.Activate(tree.path()));
    UserFolder = tree.path();
    ASSERT_TRUE(CheckTask::Add(Complex(), {{"ICO", "00000003"}, {"NAZEV", "Žlutá a.s."}, {"OBRAT", "-5"},
                                           {"POCET", "7"}, {"DATUM", "15.03.2024"}, {"1PROV", "abc"},
                                           {"2PROV", "de"}, {"1KOD", "A1"}, {"1MN", "12"}, {"3KOD", "C3"},
                                           {"3MN", "0"}}))
        << Cp1250ToUtf8(DataErrorText);
    ASSERT_TRUE(CheckTask::Add(Complex(), {{"ICO", "00000004"}, {"OBRAT", "9"}}));
    ASSERT_TRUE(CheckTask::Commit(Complex()));
    GotoRec(Complex(), 1);
    ASSERT_NO_FATAL_FAILURE(InstallRecordOverview());
  }
  void TearDown() override {
    qvo::WriteRecordOverview = nullptr;
    EditorCommandHooks() = {};
    CheckTask::Deactivate();
    ResetFailureState();
  }
  TDataComplex* Complex() { return CurrentTask->Complex.get(); }

  // The overview of the current record written to a file, as text.
  std::string Written() {
    TProtokol p;
    SetProtokolFile(p, tree / "over.txt", false);
    bool abort = false;
    OpenProtokol(p, false, &abort);
    EXPECT_EQ(ErrorText, "");
    WriteRecordOverview(p);
    CloseProtokol(p);
    return Cp1250ToUtf8(testkit::ReadWholeFile(tree / "over.txt"));
  }
  void SetIn(const char* field, char in) { SetValIN(FindDbFieldByName(CurrentTask, field), in); }

  ui::ScriptedUi ui;
  testkit::TempDir tree;
  CheckTask task;
};

TEST_F(RecordOverviewOfATask, FixtureRecordGivesTheHandWrittenText) {
  // Defaults of the viewer's overview: every matrix row, no frame lines, 80 and 255.
  SetTaskOverviewOptions(*CurrentTask, OverviewOptions{});
  SetIn("POZN", '2');   // not fillable: X
  // A value that is its type's empty marker (-pi as a 6-byte real): ?
  const TFieldDescr& podil = CurrentTask->FieldTable->Fields[size_t(FindDbFieldByName(CurrentTask, "PODIL") - 1)];
  const uint8_t minusPi[6] = {0x82, 0x21, 0xA2, 0xDA, 0x0F, 0xC9};
  std::memcpy(CurrentTask->RecordBuffer.data() + podil.Offset, minusPi, 6);
  SetIn("PODIL", '0');
  // No read nor write right: #
  CurrentTask->ItemRights[size_t(FindDbFieldByName(CurrentTask, "POCET") - 1)] = 0x02;
  // Values in their width + 2: texts after a blank and left, numbers right;
  // a matrix column is its width + 1 or its name + 1 wide.
  const std::string golden =
      "   ICO= 00000003 \r\n"
      "   NAZEV= Žlutá a.s." + std::string(31, ' ') + "\r\n"
      "   OBRAT=    -5\r\n"
      "   POCET=######\r\n"
      "   POZN=X      \r\n"
      "   DATUM=  15.03.2024\r\n"
      "   PODIL=       ?\r\n"
      "\r\n"
      " PROV: 1\r\n"
      "-------\r\n"
      "   1PROV= abc \r\n"
      "\r\n"
      " PROV: 2\r\n"
      "-------\r\n"
      "   2PROV= de  \r\n"
      "  | KOD  MN   \r\n"
      "  ------------\r\n"
      "1 |  A1     12\r\n"
      "2 | -          -\r\n"
      "3 |  C3      0\r\n";
  EXPECT_EQ(Written(), golden);
}

TEST_F(RecordOverviewOfATask, EmptyMatrixRowsAndRelationOptions) {
  OverviewOptions o;
  o.emptyMatrixRows = false;
  o.frameLines = true;
  SetTaskOverviewOptions(*CurrentTask, o);
  const std::string text = Written();
  // Row 2 holds nothing and goes; the frame lines stand before every line.
  EXPECT_NE(text.find("  |\r\n1 |  A1     12\r\n  |\r\n3 |  C3      0\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n   ICO= 00000003 \r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("2 |"), std::string::npos) << text;

  // The second record's matrix is all empty: its head and the line under it.
  GotoRec(Complex(), 2);
  o.frameLines = false;
  SetTaskOverviewOptions(*CurrentTask, o);
  const std::string second = Written();
  EXPECT_NE(second.find("  | KOD  MN   \r\n  ------------\r\n"), std::string::npos) << second;
  EXPECT_EQ(second.find(" | ", second.find("----------")), std::string::npos) << second;
}

TEST_F(RecordOverviewOfATask, ViewerOverviewUsesItsOwnOptionsOnce) {
  std::vector<std::string> viewed;
  SetFileViewWindow([&](const std::string& caption, TMruList& history) {
    viewed.push_back(Cp1250ToUtf8(caption) + "|" + Cp1250ToUtf8(testkit::ReadWholeFile(history.current())));
  });
  OverviewOptions task;
  task.singleWidth = 100;
  task.visibleRelations = false;
  SetTaskOverviewOptions(*CurrentTask, task);

  // 317: the options window first; 20 becomes 40 and the matrix width follows.
  ui.Queue(std::vector<std::string>{"1", "1", "0", "20", "30"});
  EditorCommandHooks().ShowRecordOverview(true);
  ASSERT_EQ(ui.shown().size(), 1u);
  const ui::FormRequest& form = ui.shown()[0].form;
  EXPECT_EQ(Cp1250ToUtf8(form.caption), "Volba parametrů přehledného zobrazení věty");
  ASSERT_EQ(form.fields.size(), 5u);
  EXPECT_EQ(Cp1250ToUtf8(form.fields[0].label), "Zobrazovat prázdné řádky matic ?");
  EXPECT_EQ(form.fields[2].value, "1");   // invisible relations on with the window
  EXPECT_EQ(form.fields[3].value, "80");  // the defaults, not the task's
  EXPECT_EQ(form.fields[4].value, "255");
  ASSERT_EQ(viewed.size(), 1u);
  const std::string withWindow = viewed[0];
  EXPECT_EQ(withWindow.substr(0, withWindow.find('|')), "Přehledné zobrazení věty");

  // 314: the defaults again.
  EditorCommandHooks().ShowRecordOverview(false);
  ASSERT_EQ(viewed.size(), 2u);
  EXPECT_EQ(ui.shown().size(), 1u);
  const std::string defaults = viewed[1];

  // The task's own options came back after each.
  const OverviewOptions after = TaskOverviewOptions(*CurrentTask);
  EXPECT_EQ(after.singleWidth, 100);
  EXPECT_FALSE(after.visibleRelations);

  // Lines of the name longer than 40 break at 40 with the window, not without.
  const std::string name = "   NAZEV= Žlutá a.s.";
  EXPECT_NE(defaults.find(name + std::string(31, ' ') + "\r\n   OBRAT"), std::string::npos) << defaults;
  EXPECT_NE(withWindow.find(name + std::string(20, ' ') + "\r\n   " + std::string(11, ' ') + "\r\n   OBRAT"),
            std::string::npos)
      << withWindow;
  SetFileViewWindow(nullptr);
}

TEST_F(RecordOverviewOfATask, ATempFileThatCannotBeMadeIsSaid) {
  UserFolder = tree.path() + "no/such/";
  EditorCommandHooks().ShowRecordOverview(false);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(Cp1250ToUtf8(ui.shown()[0].text), "Nelze založit přechodný soubor prohlížeče.");
  // The refusal ends the overview alone: no abort is left for what follows.
  EXPECT_EQ(TaskAbort, 0);
}

TEST_F(RecordOverviewOfATask, ACheckRunsProtocolCarriesTheSameText) {
  const std::string expected = Written();
  CurrentTask->ListOptions[4] = 1;  // list erroneous records into the protocol
  ui::ProtOutputChoice c;
  c.display = c.pageWise = false;
  c.disk = true;
  c.fileName = "prot.txt";
  ui.Queue(c);
  int32_t count = 0;
  RunCheckProgram("kontrola", task.Library(tree.path()), 2, count, false, "kontrola");
  EXPECT_EQ(count, 1);
  const std::string prot = Cp1250ToUtf8(testkit::ReadWholeFile(tree / "prot.txt"));
  EXPECT_NE(prot.find(expected), std::string::npos) << prot << "\n--- expected ---\n" << expected;
  EXPECT_EQ(prot.find("00000004"), std::string::npos) << prot;  // the good record is not listed
}

}  // namespace
}  // namespace qvo::editor

namespace qvo::editor {
namespace {

// The overview of a record whose matrix cell is wider than the matrix line,
// as the viewer's command writes it: the cell's value goes on whole in a
// continuation line.
TEST(RecordOverviewOfAWideMatrix, TheCellsValueGoesOnInAContinuationLine) {
  ResetCharTables();
  testkit::TempDir tree;
  CheckTask task;
  task.fields = {{"ICO", 'C', 8}, {"1", '(', 2, 2}, {"KOD", 'C', 60}, {"MN", 'I', 4}, {"", ')', 0}};
  task.module.keys.push_back({"ICO", 8, 0});
  task.Write(tree.path());
  ASSERT_TRUE(task.Activate(tree.path()));
  UserFolder = tree.path();
  const std::string value = std::string(30, 'a') + std::string(30, 'z');
  ASSERT_TRUE(CheckTask::Add(CurrentTask->Complex.get(), {{"ICO", "00000003"}, {"1KOD", value}, {"1MN", "12"}}))
      << Cp1250ToUtf8(DataErrorText);
  ASSERT_TRUE(CheckTask::Commit(CurrentTask->Complex.get()));
  GotoRec(CurrentTask->Complex.get(), 1);
  OverviewOptions o;
  o.singleWidth = 40;
  o.matrixWidth = 40;
  SetTaskOverviewOptions(*CurrentTask, o);
  TProtokol p;
  SetProtokolFile(p, tree / "over.txt", false);
  bool abort = false;
  OpenProtokol(p, false, &abort);
  WriteRecordOverview(p);
  CloseProtokol(p);
  const std::string text = Cp1250ToUtf8(testkit::ReadWholeFile(tree / "over.txt"));
  EXPECT_NE(text.find("1 |  " + value.substr(0, 35) + "\r\n  | " + value.substr(35) + "   12\r\n"),
            std::string::npos)
      << text;
  CheckTask::Deactivate();
  ResetFailureState();
}

}  // namespace
}  // namespace qvo::editor
