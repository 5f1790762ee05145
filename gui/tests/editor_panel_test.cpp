// The editor window over a statement of two pages: keys put the field editor
// on the place's rectangle, typed values reach the record's bytes, Alt keys
// run their commands from a field, a command that arrives while another one
// waits for an answer is dropped, and the panel shows what the form library
// draws.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <optional>

#include "common/failure.h"
#include "common/helpline.h"
#include "db/recordlayer.h"
#include "editor/formlibport.h"
#include "editor/panelgeometry.h"
#include "editor/recordsteps.h"
#include "testkit/editor/statement_fixture.h"
#include "formlib/kzor32.h"
#include "gui/arrow_spinner.h"
#include "gui/dataedit.h"
#include "gui/editor_keys.h"
#include "gui/fieldeditors.h"
#include "gui/mainwindow.h"
#include "gui/navigators.h"
#include "gui/qt_ui.h"
#include "gui/qtext.h"
#include "gui/side_windows.h"
#include "gui/tests/editor_window_helpers.h"
#include "gui/tests/window_input.h"
#include "shell/ports.h"
#include "tasks/fieldaccess.h"
#include "tasks/itemnames.h"
#include "tasks/record_defaults.h"
#include "testkit/entryform.h"
#include "testkit/hex.h"
#include "testkit/online_program.h"
#include "testkit/system_python.h"

namespace qvo::qt {
namespace {

using editortest::PlaceSpec;

class EditorPanel : public editortest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    InstallQtEditorWindow();
    host.resize(800, 600);
    ASSERT_NO_FATAL_FAILURE(Install(Task("vyk", "vyk.v01")));
    partPages["vyk.v01"] = 2;
    // 1 ICO (read-only), then one place of each value type on page 1, FC on
    // page 2 far down, so that going there scrolls.
    SetPlaces(CurrentTask, places);
    Add("25596641", "1203");
  }
  void TearDown() override {
    EditorTest::TearDown();
    QCoreApplication::processEvents();
  }
  TDataEditPanel* OpenPanel() { return testing::OpenEditorPanel(host, ui); }
  // The editor's rectangle where the place lies: pixels at the panel's dpi
  // less the scroll.
  static QRect Expected(TDataEditPanel* p, const PlaceSpec& s) {
    const int x = editor::MmToPx(s.left, p->DpiX()) - p->horizontalScrollBar()->value();
    const int y = editor::MmToPx(s.top, p->DpiY()) - p->verticalScrollBar()->value();
    return {std::max(1, x), y, 0, editor::MmToPx(s.height, p->DpiY())};
  }
  static void Key(TDataEditPanel* p, int key, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QWidget* target = p->CurrentEditor() ? static_cast<QWidget*>(p->CurrentEditor()) : p;
    QTest::keyClick(target, Qt::Key(key), m);
    QCoreApplication::processEvents();
  }
  static void Type(TDataEditPanel* p, const char* utf8) {
    TFieldEditor* e = p->CurrentEditor();
    ASSERT_NE(e, nullptr);
    e->selectAll();
    for (QChar c : QString::fromUtf8(utf8)) {
      if (c.unicode() < 128) {
        QTest::keyClick(e, char(c.unicode()));
      } else {  // typed through a keyboard layout: the text alone
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(e, &press);
      }
    }
  }

  std::vector<PlaceSpec> places = {
      {"ICO", 1, 64, 0, 0, 20, 10, 30, 5, "ICO"},     {"FC", 1, 65, 0, 0, 20, 20, 40, 5, "FC"},
      {"FI", 1, 66, 0, 0, 20, 30, 25, 5, "FI"},       {"FR", 1, 67, 0, 0, 60, 30, 25, 5, "FR"},
      {"FP", 1, 68, 0, 0, 20, 40, 25, 5, "FP"},       {"FX", 1, 69, 0, 0, 60, 40, 25, 5, "FX"},
      {"FS", 1, 70, 0, 0, 20, 50, 25, 5, "FS"},       {"FO", 1, 71, 0, 0, 60, 50, 25, 5, "FO"},
      {"FD", 1, 72, 0, 0, 20, 60, 25, 5, "FD"},       {"FB", 1, 73, 0, 0, 60, 60, 5, 5, "FB"},
      {"JMENO", 2, 64, 0, 0, 20, 250, 40, 5, "JMENO"},
  };
  QWidget host;
};

TEST_F(EditorPanel, KeysPutTheEditorOnThePlace) {
  TDataEditPanel* p = OpenPanel();
  ASSERT_NE(p, nullptr);
  // The first editable place of page 1 (ICO is read-only).
  ASSERT_EQ(p->CurrentField(), 2);
  EXPECT_TRUE(p->CurrentEditor()->hasFocus());
  struct Step {
    const char* what;
    int key;
    Qt::KeyboardModifiers mods;
    int field;  // 1-based place
    int page;
  } steps[] = {
      {"Tab", Qt::Key_Tab, Qt::NoModifier, 3, 1},
      {"Enter", Qt::Key_Return, Qt::NoModifier, 4, 1},
      {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, 3, 1},
      {"Down", Qt::Key_Down, Qt::NoModifier, 5, 1},
      {"Up", Qt::Key_Up, Qt::NoModifier, 3, 1},
      {"Tab again", Qt::Key_Tab, Qt::NoModifier, 4, 1},
  };
  for (const Step& s : steps) {
    Key(p, s.key, s.mods);
    EXPECT_EQ(p->CurrentField(), s.field) << s.what;
    EXPECT_EQ(p->CurrentPage(), s.page) << s.what;
    TFieldEditor* e = p->CurrentEditor();
    ASSERT_NE(e, nullptr) << s.what;
    const QRect want = Expected(p, places[size_t(s.field - 1)]);
    EXPECT_EQ(e->geometry().topLeft(), want.topLeft()) << s.what;
    EXPECT_EQ(e->height(), want.height()) << s.what;
    EXPECT_GE(e->width(), e->fontMetrics().horizontalAdvance(QLatin1Char('M'))) << s.what;
    EXPECT_TRUE(e->hasFocus()) << s.what;
  }
  // From FB, the last place of page 1, Enter goes to page 2's JMENO, which
  // lies below the panel: the page scrolls so that it shows.
  for (int i = 0; i < 6; ++i) Key(p, Qt::Key_Tab);
  ASSERT_EQ(p->CurrentField(), 10);
  Key(p, Qt::Key_Return);
  EXPECT_EQ(p->CurrentPage(), 2);
  EXPECT_EQ(p->CurrentField(), 11);
  EXPECT_GT(p->verticalScrollBar()->value(), 0);
  const QRect want = Expected(p, places[10]);
  EXPECT_EQ(p->CurrentEditor()->geometry().topLeft(), want.topLeft());
  EXPECT_TRUE(p->viewport()->rect().contains(p->CurrentEditor()->geometry()))
      << p->viewport()->width() << "x" << p->viewport()->height() << " " << p->CurrentEditor()->x() << ","
      << p->CurrentEditor()->y() << " " << p->CurrentEditor()->width() << "x" << p->CurrentEditor()->height();
}

// Reads the values as another program would: Real48, Comp, the 80-bit
// extended and day numbers decoded from their bytes by Python.
constexpr const char* kDecoder = R"(
import sys, struct, datetime
def real48(b):
    if b[0] == 0: return 0.0
    m = int.from_bytes(b[1:6], 'little')
    s = -1 if m >> 39 else 1
    return s * (1 + (m & ((1 << 39) - 1)) / 2.0**39) * 2.0**(b[0] - 129)
def ext80(b):
    m = int.from_bytes(b[0:8], 'little'); se = int.from_bytes(b[8:10], 'little')
    return (-1 if se >> 15 else 1) * m / 2.0**63 * 2.0**((se & 0x7fff) - 16383)
out = []
for arg in sys.argv[1:]:
    t, h = arg.split(':'); b = bytes.fromhex(h)
    if t == 'I': v = struct.unpack('<i', b)[0]
    elif t == 'R': v = real48(b)
    elif t == 'P': v = struct.unpack('<q', b)[0]
    elif t == 'X': v = ext80(b)
    elif t == 'S': v = struct.unpack('<f', b)[0]
    elif t == 'O': v = struct.unpack('<d', b)[0]
    elif t == 'D': v = (datetime.date(1600, 1, 1) + datetime.timedelta(days=struct.unpack('<i', b)[0])).isoformat()
    else: v = b.decode('cp1250')
    out.append(t + '=' + str(v))
print(' '.join(out))
)";

TEST_F(EditorPanel, TypedValuesReachTheRecordAsTheirTypesStoreThem) {
  TDataEditPanel* p = OpenPanel();
  ASSERT_NE(p, nullptr);
  struct Value {
    const char* field;
    char type;
    int size;
    const char* typed;
  } values[] = {
      {"FC", 'C', 10, "Pekárna"}, {"FI", 'I', 4, "-123456"}, {"FR", 'R', 6, "1234,5"},
      {"FP", 'P', 8, "9000000000"}, {"FX", 'X', 10, "-3.25"}, {"FS", 'S', 4, "0.5"},
      {"FO", 'O', 8, "2.75"}, {"FD", 'D', 4, "15032026"}, {"FB", 'B', 1, "a"},
  };
  for (const Value& v : values) {
    ASSERT_EQ(p->CurrentField(), &v - values + 2) << v.field;
    Type(p, v.typed);
    Key(p, Qt::Key_Tab);
  }
  EXPECT_TRUE(p->Modified());
  std::vector<std::string> args;
  for (const Value& v : values) {
    char type = 0;
    int32_t number = 0;
    uint8_t decimals = 0, length = 0;
    const uint8_t* bytes = FieldInfoByName(Complex(), v.field, type, number, decimals, length);
    ASSERT_NE(bytes, nullptr) << v.field;
    EXPECT_EQ(GetValIN(number), '0') << v.field;
    args.push_back(std::string(1, v.type) + ":" + testkit::HexOf(bytes, size_t(v.size)));
  }
  std::string out;
  ASSERT_EQ(testkit::RunSystemPython(kDecoder, args, &out), 0) << out;
  EXPECT_EQ(out,
            "C=Pekárna    I=-123456 R=1234.5 P=9000000000 X=-3.25 S=0.5 O=2.75 D=2026-03-15 B=x\n");
}


// Number fields without a picture load with their own places after the
// point, not rounded to whole numbers; a text field that holds zero bytes
// loads as nothing and Tab leaves it.
TEST_F(EditorPanel, FieldEditorsLoadStoredNumbersWholeAndZeroBytesAsNothing) {
  GotoRec(Complex(), 1);
  Set("FC", std::string(10, '\0'));
  Set("FR", "1234.56");
  Set("FX", "-3.125");
  Set("FS", "0.5");
  Set("FO", "2.75");
  MarkRecordModified(Complex());
  PostRecord(Complex());
  CommitComplex(Complex());
  ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  TDataEditPanel* p = OpenPanel();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->CurrentField(), 2);
  EXPECT_EQ(p->CurrentEditor()->Text1250(), "");
  Key(p, Qt::Key_Tab);
  ASSERT_EQ(p->CurrentField(), 3) << ::testing::PrintToString(ui.Texts());
  const std::pair<int, const char*> loaded[] = {{4, "1234.56"}, {6, "-3.125"}, {7, "0.5"}, {8, "2.75"}};
  for (const auto& [place, text] : loaded) {
    for (int tab = 0; tab < 3 && p->CurrentField() < place; ++tab) Key(p, Qt::Key_Tab);
    ASSERT_EQ(p->CurrentField(), place);
    EXPECT_EQ(p->CurrentEditor()->Text1250(), text) << place;
  }
}

TEST_F(EditorPanel, PageKeysScrollThenTurnThePage) {
  TDataEditPanel* p = OpenPanel();
  ASSERT_NE(p, nullptr);
  QScrollBar* v = p->verticalScrollBar();
  ASSERT_GT(v->maximum(), 0);  // an A4 page is taller than the panel
  const int step = p->viewport()->height() - v->singleStep();
  // PgDn scrolls by the client height less one step until the page's end,
  // then shows the next page from its top.
  int expected = 0;
  while (expected < v->maximum()) {
    Key(p, Qt::Key_PageDown);
    expected = std::min(v->maximum(), expected + step);
    ASSERT_EQ(p->CurrentPage(), 1);
    ASSERT_EQ(v->value(), expected);
  }
  Key(p, Qt::Key_PageDown);
  EXPECT_EQ(p->CurrentPage(), 2);
  EXPECT_EQ(v->value(), 0);
  // At the bottom of the last page PgDn does nothing.
  v->setValue(v->maximum());
  Key(p, Qt::Key_PageDown);
  EXPECT_EQ(p->CurrentPage(), 2);
  EXPECT_EQ(v->value(), v->maximum());
  // PgUp at the top of page 2 shows page 1 scrolled to its bottom.
  v->setValue(0);
  Key(p, Qt::Key_PageUp);
  EXPECT_EQ(p->CurrentPage(), 1);
  EXPECT_EQ(v->value(), v->maximum());
  // Ctrl+Home: page 1 from its top.
  Key(p, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(p->CurrentPage(), 1);
  EXPECT_EQ(v->value(), 0);
}

TEST_F(EditorPanel, InvalidEntriesKeepTheCursorAndStoreNothing) {
  TDataEditPanel* p = OpenPanel();
  ASSERT_NE(p, nullptr);
  struct Case {
    const char* what;
    int tabs;  // from FC to the field
    const char* field;
    int size;
    const char* typed;
  } cases[] = {
      {"an I beyond 32 bits", 1, "FI", 4, "3000000000"},
      {"a P beyond 64 bits", 3, "FP", 8, "9300000000000000000"},
      {"an impossible date", 7, "FD", 4, "31022026"},
  };
  for (const Case& c : cases) {
    while (p->CurrentField() != 2) Key(p, Qt::Key_Backtab, Qt::ShiftModifier);
    for (int i = 0; i < c.tabs; ++i) Key(p, Qt::Key_Tab);
    const int field = p->CurrentField();
    char type = 0;
    int32_t number = 0;
    uint8_t decimals = 0, length = 0;
    const uint8_t* bytes = FieldInfoByName(Complex(), c.field, type, number, decimals, length);
    ASSERT_NE(bytes, nullptr) << c.what;
    const std::string before(reinterpret_cast<const char*>(bytes), size_t(c.size));
    ui.Clear();
    Type(p, c.typed);
    Key(p, Qt::Key_Tab);
    EXPECT_EQ(p->CurrentField(), field) << c.what;
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{Utf8ToCp1250("Neplatné zadání !")}) << c.what;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size_t(c.size)), before) << c.what;
    EXPECT_TRUE(p->CurrentEditor()->hasFocus()) << c.what;
    p->CurrentEditor()->clear();
  }
}

TEST_F(EditorPanel, AltKeysRunTheirCommandFromAFieldAndACommandPostedMeanwhileIsDropped) {
  std::vector<int> asked;
  TDataEditPanel* panel = nullptr;
  EditorWindowFactory() = [&](void* host, const TDataEditCallbacks& c) {
    TDataEditCallbacks wrapped = c;
    wrapped.Command = [&, real = c.Command](int command, bool& modified) {
      asked.push_back(command);
      if (command != kCmdCheck) return real(command, modified);
      // The check asks a question; its window's loop delivers what was
      // posted meanwhile.
      QCoreApplication::postEvent(panel, new EditorMessageEvent(WM_EDIT_COMMAND, kCmdSave, 0));
      QCoreApplication::processEvents();
      return TEditorCommandResult{};
    };
    return MakeQtEditorWindow(static_cast<QWidget*>(host), wrapped);
  };
  panel = OpenPanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->CurrentField(), 2);
  Type(panel, "Novák");
  QTest::keyClick(panel->CurrentEditor(), Qt::Key_H, Qt::AltModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(asked, std::vector<int>{kCmdCheck});
  // The command left the field first: the text is stored, no "h" typed.
  EXPECT_EQ(Get("FC"), Utf8ToCp1250("Novák     "));
  EXPECT_EQ(panel->CurrentEditor()->text(), QString::fromUtf8("Novák"));
  EXPECT_EQ(panel->CurrentField(), 2);
  // Once the command ended, the next one runs.
  QCoreApplication::postEvent(panel, new EditorMessageEvent(WM_EDIT_COMMAND, kCmdSave, 0));
  QCoreApplication::processEvents();
  EXPECT_EQ(asked, (std::vector<int>{kCmdCheck, kCmdSave}));
}

// A statement whose page has no field to edit leaves the focus on the panel
// itself: Alt keys still run their commands there.
TEST_F(EditorPanel, AltKeysRunTheirCommandWhenNoFieldEditorHasTheFocus) {
  std::vector<int> asked;
  EditorWindowFactory() = [&](void* host, const TDataEditCallbacks& c) {
    TDataEditCallbacks wrapped = c;
    wrapped.Command = [&](int command, bool&) {
      asked.push_back(command);
      return TEditorCommandResult{};
    };
    return MakeQtEditorWindow(static_cast<QWidget*>(host), wrapped);
  };
  SetPlaces(CurrentTask, {places[0]});  // the read-only ICO alone
  TDataEditPanel* panel = OpenPanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->CurrentEditor(), nullptr);
  panel->setFocus();
  QCoreApplication::processEvents();
  for (const auto& [key, command] : {std::pair{Qt::Key_U, kCmdChooseOrder}, std::pair{Qt::Key_N, kCmdGotoRecord}}) {
    asked.clear();
    QTest::keyClick(panel, key, Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, std::vector<int>{command}) << char(key);
  }
}

// While the controller handles a field exit, keys and clicks meant for the
// window are dropped; afterwards the window takes them again.
TEST_F(EditorPanel, NoInputReachesTheWindowDuringAFieldExit) {
  std::vector<std::string> typedDuring;
  EditorWindowFactory() = [&](void* host, const TDataEditCallbacks& c) {
    TDataEditCallbacks wrapped = c;
    wrapped.FieldExit = [&, host, real = c.FieldExit](TFieldExit& e) {
      auto* edit = static_cast<QWidget*>(host)->findChild<TDataEdit*>();
      TFieldEditor* editor = edit->Panel()->CurrentEditor();
      QTest::keyClick(editor, Qt::Key_Z);
      QTest::keyClick(editor, Qt::Key_Escape);
      QTest::mouseClick(edit->Footer()->Buttons().back(), Qt::LeftButton);
      QCoreApplication::processEvents();
      typedDuring.push_back(editor->Text1250());
      real(e);
    };
    return MakeQtEditorWindow(static_cast<QWidget*>(host), wrapped);
  };
  TDataEditPanel* p = OpenPanel();
  ASSERT_NE(p, nullptr);
  Type(p, "Dub");
  ui.Clear();
  Key(p, Qt::Key_Tab);
  EXPECT_EQ(typedDuring, std::vector<std::string>{"Dub"});
  EXPECT_TRUE(ui.shown().empty());  // neither Esc nor "Konec" asked to end
  EXPECT_EQ(Get("FC"), "Dub       ");
  ASSERT_EQ(p->CurrentField(), 3);
  QTest::keyClick(p->CurrentEditor(), Qt::Key_7);
  EXPECT_EQ(p->CurrentEditor()->text(), "7");
  // Closed here: the close leaves the field through the wrapper, whose
  // captures live only as long as this test's body.
  CloseDataEditor();
}

// Collects what the editor posts to the main window.
struct MainPosts {
  MainPosts() {
    MainWindowPort().Post = [this](int message, int, int) { posted.push_back(message); };
  }
  ~MainPosts() { MainWindowPort().Post = nullptr; }
  std::vector<int> posted;
};

QPoint PlaceCentre(TDataEditPanel* p, const PlaceSpec& s) {
  return {editor::MmToPx(s.left + s.width / 2, p->DpiX()) - p->horizontalScrollBar()->value(),
          editor::MmToPx(s.top + s.height / 2, p->DpiY()) - p->verticalScrollBar()->value()};
}

TEST_F(EditorPanel, ClicksOnFieldsLeaveTheFieldAndFollowTheScroll) {
  TDataEditPanel* p = OpenPanel();
  ASSERT_NE(p, nullptr);
  Type(p, "Pekárna");
  // FR: the typed text is stored by the field exit before the editor moves.
  QTest::mouseClick(p->viewport(), Qt::LeftButton, {}, PlaceCentre(p, places[3]));
  QCoreApplication::processEvents();
  EXPECT_EQ(p->CurrentField(), 4);
  EXPECT_EQ(Get("FC"), Utf8ToCp1250("Pekárna   "));
  EXPECT_EQ(p->CurrentEditor()->geometry().topLeft(), Expected(p, places[3]).topLeft());
  EXPECT_TRUE(p->CurrentEditor()->hasFocus());
  // Scrolled down, a click finds the place under the pointer, not under
  // the same viewport point of the unscrolled page.
  p->verticalScrollBar()->setValue(60);
  QCoreApplication::processEvents();
  QTest::mouseClick(p->viewport(), Qt::LeftButton, {}, PlaceCentre(p, places[8]));
  QCoreApplication::processEvents();
  EXPECT_EQ(p->CurrentField(), 9);
  EXPECT_EQ(p->CurrentEditor()->geometry().topLeft(), Expected(p, places[8]).topLeft());
  // A click beside every field leaves no field editor; the panel keeps
  // the keys.
  QTest::mouseClick(p->viewport(), Qt::LeftButton, {}, QPoint(p->viewport()->width() - 5, p->viewport()->height() - 5));
  QCoreApplication::processEvents();
  EXPECT_EQ(p->CurrentField(), 0);
  EXPECT_EQ(p->CurrentEditor(), nullptr);
  EXPECT_TRUE(p->hasFocus());
}

// Right after the editor opened, the first click on a footer button runs
// its command: the pointer crosses the form first (each move there updates
// the status line, which lets pending events through, as the main window's
// does), then presses and releases over the button as the window system
// delivers them.
TEST_F(EditorPanel, TheFirstClickOnAFooterButtonRunsItsCommand) {
  MainPosts main;
  int shownSections = 0;
  RegisterStatLineSections({" ", " ", " "}, [&shownSections](const std::vector<std::string>&) {
    ++shownSections;
    PumpEventsWithoutKeys();
  });
  TDataEditPanel* p = OpenPanel();
  ASSERT_NE(p, nullptr);
  ui.Clear();
  ui.Queue(ui::YesNoAnswer::Yes);
  QPushButton* konec = host.findChild<TDataEdit*>()->Footer()->Buttons().back();
  QWindow* w = host.windowHandle();
  for (const PlaceSpec& s : {places[2], places[5], places[8]})
    QTest::mouseMove(w, p->viewport()->mapTo(&host, PlaceCentre(p, s)));
  EXPECT_GT(shownSections, 0);
  const QPoint at = konec->mapTo(&host, konec->rect().center());
  QTest::mouseMove(w, at);
  QTest::mousePress(w, Qt::LeftButton, {}, at);
  QTest::mouseRelease(w, Qt::LeftButton, {}, at);
  QCoreApplication::processEvents();
  EXPECT_EQ(ui.shown().size(), 1u) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(main.posted, std::vector<int>{WM_MAIN_EDITOR_CLOSED});
  RegisterStatLineSections({}, nullptr);
}

TEST_F(EditorPanel, EscAnsweredNoKeepsTheEditorAndKonecAnsweredYesCloses) {
  MainPosts main;
  TDataEditPanel* p = OpenPanel();
  ASSERT_NE(p, nullptr);
  Type(p, "Novák");
  ui.Clear();
  ui.Queue(ui::YesNoAnswer::No);
  Key(p, Qt::Key_Escape);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].kind, ui::Shown::YesNo);
  EXPECT_TRUE(main.posted.empty());
  // Nothing lost: the text is in the record and still in its editor, which
  // has the cursor and goes on as before.
  EXPECT_EQ(Get("FC"), Utf8ToCp1250("Novák     "));
  ASSERT_EQ(p->CurrentField(), 2);
  EXPECT_EQ(p->CurrentEditor()->text(), QString::fromUtf8("Novák"));
  EXPECT_TRUE(p->CurrentEditor()->hasFocus());
  Key(p, Qt::Key_Tab);
  EXPECT_EQ(p->CurrentField(), 3);

  // The footer's "Konec" asks the same; Yes tells the main window.
  auto* edit = host.findChild<TDataEdit*>();
  QPushButton* konec = edit->Footer()->Buttons().back();
  ASSERT_EQ(konec->text(), "Konec");
  ui.Queue(ui::YesNoAnswer::Yes);
  QTest::mouseClick(konec, Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(main.posted, std::vector<int>{WM_MAIN_EDITOR_CLOSED});
  EXPECT_EQ(ui.shown().size(), 2u);
}

// Alt+N answered with Cancel: the editor stays open on its statement and
// on the page it showed, with the value typed there in its editor; the main
// window is not asked to close and reopen it, which would show page 1 and
// install the check program anew.
TEST_F(EditorPanel, CancellingTheRecordNumberOfAltNKeepsTheStatementAndThePage) {
  MainPosts main;
  Add("25596641", "1204");
  TDataEditPanel* p = OpenPanel();
  ASSERT_NE(p, nullptr);
  const TDataEditor* ed = DataEditor();
  for (int turns = 0; p->CurrentPage() == 1 && turns < 20; ++turns) Key(p, Qt::Key_PageDown);
  ASSERT_EQ(p->CurrentPage(), 2);
  const int32_t shown = Complex()->RecNo;
  const int field = p->CurrentField();
  ui.Clear();
  ui.Queue(std::optional<std::string>());  // Cancel
  Key(p, Qt::Key_N, Qt::AltModifier);
  ASSERT_EQ(ui.shown().size(), 1u) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(ui.shown()[0].kind, ui::Shown::Input);
  EXPECT_TRUE(main.posted.empty());
  EXPECT_EQ(DataEditor(), ed);
  EXPECT_EQ(host.findChild<TDataEdit*>()->Panel(), p);
  EXPECT_EQ(p->CurrentPage(), 2);
  EXPECT_EQ(p->CurrentField(), field);
  EXPECT_EQ(Complex()->RecNo, shown);
}

TEST_F(EditorPanel, AFooterButtonStoresTheFieldThenRunsItsCommand) {
  TDataEditPanel* p = OpenPanel();
  ASSERT_NE(p, nullptr);
  Type(p, "Kovář");
  auto* edit = host.findChild<TDataEdit*>();
  QPushButton* save = nullptr;
  for (QPushButton* b : edit->Footer()->Buttons())
    if (b->property("tag").toInt() == kCmdSave) save = b;
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->text(), QString::fromUtf8("zápis"));
  QTest::mouseClick(save, Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(Get("FC"), Utf8ToCp1250("Kovář     "));
  EXPECT_FALSE(p->Modified());  // saved
  EXPECT_EQ(p->CurrentField(), 2);
  EXPECT_TRUE(p->CurrentEditor()->hasFocus());
}

// The program's end closes the editor from outside: a value typed into the
// current field goes into the record as it does when the field is left
// first, and stays the record's pending change for the end to write.
TEST_F(EditorPanel, ClosingTheEditorFromOutsideKeepsTheTypedValue) {
  struct Case {
    bool leftFirst;
    const char* typed;
    const char* stored;
  } cases[] = {{true, "Novák", "Novák     "}, {false, "Dvořák", "Dvořák    "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leftFirst ? "field left" : "field not left");
    TDataEditPanel* p = OpenPanel();
    ASSERT_NE(p, nullptr);
    Type(p, c.typed);
    if (c.leftFirst) Key(p, Qt::Key_Tab);
    ui.Clear();
    CloseDataEditor();
    EXPECT_TRUE(ui.shown().empty());
    EXPECT_EQ(Get("FC"), Utf8ToCp1250(c.stored));
    EXPECT_TRUE(HasPendingChange(Complex()));
  }
}

// "Konec" stays whole in the footer down to the narrowest main window and
// below; the actions share the rest without reaching into it.
TEST_F(EditorPanel, KonecStaysInTheFooterOfANarrowWindow) {
  ASSERT_NE(OpenPanel(), nullptr);
  TDataEditFooter* footer = host.findChild<TDataEdit*>()->Footer();
  const std::vector<QPushButton*>& buttons = footer->Buttons();
  QPushButton* konec = buttons.back();
  for (int w : {1280, 800, 640, 450, 300, 120}) {
    host.resize(w, 400);
    QCoreApplication::processEvents();
    ASSERT_EQ(footer->width(), w);
    EXPECT_TRUE(footer->rect().contains(konec->geometry())) << w;
    EXPECT_EQ(konec->text(), "Konec") << w;
    EXPECT_GE(konec->width(), std::max(w / 5, konec->fontMetrics().horizontalAdvance("Konec"))) << w;
    int right = 0;
    for (size_t i = 0; i + 1 < buttons.size(); ++i) {
      EXPECT_GE(buttons[i]->x(), right) << w << " " << i;
      right = buttons[i]->x() + buttons[i]->width();
    }
    EXPECT_LE(right, konec->x()) << w;
  }
  // Where every caption fits, the footer keeps its rules: whole captions,
  // "Konec" a fifth of the width, a third of the space left before it.
  host.resize(1280, 400);
  QCoreApplication::processEvents();
  for (QPushButton* b : buttons) EXPECT_FALSE(b->text().contains(QChar(0x2026))) << b->text().toStdString();
  QPushButton* last = buttons[buttons.size() - 2];
  const int right = last->x() + last->width();
  EXPECT_EQ(konec->width(), 256);
  EXPECT_EQ(konec->x(), right + (1280 - right - 256) / 3);
}

// The main window opens where it was left, else at 1024 x 768 where the
// screen has room (else maximised); at that width every footer button holds
// its whole caption at the width its rule gives it.
TEST_F(EditorPanel, TheOpeningSizeHoldsEveryFooterCaption) {
  const QRect big(0, 0, 1280, 1024), small(0, 0, 800, 600);
  EXPECT_EQ(MainWindowOpeningPlace({}, big).rect, QRect(128, 128, 1024, 768));
  EXPECT_FALSE(MainWindowOpeningPlace({}, big).maximised);
  EXPECT_TRUE(MainWindowOpeningPlace({}, small).maximised);
  EXPECT_EQ(MainWindowOpeningPlace({}, small).rect, small);
  EXPECT_EQ(MainWindowOpeningPlace({10, 20, 700, 500}, big).rect, QRect(10, 20, 700, 500));
  EXPECT_EQ(MainWindowOpeningPlace({1500, 900, 700, 500}, big).rect, QRect(580, 524, 700, 500));
  EXPECT_EQ(MainWindowOpeningPlace({10, 20, 1600, 500}, small).rect, QRect(0, 20, 800, 500));
  ASSERT_NE(OpenPanel(), nullptr);
  const QRect opening = MainWindowOpeningPlace({}, QRect(0, 0, 1024, 768)).rect;
  host.resize(opening.width(), 400);
  QCoreApplication::processEvents();
  const std::vector<QPushButton*>& buttons = host.findChild<TDataEdit*>()->Footer()->Buttons();
  for (size_t i = 0; i + 1 < buttons.size(); ++i) {
    QPushButton* b = buttons[i];
    EXPECT_FALSE(b->text().contains(QChar(0x2026))) << b->text().toStdString();
    EXPECT_EQ(b->width(), (b->fontMetrics().horizontalAdvance(b->text()) + 8) / 5 * 6) << b->text().toStdString();
  }
}

// A check box field: one character, "x" or blank.
TEST_F(EditorPanel, BFieldsStoreACrossOrABlank) {
  TDataEditPanel* p = OpenPanel();
  ASSERT_NE(p, nullptr);
  char type = 0;
  int32_t number = 0;
  uint8_t decimals = 0, length = 0;
  const uint8_t* fb = FieldInfoByName(Complex(), "FB", type, number, decimals, length);
  ASSERT_NE(fb, nullptr);
  struct Case {
    const char* typed;  // nullptr: emptied
    char stored, in;
    const char* shownAgain;
  } cases[] = {
      {"A", 'x', '0', "x"}, {nullptr, ' ', '1', ""}, {"x", 'x', '0', "x"}, {" ", ' ', '1', ""},
  };
  for (const Case& c : cases) {
    const char* what = c.typed ? c.typed : "(empty)";
    QTest::mouseClick(p->viewport(), Qt::LeftButton, {}, PlaceCentre(p, places[9]));
    QCoreApplication::processEvents();
    ASSERT_EQ(p->CurrentField(), 10) << what;
    if (c.typed) {
      Type(p, c.typed);
    } else {
      p->CurrentEditor()->selectAll();
      QTest::keyClick(p->CurrentEditor(), Qt::Key_Backspace);
    }
    Key(p, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(char(fb[0]), c.stored) << what;
    EXPECT_EQ(GetValIN(number), c.in) << what;
    Key(p, Qt::Key_Tab);
    ASSERT_EQ(p->CurrentField(), 10) << what;
    EXPECT_EQ(p->CurrentEditor()->text(), QString::fromUtf8(c.shownAgain)) << what;
  }
}

// Every field type under a picture shorter and one longer than its value:
// the field editor shows the whole stored value, a visit without typing
// leaves every byte of the record and the IN flag as they were, and what is
// typed is what the field shows when it is entered again.
TEST_F(EditorPanel, AFieldVisitedUnderAnyPictureShowsAndKeepsItsWholeValue) {
  // The pictures come from the task's text table: one text the cases set.
  std::string picture;
  const auto oldHook = TaskTextItemHook;
  TaskTextItemHook = [&](const TTaskRec& t, uint16_t n) {
    return n == 9000 ? picture : oldHook ? oldHook(t, n) : std::string();
  };
  struct HookBack {
    std::function<std::string(const TTaskRec&, uint16_t)> old;
    ~HookBack() { TaskTextItemHook = old; }
  } hookBack{oldHook};
  TDataEditPanel* p = OpenPanel();
  ASSERT_NE(p, nullptr);
  // The field each case leaves for holds a value, so that leaving it again
  // changes nothing either.
  Set("FB", "x");
  struct Case {
    const char* what;
    size_t place;  // index into places
    const char* picture;
    const char* stored;  // as Set takes it
    const char* shown;
    const char* typed;  // nullptr: only visited
    const char* shownAgain;
  } cases[] = {
      {"C under a shorter mask", 1, "XXXXX", "ABCDEFGHIJ", "ABCDEFGHIJ", "KLM", "KLM"},
      {"C under a longer mask", 1, "XXXXXXXXXXXXXXX", "ABCDEFGHIJ", "ABCDEFGHIJ", "Pekárna", "Pekárna"},
      {"C under an upper-casing mask", 1, "!!!!!", "abcdefghij", "abcdefghij", "xy", "XY"},
      {"I under a shorter picture", 2, "999", "-123456", "-123456", "42", "42"},
      {"I under a longer picture", 2, "9999999999", "-123456", "-123456", nullptr, nullptr},
      {"R under a shorter picture", 3, "99.99", "1234.56", "1234.56", "12.5", "12.50"},
      {"R under a longer picture", 3, "99999999.99", "1234.56", "1234.56", nullptr, nullptr},
      {"P under a shorter picture", 4, "9999", "9000000000", "9000000000", "77", "77"},
      {"P under a longer picture", 4, "99999999999999", "9000000000", "9000000000", nullptr, nullptr},
      {"X under a shorter picture", 5, "99.999", "-1234.125", "-1234.125", "-1.5", "-1.500"},
      {"X under a longer picture", 5, "9999999.999", "-1234.125", "-1234.125", nullptr, nullptr},
      {"S under a shorter picture", 6, "9.9", "-12.5", "-12.5", "2.5", "2.5"},
      {"S under a longer picture", 6, "99999.9", "-12.5", "-12.5", nullptr, nullptr},
      {"O under a shorter picture", 7, "999.99", "-123.45", "-123.45", "-123.46", "-123.46"},
      {"O under a longer picture", 7, "9999999.99", "-123.45", "-123.45", nullptr, nullptr},
      {"D of another century under a two-place year", 8, "dd.mm.yy", "01.01.1940", "01.01.1940", "02021941",
       "02.02.1941"},
      {"D of this century under a two-place year", 8, "dd.mm.yy", "15.03.2026", "15.03.26", "160326", "16.03.26"},
      {"D under a four-place year", 8, "dd.mm.yyyy", "01.01.1940", "01.01.1940", nullptr, nullptr},
      {"B under a mask of one", 9, "X", "x", "x", "a", "x"},
      {"B under a longer mask", 9, "XXX", "x", "x", nullptr, nullptr},
      {"B holding a capital cross", 9, "X", "X", "X", nullptr, nullptr},
  };
  const auto record = [&] {
    return std::string(reinterpret_cast<const char*>(Complex()->Buffer), size_t(Complex()->RecordLength()));
  };
  const auto click = [&](size_t place) {
    QTest::mouseClick(p->viewport(), Qt::LeftButton, {}, PlaceCentre(p, places[place]));
    QCoreApplication::processEvents();
  };
  // Leaves a field for another one of page 1: Tab, or Shift+Tab from FB,
  // the page's last field.
  const auto leave = [&](size_t place) {
    if (place == 9)
      Key(p, Qt::Key_Backtab, Qt::ShiftModifier);
    else
      Key(p, Qt::Key_Tab);
  };
  for (const Case& c : cases) {
    const std::string field = places[c.place].field;
    const int32_t number = FindDbFieldByName(CurrentTask, field);
    ASSERT_GT(number, 0) << c.what;
    // Away from the field, then its value and picture.
    click(c.place == 9 ? 1 : 9);
    ASSERT_NE(p->CurrentField(), int(c.place) + 1) << c.what;
    picture = c.picture;
    CurrentTask->FieldTable->Fields[size_t(number - 1)].MaskText = 9000;
    Set(field, Utf8ToCp1250(c.stored));
    const std::string before = record();
    click(c.place);
    ASSERT_EQ(p->CurrentField(), int(c.place) + 1) << c.what;
    EXPECT_EQ(p->CurrentEditor()->Text1250(), Utf8ToCp1250(c.shown)) << c.what;
    EXPECT_GE(p->CurrentEditor()->width(),
              p->CurrentEditor()->fontMetrics().horizontalAdvance(QString::fromUtf8(c.shown)))
        << c.what;
    leave(c.place);
    EXPECT_NE(p->CurrentField(), int(c.place) + 1) << c.what;
    EXPECT_EQ(p->CurrentPage(), 1) << c.what;
    EXPECT_EQ(testkit::HexOf(record()), testkit::HexOf(before)) << c.what;
    EXPECT_EQ(GetValIN(number), '0') << c.what;
    if (!c.typed) continue;
    click(c.place);
    Type(p, c.typed);
    leave(c.place);
    EXPECT_NE(p->CurrentField(), int(c.place) + 1) << c.what << " " << ::testing::PrintToString(ui.Texts());
    click(c.place);
    EXPECT_EQ(p->CurrentEditor()->Text1250(), Utf8ToCp1250(c.shownAgain)) << c.what;
  }
}

// Local help where the form has it: the status line says so, a right click
// shows it in the popup and a right click elsewhere closes it.
TEST_F(EditorPanel, RightClickShowsTheLocalHelpAndClosesItWhereThereIsNone) {
  InstallEditorSideWindows();
  RegisterStatLineSections({" ", " ", " "}, [](const std::vector<std::string>&) {});
  FormLib().LocalHelp = [](int32_t, int32_t, float, float y, std::string& title, std::string& text) {
    if (y > 45) return 1;
    title = Utf8ToCp1250("Oddíl 1");
    text = Utf8ToCp1250("Tržby <b>bez</b> DPH");
    return 0;
  };
  TDataEditPanel* p = OpenPanel();
  ASSERT_NE(p, nullptr);
  TFieldEditor* e = p->CurrentEditor();
  QTest::mouseMove(p->viewport(), PlaceCentre(p, places[3]));
  QCoreApplication::processEvents();
  EXPECT_EQ(StatLineSections().at(2),
            Utf8ToCp1250("   ----->>> Pravým myším tlačítkem zobrazíte vysvětlivku k oddílu ...."));
  QTest::mouseClick(p->viewport(), Qt::RightButton, {}, PlaceCentre(p, places[3]));
  QCoreApplication::processEvents();
  const auto pops = p->findChildren<TFPopHelp*>();
  ASSERT_EQ(pops.size(), 1);
  QPointer<TFPopHelp> pop = pops[0];  // it frees itself when closed
  EXPECT_TRUE(pop->isVisible());
  EXPECT_EQ(pop->windowTitle(), QString::fromUtf8("Oddíl 1"));
  EXPECT_EQ(pop->helpText(), QString::fromUtf8("Tržby <b>bez</b> DPH"));
  // The right button moves nothing: the field keeps its editor and cursor.
  EXPECT_EQ(p->CurrentField(), 2);
  EXPECT_TRUE(e->hasFocus());
  // Below 45 mm the form has no help.
  QTest::mouseMove(p->viewport(), PlaceCentre(p, places[8]));
  QCoreApplication::processEvents();
  EXPECT_EQ(StatLineSections().at(2), "");
  QTest::mouseClick(p->viewport(), Qt::RightButton, {}, PlaceCentre(p, places[8]));
  QCoreApplication::processEvents();
  EXPECT_TRUE(pop.isNull() || !pop->isVisible());
  HeaderNavigatorFactory() = nullptr;
  CalculatorButtonAction() = nullptr;
  PanelPopupHelp() = {};
  RegisterStatLineSections({}, nullptr);
}

// A cover page without field places before the form's fields, and a
// record-entry function that asks for FI: the editor opens on FI's page with
// FI's editor.
TEST_F(EditorPanel, TheEntryFunctionsFieldBehindACoverPageOpensWithItsEditor) {
  for (PlaceSpec& s : places) s.page += 1;
  partPages["vyk.v01"] = 3;
  SetPlaces(CurrentTask, places);
  const TTaskItemNo fi = DbFieldToTaskItem(CurrentTask, TDbFieldNo(uint16_t(FindDbFieldByName(CurrentTask, "FI"))));
  EditorProgramPort().RequestedItem = [fi] { return fi; };
  TDataEditPanel* p = OpenPanel();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
  EXPECT_EQ(p->CurrentPage(), 2);
  EXPECT_EQ(p->CurrentField(), 3);
  ASSERT_NE(p->CurrentEditor(), nullptr);
  EXPECT_EQ(p->CurrentEditor()->geometry().topLeft(), Expected(p, places[2]).topLeft());
  EXPECT_TRUE(p->CurrentEditor()->hasFocus());
}

// The panel as the user's devices drive it through the window system: a
// click puts the editor on the place, the keys move it with and without
// Shift, and a right click shows the local help and moves nothing.
TEST_F(EditorPanel, MouseAndKeysThroughTheWindowSystemMoveTheEditor) {
  InstallEditorSideWindows();
  FormLib().LocalHelp = [](int32_t, int32_t, float, float, std::string& title, std::string& text) {
    title = "Oddil 1";
    text = "Trzby";
    return 0;
  };
  TDataEditPanel* p = OpenPanel();
  ASSERT_NE(p, nullptr);
  namespace wi = qvo::qt::testing;
  const struct {
    const char* what;
    std::function<void()> act;
    int field;
  } steps[] = {
      {"click on FR", [&] { wi::Click(p->viewport(), PlaceCentre(p, places[3])); }, 4},
      {"Shift+Tab", [&] { wi::Key(p, Qt::Key_Backtab, Qt::ShiftModifier); }, 3},
      {"Down", [&] { wi::Key(p, Qt::Key_Down); }, 5},
      {"Up", [&] { wi::Key(p, Qt::Key_Up); }, 3},
      {"Tab", [&] { wi::Key(p, Qt::Key_Tab); }, 4},
      {"right click on FI", [&] { wi::RightClick(p->viewport(), PlaceCentre(p, places[2])); }, 4},
  };
  for (const auto& s : steps) {
    s.act();
    QCoreApplication::processEvents();
    EXPECT_EQ(p->CurrentField(), s.field) << s.what;
    ASSERT_NE(p->CurrentEditor(), nullptr) << s.what;
    EXPECT_TRUE(p->CurrentEditor()->hasFocus()) << s.what;
  }
  const auto pops = p->findChildren<TFPopHelp*>();
  ASSERT_EQ(pops.size(), 1);
  EXPECT_TRUE(pops[0]->isVisible());
  EXPECT_EQ(pops[0]->windowTitle(), "Oddil 1");
  pops[0]->close();
  HeaderNavigatorFactory() = nullptr;
  CalculatorButtonAction() = nullptr;
  PanelPopupHelp() = {};
}

// The editor's function keys as a user's keyboard sends them through the
// window system: F12 and F11 step through the statements, Alt+K asks for
// the key components, Esc asks whether to end (No keeps the editor and its
// field, Yes closes it).
TEST_F(EditorPanel, FunctionKeysAndEscThroughTheWindowSystem) {
  MainPosts main;
  Add("27082440", "1203");
  TDataEditPanel* p = OpenPanel();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(Get("ICO"), "25596641");
  namespace wi = qvo::qt::testing;
  const struct {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    ui::YesNoAnswer answer;  // queued for a question the key asks
    const char* ico;         // the statement shown afterwards
    std::optional<ui::Shown::Kind> asked;  // the window it opened
    bool closed;
  } steps[] = {
      {"F12: the next statement", Qt::Key_F12, {}, ui::YesNoAnswer::No, "27082440", std::nullopt, false},
      {"F11: the previous one", Qt::Key_F11, {}, ui::YesNoAnswer::No, "25596641", std::nullopt, false},
      {"Alt+K: the key's components", Qt::Key_K, Qt::AltModifier, ui::YesNoAnswer::No, "25596641",
       ui::Shown::KeyComponents, false},
      {"Esc answered No", Qt::Key_Escape, {}, ui::YesNoAnswer::No, "25596641", ui::Shown::YesNo, false},
      {"Esc answered Yes", Qt::Key_Escape, {}, ui::YesNoAnswer::Yes, "25596641", ui::Shown::YesNo, true},
  };
  for (const auto& s : steps) {
    ui.Clear();
    ui.Queue(s.answer);
    wi::Key(p, s.key, s.mods);
    QCoreApplication::processEvents();
    EXPECT_EQ(Get("ICO"), s.ico) << s.what;
    if (!s.asked) {
      EXPECT_TRUE(ui.shown().empty()) << s.what << ::testing::PrintToString(ui.Texts());
    } else {
      ASSERT_FALSE(ui.shown().empty()) << s.what;
      EXPECT_EQ(ui.shown()[0].kind, *s.asked) << s.what;
    }
    EXPECT_EQ(main.posted, s.closed ? std::vector<int>{WM_MAIN_EDITOR_CLOSED} : std::vector<int>{}) << s.what;
    if (s.closed) break;
    EXPECT_EQ(p->CurrentField(), 2) << s.what;
    ASSERT_NE(p->CurrentEditor(), nullptr) << s.what;
    EXPECT_TRUE(p->CurrentEditor()->hasFocus()) << s.what;
  }
}

// The header's calculator button clicked through the window system: the
// first click shows the calculator, the second hides it; the field keeps
// the cursor.
TEST_F(EditorPanel, TheCalculatorButtonClickedThroughTheWindowSystem) {
  InstallEditorSideWindows();
  TDataEditPanel* p = OpenPanel();
  ASSERT_NE(p, nullptr);
  TDataEditHeader* header = host.findChild<TDataEdit*>()->Header();
  QToolButton* button = nullptr;
  for (QToolButton* b : header->findChildren<QToolButton*>())
    if (b->text() == "K") button = b;
  ASSERT_NE(button, nullptr);
  for (const bool shown : {true, false}) {
    qvo::qt::testing::Click(button, button->rect().center());
    QCoreApplication::processEvents();
    auto* calc = header->findChild<TFKalkulOkno*>();
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(calc->isVisible(), shown);
    EXPECT_EQ(p->CurrentField(), 2);
  }
  HeaderNavigatorFactory() = nullptr;
  CalculatorButtonAction() = nullptr;
  PanelPopupHelp() = {};
}

// The editor window made smaller and larger by the window system: header
// and footer keep their bars, the page area takes the rest and scrolls over
// the whole page.
TEST_F(EditorPanel, TheWindowResizedByTheWindowSystemKeepsItsBars) {
  TDataEditPanel* p = OpenPanel();
  ASSERT_NE(p, nullptr);
  auto* edit = host.findChild<TDataEdit*>();
  const int pageHeight = editor::MmToPx(297, p->DpiY());
  for (const QSize size : {QSize(640, 400), QSize(1100, 900), QSize(500, 300)}) {
    host.windowHandle()->resize(size);
    QTRY_COMPARE(host.size(), size);
    EXPECT_EQ(edit->size(), size);
    EXPECT_EQ(edit->Header()->geometry(), QRect(0, 0, size.width(), 25));
    EXPECT_EQ(edit->Footer()->geometry(), QRect(0, size.height() - 25, size.width(), 25));
    EXPECT_EQ(p->geometry(), QRect(0, 25, size.width(), size.height() - 50));
    EXPECT_EQ(p->verticalScrollBar()->maximum(), pageHeight - p->viewport()->height()) << size.height();
  }
}

// A repeated section of two rows under its page turner on page 1, and a
// second page.
class EditorPanelTurners : public EditorPanel {
 protected:
  void SetUp() override {
    places = {
        {"ICO", 1, 64, 0, 0, 20, 10, 30, 5, "ICO"},
        {"JMENO", 1, 65, 0, 0, 20, 20, 40, 5, "JMENO"},
    };
    for (const PlaceSpec& cell : editortest::TwoRowSection()) places.push_back(cell);
    places.push_back({"FC", 2, 64, 0, 0, 20, 20, 30, 5, "FC"});
    EditorPanel::SetUp();
  }
};

TEST_F(EditorPanelTurners, TheTurnersArrowsStepTheRowsAndTheHeadersArrowsThePages) {
  TDataEditPanel* p = OpenPanel();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->Turners().size(), 1u);
  TDataEditListovac* t = p->Turners()[0];
  const TFieldGroup& g = DataEditor()->Group(1);
  EXPECT_TRUE(t->isVisible());
  EXPECT_EQ(t->pos(), QPoint(editor::MmToPx(g.TurnerX, p->DpiX()), editor::MmToPx(g.TurnerY, p->DpiY())));
  EXPECT_EQ(t->RowBox()->text(), "1");
  EXPECT_EQ(t->CountBox()->text(), "2");
  struct Step {
    const char* what;
    bool up;
    const char* row;
    int field;  // where the editor goes
  } steps[] = {
      {"down: row 2, its first cell", false, "2", 6},
      {"down on the last row: nothing moves", false, "2", 6},
      {"up: row 1", true, "1", 3},
      {"up on the first row: nothing moves", true, "1", 3},
  };
  for (const Step& s : steps) {
    QTest::mouseClick(s.up ? t->Spinner()->upButton() : t->Spinner()->downButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(t->RowBox()->text(), s.row) << s.what;
    EXPECT_EQ(p->CurrentField(), s.field) << s.what;
    ASSERT_NE(p->CurrentEditor(), nullptr) << s.what;
    EXPECT_EQ(p->CurrentEditor()->geometry().topLeft(), Expected(p, places[size_t(s.field - 1)]).topLeft()) << s.what;
    EXPECT_TRUE(p->CurrentEditor()->hasFocus()) << s.what;
  }
  // The header's arrows: up on page 1 changes nothing, down shows page 2
  // (without the turner), up page 1 again with the turner on its row.
  TDataEditHeader* header = host.findChild<TDataEdit*>()->Header();
  struct PageStep {
    bool up;
    int page;
    bool turner;
  } pageSteps[] = {{true, 1, true}, {false, 2, false}, {true, 1, true}};
  for (const PageStep& s : pageSteps) {
    QTest::mouseClick(s.up ? header->Spinner()->upButton() : header->Spinner()->downButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(p->CurrentPage(), s.page);
    EXPECT_EQ(header->PageBox()->text(), QString::number(s.page));
    EXPECT_EQ(t->isVisible(), s.turner);
  }
  EXPECT_EQ(t->RowBox()->text(), "1");
}

// The same arrows clicked as a user's mouse clicks them, through the window
// system, and a click on the page number, which only gives the cursor back
// to the field.
TEST_F(EditorPanelTurners, TurnerAndPageArrowsClickedThroughTheWindowSystem) {
  TDataEditPanel* p = OpenPanel();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->Turners().size(), 1u);
  TDataEditListovac* t = p->Turners()[0];
  TDataEditHeader* header = host.findChild<TDataEdit*>()->Header();
  namespace wi = qvo::qt::testing;
  auto click = [](QWidget* w) { wi::Click(w, w->rect().center()); };
  const struct {
    const char* what;
    QWidget* target;
    int page;
    const char* row;
    int field;
  } steps[] = {
      {"turner down: row 2", t->Spinner()->downButton(), 1, "2", 6},
      {"the page number: the field keeps the cursor", header->PageBox(), 1, "2", 6},
      {"turner up: row 1", t->Spinner()->upButton(), 1, "1", 3},
      {"page down: page 2", header->Spinner()->downButton(), 2, "1", 9},
      {"page down on the last page: nothing moves", header->Spinner()->downButton(), 2, "1", 9},
      {"page up: page 1", header->Spinner()->upButton(), 1, "1", 2},
  };
  for (const auto& s : steps) {
    click(s.target);
    QCoreApplication::processEvents();
    EXPECT_EQ(p->CurrentPage(), s.page) << s.what;
    EXPECT_EQ(header->PageBox()->text(), QString::number(s.page)) << s.what;
    EXPECT_EQ(t->isVisible(), s.page == 1) << s.what;
    EXPECT_EQ(t->RowBox()->text(), s.row) << s.what;
    EXPECT_EQ(p->CurrentField(), s.field) << s.what;
    ASSERT_NE(p->CurrentEditor(), nullptr) << s.what;
    EXPECT_TRUE(p->CurrentEditor()->hasFocus()) << s.what;
  }
}

// The page drawn by the form library itself, through the controller's field
// texts: the panel shows the same pixels outside its field editor.
class EditorPanelPainting : public EditorPanel {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    InstallQtEditorWindow();
    host.resize(640, 480);
    std::vector<testkit::entryform::FieldBox> boxes;
    for (const PlaceSpec& s : painted) boxes.push_back({s.field, s.field, s.left, s.top, s.width, s.height});
    const std::vector<int> codes = UseRealForm(boxes);
    for (size_t i = 0; i < painted.size(); ++i) painted[i].object = codes[i];
    ASSERT_NO_FATAL_FAILURE(Install(Task("vyk", "vyk.v01")));
    SetPlaces(CurrentTask, painted);
    Add("25596641", "1203", {{"FC", "Abc"}, {"JMENO", "Stavby"}});
  }
  void TearDown() override {
    EditorPanel::TearDown();
    UzavriPozadiKzor();
  }
  // On the tables of the form's fields (their objects set up above).
  std::vector<PlaceSpec> painted = {
      {"ICO", 1, 0, 0, 0, 70, 40, 30, 7, "ICO"},
      {"FC", 1, 0, 0, 0, 70, 50, 40, 7, "FC"},
      {"JMENO", 1, 0, 0, 0, 70, 200, 60, 7, "JMENO"},
  };
};

// Pixels of the page on the screen (what the window last painted, not a
// fresh rendering) that differ from the library's drawing at the scroll bars'
// place, outside the field editor and the turners.
struct PageOnScreen {
  int differing = 0, compared = 0, ink = 0;
};

PageOnScreen ComparePageOnScreen(QWidget& host, TDataEditPanel* p) {
  PageOnScreen r;
  QCoreApplication::processEvents();
  const QPoint at = p->viewport()->mapTo(&host, QPoint(0, 0));
  const QImage shown = host.screen()
                           ->grabWindow(host.winId(), at.x(), at.y(), p->viewport()->width(), p->viewport()->height())
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
  QImage drawn(p->viewport()->size(), QImage::Format_RGB32);
  drawn.fill(Qt::white);
  {
    QPainter painter(&drawn);
    EXPECT_EQ(KresliPozadiKzor(DataEditor()->Entry(1).FormHandle, reinterpret_cast<KzorCanvas*>(&painter), 1,
                               -p->horizontalScrollBar()->value(), -p->verticalScrollBar()->value()),
              0);
  }
  EXPECT_EQ(shown.size(), drawn.size());
  if (shown.size() != drawn.size()) return r;
  QRegion skip;
  if (p->CurrentEditor()) skip += p->CurrentEditor()->geometry();
  for (TDataEditListovac* t : p->Turners())
    if (!t->isHidden()) skip += t->geometry();
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x) {
      if (skip.contains(QPoint(x, y))) continue;
      ++r.compared;
      if (drawn.pixel(x, y) != qRgb(255, 255, 255)) ++r.ink;
      if (shown.pixel(x, y) != drawn.pixel(x, y)) ++r.differing;
    }
  return r;
}

TEST_F(EditorPanelPainting, ThePanelShowsTheLibrarysOwnDrawingOfThePage) {
  TDataEditPanel* p = OpenPanel();
  ASSERT_NE(p, nullptr);
  // Down to JMENO: the page scrolls.
  Key(p, Qt::Key_Tab);
  ASSERT_EQ(p->CurrentField(), 3);
  ASSERT_GT(p->verticalScrollBar()->value(), 0);
  PageOnScreen s = ComparePageOnScreen(host, p);
  EXPECT_EQ(s.differing, 0) << "of " << s.compared;
  EXPECT_GT(s.ink, 100);  // the page's frames and texts are there to compare

  // The window enlarged, scrolled down first: the page on the screen follows
  // the scroll bars, whether the page still needs them or fits whole, and the
  // field editor stays on its place.
  struct Case {
    const char* what;
    int scrollY;
    QSize size;
  } cases[] = {
      {"taller, still scrolled", 400, {900, 800}},
      {"the whole page fits", 400, {1000, 1400}},
      {"wider and taller from the bottom", 100000, {1200, 1300}},
  };
  for (const Case& c : cases) {
    host.resize(640, 480);
    QCoreApplication::processEvents();
    p->verticalScrollBar()->setValue(c.scrollY);
    p->horizontalScrollBar()->setValue(100);
    QCoreApplication::processEvents();
    ASSERT_GT(p->verticalScrollBar()->value(), 0) << c.what;
    host.resize(c.size);
    s = ComparePageOnScreen(host, p);
    EXPECT_EQ(s.differing, 0) << c.what << ": of " << s.compared << " at " << p->verticalScrollBar()->value();
    EXPECT_GT(s.ink, 100) << c.what;
    ASSERT_NE(p->CurrentEditor(), nullptr);
    const PlaceSpec& jmeno = painted[2];
    EXPECT_EQ(p->CurrentEditor()->y(), editor::MmToPx(jmeno.top, p->DpiY()) - p->verticalScrollBar()->value())
        << c.what;
  }
}

// A task with insert sheets chosen by TYP: a new statement made in the
// window takes its TYP first, typed and left with Tab, and then the
// sheet's fields.
class EditorPanelCase : public editortest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    InstallQtEditorWindow();
    host.resize(800, 600);
    testkit::CheckTask t = testkit::StatementTask("vyk", testkit::StatementTaskOptions().Form("vyk.zip", "vyk.v01").Plain());
    t.programName = EntryAsksForPeriod() ? "online" : "";
    t.fields.push_back({"JMENO", 'C', 20});
    t.fields.push_back({"TYP", 'C', 2});
    t.module.caseFieldNo = 7;
    t.module.caseFieldName = "TYP";
    t.module.caseItemNo = 8;
    t.module.caseValues = {"S1", "S2"};
    t.module.sheets.resize(2);
    ASSERT_NO_FATAL_FAILURE(Install(t));
    if (EntryAsksForPeriod()) {
      // Read when the editor prepares the task.
      primary.program = testkit::OnlineStatementProgram(primary, {0, false, true});
      primary.Write(dir.path());
    }
    Add("25596641", "1203", {{"TYP", "S1"}});
    SetPlaces(CurrentTask, {{"ICO", 1, 64, 0, 0, 20, 10, 30, 5, "ICO"},
                            {"OBDOBI", 1, 65, 0, 0, 20, 20, 30, 5, "OBDOBI"},
                            {"JMENO", 1, 66, 0, 0, 20, 30, 40, 5, "JMENO"},
                            {"TYP", 1, 67, 0, 0, 20, 40, 10, 5, "TYP"}});
  }
  void TearDown() override {
    EditorTest::TearDown();
    QCoreApplication::processEvents();
  }
  virtual bool EntryAsksForPeriod() const { return false; }
  QWidget host;
};

// The same task whose on-line program's record-entry function asks for
// OBDOBI, which takes no input until the sheet is chosen.
class EditorPanelCaseEntryAsks : public EditorPanelCase {
 protected:
  bool EntryAsksForPeriod() const override { return true; }
};

TEST_F(EditorPanelCase, ANewStatementTakesItsTypeFirst) {
  TDataEditPanel* p = testing::OpenEditorPanel(host, ui);
  ASSERT_NE(p, nullptr);
  DataEditor()->MayCreateDelete = true;
  p->RecordAction(7);
  QCoreApplication::processEvents();
  ASSERT_EQ(CurrentTask->CurSheet, 0);
  ASSERT_EQ(p->CurrentField(), 4);
  ASSERT_NE(p->CurrentEditor(), nullptr);
  QTest::keyClicks(p->CurrentEditor(), "S2");
  QTest::keyClick(p->CurrentEditor(), Qt::Key_Tab);
  QCoreApplication::processEvents();
  EXPECT_EQ(CurrentTask->CurSheet, 2);
  EXPECT_EQ(Get("TYP"), "S2");
  EXPECT_EQ(p->CurrentField(), 1);
  EXPECT_NE(p->CurrentEditor(), nullptr);
}

// "nový výkaz" with the field the entry function asks for closed until a
// sheet is chosen: the cursor stands in TYP, as without the request, so
// that what the user types goes there and chooses the sheet; once it is
// chosen, the field asked for is reached.
TEST_F(EditorPanelCaseEntryAsks, ANewStatementTakesItsTypeFirstThoughTheEntryFunctionAsksForAnother) {
  TDataEditPanel* p = testing::OpenEditorPanel(host, ui);
  ASSERT_NE(p, nullptr);
  // A stored statement with its sheet: the entry function's field has the cursor.
  EXPECT_EQ(p->CurrentField(), 2);
  DataEditor()->MayCreateDelete = true;
  p->RecordAction(7);
  QCoreApplication::processEvents();
  ASSERT_TRUE(IsNewRecord(Complex()));
  ASSERT_EQ(CurrentTask->CurSheet, 0);
  ASSERT_EQ(p->CurrentField(), 4);
  ASSERT_NE(p->CurrentEditor(), nullptr);
  QTest::keyClicks(p->CurrentEditor(), "S2");
  QTest::keyClick(p->CurrentEditor(), Qt::Key_Tab, Qt::ShiftModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(CurrentTask->CurSheet, 2);
  EXPECT_EQ(Get("TYP"), "S2");
  EXPECT_EQ(p->CurrentField(), 3);
  QTest::keyClick(p->CurrentEditor(), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(p->CurrentField(), 2);
  EXPECT_NE(p->CurrentEditor(), nullptr);
}

// Two tasks of one page each, JMENO above NAZEV on both: the arrows and
// Tab cross between the tasks, each landing on a field with its editor.
class EditorPanelTwoTasks : public editortest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    InstallQtEditorWindow();
    host.resize(800, 600);
    testkit::CheckTask second = Task("vyk2", "vyk2.v01");
    ASSERT_NO_FATAL_FAILURE(Install(Task("vyk", "vyk.v01"), &second));
    for (int n = 1; n <= 2; ++n) {
      SetPlaces(ActiveTask(n), places);
      SetCurrentTask(ActiveTask(n));
      CurrentTaskNo = uint16_t(n);
      Add("25596641", "1203");
    }
    SetCurrentTask(ActiveTask(1));
    CurrentTaskNo = 1;
  }
  void TearDown() override {
    EditorTest::TearDown();
    QCoreApplication::processEvents();
  }
  std::vector<PlaceSpec> places = {{"JMENO", 1, 64, 0, 0, 20, 20, 40, 5, "JMENO"},
                                   {"NAZEV", 1, 65, 0, 0, 20, 30, 10, 5, "NAZEV"}};
  QWidget host;
};

TEST_F(EditorPanelTwoTasks, ArrowsAndTabCrossBetweenTheTasks) {
  TDataEditPanel* p = testing::OpenEditorPanel(host, ui);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->CurrentField(), 1);
  struct Step {
    const char* what;
    int key;
    Qt::KeyboardModifiers mods;
    int field, page;
  } steps[] = {
      {"Down", Qt::Key_Down, Qt::NoModifier, 2, 1},
      {"Down into the second task", Qt::Key_Down, Qt::NoModifier, 1, 2},
      {"Up back into the first task's last field", Qt::Key_Up, Qt::NoModifier, 2, 1},
      {"Tab into the second task", Qt::Key_Tab, Qt::NoModifier, 1, 2},
      {"Shift+Tab back", Qt::Key_Backtab, Qt::ShiftModifier, 2, 1},
      {"Up to the first task's top field", Qt::Key_Up, Qt::NoModifier, 1, 1},
  };
  // The keys sent to the field editor, then as a user's keyboard sends them:
  // through the window system to the widget with the focus.
  for (const bool throughWindow : {false, true}) {
    for (const Step& s : steps) {
      if (throughWindow)
        testing::Key(p, Qt::Key(s.key), s.mods);
      else
        QTest::keyClick(p->CurrentEditor() ? static_cast<QWidget*>(p->CurrentEditor()) : p, Qt::Key(s.key), s.mods);
      QCoreApplication::processEvents();
      SCOPED_TRACE(throughWindow ? "through the window system" : "sent to the editor");
      EXPECT_EQ(p->CurrentPage(), s.page) << s.what;
      EXPECT_EQ(p->CurrentField(), s.field) << s.what;
      ASSERT_NE(p->CurrentEditor(), nullptr) << s.what;
      EXPECT_TRUE(p->CurrentEditor()->hasFocus()) << s.what;
      EXPECT_EQ(DataEditor()->CurrentEntry, s.page) << s.what;
    }
  }
}

// A field exit that ends in an internal error (a damaged task, a check
// program's failure) ends its command only: the window takes keys again,
// so that the next field exit runs and typing reaches the field.
TEST(EditorPanelFailedExit, AFieldExitThatFailsLeavesTheWindowTakingInput) {
  QWidget host;
  host.resize(400, 300);
  uint8_t values[2][8] = {};
  uint8_t flags[2] = {'1', '1'};
  int exits = 0;
  int next = 1;
  TDataEditCallbacks cb;
  cb.SwitchPage = [](TPageSwitch& s) {
    s.Width = 150;
    s.Height = 100;
  };
  // Two text fields; each move goes to the other one.
  cb.MoveField = [&](TFieldMove& m) {
    m.Field = uint16_t(next);
    m.TypeCode = 1;
    m.Length = 8;
    m.Value = values[next - 1];
    m.InFlag = &flags[next - 1];
    m.Left = 10;
    m.Top = float(10 * next);
    m.Width = 30;
    m.Height = 5;
    next = 3 - next;
  };
  cb.FieldExit = [&](TFieldExit&) {
    if (++exits == 1) throw EInternalError(8756, "Interni chyba 8756 !");
  };
  auto* p = new TDataEditPanel(&host, cb);
  p->resize(host.size());
  host.show();
  p->SetupPages(1, 0);
  p->CreateFieldEditors();
  p->ShowPage(1, 0);
  ASSERT_EQ(p->CurrentField(), 1);
  ASSERT_NE(p->CurrentEditor(), nullptr);

  QTest::keyClick(p->CurrentEditor(), Qt::Key_Tab);
  QCoreApplication::processEvents();
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(p->CurrentField(), 1);  // the failed exit stays on its field

  ASSERT_NE(p->CurrentEditor(), nullptr);
  p->CurrentEditor()->selectAll();
  QTest::keyClick(p->CurrentEditor(), 'a');
  EXPECT_EQ(p->CurrentEditor()->text(), QStringLiteral("a"));
  QTest::keyClick(p->CurrentEditor(), Qt::Key_Tab);
  QCoreApplication::processEvents();
  EXPECT_EQ(exits, 2);
  EXPECT_EQ(p->CurrentField(), 2);
  EXPECT_EQ(values[0][0], 'a');
}

// The room a read-only box keeps for its text: inside its frame, less the
// two pixels the line edit keeps on each side of the text.
int TextRoom(QLineEdit* box) {
  QStyleOptionFrame option;
  option.initFrom(box);
  option.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
  return box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box).width() - 4;
}

// A group's turner shows its row and its row count whole, also where a
// group has rows of three digits: a number cut at the box's edge would read
// as another row.
TEST(EditorPanelTurnerBoxes, TheRowAndTheCountShowWhole) {
  for (int rows : {9, 99, 123, 999}) {
    TDataEditListovac turner(nullptr, nullptr);
    turner.SetRow(rows);
    turner.SetRowCount(rows);
    for (QLineEdit* box : {turner.RowBox(), turner.CountBox()})
      EXPECT_GE(TextRoom(box), box->fontMetrics().horizontalAdvance(box->text())) << rows << " " << box->width();
    // The count box ends inside the turner.
    EXPECT_LE(turner.CountBox()->geometry().right(), turner.width() - 1) << rows;
    EXPECT_GE(turner.CountBox()->x(), turner.RowBox()->geometry().right()) << rows;
  }
}

// The header's page box shows every page number a form can have whole, with
// its caption on its left, and its spinner and the calculator button still
// fit in the header.
TEST(EditorPanelHeaderPageBox, EveryPageNumberShowsWhole) {
  for (int page : {1, 99, 999, 1000}) {
    TDataEditHeader header(nullptr, nullptr);
    header.resize(640, 25);
    header.show();
    header.Notify(2, page);
    QLineEdit* box = header.PageBox();
    EXPECT_GE(TextRoom(box), box->fontMetrics().horizontalAdvance(box->text())) << page << " " << box->width();
    for (QLabel* l : header.findChildren<QLabel*>())
      if (l->text().startsWith("Strana")) EXPECT_LE(l->geometry().right(), box->x()) << page;
    EXPECT_GT(header.Spinner()->x(), box->geometry().right()) << page;
    for (QToolButton* b : header.findChildren<QToolButton*>())
      if (b->text() == "K") EXPECT_LE(b->geometry().right(), header.width() - 1) << page;
  }
}

}  // namespace
}  // namespace qvo::qt
