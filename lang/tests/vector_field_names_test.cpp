// VCADDFLDNM over the fields of two active tasks, the second one current or
// put aside (a task put aside holds no item-name table).
#include <gtest/gtest.h>

#include <functional>

#include "common/failure.h"
#include "lang/interp.h"
#include "lang/progload.h"
#include "lang/values.h"
#include "lang_fixture.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "tasks/activate.h"
#include "tasks/taskrec.h"
#include "testkit/check_task.h"
#include "testkit/process.h"
#include "testkit/program_builder.h"

namespace qvo {
namespace {

using testkit::CheckTask;
using testkit::ProgramBuilder;

enum : uint8_t { WRITELN = 10, VCADDFLDNM = 105 };

std::string captured;
void Capture(std::string_view text, bool lineEnd) {
  captured += text;
  if (lineEnd) captured += '|';
}

class FieldNames : public ::testing::Test {
 protected:
  void SetUp() override {
    k.fields = {{"ICO", 'C', 8}, {"POCET", 'I', 10}};
    k.module.keys = {{"ICO", 8, 0}};
    m.name = "m";
    m.fields = {{"ICO", 'C', 8}, {"POCET", 'I', 10}, {"DAT", 'D'}};
    m.module.keys = {{"ICO", 8, 0}};
    k.Write(dir.path());
    m.Write(dir.path());
    ASSERT_TRUE(k.Activate(dir.path(), &m));
    ResetLanguageState();
    ProtocolSink = Capture;
  }
  void TearDown() override {
    ProtocolSink = nullptr;
    ResetLanguageState();
    CheckTask::Deactivate();
    ResetFailureState();
  }
  // VCADDFLDNM(V, k.POCET, m.ICO, m.DAT, m.POCET), then the items written;
  // with DenyRead, m.ICO written with its read right taken away instead.
  std::string Run(bool denyRead = false) {
    ProgramBuilder b;
    const int rk = b.TaskRef("k", 0, "0712"), rm = b.TaskRef("m", 0, "0712");
    const int pocet = b.TaskField("POCET", kTypeLong, uint8_t(rk), 2, uint32_t(k.Offset(2)));
    const int mIco = b.TaskField("MICO", kTypeChar, uint8_t(rm), 1, uint32_t(m.Offset(1)), 8);
    const int mDat = b.TaskField("MDAT", kTypeDate, uint8_t(rm), 3, uint32_t(m.Offset(3)));
    const int mPocet = b.TaskField("MPOCET", kTypeLong, uint8_t(rm), 2, uint32_t(m.Offset(2)));
    const int vec = b.Variable("V", kTypeVect);
    if (denyRead) {
      b.Statement(WRITELN, 1, b.Expr({b.Var(mIco)}));
      return RunBuilt(b, true);
    }
    const int first = b.Expr({b.Var(vec)});
    for (int f : {pocet, mIco, mDat, mPocet}) b.Expr({b.Var(f)});
    b.Statement(VCADDFLDNM, 4, first);
    const int out = b.Expr({b.Var(vec), ProgramBuilder::Builtin(TBuiltin::VCCOUNT, 1)});
    for (int i = 1; i <= 4; ++i) b.Expr({b.Var(vec), b.LitLong(i), ProgramBuilder::Builtin(TBuiltin::VCGETS, 2)});
    b.Statement(WRITELN, 5, out);
    return RunBuilt(b, false);
  }
  std::string RunBuilt(ProgramBuilder& b, bool denyRead) {
    b.Sections(1, 0, b.StatementCount());
    TTaskProgram p;
    if (!ReadProgramMember(b.Member(), p) || !BindProgramBases(p)) return "LOAD:" + Cp1250ToUtf8(ErrorText);
    BuildRightsCopies(p, false, 0, 255);
    if (denyRead) p.Rights[2][0] &= uint8_t(~1u);
    captured.clear();
    RunRecordSection(p);
    std::string result = Cp1250ToUtf8(captured);
    if (!ErrorText.empty()) result += "ERR:" + Cp1250ToUtf8(ErrorText);
    ErrorText.clear();
    DataErrorText.clear();
    FreeProgramContext(p);
    return result;
  }
  ui::ScriptedUi ui;
  testkit::TempDir dir;
  CheckTask k, m;
};

// A task put aside keeps no item-name table; its
// fields give their item names all the same.
TEST_F(FieldNames, EachFieldGivesItsItemNameAlsoInATaskPutAside) {
  EXPECT_EQ(Run(), "4POCETICODATPOCET|") << "as activated";
  // The second task put aside as a switch of tasks puts it.
  DeactivateTask(ActiveTask(2), 2);
  ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  ASSERT_EQ(ActiveTask(2)->State, kTaskActiveAside);
  ASSERT_FALSE(ActiveTask(2)->HasItemNames);
  EXPECT_EQ(Run(), "4POCETICODATPOCET|") << "second task put aside";
  EXPECT_FALSE(ActiveTask(2)->HasItemNames) << "the table is built for the look-up only";
}

// A field refused for reading is named by its item name: with the task's
// name while the task holds its table, by the table built for it otherwise.
TEST_F(FieldNames, AFieldRefusedForReadingIsNamedAlsoInATaskPutAside) {
  EXPECT_EQ(Run(true), "ERR:Nemáte přístup k poli m.ICO pro čtení !");
  DeactivateTask(ActiveTask(2), 2);
  ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  ASSERT_FALSE(ActiveTask(2)->HasItemNames);
  EXPECT_EQ(Run(true), "ERR:Nemáte přístup k poli ICO pro čtení !");
  EXPECT_FALSE(ActiveTask(2)->HasItemNames);
}

}  // namespace
}  // namespace qvo
