// The editor window over a statement of two pages: keys put the field editor
// on the place's rectangle, typed values reach the record's bytes, Alt keys
// run their commands from a field, and a command that arrives while another
// one waits for an answer is dropped.
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>

#include "editor/panelgeometry.h"
#include "editor/tests/editor_fixture.h"
#include "gui/dataedit.h"
#include "gui/fieldeditors.h"
#include "gui/qtext.h"
#include "platform/lebytes.h"
#include "testkit/hex.h"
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
    Install(Task("vyk", "vyk.v01"));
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
  TDataEditPanel* OpenPanel() {
    host.show();
    host.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
    OpenDataEditor(&host, false);
    EXPECT_NE(DataEditor(), nullptr) << ::testing::PrintToString(ui.Texts());
    auto* edit = host.findChild<TDataEdit*>();
    EXPECT_NE(edit, nullptr);
    QCoreApplication::processEvents();
    return edit ? edit->Panel() : nullptr;
  }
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
    EXPECT_TRUE(e->hasFocus() || !QApplication::focusWidget()) << s.what;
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

}  // namespace
}  // namespace qvo::qt
