// A linked table that cannot be read while a move refreshes the linked data:
// the reason is said once, the editor stays on the statement reached with
// the values it could not read marked not found, and it works on once the
// table can be read again.
#include "db/recordlayer.h"
#include "editor/editorcommands.h"
#include "tasks/itemvalues.h"
#include "testkit/editor/statement_fixture.h"
#include "testkit/process.h"

namespace qvo::editortest {
namespace {

// The value of relation item Name of the current task, without its blanks.
std::string RelationValue(const std::string& name) {
  bool empty = false;
  uint8_t kind = 0, decimals = 0;
  int32_t offset = 0;
  uint8_t* address = nullptr;
  uint16_t field = 0, element = 0, length = 0, item = 0;
  char type = 0;
  if (!LocateTaskItem(CurrentTask, name, empty, kind, offset, address, field, element, decimals, length, type, item) ||
      !address)
    return "<none>";
  std::string v(reinterpret_cast<const char*>(address), length);
  while (!v.empty() && v.back() == ' ') v.pop_back();
  return Cp1250ToUtf8(v);
}

const char kDamaged[] = "Vadná struktura indexů prim. souboru. Zrušte je !!!";

class LinkedTableThatCannotBeRead : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(InstallVariant(testkit::FindTaskVariant("DbaseCodeList")));
    sound = testkit::ReadWholeFile(ndx());
  }
  std::string ndx() { return dir / "cd/cd.ndx"; }
  // The index's root node claims more keys than a node holds: every seek
  // through it fails as a damaged index.
  void Damage() {
    std::string damaged = sound;
    const size_t root = size_t(uint8_t(sound[0]) | uint8_t(sound[1]) << 8) * 512;
    ASSERT_LT(root + 4, damaged.size());
    damaged.replace(root, 4, std::string("\xFF\x7F\0\0", 4));
    testkit::WriteWholeFile(ndx(), damaged);
  }
  void Repair() { testkit::WriteWholeFile(ndx(), sound); }
  // The boxes shown since the last call, without the exit function's report.
  std::vector<std::string> Said() {
    std::vector<std::string> said;
    for (const std::string& t : ui.Texts())
      if (t.find('\n') == std::string::npos) said.push_back(Cp1250ToUtf8(t));
    ui.Clear();
    return said;
  }
  void Move(TDataEditor& ed, int action) {
    TRecordAction a;
    a.Action = action;
    ed.RecordAction(a);
    EXPECT_FALSE(a.Close);
    EXPECT_EQ(a.Refusal, kRefuseNone);
  }
  void End(TDataEditor& ed) {
    ui.Queue(ui::YesNoAnswer::Yes);
    TEndQuestion q;
    q.Command = kCmdEnd;
    ed.EndQuestion(q);
    EXPECT_TRUE(q.MayEnd);
    CloseDataEditor();
  }
  std::string sound;
};

TEST_F(LinkedTableThatCannotBeRead, OnAMoveTheEditorStaysOnTheStatementReached) {
  TDataEditor& ed = Open();
  ASSERT_EQ(Complex()->RecNo, 1);
  ASSERT_EQ(RelationValue("CN"), "druha");
  Damage();
  ui.Clear();
  Move(ed, 3);
  EXPECT_EQ(Said(), std::vector<std::string>{kDamaged});
  EXPECT_EQ(Complex()->RecNo, 2);
  EXPECT_EQ(TaskAbort, 0);
  // Code 0001 is not named by the record before's "druha".
  EXPECT_EQ(RelationValue("CN"), "?");

  // The same by record number (Alt+N): no restart, the record changed.
  Move(ed, 2);
  EXPECT_EQ(Complex()->RecNo, 1);
  EXPECT_EQ(RelationValue("CN"), "druha");
  Said();
  ui.Queue(std::optional<std::string>("2"));
  bool modified = false;
  const TEditorCommandResult r = ed.RunEditorCommand(kCmdGotoRecord, modified);
  EXPECT_FALSE(r.Restart);
  EXPECT_TRUE(r.RecordChanged);
  EXPECT_EQ(Said(), (std::vector<std::string>{"Zadej číslo věty :", kDamaged}));
  EXPECT_EQ(Complex()->RecNo, 2);
  EXPECT_EQ(TaskAbort, 0);
  EXPECT_EQ(RelationValue("CN"), "?");
  Move(ed, 0);  // the form panel enters the record changed
  Said();

  Repair();
  Move(ed, 2);
  EXPECT_EQ(Said(), std::vector<std::string>{});
  EXPECT_EQ(Complex()->RecNo, 1);
  EXPECT_EQ(RelationValue("CN"), "druha");
  Move(ed, 3);
  EXPECT_EQ(Complex()->RecNo, 2);
  EXPECT_EQ(RelationValue("CN"), "prvni");
  EXPECT_TRUE(Said().empty());
  End(ed);
}

}  // namespace
}  // namespace qvo::editortest
