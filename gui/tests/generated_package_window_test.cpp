// Generated task packages (testkit/package_gen.h) in the editor's own
// window: the keys walk every field of the statement and the window closed
// with save leaves every record as it was; a value typed into a field of
// each type is stored and shown again when the window is opened anew; and
// the program itself, started on the package's folder, prints the typed
// values and the identifier to PDF.
//
// The road takes a stored statement the keys reach and may leave; without
// one it makes its own with "nový výkaz" and a whole identifier, as a user
// does, or, where the first statement may not be left (its identifier
// shorter than its fields), puts that one's FI right as the on-line check
// asks.
//
// CI runs a handful of seeds; QVO_GEN_COUNT=N (and QVO_GEN_SEED, the first
// seed) runs more, QVO_GEN_KNOWN_FAULTS=1 over every dimension.
#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>

#include "common/dates.h"
#include "common/filewrap.h"
#include "db/recordlayer.h"
#include "editor/editorcommands.h"
#include "editor/panelvalue.h"
#include "editor/recordsteps.h"
#include "gui/dataedit.h"
#include "gui/fieldeditors.h"
#include "gui/tests/demo_program.h"
#include "gui/tests/editor_window_helpers.h"
#include "shell/ports.h"
#include "testkit/editor/statement_fixture.h"
#include "testkit/package_gen.h"
#include "testkit/pdf_words.h"

namespace qvo::qt {
namespace {

std::vector<int> Seeds() {
  std::vector<int> out;
  const int first = testkit::FirstGeneratedSeed();
  for (int seed = first; seed < first + testkit::GeneratedPackageCount(8); ++seed) out.push_back(seed);
  return out;
}

std::string Trimmed(std::string t) {
  while (!t.empty() && t.back() == ' ') t.pop_back();
  while (!t.empty() && t.front() == ' ') t.erase(t.begin());
  return t;
}

// A number as the editor shows it, read back ("3,00" and "3.00" alike).
double Number(std::string t) {
  t = Trimmed(t);
  std::replace(t.begin(), t.end(), ',', '.');
  t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
  char* end = nullptr;
  const double x = std::strtod(t.c_str(), &end);
  return end && *end == 0 && !t.empty() ? x : std::nan("");
}

// A field typed into: its DB field, what its type lets be typed, and the
// text its stored value must read as.
struct Typed {
  std::string field;
  std::string dbField;  // its DB field's name (its alias, where it has one)
  char type = 'C';
  std::string text;
  int place = 0;  // its place among the form's fields (1-based)
  bool ident = false;  // a component of the road's new statement's identifier
};

class GeneratedPackageWindow : public editortest::EditorTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    InstallQtEditorWindow();
    host.resize(1000, 700);
    package = testkit::GeneratePackage(
        GetParam(), std::getenv("QVO_GEN_KNOWN_FAULTS") ? testkit::AllDims() : testkit::GeneratedDims());
    variant = package.Variant();
    ASSERT_NO_FATAL_FAILURE(InstallWrittenVariant(variant));
    MainWindowPort().Post = [this](int message, int, int) { closedByWindow |= message == WM_MAIN_EDITOR_CLOSED; };
  }
  void TearDown() override {
    MainWindowPort().Post = nullptr;
    EditorTest::TearDown();
    QCoreApplication::processEvents();
  }
  void Key(TDataEditPanel* p, int key, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QWidget* target = p->CurrentEditor() ? static_cast<QWidget*>(p->CurrentEditor()) : p;
    QTest::keyClick(target, Qt::Key(key), m);
    QCoreApplication::processEvents();
  }
  // Every record of every active task, whole, in key order.
  static std::vector<std::string> Records() {
    std::vector<std::string> out;
    for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) {
      TDataComplex* c = ActiveTask(n)->Complex.get();
      if (!c) continue;
      const int32_t at = c->RecNo;
      for (GoTop(c); !c->AtEnd; GoNext(c))
        out.push_back(ActiveTask(n)->Name + ":" +
                      std::string(reinterpret_cast<const char*>(c->Buffer), size_t(c->RecordLength())));
      if (at > 0) GotoRec(c, at);
    }
    return out;
  }
  // Esc, the closing confirmed (and its save), as the main window closes it.
  void CloseWithSave(TDataEditPanel* p) {
    ui.Queue(ui::YesNoAnswer::Yes);
    ui.Queue(ui::YesNoAnswer::Yes);
    closedByWindow = false;
    Key(p, Qt::Key_Escape);
    EXPECT_TRUE(closedByWindow) << ::testing::PrintToString(ui.Texts());
    CloseDataEditor();
    ui.Clear();
  }
  void Save() {
    for (QPushButton* b : host.findChild<TDataEdit*>()->Footer()->Buttons())
      if (b->property("tag").toInt() == kCmdSave) {
        QTest::mouseClick(b, Qt::LeftButton);
        QCoreApplication::processEvents();
        return;
      }
    ADD_FAILURE() << "no zápis";
  }
  // The statement task, current again (the keys may have gone on into a
  // further task of its set).
  TTaskRec* Entry() const {
    for (uint16_t n = 1; n <= ActiveTaskCount(); ++n)
      if (ActiveTask(n)->Name == variant.Entry().name) {
        SetCurrentTask(ActiveTask(n));
        return ActiveTask(n);
      }
    return CurrentTask;
  }
  // The statement the road works on, and how it gets there.
  struct Road {
    enum Kind {
      Stored,    // a stored statement, Steps F12 presses from the first
      New,       // one the road makes itself with "nový výkaz"
      PutRight,  // the first, its FI put right as the check asks
      None,
    } kind = None;
    int steps = 0;
    int32_t record = 0;  // its record (New: the first statement's until its own is written)
    std::string why;     // None: why no statement is reached
  };
  // The identifier's components, in their order.
  std::vector<std::string> Components() const {
    std::vector<std::string> out;
    const std::string& ident = variant.Entry().module.identDef;
    for (size_t from = 0, plus; from <= ident.size(); from = plus + 1) {
      plus = std::min(ident.find('+', from), ident.size());
      out.push_back(ident.substr(from, plus - from));
    }
    return out;
  }
  // Whether the current statement's identifier fills every component's
  // whole width, as one the program makes does: the keys leave only such a
  // statement (a move from any other is refused).
  bool IdentWhole() const {
    for (const std::string& name : Components())
      if (Trimmed(Get(name)).size() != Get(name).size()) return false;
    return true;
  }
  int32_t Fi() const {
    TDataComplex* c = Complex();
    int32_t value = 0;
    std::memcpy(&value, c->Buffer + c->Fields->Fields[size_t(FindComplexField(c, "FI") - 1)].Offset, 4);
    return value;
  }
  // The first statement, in key order, whose FI is not above 100 (the
  // on-line check keeps the cursor in a larger one), so long as F12 reaches
  // it through statements with whole identifiers. Without one, a statement
  // of the road's own, made with "nový výkaz" as a user makes one, where
  // the first statement may be left; else the first statement, its FI put
  // right as the check asks.
  Road PlanRoad() const {
    TDataComplex* c = Complex();
    Road road;
    int steps = 0;
    for (GoTop(c); !c->AtEnd; GoNext(c), ++steps) {
      if (Fi() <= 100) {
        road.kind = Road::Stored;
        road.steps = steps;
        road.record = c->RecNo;
        return road;
      }
      if (!IdentWhole()) break;
    }
    GoTop(c);
    if (c->AtEnd) {
      road.why = "no statement stored";
      return road;
    }
    road.kind = IdentWhole() ? Road::New : Road::PutRight;
    road.record = c->RecNo;
    return road;
  }
  // The new statement's identifier: an ICO before every generated one, so
  // that the editor opens on it, and each component at its whole width.
  static constexpr const char* kNewIco = "00000019";
  std::vector<Typed> NewIdent() const {
    std::vector<Typed> out;
    for (const std::string& name : Components()) {
      Typed t;
      t.field = t.dbField = name;
      t.type = 'C';
      t.place = int(std::find(variant.placed.begin(), variant.placed.end(), name) - variant.placed.begin()) + 1;
      const int32_t m = FindComplexField(Complex(), name);
      const size_t width = m > 0 ? Complex()->Fields->Fields[size_t(m - 1)].Length : 0;
      t.text = name == "ICO" ? kNewIco : name == "OBDOBI" ? std::string("201203").substr(6 - width) : std::string(width, 'N');
      t.ident = true;
      out.push_back(t);
    }
    return out;
  }
  // The place of the field choosing the insert sheet (0: none).
  int CasePlace() const {
    const auto at = std::find(variant.placed.begin(), variant.placed.end(), "TYP");
    return variant.Entry().module.caseFieldName.empty() || at == variant.placed.end()
               ? 0
               : int(at - variant.placed.begin()) + 1;
  }
  // "nový výkaz" on the opened editor: false (with the road put right
  // instead) where this editor makes none; the sheet chosen first where a
  // field chooses it.
  bool StartNewStatement(TDataEditPanel* p, Road& road) {
    if (!DataEditor()->MayCreateDelete) {
      road.kind = Road::PutRight;
      return false;
    }
    bool clicked = false;
    for (QPushButton* b : host.findChild<TDataEdit*>()->Footer()->Buttons())
      if (b->property("tag").toInt() == kCmdNewStatement) {
        QTest::mouseClick(b, Qt::LeftButton);
        QCoreApplication::processEvents();
        clicked = true;
        break;
      }
    EXPECT_TRUE(clicked) << "no nový výkaz";
    EXPECT_TRUE(IsNewRecord(Complex())) << ::testing::PrintToString(ui.Texts());
    // The entry function leaves the cursor in OBDOBI, or in the field
    // choosing the sheet while none is chosen; ICO is before either.
    const int from = CasePlace() ? CasePlace() : 2;
    EXPECT_EQ(p->CurrentField(), from);
    if (CasePlace() && p->CurrentEditor()) TypeText(p->CurrentEditor(), "S1");
    for (int n = 1; n < from; ++n) Key(p, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(p->CurrentField(), 1);
    return true;
  }
  // The road's own statement, once written: the first in key order.
  int32_t NewStatementRecord() {
    Entry();
    GoTop(Complex());
    EXPECT_FALSE(Complex()->AtEnd);
    EXPECT_EQ(Get("ICO"), kNewIco) << ::testing::PrintToString(ui.Texts());
    return Complex()->AtEnd ? 0 : Complex()->RecNo;
  }
  // FI put right, as the check's "Opravte ji." asks.
  Typed FiPutRight() const {
    return {"FI", "FI", 'I', "42",
            int(std::find(variant.placed.begin(), variant.placed.end(), "FI") - variant.placed.begin()) + 1};
  }
  // The road made ready for a walk that types nothing: the road's own
  // statement made and written with its identifier alone, or the first
  // statement's FI put right and written; then it is a stored statement
  // the editor opens on.
  void Prepare(Road& road) {
    if (road.kind != Road::New && road.kind != Road::PutRight) return;
    Entry();
    TDataEditPanel* p = testing::OpenEditorPanel(host, ui);
    ASSERT_NE(p, nullptr);
    std::vector<Typed> typed;
    if (road.kind == Road::New && StartNewStatement(p, road))
      typed = NewIdent();
    else
      typed = {FiPutRight()};
    for (const Typed& t : typed) {
      ASSERT_TRUE(TabTo(p, t.place)) << t.field;
      p->CurrentEditor()->selectAll();
      TypeText(p->CurrentEditor(), t.text);
    }
    Save();
    CloseWithSave(p);
    if (road.kind == Road::New) road.record = NewStatementRecord();
    road.kind = Road::Stored;
  }
  // The editor opened and moved on to the worked statement.
  TDataEditPanel* OpenOnWorked(int steps, int32_t record) {
    Entry();
    TDataEditPanel* p = testing::OpenEditorPanel(host, ui);
    if (!p) return nullptr;
    for (int n = 0; n < steps; ++n) Key(p, Qt::Key_F12);
    EXPECT_EQ(Complex()->RecNo, record) << ::testing::PrintToString(ui.Texts());
    ui.Clear();
    return p;
  }
  // Characters typed into the field editor, the letters beyond ASCII too.
  static void TypeText(QWidget* w, const std::string& text1250) {
    for (const QChar ch : QString::fromStdString(Cp1250ToUtf8(text1250))) {
      if (ch.unicode() < 128) {
        QTest::keyClick(w, char(ch.unicode()));
      } else {
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
      }
    }
    QCoreApplication::processEvents();
  }
  // Tab until the field editor stands on Place; false when it never does.
  bool TabTo(TDataEditPanel* p, int place) {
    for (int n = 0; n < 200 && p->CurrentField() != place; ++n) Key(p, Qt::Key_Tab);
    return p->CurrentField() == place && p->CurrentEditor();
  }
  // The first field the package made of each type, with a value its type
  // and picture take.
  std::vector<Typed> ToType() const {
    std::vector<Typed> out;
    std::set<char> types;
    for (size_t n = 0; n < package.steps.size(); ++n) {
      const testkit::PackageStep& s = package.steps[n];
      if (s.kind != testkit::PackageStep::Field || types.count(s.type)) continue;
      Typed t;
      t.field = "G" + std::to_string(n + 1);
      t.dbField = t.field;
      t.type = s.type;
      const auto at = std::find(variant.placed.begin(), variant.placed.end(), t.field);
      if (at == variant.placed.end()) continue;
      t.place = int(at - variant.placed.begin()) + 1;
      switch (s.type) {
        case 'C': {
          const std::string picture = editor::EditorPicture(1, s.mask);
          t.text = std::string("typ\x9A" "a").substr(
              0, picture.empty() ? size_t(s.length) : std::min(size_t(s.length), picture.size()));
          break;
        }
        case 'B': t.text = "x"; break;
        case 'D': {
          std::string picture = editor::EditorPicture(5, s.mask);
          if (picture.find_first_of("dD") == std::string::npos) picture = "dd.mm.yyyy";
          t.text = DayNumToStr(picture, DateToDayNum(15, 3, 2011));
          break;
        }
        case 'I': t.text = s.length >= 2 ? "42" : "4"; break;
        default: t.text = "3";
      }
      types.insert(s.type);
      out.push_back(t);
    }
    // Without a field of its own of type I, FI takes one (not above 100,
    // which the on-line check refuses).
    if (!types.count('I')) out.push_back({"FI", "FI", 'I', "42", 0});
    for (Typed& t : out)
      if (t.place == 0)
        t.place = int(std::find(variant.placed.begin(), variant.placed.end(), t.field) - variant.placed.begin()) + 1;
    std::sort(out.begin(), out.end(), [](const Typed& a, const Typed& b) { return a.place < b.place; });
    return out;
  }
  // The stored value of Field as text without a picture.
  std::string Stored(const std::string& field) const {
    TDataComplex* c = Complex();
    const int32_t m = FindComplexField(c, field);
    if (m <= 0) {
      std::string names = "<none>";
      for (const TFieldDescr& f : c->Fields->Fields) names += " " + f.Name;
      return names;
    }
    const TFieldDescr& f = c->Fields->Fields[size_t(m - 1)];
    const int type = int(std::string("CRI?DPXSOB").find(f.Type)) + 1;
    return editor::LoadFieldText(type, type == 5 ? "dd.mm.yyyy" : "", editor::EditorValueSize(type, f.Length),
                                 c->Buffer + f.Offset, '0', f.Decimals);
  }
  // The value typed into T reads back as typed, within its type: a
  // text as far as it fits, a date, a number.
  static bool Matches(const Typed& t, const std::string& text) {
    switch (t.type) {
      case 'C':
      case 'B': return Trimmed(text) == t.text;
      case 'D': {
        // As typed in the field's picture, or stored as read without it.
        int d = 0, m = 0, y = 0;
        return Trimmed(text) == t.text ||
               (std::sscanf(Trimmed(text).c_str(), "%d.%d.%d", &d, &m, &y) == 3 && d == 15 && m == 3 && y == 2011);
      }
      default: return Number(text) == Number(t.text);
    }
  }

  QWidget host;
  bool closedByWindow = false;
  testkit::GeneratedPackage package;
  testkit::TaskVariant variant;
};

// Tab to the end and Shift+Tab back visit every field after the
// identifier's ICO without typing; the window closed with save leaves every
// byte of every record as it was.
TEST_P(GeneratedPackageWindow, MovingThroughEveryFieldChangesNoByte) {
  SCOPED_TRACE(package.Text());
  Road road = PlanRoad();
  if (road.kind == Road::None) GTEST_SKIP() << road.why;
  Prepare(road);
  if (HasFatalFailure()) return;
  const std::vector<std::string> before = Records();
  TDataEditPanel* p = OpenOnWorked(road.steps, road.record);
  ASSERT_NE(p, nullptr);
  const size_t places = variant.placed.size() + (variant.sectionRows.empty() ? 0 : variant.sectionRows[0].size());
  std::set<int> visited{p->CurrentField()};
  // Forth with Tab and back, forth with Enter and back with the arrow.
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } moves[] = {{Qt::Key_Tab, Qt::NoModifier},
               {Qt::Key_Tab, Qt::ShiftModifier},
               {Qt::Key_Return, Qt::NoModifier},
               {Qt::Key_Up, Qt::NoModifier}};
  for (const auto& move : moves)
    for (size_t n = 0; n < places + 2; ++n) {
      Key(p, move.key, move.modifiers);
      visited.insert(p->CurrentField());
    }
  for (int place = 2; place <= int(variant.placed.size()); ++place)
    EXPECT_TRUE(visited.count(place)) << variant.placed[size_t(place - 1)] << " never visited";
  CloseWithSave(p);
  const std::vector<std::string> after = Records();
  ASSERT_EQ(after.size(), before.size());
  for (size_t n = 0; n < before.size(); ++n) {
    if (before[n] == after[n]) continue;
    size_t at = 0;
    while (at < before[n].size() && before[n][at] == after[n][at]) ++at;
    ADD_FAILURE() << "record " << n + 1 << " changed from byte " << at;
  }
}

// A value typed into a field of each type, "zápis" and the window closed:
// opened anew, the record holds each value and the field editor shows it
// whole. The program on the package's folder prints the same values and
// the statement's ICO to PDF.
TEST_P(GeneratedPackageWindow, TypedValuesAreStoredShownAndPrinted) {
  SCOPED_TRACE(package.Text());
  std::vector<Typed> typed = ToType();
  Road road = PlanRoad();
  if (road.kind == Road::None) GTEST_SKIP() << road.why;
  TDataEditPanel* p = OpenOnWorked(road.steps, road.record);
  ASSERT_NE(p, nullptr);
  // The road's own statement takes its identifier typed as well; the first
  // statement its FI put right.
  if (road.kind == Road::New && StartNewStatement(p, road)) {
    const std::vector<Typed> ident = NewIdent();
    typed.insert(typed.end(), ident.begin(), ident.end());
  }
  if (road.kind == Road::PutRight) {
    typed.erase(std::remove_if(typed.begin(), typed.end(), [](const Typed& t) { return t.field == "FI"; }),
                typed.end());
    typed.push_back(FiPutRight());
  }
  std::stable_sort(typed.begin(), typed.end(), [](const Typed& a, const Typed& b) { return a.place < b.place; });
  for (const Typed& t : typed) {
    ASSERT_TRUE(TabTo(p, t.place)) << t.field;
    p->CurrentEditor()->selectAll();
    TypeText(p->CurrentEditor(), t.text);
  }
  Save();
  CloseWithSave(p);
  if (road.kind == Road::New) road.record = NewStatementRecord();
  const int32_t record = road.record;
  ASSERT_NE(record, 0);
  Entry();
  GotoRec(Complex(), record);
  for (const Typed& t : typed)
    EXPECT_TRUE(Matches(t, Stored(t.dbField))) << t.field << " stores [" << Cp1250ToUtf8(Stored(t.dbField)) << "], typed ["
                                             << Cp1250ToUtf8(t.text) << "]";
  p = OpenOnWorked(road.steps, record);
  ASSERT_NE(p, nullptr);
  // A stored statement's identifier takes no typing: the rest is shown.
  for (const Typed& t : typed) {
    if (t.ident) continue;
    ASSERT_TRUE(TabTo(p, t.place)) << t.field;
    const std::string text = p->CurrentEditor()->Text1250();
    EXPECT_TRUE(Matches(t, text)) << t.field << " shows [" << Cp1250ToUtf8(text) << "], typed ["
                                  << Cp1250ToUtf8(t.text) << "]";
  }
  CloseWithSave(p);
  Entry();
  GotoRec(Complex(), record);
  const std::string ico = Trimmed(Get("ICO"));

  // The same typing in the program, printed through its own "tisk".
  testkit::TempDir folder;
  testkit::WriteVariantFolder(variant, folder.path());
  std::filesystem::copy_file(QVO_QVO32, folder / "qvo32");
  std::string script = "menu 199\npick 1\n";
  for (int n = 0; n < road.steps; ++n) script += "key F12\n";
  int at = 2;  // the entry function leaves the cursor in OBDOBI
  if (typed.front().ident) {
    // The same keys as in the window after "nový výkaz".
    script += "click nový výkaz\n";
    if (CasePlace()) script += "type S1\n";
    for (int n = 1; n < (CasePlace() ? CasePlace() : 2); ++n) script += "key Shift+Tab\n";
    at = 1;
  }
  for (const Typed& t : typed) {
    for (; at < t.place; ++at) script += "key Tab\n";
    script += "type " + Cp1250ToUtf8(t.text) + "\n";
  }
  // "zápis" takes the field being typed into first.
  const std::string page = std::to_string(variant.formPage);
  script += "click zápis\nclick tisk\npages " + page + " " + page + "\nkey Esc\nyes\nmenu 197\nyes\n";
  std::string log;
  EXPECT_EQ(testdemo::RunProgram(folder, script, log), 0) << log;
  EXPECT_FALSE(testdemo::Has(log, "Chyba")) << log;
  EXPECT_FALSE(testdemo::Has(log, "Interní")) << log;
  const std::string pdf = folder / "vykaz.pdf";
  ASSERT_TRUE(std::filesystem::exists(pdf)) << log;
  // What the printed form page shows in a field's place.
  const std::vector<testkit::PageWords> pages = testkit::PdfWords(pdf, pdf + ".html");
  ASSERT_FALSE(pages.empty()) << log;
  const std::vector<testkit::VariantPlace> places = testkit::VariantPlaces(variant);
  auto printed = [&](int place) {
    const testkit::VariantPlace& box = places.at(size_t(place - 1));
    constexpr double kSlack = 0.3;
    std::string text;
    for (const auto& [word, w] : pages[0])
      if (w.x0 >= box.left - kSlack && w.x1 <= box.left + box.width + kSlack && w.y0 >= box.top - kSlack &&
          w.y1 <= box.top + box.height + kSlack)
        text += (text.empty() ? "" : " ") + word;
    return text;
  };
  EXPECT_EQ(printed(1), ico) << log;
  // The form shows a number at its field's decimal places, which its
  // editor's picture may leave out: the same value.
  for (const Typed& t : typed)
    EXPECT_TRUE(Matches(t, Utf8ToCp1250(printed(t.place))))
        << t.field << " printed [" << printed(t.place) << "], typed [" << Cp1250ToUtf8(t.text) << "]";
}

INSTANTIATE_TEST_SUITE_P(Seeds, GeneratedPackageWindow, ::testing::ValuesIn(Seeds()),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

}  // namespace
}  // namespace qvo::qt
