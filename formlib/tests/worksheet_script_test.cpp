// The worksheet command script of a statement's classic sections.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

#include "formlib/deklar.h"
#include "formlib/expxls.h"
#include "formlib/oddil.h"
#include "formlib/statement.h"
#include "formlib/ziparch.h"
#include "platform/scripted_ui.h"
#include "testkit/deftext.h"
#include "testkit/process.h"

namespace qvo::formlib {
namespace {

void Grid(TVykTable& t, TVykPole& pole, float width, float rowHeight, const std::vector<std::vector<uint32_t>>& m,
          std::vector<float> rel = {}) {
  t.Lin = int32_t(m.size());
  t.Col = int32_t(m[0].size());
  t.XLen = width;
  t.YLen = rowHeight * float(t.Lin);
  t.LinHei = rowHeight;
  ASSERT_EQ(t.MakeArrays(), 0);
  if (!rel.empty()) t.RelS = rel;
  t.Pole = &pole;
  t.OwnsPole = 0;
  for (int32_t r = 0; r < t.Lin; ++r)
    for (int32_t c = 0; c < t.Col; ++c) t.Matx[size_t(r * t.Col + c)] = m[size_t(r)][size_t(c)];
}

// A1: an upper block of two rows whose first field spans two columns, a left
// block of three rows and a main grid of three rows, one number column and two
// data columns; three instances.
struct Fixture {
  TVykKresli painter;
  TVykaz statement{&painter, 3};
  TVykPole pole;
  TVykOddil* section = nullptr;
  Fixture() {
    const char* texts[] = {"Hlavička", "C", "a", "b", "c", "Ukazatel", "Řádek 1", "Řádek \"2\"",
                           "ř.",       "1", "2", "01", "",  "",  "02",        "x",        ""};
    pole.EnsureFields(17);
    for (int i = 0; i < 17; ++i) pole.SetText(i + 1, Cz(texts[i]));
    statement.doc.AddPage(0);
    auto* s = new TVykOddil();
    s->Ident = "A1";
    s->Nazev = Cz("Oddíl \"jedna\"\r\nřádek");
    s->Listu = 3;
    s->Predsl = 0;
    Grid(s->HBlok, pole, 60, 5, {{1, 1, 2}, {3, 4, 5}});
    Grid(s->LBlok, pole, 40, 6, {{6}, {7}, {8}});
    Grid(s->Hlava, pole, 60, 6, {{9, 10, 11}, {12, 13, 14}, {15, 16, 17}}, {1.0f / 6, 5.0f / 12, 5.0f / 12});
    EXPECT_EQ(statement.doc.AddObject(s, 0), 0);
    section = s;
    // A plain text before it is no worksheet.
    auto* t = new TVykText();
    t->OwnText = "nic";
    EXPECT_EQ(statement.doc.AddObject(t, 0), 0);
  }
};

TEST(WorksheetScript, SectionsGiveTheGoldenScriptAndCallbacks) {
  ui::ScriptedUi ui;
  testkit::TempDir dir;
  Fixture fx;
  std::vector<std::pair<int, int>> calls;
  std::string path = dir / "a1.script";
  ASSERT_EQ(WriteWorksheetScript(path, fx.statement, [&](int32_t p, int32_t i) { calls.push_back({p, i}); }), 0)
      << LibError();
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}}));
  std::string script = testkit::ReadWholeFile(path);
  EXPECT_EQ(script, testkit::ReadWholeFile(std::string(QVO_TEST_DATA) + "/worksheet_a1.script"));

  // A reader of the script rebuilds the cells' texts and the merged areas.
  const char* reader = R"(
import sys
cur = None; sheets = []
for raw in open(sys.argv[1], 'rb').read().decode('cp1250').split('\r\n'):
    if not raw: continue
    cmd, arg = raw.split('=', 1)
    if cmd == 'SheetNew':
        sheets.append({'name': arg[1:-1].replace('""', '"'), 'cells': {}, 'merged': []})
    elif cmd == 'CellGet':
        cur = tuple(int(v) for v in arg.split(','))
    elif cmd == 'CellText':
        sheets[-1]['cells'][cur] = arg[1:-1].replace('""', '"')
    elif cmd == 'CellFree':
        cur = None
    elif cmd == 'SheetSetMergedState':
        sheets[-1]['merged'].append(tuple(int(v) for v in arg.split(',')))
for s in sheets:
    print(s['name'], len(s['cells']), s['cells'][(2, 2)], s['cells'][(4, 2)], s['cells'][(1, 6)],
          s['cells'][(3, 6)], s['cells'][(2, 0)], s['merged'])
)";
  std::string out;
  ASSERT_EQ(testkit::RunPython(reader, {path}, &out), 0) << out;
  std::string one = "19 Hlavička C Řádek \"2\" x Oddíl \"jedna\" řádek [(2, 6, 0, 0), (2, 3, 2, 2)]\n";
  EXPECT_EQ(out, "A1/1 " + one + "A1/2 " + one + "A1/3 " + one);
  EXPECT_TRUE(ui.shown().empty());
}

TEST(WorksheetScript, NamesArchivesAndFailures) {
  ui::ScriptedUi ui;
  testkit::TempDir dir;
  Fixture fx;
  fx.section->Listu = 0;  // one instance, no number
  fx.section->MutOdd = "2";
  fx.section->Ident = "B\"1";
  // With a form archive open the script still goes to disk.
  testkit::deftext::WriteZip(dir / "f.zip", {{"x.txt", "x"}});
  TZipArch arch;
  ASSERT_EQ(arch.OpenArchive(dir / "f.zip"), 0);
  SetCurrentArchive(&arch);
  int calls = 0;
  ASSERT_EQ(WriteWorksheetScript(dir / "b.script", fx.statement, [&](int32_t, int32_t) { ++calls; }), 0);
  EXPECT_EQ(CurrentArchive(), &arch);
  SetCurrentArchive(nullptr);
  EXPECT_EQ(calls, 1);
  std::string script = testkit::ReadWholeFile(dir / "b.script");
  EXPECT_NE(script.find("\r\nSheetNew=\"B\"\"12\"\r\nCellGet=0,0\r\nCellText=\"B\"\"12\"\r\n"), std::string::npos);
  // Line ends in a name from the form's files do not break its lines: CR
  // becomes a blank, LF goes.
  fx.section->Ident = "B\r\n\t1";
  ASSERT_EQ(WriteWorksheetScript(dir / "c.script", fx.statement, nullptr), 0);
  script = testkit::ReadWholeFile(dir / "c.script");
  EXPECT_NE(script.find("\r\nSheetNew=\"B  12\"\r\nCellGet=0,0\r\nCellText=\"B  12\"\r\n"), std::string::npos)
      << script.substr(0, 200);
  EXPECT_EQ(script.find('\t'), std::string::npos);
  // No sections: the two header lines.
  TVykKresli painter;
  TVykaz empty(&painter, 3);
  ASSERT_EQ(WriteWorksheetScript(dir / "e.script", empty, nullptr), 0);
  EXPECT_EQ(testkit::ReadWholeFile(dir / "e.script"), "VolSlpVlevo=1\r\nVolRadNahore=2\r\n");
  // An open failure is returned with its text.
  EXPECT_NE(WriteWorksheetScript(dir / "none/x.script", empty, nullptr), 0);
  EXPECT_NE(LibError(), "");
  ClearLibError();
  // A write failure is no success: a full device.
  if (access("/dev/full", W_OK) == 0) {
    EXPECT_NE(WriteWorksheetScript("/dev/full", fx.statement, nullptr), 0);
    ClearLibError();
  } else {
    std::printf("no /dev/full here: the write-failure case is not run\n");
  }
}

// Millimetres in the script round halves away from zero, as every number the
// library writes: a 4.0625 mm row is 4.063, not the even 4.062.
TEST(WorksheetScript, HalfMillimetresRoundAwayFromZero) {
  ui::ScriptedUi ui;
  testkit::TempDir dir;
  Fixture fx;
  fx.section->Listu = 1;
  fx.section->LBlok.XLen = 2.0625f;
  fx.section->Hlava.HorD = {0.0f, 4.0625f, 8.125f, 12.1875f};
  ASSERT_EQ(WriteWorksheetScript(dir / "r.script", fx.statement, nullptr), 0) << LibError();
  const std::string script = testkit::ReadWholeFile(dir / "r.script");
  EXPECT_NE(script.find("\r\nSheetColSize=1,2.063\r\n"), std::string::npos);
  EXPECT_NE(script.find("\r\nSheetRowSize=4,4.063\r\nSheetRowSize=5,4.063\r\nSheetRowSize=6,4.063\r\nSheetRowEnd=\r\n"),
            std::string::npos)
      << script.substr(script.find("SheetColSize"));
}

// A number of instances from the form's files that no workbook could hold is
// refused before anything is written or the caller called; at the bound each
// instance is its sheet.
TEST(WorksheetScript, MoreSheetsThanAWorkbookHoldsAreRefused) {
  ui::ScriptedUi ui;
  testkit::TempDir dir;
  Fixture fx;
  int64_t calls = 0;
  auto count = [&](int32_t, int32_t) {
    if (++calls > kMaxWorksheets) throw std::runtime_error("more sheets than the bound");
  };
  fx.section->Listu = 2000000000;
  int r = 0;
  EXPECT_NO_THROW(r = WriteWorksheetScript(dir / "m.script", fx.statement, count));
  EXPECT_NE(r, 0);
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, Cz("Výkaz by měl v sešitu 2000000000 listů, nejvýše lze ") +
                                    std::to_string(kMaxWorksheets) + " !");
  EXPECT_EQ(ui.shown()[0].caption, Cz("Chyba !"));
  EXPECT_EQ(access((dir / "m.script").c_str(), F_OK), -1);
  fx.section->Listu = int32_t(kMaxWorksheets);
  ASSERT_EQ(WriteWorksheetScript(dir / "n.script", fx.statement, count), 0) << LibError();
  EXPECT_EQ(calls, kMaxWorksheets);
}

// A grid of a million empty cells placed four times, or a long text placed
// four thousand times, would make a script of hundreds of megabytes, which
// the program then reads whole: a script larger than the bound is refused
// before anything is written, naming the form.
TEST(WorksheetScript, AScriptLargerThanTheBoundIsRefused) {
  struct Case {
    const char* what;
    std::function<void(Fixture&)> make;
  } cases[] = {
      {"an empty grid of 1000 x 1000 four times",
       [](Fixture& fx) {
         fx.section->Listu = 4;
         std::vector<std::vector<uint32_t>> empty(1000, std::vector<uint32_t>(1000, 0));
         Grid(fx.section->Hlava, fx.pole, 1000, 5, empty);
       }},
      {"a text of 65000 characters 4096 times",
       [](Fixture& fx) {
         fx.section->Listu = int32_t(kMaxWorksheets);
         fx.pole.SetText(10, std::string(65000, 'x'));
       }},
  };
  for (const Case& c : cases) {
    ui::ScriptedUi ui;
    testkit::TempDir dir;
    Fixture fx;
    fx.statement.fileName = dir / "vyk/VEL~KY.V01";
    c.make(fx);
    int64_t calls = 0;
    int r = WriteWorksheetScript(dir / "m.script", fx.statement, [&](int32_t, int32_t) { ++calls; });
    EXPECT_NE(r, 0) << c.what;
    EXPECT_EQ(calls, 0) << c.what;
    ASSERT_EQ(ui.shown().size(), 1u) << c.what;
    const std::string& text = ui.shown()[0].text;
    EXPECT_EQ(text.rfind(Cz("Skript sešitu výkazu VEL~KY.V01 by měl nejméně "), 0), 0u) << text;
    EXPECT_NE(text.find(Cz(" MB, nejvýše lze 256 MB !")), std::string::npos) << text;
    EXPECT_EQ(access((dir / "m.script").c_str(), F_OK), -1) << c.what;
  }
}

// What a script takes is known only as it is written: the texts each
// instance's refill gives may be far longer than those the least estimate
// counted. A script whose bytes pass the bound while it is written is
// refused naming the form, and nothing of it is left to be read as a whole
// script; under the bound the same script is written.
TEST(WorksheetScript, AScriptPassingTheBoundWhileWrittenIsRefusedAndRemoved) {
  struct Restore {
    ~Restore() { WorksheetScriptByteBound() = kMaxWorksheetScriptBytes; }
  } restore;
  for (const int64_t bound : {int64_t(1000000), kMaxWorksheetScriptBytes}) {
    SCOPED_TRACE(bound);
    WorksheetScriptByteBound() = bound;
    ui::ScriptedUi ui;
    testkit::TempDir dir;
    Fixture fx;
    fx.statement.fileName = dir / "vyk/PL~NY.V01";
    fx.section->Listu = 40;
    int32_t calls = 0;
    auto refill = [&](int32_t, int32_t instance) {
      ++calls;
      fx.pole.SetText(10, std::string(60000, char('a' + instance % 26)));
    };
    const int r = WriteWorksheetScript(dir / "m.script", fx.statement, refill);
    if (bound == kMaxWorksheetScriptBytes) {
      ASSERT_EQ(r, 0) << LibError();
      EXPECT_GT(testkit::ReadWholeFile(dir / "m.script").size(), 2000000u);
      EXPECT_TRUE(ui.shown().empty());
      continue;
    }
    EXPECT_NE(r, 0);
    // Stopped where it passed the bound, not at the end.
    EXPECT_GE(calls, 1);
    EXPECT_LT(calls, 40);
    ASSERT_EQ(ui.shown().size(), 1u);
    const std::string& text = ui.shown()[0].text;
    EXPECT_EQ(text, Cz("Skript sešitu výkazu PL~NY.V01 by měl přes 1 MB, nejvýše lze 1 MB !")) << text;
    EXPECT_EQ(access((dir / "m.script").c_str(), F_OK), -1);
  }
}

}  // namespace
}  // namespace qvo::formlib
