// A linked table that cannot be read while a move refreshes the linked data:
// the reason is said once, the editor stays on the statement reached with
// the values it could not read marked not found, and it works on.
#include <algorithm>

#include "db/recordlayer.h"
#include "editor/editorcommands.h"
#include "tasks/itemvalues.h"
#include "tasks/notfound.h"
#include "testkit/editor/statement_fixture.h"
#include "testkit/process.h"

namespace qvo::editortest {
namespace {

// The value of relation item Name of the current task.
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

TEST_F(EditorTest, ALinkedTableThatCannotBeReadOnAMoveKeepsTheEditorOnTheStatementReached) {
  InstallVariant(testkit::FindTaskVariant("DbaseCodeList"));
  TDataEditor& ed = Open();
  ASSERT_EQ(Complex()->RecNo, 1);
  ASSERT_EQ(RelationValue("CN"), "druha");
  // The index's root node claims more keys than a node holds: every seek
  // through it fails as a damaged index.
  const std::string ndx = dir / "cd/cd.ndx";
  const std::string sound = testkit::ReadWholeFile(ndx);
  std::string damaged = sound;
  const size_t root = size_t(uint8_t(sound[0]) | uint8_t(sound[1]) << 8) * 512;
  ASSERT_LT(root + 4, damaged.size());
  damaged.replace(root, 4, std::string("\xFF\x7F\0\0", 4));
  testkit::WriteWholeFile(ndx, damaged);

  auto move = [&](int action) {
    ui.Clear();
    TRecordAction a;
    a.Action = action;
    ed.RecordAction(a);
    EXPECT_FALSE(a.Close);
    EXPECT_EQ(a.Refusal, kRefuseNone);
    std::vector<std::string> said;
    for (const std::string& t : ui.Texts())
      if (t.find('\n') == std::string::npos) said.push_back(Cp1250ToUtf8(t));  // not the exit function's report
    return said;
  };
  EXPECT_EQ(move(3), std::vector<std::string>{"Vadná struktura indexů prim. souboru. Zrušte je !!!"});
  EXPECT_EQ(Complex()->RecNo, 2);
  EXPECT_EQ(TaskAbort, 0);
  // Code 0001 is not named by the record before's "druha".
  EXPECT_EQ(RelationValue("CN"), "?");

  // Once the table can be read again, the moves show each code's name.
  testkit::WriteWholeFile(ndx, sound);
  EXPECT_TRUE(move(2).empty());
  EXPECT_EQ(Complex()->RecNo, 1);
  EXPECT_EQ(RelationValue("CN"), "druha");
  EXPECT_TRUE(move(3).empty());
  EXPECT_EQ(Complex()->RecNo, 2);
  EXPECT_EQ(RelationValue("CN"), "prvni");
  // Esc, "Ano": the editing ends.
  ui.Queue(ui::YesNoAnswer::Yes);
  TEndQuestion q;
  q.Command = kCmdEnd;
  ed.EndQuestion(q);
  EXPECT_TRUE(q.MayEnd);
  CloseDataEditor();
}

}  // namespace
}  // namespace qvo::editortest
