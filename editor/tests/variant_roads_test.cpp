// The editor's roads over every variant of the task family: opening on the
// first statement, the form's texts of each statement, moving by Tab and
// between statements, leaving a field with its on-line check, typing a
// value and saving it, and deleting a statement.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <fstream>
#include <tuple>
#include <set>

#include "db/recordlayer.h"
#include "common/protokol.h"
#include "editor/codelistpick.h"
#include "editor/editorcommands.h"
#include "editor/keysearch.h"
#include "editor/xlsexchange.h"
#include "editor/overview_walk.h"
#include "editor/statmanager.h"
#include "exchange/newstatements.h"
#include "lang/programs.h"
#include "platform/files.h"
#include "tasks/formplaces.h"
#include "tasks/record.h"
#include "testkit/editor/statement_fixture.h"
#include "testkit/process.h"
#include "testkit/sequence.h"

namespace qvo::editortest {
namespace {

class VariantEditor : public EditorTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(InstallVariant(variant()));
  }
  const testkit::TaskVariant& variant() const { return testkit::FindTaskVariant(GetParam()); }
  int page() const { return variant().formPage; }
  // The place of the variant's placed field (1-based).
  int32_t PlaceOf(const std::string& field) const {
    const auto& placed = variant().placed;
    return int32_t(std::find(placed.begin(), placed.end(), field) - placed.begin()) + 1;
  }
  // The text the form shows for the field, without its trailing blanks.
  std::string Shown(const std::string& field) {
    std::string t = Text(1, page(), 63 + PlaceOf(field));
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return Cp1250ToUtf8(t);
  }
  void ExpectShows(size_t statement) {
    for (const testkit::VariantValue& x : variant().statements[statement]) {
      if (size_t(PlaceOf(x.field)) > variant().placed.size()) continue;
      EXPECT_EQ(Shown(x.field), x.shown) << x.field << " of statement " << statement + 1;
    }
  }
  // The single fields' texts and those of the section's shown row.
  std::string SheetTexts() {
    std::string out;
    for (const std::string& f : variant().placed) out += Shown(f) + "|";
    const int row = DataEditor()->Group(1).ShownRow;
    for (size_t c = 1; c <= variant().sectionRows[0].size(); ++c) {
      std::string t = Text(1, page(), 128, row, int(c));
      while (!t.empty() && t.back() == ' ') t.pop_back();
      out += "|" + Cp1250ToUtf8(t);
    }
    return out;
  }
  // The texts of every row of the section as the form holds them, a place
  // never written blank: the screen shows them all, the row not on display
  // included.
  std::vector<std::string> SectionTexts() {
    std::vector<std::string> out;
    for (size_t r = 1; r <= variant().sectionRows.size(); ++r)
      for (size_t c = 1; c <= variant().sectionRows[0].size(); ++c) {
        const std::string t = Text(1, page(), 128, int(r), int(c));
        out.push_back(t == "<none>" ? "" : t);
      }
    return out;
  }
  // What SheetTexts gives for the statement's row 1 and each other filled
  // row: data without IN flags have every row filled.
  std::vector<std::string> ExpectedSheets(size_t statement) {
    const testkit::TaskVariant& v = variant();
    std::string single;
    for (const std::string& f : v.placed) single += v.Shown(statement, f) + "|";
    std::vector<std::string> out;
    for (size_t r = 0; r < v.sectionRows.size(); ++r) {
      std::string row;
      // TK2 data have no IN flags: a row counts by a value held, not by the
      // 0 an unfilled integer shows.
      bool filled = r == 0;
      for (const std::string& f : v.sectionRows[r]) {
        const std::string shown = v.Shown(statement, f);
        row += "|" + shown;
        bool given = false;
        for (const testkit::VariantValue& x : v.statements[statement]) given = given || x.field == f;
        filled = filled || (v.Tk2() ? given && !shown.empty() && shown != "0" : !shown.empty());
      }
      if (filled) out.push_back(single + row);
    }
    return out;
  }
  // "do XLS" into Vykaz.xlsx, one sheet per row of the repeated section
  // (the form library's script is a stand-in that names the cells of the
  // first entry's section; another entry's form has none).
  void ToXls() {
    const size_t rows = variant().sectionRows.size();
    FormLib().WriteXlsScript = [this, rows](int32_t handle, const std::string& file,
                                            void (*refill)(int32_t, int32_t)) {
      std::ofstream out(platform::PathToOs(file), std::ios::binary);
      out << "VolSlpVlevo=1\r\nVolRadNahore=2\r\n";
      for (size_t i = 0; handle == 1 && i < rows; ++i) {
        out << "SheetNew=\"OA101/" << i + 1 << "\"\r\n";
        refill(page() - 1, int32_t(i));
        const int row = DataEditor()->Group(1).ShownRow;
        for (int c = 1; c <= 2; ++c)
          out << "CellGet=" << c << ",2\r\nCellText=\"" << Text(handle, page(), 128, row, c)
              << "\"\r\nCellFree=\r\n";
      }
      return 0;
    };
    ui.Queue(std::optional<std::string>(platform::PathFromOs(dir / "Vykaz.xls")));
    ui.Queue(ui::YesNoAnswer::No);
    bool modified = false;
    DataEditor()->RunEditorCommand(kCmdToXls, modified);
  }
  TDataEditor& OpenOnFormPage() {
    TDataEditor& ed = Open();
    TPageSwitch s;
    s.Page = page();
    ed.SwitchPage(s);
    return ed;
  }
  static TRecordAction Act(TDataEditor& ed, int action) {
    TRecordAction a;
    a.Action = action;
    ed.RecordAction(a);
    return a;
  }
  // Types Value into the field and leaves it by Tab.
  void Type(TDataEditor& ed, const std::string& field, const std::string& value) {
    Set(field, value);
    TFieldExit e;
    e.Command = kCmdNextField;
    e.Field = PlaceOf(field);
    e.Changed = true;
    ed.FieldExit(e);
  }

 public:
  // A place of an entry of the editor.
  using Spot = std::pair<int, int32_t>;
  static std::string Describe(const Spot& s) {
    return "place " + std::to_string(s.second) + " of entry " + std::to_string(s.first);
  }
  // The page of the entry that holds place K.
  static int PageHolding(TDataEditor& ed, int entry, int32_t k) {
    for (int p = 1; p <= ed.PageCount(); ++p)
      if (ed.Page(p).Entry == entry && ed.Page(p).FirstField != 0 && k >= ed.Page(p).FirstField &&
          k <= ed.Page(p).LastField)
        return p;
    return 0;
  }
  // What a user sees to type into: the places of every entry in order that
  // take input and stand in no row of a section other than the one shown.
  static std::vector<Spot> OnDisplay(TDataEditor& ed) {
    const int entry = ed.CurrentEntry;
    std::vector<Spot> out;
    for (int e = 1; e <= ed.EntryCount(); ++e) {
      ed.CurrentEntry = e;
      EXPECT_TRUE(ed.SelectEditorTask(e));
      for (int p = 1; p <= ed.PageCount(); ++p) {
        if (ed.Page(p).Entry != e || ed.Page(p).FirstField == 0) continue;
        for (int32_t k = ed.Page(p).FirstField; k <= ed.Page(p).LastField; ++k) {
          const auto [g, row] = ed.FindFieldGroup(k);
          if (!ed.IsFieldReadOnly(k) && (g == 0 || row == std::max(1, ed.Group(g).ShownRow))) out.push_back({e, k});
        }
      }
    }
    ed.CurrentEntry = entry;
    EXPECT_TRUE(ed.SelectEditorTask(entry));
    return out;
  }
  // The cursor on a place, its task current and its page shown.
  static void PutAt(TDataEditor& ed, const Spot& s) {
    if (s.first != ed.CurrentEntry) {
      TPageSwitch sw;
      sw.Page = PageHolding(ed, s.first, s.second);
      ed.SwitchPage(sw);
    }
    ed.CurrentPage = PageHolding(ed, s.first, s.second);
    ed.CurrentField = s.second;
  }
  // One move as the window makes it: the page the controller names is
  // shown, and a move that asks for another task's page first is made again
  // from there.
  static TFieldMove Step(TDataEditor& ed, int16_t command) {
    TFieldMove m;
    for (int round = 0; round <= ed.PageCount() + 1; ++round) {
      m = TFieldMove{};
      m.Command = command;
      ed.MoveField(m);
      if (m.PageToShow != 0 && m.PageToShow != ed.CurrentPage) {
        TPageSwitch sw;
        sw.Page = m.PageToShow;
        ed.SwitchPage(sw);
      }
      if (m.Field != kSwitchPageFirst) break;
      command = m.Command;
    }
    return m;
  }

 protected:
  // The reports of the on-line program shown since the last call.
  std::vector<std::string> Reports() {
    std::vector<std::string> out;
    for (const ui::Shown& s : ui.shown())
      if (s.kind == ui::Shown::TextBrowser && Cp1250ToUtf8(s.textBrowser.caption).rfind("Chyby", 0) == 0)
        out.push_back(Cp1250ToUtf8(s.textBrowser.text));
    ui.Clear();
    return out;
  }
};

TEST_P(VariantEditor, ShowsEveryStatementsValuesAndMovesAmongThem) {
  TDataEditor& ed = OpenOnFormPage();
  ExpectShows(0);
  EXPECT_EQ(Act(ed, 3).Refusal, kRefuseNone);
  ExpectShows(1);
  EXPECT_EQ(Act(ed, 2).Refusal, kRefuseNone);
  ExpectShows(0);
}

// Tab from any editable field visits every editable place on display of the
// statement, in every task of a set, each once, and comes back to it;
// Shift+Tab retraces the round backwards. The repeated section counts with
// its row on display (first or last): a row's last cell goes on past the
// section. ICO identifies a stored statement and is passed over.
TEST_P(VariantEditor, TabVisitsEveryEditableFieldAndShiftTabRetracesIt) {
  TDataEditor& ed = OpenOnFormPage();
  for (const int shown : {1, int(variant().sectionRows.size())}) {
    for (int g = 1; g <= ed.GroupCount(); ++g) ed.Group(g).ShownRow = shown;
    const std::vector<Spot> round = OnDisplay(ed);
    ASSERT_GT(round.size(), variant().sectionRows[0].size());
    for (size_t start = 0; start < round.size(); ++start) {
      for (const int16_t command : {int16_t(kCmdNextField), int16_t(kCmdPrevField)}) {
        PutAt(ed, round[start]);
        for (size_t i = 1; i <= round.size(); ++i) {
          const size_t at = command == kCmdNextField ? (start + i) % round.size()
                                                     : (start + round.size() * 2 - i) % round.size();
          const TFieldMove m = Step(ed, command);
          ASSERT_EQ(Spot(ed.CurrentEntry, m.Field), round[at])
              << "command " << command << " from " << Describe(round[start]) << ", move " << i << ", row " << shown;
        }
      }
    }
  }
}

// Seeded random sequences of field moves (Tab, Enter, Shift+Tab, Up, Down,
// go-to, the first field of the page and the page turner's rows) against a
// model of what a user sees: the places on display that take input, their
// rectangles, and the current one. After every move the editor's current
// place must be the model's. QVO_SEQ_COUNT sets the number of sequences per
// variant; a mismatch is shrunk to the shortest sequence that shows it.
class MoveSequences {
 public:
  enum Kind { kTab, kEnter, kBack, kUp, kDown, kGoto, kFirst, kRowPrev, kRowNext, kKinds };
  struct Op {
    Kind kind;
    uint32_t arg;
  };
  explicit MoveSequences(TDataEditor& ed) : ed_(ed) {}

  static std::string Name(const Op& op) {
    static const char* names[] = {"Tab", "Enter", "Shift+Tab", "Up", "Down", "GoTo", "First", "RowPrev", "RowNext"};
    return std::string(names[op.kind]) + (op.kind == kGoto ? "(" + std::to_string(op.arg) + ")" : "");
  }
  // Runs the sequence from the first place on display with every section on
  // its first row; the first mismatch, or "".
  std::string Run(const std::vector<Op>& ops) {
    for (int g = 1; g <= ed_.GroupCount(); ++g) ed_.Group(g).ShownRow = 1;
    shown_ = VariantEditor::OnDisplay(ed_);
    if (shown_.empty()) return "nothing to type into";
    VariantEditor::PutAt(ed_, shown_[0]);
    Spot cur = shown_[0];
    for (size_t i = 0; i < ops.size(); ++i) {
      const Spot expected = Model(cur, ops[i]);
      Apply(ops[i]);
      const Spot got(ed_.CurrentEntry, ed_.CurrentField);
      if (got != expected)
        return "after move " + std::to_string(i + 1) + " (" + Name(ops[i]) + "): " + VariantEditor::Describe(got) +
               ", expected " + VariantEditor::Describe(expected);
      cur = got;
    }
    return {};
  }

 private:
  using Spot = VariantEditor::Spot;
  size_t IndexOf(const Spot& s) const { return size_t(std::find(shown_.begin(), shown_.end(), s) - shown_.begin()); }
  // A place of the current task, whose places the model looks at.
  static TFormFieldPlace Rect(const Spot& s) { return PlaceAt(CurrentTask, s.second); }
  // Up and Down: the nearest place above or below that shares more than an
  // edge of the column, else the nearest above or below at all; at the top
  // or bottom of a task the previous or next task of a set, else no move.
  Spot Vertical(const Spot& cur, bool down) {
    const TFormFieldPlace c = Rect(cur);
    auto overlaps = [&](const TFormFieldPlace& p) {
      return std::min(p.Rect[0] + p.Rect[2], c.Rect[0] + c.Rect[2]) - std::max(p.Rect[0], c.Rect[0]) > 0.01f;
    };
    std::optional<Spot> best, bestAny;
    float bestTop = 0, bestAnyTop = 0;
    for (const Spot& s : shown_) {
      if (s.first != cur.first || s == cur) continue;
      const TFormFieldPlace p = Rect(s);
      const bool beyond = down ? p.Rect[1] > c.Rect[1] : p.Rect[1] < c.Rect[1];
      if (!beyond) continue;
      const bool nearer = !best || (down ? p.Rect[1] < bestTop : p.Rect[1] > bestTop);
      if (overlaps(p) && nearer) best = s, bestTop = p.Rect[1];
      const bool nearerAny = !bestAny || (down ? p.Rect[1] < bestAnyTop : p.Rect[1] > bestAnyTop);
      if (nearerAny) bestAny = s, bestAnyTop = p.Rect[1];
    }
    if (best) return *best;
    if (bestAny) return *bestAny;
    const int page = ed_.CurrentPage, next = page + (down ? 1 : -1);
    if (next >= 1 && next <= ed_.PageCount() && ed_.Page(next).Entry != cur.first) {
      for (size_t i = 0; i < shown_.size(); ++i) {
        const Spot& s = down ? shown_[i] : shown_[shown_.size() - 1 - i];
        if (down ? s.first > cur.first : s.first < cur.first) return s;
      }
    }
    return cur;
  }
  Spot Model(const Spot& cur, const Op& op) {
    const size_t n = shown_.size(), at = IndexOf(cur);
    switch (op.kind) {
      case kTab:
      case kEnter: return shown_[(at + 1) % n];
      case kBack: return shown_[(at + n - 1) % n];
      case kUp: return Vertical(cur, false);
      case kDown: return Vertical(cur, true);
      case kGoto: return GotoTarget(cur, op.arg);
      case kFirst: {
        for (const Spot& s : shown_)
          if (s.first == cur.first && VariantEditor::PageHolding(ed_, s.first, s.second) == ed_.CurrentPage) return s;
        return cur;
      }
      case kRowPrev:
      case kRowNext: {
        const int g = PageGroup();
        if (g == 0) return cur;
        const int row = std::max(1, ed_.Group(g).ShownRow) + (op.kind == kRowNext ? 1 : -1);
        if (row < 1 || row > ed_.Group(g).RowCount) return cur;
        // The row on display changes; the cursor goes to its first place
        // that takes input, or stays where it was.
        const int keep = ed_.Group(g).ShownRow;
        ed_.Group(g).ShownRow = row;
        shown_ = VariantEditor::OnDisplay(ed_);
        ed_.Group(g).ShownRow = keep;
        for (const Spot& s : shown_)
          if (s.first == cur.first && ed_.FindFieldGroup(s.second) == std::make_pair(g, row)) return s;
        return cur;
      }
      default: return cur;
    }
  }
  // Go-to: a place of the current task on display, chosen by the argument.
  Spot GotoTarget(const Spot& cur, uint32_t arg) {
    std::vector<Spot> own;
    for (const Spot& s : shown_)
      if (s.first == cur.first) own.push_back(s);
    return own.empty() ? cur : own[arg % own.size()];
  }
  // The first section of the current page.
  int PageGroup() {
    const TEditorPage& p = ed_.Page(ed_.CurrentPage);
    return p.GroupCount > 0 ? p.FirstGroup : 0;
  }
  void Apply(const Op& op) {
    switch (op.kind) {
      case kTab: VariantEditor::Step(ed_, kCmdNextField); break;
      case kEnter: VariantEditor::Step(ed_, kCmdEnterField); break;
      case kBack: VariantEditor::Step(ed_, kCmdPrevField); break;
      case kUp: VariantEditor::Step(ed_, kCmdFieldUp); break;
      case kDown: VariantEditor::Step(ed_, kCmdFieldDown); break;
      case kFirst: VariantEditor::Step(ed_, kCmdFirstField); break;
      case kGoto: {
        const Spot target = GotoTarget(Spot(ed_.CurrentEntry, ed_.CurrentField), op.arg);
        TFieldMove m;
        m.Command = kCmdGotoField;
        m.Field = uint16_t(target.second);
        ed_.MoveField(m);
        if (m.PageToShow != 0 && m.PageToShow != ed_.CurrentPage) {
          TPageSwitch sw;
          sw.Page = m.PageToShow;
          ed_.SwitchPage(sw);
        }
        break;
      }
      case kRowPrev:
      case kRowNext: {
        // The window's turner: the row changes, and the cursor goes to the
        // first place of the new row that takes input.
        const int g = PageGroup();
        if (g == 0) break;
        int32_t first = 0, row = 0;
        ed_.ChangeGroupRow(g, op.kind == kRowNext ? 1 : -1, first, row);
        shown_ = VariantEditor::OnDisplay(ed_);
        if (first > 0) {
          TFieldMove m;
          m.Command = kCmdGotoField;
          m.Field = uint16_t(first);
          ed_.MoveField(m);
        }
        break;
      }
      default: break;
    }
  }
  TDataEditor& ed_;
  std::vector<Spot> shown_;
};

TEST_P(VariantEditor, RandomMoveSequencesAgreeWithTheModel) {
  TDataEditor& ed = OpenOnFormPage();
  MoveSequences seq(ed);
  const int sequences = testkit::SequenceCount(30);
  std::mt19937 rng(uint32_t(std::hash<std::string>{}(GetParam()) & 0xffffffffu));
  for (int n = 0; n < sequences; ++n) {
    std::vector<MoveSequences::Op> ops(1 + rng() % 40);
    for (MoveSequences::Op& op : ops) {
      // Awkward steps are favoured: the same move again, and moves at
      // the ends of rows and tasks that Tab and the arrows reach.
      op = {MoveSequences::Kind(rng() % MoveSequences::kKinds), uint32_t(rng())};
      if (&op != &ops.front() && rng() % 4 == 0) op = *(&op - 1);
    }
    std::string failure = seq.Run(ops);
    if (failure.empty()) continue;
    ops = testkit::ShrinkSequence(ops, [&](const std::vector<MoveSequences::Op>& fewer) { return !seq.Run(fewer).empty(); });
    failure = seq.Run(ops);
    std::string moves;
    for (const MoveSequences::Op& op : ops) moves += MoveSequences::Name(op) + " ";
    FAIL() << "sequence " << n << ": " << moves << "- " << failure;
  }
}

// The variants whose statement task has a second index with duplicate keys.
class VariantDuplicates : public VariantEditor {};

// In a set, Tab past the first task's last editable place goes to the next
// task's page.
class VariantSet : public VariantEditor {
 protected:
  TFieldMove Tab(TDataEditor& ed, int32_t from) {
    ed.CurrentPage = page();
    ed.CurrentField = from;
    TFieldMove m;
    m.Command = kCmdNextField;
    ed.MoveField(m);
    return m;
  }
  int32_t singles() const { return int32_t(variant().placed.size()); }
  int rows() const { return int(variant().sectionRows.size()); }
};

// From the last cell of the section's last row.
TEST_P(VariantSet, TabFromTheLastRowsLastCellGoesToTheNextTask) {
  TDataEditor& ed = OpenOnFormPage();
  ASSERT_GT(ed.EntryCount(), 1);
  ed.Group(1).ShownRow = rows();
  const TFieldMove m = Tab(ed, singles() + int32_t(variant().sectionRows.back().size()) * rows());
  EXPECT_EQ(m.Field, kSwitchPageFirst);
  EXPECT_EQ(m.PageToShow, ed.Entry(2).FirstPage);
}

// From the last single field when the section's shown row is read-only (its
// values stored by a program).
TEST_P(VariantSet, TabPastAReadOnlyShownRowGoesToTheNextTask) {
  TDataEditor& ed = OpenOnFormPage();
  ASSERT_GT(ed.EntryCount(), 1);
  ed.Group(1).ShownRow = rows();
  for (const std::string& f : variant().sectionRows.back())
    TK2SetValIN(Complex(), FindComplexField(Complex(), f), kInByProgram, true);
  const TFieldMove m = Tab(ed, singles());
  EXPECT_EQ(m.Field, kSwitchPageFirst);
  EXPECT_EQ(m.PageToShow, ed.Entry(2).FirstPage);
}

// Up and Down go to the field above or below that shares more than an edge
// with the current one: along the single fields, from the last into the
// section's shown row and back, and not sideways between a row's cells
// (the other rows are not on display: Down from the shown row goes on past
// the section, which ends the page: it stays, or in a set goes to the next
// task's page; the page turner changes the row).
TEST_P(VariantEditor, UpAndDownGoToTheFieldAboveAndBelow) {
  TDataEditor& ed = OpenOnFormPage();
  const int32_t n = int32_t(variant().placed.size()), cell1 = n + 1, cell2 = n + 2;
  struct Case {
    int16_t command;
    int32_t from, to;
  };
  const bool set = ed.EntryCount() > 1;
  std::vector<Case> cases = {{kCmdFieldUp, 2, 2},          {kCmdFieldDown, n, cell1}, {kCmdFieldUp, cell1, n},
                             {kCmdFieldUp, cell2, n},      {kCmdFieldDown, cell1, set ? kSwitchPageFirst : cell1},
                             {kCmdFieldDown, cell2, set ? kSwitchPageFirst : cell2}};
  for (int32_t p = 2; p < n; ++p) {
    cases.push_back({kCmdFieldDown, p, p + 1});
    cases.push_back({kCmdFieldUp, p + 1, p});
  }
  for (const Case& c : cases) {
    ed.CurrentPage = page();
    ed.CurrentField = c.from;
    TFieldMove m;
    m.Command = c.command;
    ed.MoveField(m);
    EXPECT_EQ(m.Field, c.to) << "command " << c.command << " from place " << c.from;
  }
}

// The record-entry function asks for OBDOBI: the record action names its
// place, and the window's go-to reaches it from the page it starts on,
// described for its field editor.
TEST_P(VariantEditor, TheEntryFunctionsFieldIsReachedOnOpening) {
  TDataEditor& ed = Open();
  TRecordAction a;
  a.Action = 0;
  callbacks.RecordAction(a);
  EXPECT_EQ(a.TargetField, PlaceOf("OBDOBI")) << ::testing::PrintToString(ui.Texts());
  ed.CurrentPage = 1;
  TFieldMove m;
  m.Command = kCmdGotoField;
  m.Field = uint16_t(PlaceOf("OBDOBI"));
  ed.MoveField(m);
  EXPECT_EQ(m.Field, PlaceOf("OBDOBI"));
  EXPECT_NE(m.TypeCode, 0);
  EXPECT_EQ(m.PageToShow, page() == 1 ? 0 : page());
}

// Leaving FI runs the check of FI: 150 is refused, 50 passes; leaving FC
// with any text runs no check.
TEST_P(VariantEditor, LeavingAFieldRunsItsOwnOnlineCheck) {
  TDataEditor& ed = OpenOnFormPage();
  ASSERT_NE(OnlineProgramOf(CurrentTask), nullptr) << ::testing::PrintToString(ui.Texts());
  Reports();
  Type(ed, "FI", "150");
  EXPECT_EQ(Reports(), std::vector<std::string>{"K1 : Hodnota nad 100\r\n     Opravte ji.\r\n"});
  Type(ed, "FI", "50");
  EXPECT_EQ(Reports(), std::vector<std::string>{});
  Type(ed, "FC", "150");
  EXPECT_EQ(Reports(), std::vector<std::string>{});
}

// A value typed and saved is on disk and shown again after moving away
// and back; the other statement keeps its own.
TEST_P(VariantEditor, ATypedValueIsSavedAndShownAgain) {
  TDataEditor& ed = OpenOnFormPage();
  Type(ed, "FC", "gama");
  bool modified = true;
  ed.RunEditorCommand(kCmdSave, modified);
  EXPECT_EQ(Complex()->State, kRecClean) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(Act(ed, 3).Refusal, kRefuseNone);
  ExpectShows(1);
  EXPECT_EQ(Act(ed, 2).Refusal, kRefuseNone);
  EXPECT_EQ(Shown("FC"), "gama");
  EXPECT_EQ(Get("FC"), "gama      ");
}

// Yes to the question deletes the statement shown and the editor shows the
// other one. A form of several entries neither creates nor deletes
// statements.
TEST_P(VariantEditor, ADeleteRemovesTheStatementShown) {
  TDataEditor& ed = OpenOnFormPage();
  ui.Clear();
  ui.Queue(ui::YesNoAnswer::Yes);
  const TRecordAction a = Act(ed, 8);
  if (ed.EntryCount() > 1) {
    EXPECT_EQ(a.Refusal, kRefuseDelete);
    EXPECT_EQ(Cp1250ToUtf8(ui.Texts().back()), "Výkazy tohoto typu nelze z datového editoru rušit !");
    EXPECT_EQ(LiveRecCount(Complex()), 2);
    ExpectShows(0);
    return;
  }
  EXPECT_EQ(a.Refusal, kRefuseNone) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(LiveRecCount(Complex()), 1);
  ExpectShows(1);
}

// "tisk" prints the page once for row 1 and once for every other filled row
// of the repeated section, each with the texts the form shows; the screen
// shows the section afterwards as it did before.
TEST_P(VariantEditor, PrintingTakesTheFormsTextsForEachFilledRow) {
  std::vector<std::string> sheets;
  FormLib().PrintOpen = [](int32_t, int32_t, bool, const std::string&) { return 0; };
  FormLib().PrintPage = [&](int32_t, int32_t, const std::string&) {
    sheets.push_back(SheetTexts());
    return 0;
  };
  FormLib().PrintClose = [] { return 0; };
  TDataEditor& ed = OpenOnFormPage();
  const std::vector<std::string> before = SectionTexts();
  ui.Queue(ui::PrintRangeChoice{page(), page(), true});
  ed.PrintStatement();
  EXPECT_EQ(sheets, ExpectedSheets(0));
  EXPECT_EQ(SectionTexts(), before);
}

// "do XLS" writes a sheet per row of the repeated section with the texts the
// form shows in that row; a spreadsheet reader finds them in the workbook.
TEST_P(VariantEditor, ToXlsWritesEachRowsShownTexts) {
  const size_t rows = variant().sectionRows.size();
  OpenOnFormPage();
  const std::vector<std::string> before = SectionTexts();
  ToXls();
  ASSERT_EQ(Cp1250ToUtf8(ui.Texts().back()), "Export do XLS proveden.");
  // The screen shows the section as it did before.
  EXPECT_EQ(SectionTexts(), before);
  std::string described;
  ASSERT_EQ(testkit::RunPython(R"(
import sys, openpyxl
for ws in openpyxl.load_workbook(sys.argv[1]).worksheets:
    print(ws.title, "|".join(("" if ws[c].value is None else str(ws[c].value)).strip() for c in ("B3", "C3")))
)",
                               {dir / "Vykaz.xlsx"}, &described),
            0)
      << described;
  std::string expected;
  for (size_t r = 0; r < rows; ++r)
    expected += "OA101-" + std::to_string(r + 1) + " " + variant().Shown(0, variant().sectionRows[r][0]) + "|" +
                variant().Shown(0, variant().sectionRows[r][1]) + "\n";
  EXPECT_EQ(described, expected);
}

// The key search over the identifier's index finds each statement by its
// ICO and OBDOBI from another one; over an index with duplicate keys it
// stands on the first statement of the key typed.
TEST_P(VariantEditor, TheKeySearchFindsEachStatement) {
  const auto& statements = variant().statements;
  SelectKeyAfterWrite(Complex(), 1);
  int parts = 0;
  ASSERT_TRUE(PrepareKeyEntry(CurrentTask, parts)) << Cp1250ToUtf8(ErrorText);
  ASSERT_EQ(parts, 2);
  for (size_t s = 0; s < statements.size(); ++s) {
    GotoRec(Complex(), int32_t((s + 1) % statements.size() + 1));
    EXPECT_TRUE(SearchByKey(CurrentTask, {statements[s][0].value, statements[s][1].value}, 0)) << s;
    EXPECT_EQ(Complex()->RecNo, int32_t(s + 1)) << s;
  }
  if (variant().Entry().module.keys.size() < 2) return;
  SelectKeyAfterWrite(Complex(), 2);
  ASSERT_TRUE(PrepareKeyEntry(CurrentTask, parts)) << Cp1250ToUtf8(ErrorText);
  GotoRec(Complex(), 2);
  EXPECT_TRUE(SearchByKey(CurrentTask, {"alfa"}, 0));
  EXPECT_EQ(Complex()->RecNo, 1);
  EXPECT_TRUE(ui.shown().empty()) << ::testing::PrintToString(ui.Texts());
}

// A key range (Alt+G) from the second statement's key to the same keeps
// the editor on that statement: the first, the last, the next and the
// previous statement are all it.
TEST_P(VariantEditor, AKeyRangeKeepsTheEditorWithinIt) {
  TDataEditor& ed = OpenOnFormPage();
  const auto& second = variant().statements[1];
  ui.Clear();
  ui.Queue(std::vector<std::string>{second[0].value, second[1].value});
  ui.Queue(std::vector<std::string>{second[0].value, second[1].value});
  bool modified = false;
  ed.RunEditorCommand(kCmdKeyRange, modified);
  EXPECT_EQ(Complex()->RecNo, 2) << ::testing::PrintToString(ui.Texts());
  for (const int action : {1, 4, 3, 2}) {
    EXPECT_EQ(Act(ed, action).Refusal, kRefuseNone) << action;
    EXPECT_EQ(Complex()->RecNo, 2) << action;
  }
  ExpectShows(1);
}

// Over an index with duplicate keys a range of one key holds every
// statement of that key: the first and the last of them are the first and
// the last statement.
TEST_P(VariantDuplicates, AKeyRangeOfADuplicateKeyHoldsAllItsStatements) {
  TDataEditor& ed = OpenOnFormPage();
  SelectKeyAfterWrite(Complex(), 2);
  ui.Clear();
  ui.Queue(std::vector<std::string>{"alfa"});
  ui.Queue(std::vector<std::string>{"alfa"});
  bool modified = false;
  ed.RunEditorCommand(kCmdKeyRange, modified);
  ASSERT_EQ(Complex()->KeyNo, 2) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(Act(ed, 4).Refusal, kRefuseNone);
  EXPECT_EQ(Complex()->RecNo, 2);
  EXPECT_EQ(Act(ed, 1).Refusal, kRefuseNone);
  EXPECT_EQ(Complex()->RecNo, 1);
}

// The record overview of a statement names each of its fields (by its alias
// where it has one) with the text of its value.
TEST_P(VariantEditor, TheRecordOverviewShowsEveryValue) {
  GotoRec(Complex(), 1);
  TProtokol p;
  SetProtokolFile(p, platform::PathFromOs(dir / "over.txt"), false);
  bool abort = false;
  OpenProtokol(p, false, &abort);
  editor::WriteRecordOverview(p);
  CloseProtokol(p);
  const std::string text = Cp1250ToUtf8(testkit::ReadWholeFile(dir / "over.txt"));
  for (const testkit::VariantValue& x : variant().statements[0]) {
    std::string name = x.field;
    for (const testkit::CheckField& f : variant().Entry().fields)
      if (f.name == x.field && !f.alias.empty()) name = f.alias;
    const size_t at = text.find("   " + name + "=");
    ASSERT_NE(at, std::string::npos) << name << "\n" << text;
    const std::string line = text.substr(at, text.find('\r', at) - at);
    EXPECT_NE(line.find(" " + x.shown), std::string::npos) << line;
  }
}

// "z XLS" on the section's first cell takes the area of the first sheet
// that "do XLS" wrote back into the row after it was changed.
TEST_P(VariantEditor, FromXlsTakesARowWrittenToXlsBack) {
  TDataEditor& ed = OpenOnFormPage();
  ToXls();
  ASSERT_EQ(Cp1250ToUtf8(ui.Texts().back()), "Export do XLS proveden.");
  const std::vector<std::string>& row = variant().sectionRows[0];
  const std::string a = Get(row[0]), b = Get(row[1]);
  Set(row[0], "zz");
  Set(row[1], "99");
  XlsImportDialog() = [this](TXlsImportSelection& sel) {
    TXlsReadBook book;
    std::string error;
    if (!ReadXlsWorkbook(platform::PathFromOs(dir / "Vykaz.xlsx"), book, error)) return false;
    sel.FileName = platform::PathFromOs(dir / "Vykaz.xlsx");
    sel.SheetIndex = 0;
    sel.Left = 1;
    sel.Right = 2;
    sel.Top = sel.Bottom = 2;
    TakeXlsArea(&book.Sheets[0], sel);
    return true;
  };
  ui.Clear();
  ui.Queue(ui::YesNoAnswer::Yes);
  ui.Queue(ui::Button::Ok);
  ed.CurrentPage = page();
  ed.CurrentField = int32_t(variant().placed.size()) + 1;
  bool modified = false;
  ed.RunEditorCommand(kCmdFromXls, modified);
  XlsImportDialog() = nullptr;
  EXPECT_TRUE(modified) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(Get(row[0]), a);
  EXPECT_EQ(Get(row[1]), b);
}

INSTANTIATE_TEST_SUITE_P(Matrix, VariantEditor, ::testing::ValuesIn(testkit::TaskVariantIds()),
                         [](const auto& info) { return info.param; });

// The code-list roads over the variants whose statement task has a coded
// field with a legend: the picker offers the codes of the statement's region
// in the order by code (those of a linked dBASE-style table as a complex's)
// and its choice comes back, and the code's name stands in the field's
// legend, for each statement.
class VariantCodes : public VariantEditor {
 protected:
  // The coded field's place, object, row and column: a single field or a
  // cell of the section's first row.
  std::tuple<int32_t, int, int, int> CodedPlace() {
    const testkit::TaskVariant& v = variant();
    const auto& row = v.sectionRows[0];
    const auto cell = std::find(row.begin(), row.end(), v.codedField);
    if (cell == row.end()) return {PlaceOf(v.codedField), 63 + PlaceOf(v.codedField), 0, 0};
    const int c = int(cell - row.begin());
    return {int32_t(v.placed.size()) + 1 + c, 128, 1, c + 1};
  }
};

TEST_P(VariantCodes, ThePickerOffersTheRegionsCodesAndTheLegendNamesTheCode) {
  TDataEditor& ed = OpenOnFormPage();
  std::vector<std::string> offered;
  editor::CodeListPickerPort() = [&](const editor::CodeListPickRequest& r, std::string& chosen) {
    editor::CodeListRow row;
    bool atEnd = false;
    while (r.source.fetchNext(row, atEnd) && !atEnd) offered.push_back(row[0]);
    if (offered.empty()) return editor::CodeListPick::Closed;
    chosen = offered.back();
    return editor::CodeListPick::Chosen;
  };
  const auto [place, object, row, column] = CodedPlace();
  TFieldMove m;
  m.Command = kCmdGotoField;
  m.Field = uint16_t(place);
  callbacks.MoveField(m);
  std::string chosen;
  ASSERT_TRUE(m.CodeList);
  EXPECT_EQ(editor::PickFromFieldList(callbacks, this, "0002", chosen), editor::CodeListPick::Chosen)
      << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(offered, variant().PickerCodes());
  EXPECT_EQ(chosen, variant().PickerCodes().back());

  SetLegend(CurrentTask, place, 1);
  for (size_t statement = 0; statement < variant().codeNames.size(); ++statement) {
    const std::string& name = variant().codeNames[statement];
    GotoRec(Complex(), int32_t(statement + 1));
    ed.UpdatePageFieldTexts(page());
    EXPECT_EQ(Legend(1, page(), object, row, column), std::string("\1\1") + char(name.size()) + name) << statement;
  }
}

INSTANTIATE_TEST_SUITE_P(Matrix, VariantCodes, ::testing::ValuesIn(testkit::TaskVariantIds(testkit::HasCodes)),
                         [](const auto& info) { return info.param; });

// The legend column that the task's description and form map give the
// repeated section: each row the section shows passes, with its coded
// cell, the name of its own code.
class VariantLegends : public VariantEditor {};

TEST_P(VariantLegends, EachShownRowPassesTheNameOfItsOwnCode) {
  const testkit::TaskVariant& v = variant();
  TDataEditor& ed = OpenOnFormPage();
  const auto& cells = v.sectionRows[0];
  const int column = int(std::find(cells.begin(), cells.end(), v.legendField) - cells.begin()) + 1;
  for (int row = 1; row <= int(v.legendNames.size()); ++row) {
    int32_t first = 0, shown = row;
    ed.ChangeGroupRow(1, 0, first, shown);
    ASSERT_EQ(ed.Group(1).ShownRow, row);
    const std::string& name = v.legendNames[size_t(row - 1)];
    EXPECT_EQ(Legend(1, page(), 128, row, column), std::string("\1\1") + char(name.size()) + name) << "row " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(Matrix, VariantLegends, ::testing::ValuesIn(testkit::TaskVariantIds(testkit::HasLegends)),
                         [](const auto& info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(Matrix, VariantSet, ::testing::ValuesIn(testkit::TaskVariantIds(testkit::IsSet)),
                         [](const auto& info) { return info.param; });

// A statement opened through its sheet's form part: the sheet's map is read
// from the part's .wpo into the sheet's own places, and again at every
// opening of the editor, which neither doubles the places nor refuses the
// map as a second one.
class VariantSheetMaps : public VariantEditor {};

TEST_P(VariantSheetMaps, ReopeningAStatementThroughItsSheetsPartReadsTheSheetsMapAgain) {
  const testkit::TaskVariant& v = variant();
  const std::string sheet = v.Entry().module.caseValues[0];
  QvoParam = std::make_unique<TQvoParam>();
  QvoParam->JeIndDist = 1;
  QvoParam->CurrentIco = v.statements[0][0].value;
  TQvoRespondent r;
  r.Ico = QvoParam->CurrentIco;
  r.Vykazy = sheet;
  QvoParam->Respondents.push_back(r);
  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE("opening " + std::to_string(opening));
    ui.Clear();
    texts.clear();
    opened = 0;  // the part's handle is 1 at each opening
    OpenOnFormPage();
    ASSERT_NE(DataEditor(), nullptr) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(CurrentTask->CurSheet, 1);
    EXPECT_EQ(GetFieldPlaceCount(CurrentTask), int(v.placed.size()));
    ExpectShows(0);
    CloseDataEditor();
  }
}

// A new statement has no sheet until its CASE value is typed. Where every
// sheet has a map of its own and the base record none, the first sheet's map
// is lent meanwhile: the CASE field is on display, alone, and the value
// typed there chooses the sheet whose fields then take input.
TEST_P(VariantSheetMaps, ANewStatementShowsItsCaseFieldToChooseTheSheet) {
  const testkit::TaskVariant& v = variant();
  TDataEditor& ed = OpenOnFormPage();
  ed.MayCreateDelete = true;
  Act(ed, 7);
  ASSERT_TRUE(ed.NewRecordMode);
  ASSERT_EQ(CurrentTask->CurSheet, 0);
  const std::vector<Spot> blank = OnDisplay(ed);
  ASSERT_EQ(blank.size(), 1u);
  const int caseField = SheetsOf(*CurrentTask).CaseFieldNo;
  EXPECT_EQ(PlaceAt(CurrentTask, blank[0].second).DbField, caseField);
  PutAt(ed, blank[0]);
  ui.Clear();
  Set(v.Entry().module.caseFieldName, v.Entry().module.caseValues[1]);
  TFieldExit e;
  e.Command = kCmdNextField;
  e.Field = blank[0].second;
  e.Changed = true;
  ed.FieldExit(e);
  EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(CurrentTask->CurSheet, 2);
  EXPECT_GT(OnDisplay(ed).size(), 1u);
}

// A stored statement whose CASE value is blank has no sheet; the editor
// lends it a map to show it by. The respondent's form parts, read when the
// editor comes to that statement, go into no map: the map lent, the base
// record's and every sheet's stay as they were for the statements that
// show them, though the parts' map places the fields elsewhere.
TEST_P(VariantSheetMaps, AStatementWithoutASheetReadsItsRespondentsPartsIntoNoMap) {
  const testkit::TaskVariant& v = variant();
  const std::string ico = v.statements[0][0].value;
  ASSERT_EQ(v.statements[0][1].field, "OBDOBI");
  // Its identifier follows the first statement's in key order.
  Add(ico, v.statements[0][1].value.substr(0, 3) + "4", {{"FC", "bez"}, {"IKV", "1204"}});
  testkit::WriteWholeFile(dir / "VYKX.wpo", testkit::ScrambledModuleText("mapa\r\nICO " + std::to_string(page()) +
                                                                         " 64 0 0 150 250 20 5;\r\n"));
  partPages["VYKX"] = page();
  QvoParam = std::make_unique<TQvoParam>();
  QvoParam->JeIndDist = 1;
  QvoParam->CurrentIco = ico;
  TQvoRespondent r;
  r.Ico = ico;
  r.Vykazy = "VYKX";
  QvoParam->Respondents.push_back(r);
  CurrentTask->IdentFlag = 1;  // the form changes with the respondent's statements
  TDataEditor& ed = OpenOnFormPage();
  ASSERT_TRUE(ed.DynamicForms);
  ASSERT_EQ(CurrentTask->CurSheet, 1);
  auto maps = [&] {
    std::vector<std::vector<uint8_t>> out = {CurrentTask->FormFieldNames, CurrentTask->FormPlaces};
    for (const TTaskVlozka& sheet : SheetsOf(*CurrentTask).Sheets) {
      out.push_back(sheet.FormFieldNames);
      out.push_back(sheet.FormPlaces);
    }
    return out;
  };
  const auto before = maps();
  ui.Clear();
  EXPECT_EQ(Act(ed, 3).Refusal, kRefuseNone);
  // The variant's program greets the records it leaves and enters; no box
  // says the form could not be changed.
  for (const std::string& t : ui.Texts()) EXPECT_EQ(Cp1250ToUtf8(t).find("Výměna pozadí"), std::string::npos) << t;
  ASSERT_EQ(Get("FC"), "bez       ");
  ASSERT_EQ(CurrentTask->CurSheet, 0);
  EXPECT_TRUE(maps() == before);
}

// A code list as the task being edited. A plain one activates, but the
// statement editor takes only tasks that name a form archive: with the code
// list alone active it refuses in Czech, opens nothing and leaves the codes
// as they were. A dBASE-style table is data a task reaches through its
// links: activated as the task itself (its table the data of period 0) it
// is refused for want of a TK2/TK3 complex, its table unchanged.
TEST_F(EditorTest, ACodeListAsTheEditedTaskIsRefusedInCzech) {
  ASSERT_TRUE(testkit::ActivateVariant(testkit::FindTaskVariant("RelationFirst"), dir.path()));
  ASSERT_TRUE(testkit::CodeListTask("cis").Activate(dir.path())) << Cp1250ToUtf8(ErrorText + DataErrorText);
  ASSERT_EQ(ActiveTaskCount(), 1);
  ASSERT_EQ(CurrentTask->Name, "cis");
  ui.Clear();
  OpenDataEditor(nullptr, false);
  EXPECT_EQ(DataEditor(), nullptr);
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{Utf8ToCp1250("Nebyla nalezena žádná odpovídající úloha !")});
  EXPECT_EQ(LiveRecCount(Complex()), 3);
  testkit::CheckTask::Deactivate();

  ASSERT_TRUE(testkit::ActivateVariant(testkit::FindTaskVariant("DbaseCodeList"), dir.path()));
  testkit::CheckTask::Deactivate();
  std::filesystem::copy_file(dir / "cd/cd.dbf", dir / "cd/cd0.dbf");
  const std::string table = testkit::ReadWholeFile(dir / "cd/cd0.dbf");
  testkit::CheckTask cd;
  cd.name = "cd";
  cd.period = "0";
  EXPECT_FALSE(cd.Activate(dir.path()));
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Chyba při generování tabulky polí primárního souboru úlohy cd");
  EXPECT_EQ(testkit::ReadWholeFile(dir / "cd/cd0.dbf"), table);
}

// A code list chosen as the task has no statement identifier, so none of
// its codes is a statement: "Správa výkazů" (where statements are exported)
// and "nový výkaz" say so in Czech, and no empty window opens.
TEST_F(EditorTest, ACodeListAsTheTaskHasNoStatementsToManageOrExport) {
  ASSERT_TRUE(testkit::ActivateVariant(testkit::FindTaskVariant("RelationFirst"), dir.path()));
  ASSERT_TRUE(testkit::CodeListTask("cis").Activate(dir.path())) << Cp1250ToUtf8(ErrorText + DataErrorText);
  ASSERT_EQ(CurrentTask->Name, "cis");
  ASSERT_GT(LiveRecCount(Complex()), 1);
  int windows = 0;
  StatementManagerWindow() = [&](TStatementManager&) { ++windows; };
  ui.Clear();
  ShowStatementManager();
  EXPECT_EQ(windows, 0);
  ShowNewStatementForm();
  std::vector<std::string> texts;
  for (const std::string& t : ui.Texts()) texts.push_back(Cp1250ToUtf8(t));
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Úloha cis nemá identifikátor výkazu, výkazy v ní nelze spravovat ani exportovat !",
                       "Úloha cis nemá identifikátor výkazu, nové výkazy v ní nelze zakládat !"}));
  EXPECT_EQ(LiveRecCount(Complex()), 3);
  StatementManagerWindow() = nullptr;
}

// A statement task whose definition gives no identifier cannot tell its
// statements apart: the editor says so in Czech for any number of records
// (it opened over one and refused two with the index's internal text).
TEST_F(EditorTest, ATaskWithoutAnIdentifierIsRefusedInCzech) {
  Install(Task("vyk", "vyk.v01"));
  Add("11111111", "1203");
  Add("22222222", "1203");
  CurrentTask->IdentDef.clear();
  ui.Clear();
  OpenDataEditor(nullptr, false);
  EXPECT_EQ(DataEditor(), nullptr);
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{
                            Utf8ToCp1250("Úloha vyk nemá identifikátor výkazu, výkazy v ní nelze pořizovat !")});
}

INSTANTIATE_TEST_SUITE_P(Matrix, VariantSheetMaps, ::testing::ValuesIn(testkit::TaskVariantIds(testkit::HasSheetMaps)),
                         [](const auto& info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(Matrix, VariantDuplicates,
                         ::testing::ValuesIn(testkit::TaskVariantIds(testkit::HasDuplicateKeys)),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace qvo::editortest
