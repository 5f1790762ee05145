// Generated task packages (testkit/package_gen.h) in the editor's own
// window: the keys walk every field of the statement and the window closed
// with save leaves every record as it was; a value typed into a field of
// each type is stored and shown again when the window is opened anew; and
// the program itself, started on the package's folder, prints the typed
// values and the identifier to PDF.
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
    InstallWrittenVariant(variant);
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
  // The road works on the first statement, in key order, whose FI is not
  // above 100 (the on-line check keeps the cursor in a larger one), so long
  // as F12 reaches it: it passes only statements whose identifier fills
  // every component's whole width. The F12 presses from the first statement that
  // reach it and its record (0: none).
  std::pair<int, int32_t> WorkedStatement() const {
    TDataComplex* c = Complex();
    std::vector<std::string> components;
    for (size_t from = 0, plus; from <= variant.Entry().module.identDef.size(); from = plus + 1) {
      plus = std::min(variant.Entry().module.identDef.find('+', from), variant.Entry().module.identDef.size());
      components.push_back(variant.Entry().module.identDef.substr(from, plus - from));
    }
    const int32_t fi = FindComplexField(c, "FI");
    int steps = 0;
    for (GoTop(c); !c->AtEnd; GoNext(c), ++steps) {
      int32_t value = 0;
      std::memcpy(&value, c->Buffer + c->Fields->Fields[size_t(fi - 1)].Offset, 4);
      if (value <= 100) return {steps, c->RecNo};
      for (const std::string& name : components)
        if (Trimmed(Get(name)).size() != Get(name).size()) return {0, 0};
    }
    return {0, 0};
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
  const std::vector<std::string> before = Records();
  const auto [steps, record] = WorkedStatement();
  if (record == 0) GTEST_SKIP() << "no statement the keys may leave";
  TDataEditPanel* p = OpenOnWorked(steps, record);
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
  const std::vector<Typed> typed = ToType();
  const auto [steps, record] = WorkedStatement();
  if (record == 0) GTEST_SKIP() << "no statement the keys may leave";
  TDataEditPanel* p = OpenOnWorked(steps, record);
  ASSERT_NE(p, nullptr);
  for (const Typed& t : typed) {
    ASSERT_TRUE(TabTo(p, t.place)) << t.field;
    p->CurrentEditor()->selectAll();
    TypeText(p->CurrentEditor(), t.text);
  }
  Save();
  CloseWithSave(p);
  Entry();
  GotoRec(Complex(), record);
  for (const Typed& t : typed)
    EXPECT_TRUE(Matches(t, Stored(t.dbField))) << t.field << " stores [" << Cp1250ToUtf8(Stored(t.dbField)) << "], typed ["
                                             << Cp1250ToUtf8(t.text) << "]";
  p = OpenOnWorked(steps, record);
  ASSERT_NE(p, nullptr);
  for (const Typed& t : typed) {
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
  for (int n = 0; n < steps; ++n) script += "key F12\n";
  int at = 2;  // the entry function leaves the cursor in OBDOBI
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
