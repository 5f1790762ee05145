#include "gui/fileview.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPrinterInfo>
#include <filesystem>
#include <functional>
#include <QComboBox>
#include <QUrl>
#include <QRadioButton>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "common/chars.h"
#include "common/failure.h"
#include "common/formpos.h"
#include "common/printsetup.h"
#include "common/temptext.h"
#include "gui/qtext.h"
#include "gui/tests/gui_helpers.h"
#include "gui/tests/window_input.h"
#include "gui/textprint.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"

namespace qvo::qt {
namespace {

namespace gt = qvo::qt::testing;

class QtFileView : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ViewerFindReplParams().Reset();
  }
  void TearDown() override {
    ResetCharTables();
    ViewerHistory() = TMruList();
    ViewerFindReplParams().Reset();
    ResetFailureState();
  }
  std::unique_ptr<TFileView> Open(const std::string& name, const std::string& bytes) {
    const std::string p = dir / name;
    testkit::WriteWholeFile(p, bytes);
    history.SetCurrent(p);
    return std::make_unique<TFileView>(nullptr, "", history);
  }
  testkit::TempDir dir;
  TMruList history;
  ui::ScriptedUi ui;
};

TEST_F(QtFileView, TheModeFollowsTheFirstLinesAndTheTickFollowsTheMode) {
  auto v = Open("tab.txt", "prvni\r\ndruhy\tsloupec\r\n");
  EXPECT_TRUE(v->HexMode());
  EXPECT_TRUE(v->actHex->isChecked());
  EXPECT_EQ(v->windowTitle(), Qz("Prohlížení - ") + ToQ(dir / "tab.txt"));
  // Opening another file while in hexadecimal mode judges the dump, which is
  // printable: text mode.
  testkit::WriteWholeFile(dir / "plain.txt", "a\r\nb\r\n");
  v->OpenViewedFile(dir / "plain.txt");
  EXPECT_FALSE(v->HexMode());
  EXPECT_FALSE(v->actHex->isChecked());
  v->FinishCount();
  EXPECT_EQ(v->StatusSection(2), Qz("Celkem řádek: 2"));
  EXPECT_EQ(v->StatusSection(4), Qz("Bajtů: 6"));
  EXPECT_EQ(v->StatusSection(1), "1:1     ");
  v->actHex->trigger();
  EXPECT_TRUE(v->HexMode());
  EXPECT_EQ(v->StatusSection(2), Qz("Celkem řádek: 1"));
}

// The viewer opens where it was closed, however often: the place kept is
// the one restored (a frame around the window does not move it each time).
// A kept place off the screen opens wholly on it.
TEST_F(QtFileView, TheViewerOpensWhereItWasClosed) {
  ProgramFolder = dir.path();
  ScreenWidth = 1280;
  ScreenHeight = 1024;
  ASSERT_TRUE(SaveFormPos("TFileView", {100, 80, 500, 350}));
  for (int i = 0; i < 3; ++i) {
    auto v = Open("p.txt", "radek\r\n");
    v->show();
    QCoreApplication::processEvents();
    v->close();
    QCoreApplication::processEvents();
  }
  FormGeometry kept{0, 0, 0, 0};
  RestoreFormPos("TFileView", kept);
  EXPECT_EQ(std::vector<int>({kept.left, kept.top, kept.width, kept.height}), std::vector<int>({100, 80, 500, 350}));
  ASSERT_TRUE(SaveFormPos("TFileView", {-3000, -2000, 600, 400}));
  auto v = Open("p.txt", "radek\r\n");
  v->show();
  QCoreApplication::processEvents();
  EXPECT_GE(v->frameGeometry().left(), 0);
  EXPECT_GE(v->frameGeometry().top(), 0);
  v->close();
  ProgramFolder.clear();
}

TEST_F(QtFileView, EscClosesTheViewer) {
  auto v = Open("prehled.txt", "ICO 00064581\r\n");
  v->show();
  QApplication::setActiveWindow(v.get());
  v->Area()->setFocus();
  QTest::keyClick(v->Area(), Qt::Key_Escape);
  EXPECT_FALSE(v->isVisible());
}

// The box code 0xCA is a line, not the letter it is in code page 1250; the
// display table applies first ('A' is shown as 0xCA here).
TEST_F(QtFileView, BoxCodesAreDrawnAsLinesThroughTheDisplayTable) {
  InputCharTable['A'] = 0xCA;
  auto v = Open("box.txt", "\xCA\xCA\xCA\xCA\r\nAAAA\r\n\xCA\r\n");
  v->resize(400, 300);
  v->show();
  ASSERT_FALSE(v->HexMode());
  const QImage img = v->Area()->viewport()->grab().toImage();
  const int cw = QFontMetrics(v->Area()->font()).horizontalAdvance('M');
  const int lh = v->Area()->LineHeight();
  const QColor ink = v->Area()->palette().text().color();
  // A row of ink through all four cells of the line: one unbroken stroke.
  auto stroke = [&](int line) {
    for (int y = line * lh; y < (line + 1) * lh; ++y) {
      int x = 0;
      while (x < 4 * cw && img.pixelColor(x, y) == ink) ++x;
      if (x == 4 * cw) return true;
    }
    return false;
  };
  EXPECT_TRUE(stroke(0));
  EXPECT_TRUE(stroke(1));
  EXPECT_FALSE(stroke(2));  // a single code is one cell long
  v->close();
}

// An empty file has no lines: the caret, the status and a search keep to
// line 1 in both modes.
TEST_F(QtFileView, AnEmptyFileHasNoLinesToSearch) {
  auto v = Open("empty.txt", "");
  for (bool hex : {false, true}) {
    v->SetHexMode(hex);
    v->FinishCount();
    EXPECT_EQ(v->StatusSection(2), Qz("Celkem řádek: 0")) << hex;
    v->GoToLine(1);
    EXPECT_EQ(v->caretLine, 0);
    ViewerFindReplParams().findText = "x";
    v->SearchInViewer(true);
    EXPECT_EQ(Cp1250ToUtf8(ui.Texts().back()), "Řetězec 'x' nenalezen");
    EXPECT_EQ(v->SelectionText(), "");
  }
}

TEST_F(QtFileView, FindNextAfterASelectionFindSearchesTheWholeFile) {
  auto v = Open("f.txt", "alfa beta\r\nbeta alfa\r\ngama alfa\r\n");
  EXPECT_FALSE(v->HexMode());
  // Select the second line, find "alfa" in it.
  v->MoveCaret(1, 0, false);
  v->MoveCaret(1, 9, true);
  TFindReplDlgParam& p = ViewerFindReplParams();
  p.findText = "alfa";
  p.options = findopt::kSelection | findopt::kWholeRange;
  v->SearchInViewer(false);
  EXPECT_EQ(v->anchorLine, 1);
  EXPECT_EQ(v->anchorCol, 5);
  EXPECT_EQ(v->caretCol, 9);
  // Next: from the caret in the whole file, not only the selection.
  v->SearchInViewer(true);
  EXPECT_EQ(v->anchorLine, 2);
  EXPECT_EQ(v->anchorCol, 5);
  // Nothing more: the message, the selection stays.
  v->SearchInViewer(true);
  ASSERT_EQ(ui.Texts().size(), 1u);
  EXPECT_EQ(Cp1250ToUtf8(ui.Texts()[0]), "Řetězec 'alfa' nenalezen");
  EXPECT_EQ(v->anchorLine, 2);
  // A hexadecimal find: 6761 is "ga".
  auto h = Open("h.txt", "alfa beta\r\ngama\r\n");
  p.findText = "6761";
  p.options = findopt::kWholeRange;
  testing::WhenModal([](QWidget* w) { static_cast<TFindReplDlg*>(w)->ok->click(); });
  h->RunFindDialog(true);
  EXPECT_EQ(h->anchorLine, 1);
  EXPECT_EQ(h->anchorCol, 0);
  EXPECT_EQ(h->caretCol, 2);
  EXPECT_EQ(p.findHistory, std::vector<std::string>{"6761"});
  EXPECT_EQ(p.options & findopt::kFind, findopt::kFind);
  // An empty find text.
  p.findText.clear();
  h->SearchInViewer(true);
  EXPECT_EQ(Cp1250ToUtf8(ui.Texts().back()), "Řetězec k hledání nebyl zadán !");
}

// A find limited to the selection searches all of it in the chosen
// direction, whichever edge of it the caret stands at and whether it starts
// from the caret or from the edge of the range.
TEST_F(QtFileView, AFindInTheSelectionSearchesTheWholeSelection) {
  auto v = Open("s.txt", "alfa\r\nxx alfa yy alfa zz\r\nalfa\r\n");
  struct Case {
    bool back, wholeRange, selectedBackwards;
  };
  TFindReplDlgParam& p = ViewerFindReplParams();
  p.findText = "alfa";
  for (bool back : {false, true})
    for (bool wholeRange : {false, true})
      for (bool selectedBackwards : {false, true}) {
        const Case c{back, wholeRange, selectedBackwards};
        SCOPED_TRACE(::testing::Message() << "back " << c.back << " whole " << c.wholeRange << " selected backwards "
                                          << c.selectedBackwards);
        // The second line from "xx" to "zz", made from either end.
        v->MoveCaret(1, c.selectedBackwards ? 20 : 0, false);
        v->MoveCaret(1, c.selectedBackwards ? 0 : 20, true);
        p.options = uint8_t(findopt::kSelection | (c.wholeRange ? findopt::kWholeRange : 0) |
                            (c.back ? findopt::kBackward : 0));
        ui.Clear();
        v->SearchInViewer(false);
        EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
        EXPECT_EQ(v->anchorLine, 1);
        EXPECT_EQ(v->anchorCol, c.back ? 11 : 3);
        EXPECT_EQ(v->caretCol, c.back ? 15 : 7);
      }
  // A selection without the text: the message, the selection stays.
  v->MoveCaret(1, 7, false);
  v->MoveCaret(1, 11, true);
  p.options = findopt::kSelection;
  ui.Clear();
  v->SearchInViewer(false);
  ASSERT_EQ(ui.Texts().size(), 1u);
  EXPECT_EQ(Cp1250ToUtf8(ui.Texts()[0]), "Řetězec 'alfa' nenalezen");
  EXPECT_EQ(v->SelectionText(), " yy ");
}

// What a find selected is the match, not the user's selection: a find after
// it offers the whole file; a selection the user made offers itself.
TEST_F(QtFileView, AFindAfterAFindIsNotLimitedToTheMatch) {
  auto v = Open("m.txt", "alfa beta\r\nbeta alfa\r\n");
  TFindReplDlgParam& p = ViewerFindReplParams();
  p.findText = "alfa";
  struct Case {
    const char* name;
    std::function<void()> before;
    bool offered;  // "jen zvýrazněný" offered
    int64_t line;  // where the second find stops
    int col;
  };
  const Case cases[] = {
      {"after a find", [] {}, false, 1, 5},
      {"after a selection",
       [&] {
         v->MoveCaret(0, 0, false);
         v->MoveCaret(0, 9, true);
       },
       true, 0, 0},
      // The match widened by the user is a selection of the user's.
      {"after a find and a widened selection", [&] { v->MoveCaret(1, 4, true); }, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    v->MoveCaret(0, 0, false);
    p.options = 0;
    testing::WhenModal([](QWidget* w) { static_cast<TFindReplDlg*>(w)->ok->click(); });
    v->RunFindDialog(false);
    ASSERT_EQ(v->SelectionText(), "alfa");
    c.before();
    bool offered = false;
    testing::WhenModal([&](QWidget* w) {
      auto* d = static_cast<TFindReplDlg*>(w);
      offered = d->selected->isChecked();
      d->ok->click();
    });
    ui.Clear();
    v->RunFindDialog(false);
    EXPECT_EQ(offered, c.offered);
    EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(v->anchorLine, c.line);
    EXPECT_EQ(v->anchorCol, c.col);
  }
}

// A selection made as the user makes it, through the window system: a drag
// with the mouse, Shift with the arrows, and a click with Shift.
TEST_F(QtFileView, ASelectionIsMadeWithTheMouseOrWithShift) {
  auto v = Open("f.txt", "alfa beta\r\nbeta alfa\r\ngama alfa\r\n");
  v->show();
  TFileViewArea* area = v->Area();
  QWidget* port = area->viewport();
  const int cw = QFontMetrics(area->font()).horizontalAdvance('M');
  auto at = [&](int line, int col) { return QPoint(col * cw, line * area->LineHeight() + area->LineHeight() / 2); };
  using namespace gt;
  const struct {
    const char* what;
    std::function<void()> act;
    const char* selected;
  } cases[] = {
      {"drag", [&] {
         MousePress(port, at(0, 0));
         MouseMove(port, at(1, 2));
         MouseMove(port, at(1, 4));
         MouseRelease(port, at(1, 4));
       }, "alfa beta\r\nbeta"},
      {"Shift+arrows", [&] {
         Click(port, at(0, 5));
         for (int i = 0; i < 4; ++i) Key(port, Qt::Key_Right, Qt::ShiftModifier);
         Key(port, Qt::Key_Down, Qt::ShiftModifier);
       }, "beta\r\nbeta alfa"},
      {"Shift+click", [&] {
         Click(port, at(1, 0));
         Click(port, at(2, 4), Qt::ShiftModifier);
       }, "beta alfa\r\ngama"},
  };
  for (const auto& c : cases) {
    Click(port, at(2, 9));  // no selection to begin with
    ASSERT_FALSE(v->HasSelection()) << c.what;
    c.act();
    EXPECT_TRUE(v->HasSelection()) << c.what;
    EXPECT_EQ(v->SelectionText(), c.selected) << c.what;
    EXPECT_TRUE(v->actCopy->isEnabled()) << c.what;
  }
}

// The viewer's keys as a user's keyboard gives them, through the window
// system to the menus' and the window's shortcuts: F8 switches the hex mode
// on and off, Ctrl+N goes to a typed line, Ctrl+Q then F opens the find
// window, whose text and Enter find it, Ctrl+Q then A does nothing, Esc
// closes the viewer.
TEST_F(QtFileView, ShortcutsThroughTheWindowSystem) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "radek " + std::to_string(i) + "\r\n";
  auto v = Open("k.txt", text);
  v->show();
  v->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(v.get()));
  v->FinishCount();
  v->Area()->setFocus();
  const Qt::KeyboardModifiers none, ctrl = Qt::ControlModifier;
  using Keys = std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>;
  auto press = [](QWidget* w, const Keys& keys) {
    for (const auto& [k, m] : keys) gt::Key(w, k, m);
  };
  const Keys typedLine = {{Qt::Key_1, none}, {Qt::Key_2, none}, {Qt::Key_Return, none}};
  const Keys typedFind = {{Qt::Key_R, none}, {Qt::Key_A, none}, {Qt::Key_D, none}, {Qt::Key_E, none},
                          {Qt::Key_K, none}, {Qt::Key_Space, none}, {Qt::Key_2, none}, {Qt::Key_0, none},
                          {Qt::Key_Return, none}};
  const struct {
    const char* what;
    Keys keys;
    const char* window;  // the title of the modal window the keys open, answered with Answer
    Keys answer;
    bool hex;
    int64_t caretLine;
    const char* selected;
  } steps[] = {
      {"F8", {{Qt::Key_F8, none}}, nullptr, {}, true, 0, ""},
      {"F8 again", {{Qt::Key_F8, none}}, nullptr, {}, false, 0, ""},
      {"Ctrl+N, 12", {{Qt::Key_N, ctrl}}, "Jdi na řádku ...", typedLine, false, 11, ""},
      {"Ctrl+Q F, radek 20", {{Qt::Key_Q, ctrl}, {Qt::Key_F, none}}, "Najdi ...", typedFind, false, 19, "radek 20"},
      {"Ctrl+Q A", {{Qt::Key_Q, ctrl}, {Qt::Key_A, none}}, nullptr, {}, false, 19, "radek 20"},
  };
  for (const auto& s : steps) {
    // The window manager gives the viewer back the focus when a window over
    // it closes (the offscreen system has none to do it).
    v->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(v.get())) << s.what;
    QString shown;
    if (s.window)
      gt::WhenModal([&](QWidget* w) {
        shown = w->windowTitle();
        press(w, s.answer);
        if (w->isVisible()) w->close();
      });
    press(v.get(), s.keys);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, QString::fromUtf8(s.window ? s.window : "")) << s.what;
    EXPECT_EQ(v->HexMode(), s.hex) << s.what;
    EXPECT_EQ(v->caretLine, s.caretLine) << s.what;
    EXPECT_EQ(v->SelectionText(), s.selected) << s.what;
    EXPECT_TRUE(v->isVisible()) << s.what;
  }
  v->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(v.get()));
  gt::Key(v.get(), Qt::Key_Escape);
  EXPECT_FALSE(v->isVisible());
}

TEST_F(QtFileView, TheDialogShowsAndStoresItsParameters) {
  TFindReplDlgParam p;
  p.findHistory = {"a", "b"};
  p.findText = "b";
  p.options = findopt::kBackward | findopt::kMatchCase;
  TFindReplDlg find(nullptr, p, true);
  EXPECT_EQ(find.windowTitle(), Qz("Najdi ..."));
  EXPECT_TRUE(find.replCombo->isHidden());
  EXPECT_TRUE(find.replAll->isHidden());
  EXPECT_TRUE(find.dirBwd->isChecked());
  EXPECT_TRUE(find.caseSens->isChecked());
  EXPECT_TRUE(find.global->isChecked());
  find.ok->click();
  EXPECT_EQ(p.findHistory, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(p.options, findopt::kBackward | findopt::kMatchCase | findopt::kFind);
  TFindReplDlg repl(nullptr, p, false);
  EXPECT_EQ(repl.windowTitle(), Qz("Najdi a nahraď ..."));
  repl.replCombo->setEditText("c");
  repl.replAll->click();
  EXPECT_EQ(repl.result(), TFindReplDlg::kReplaceAllResult);
  EXPECT_EQ(p.replaceHistory, std::vector<std::string>{"c"});
  EXPECT_EQ(p.options & (findopt::kFind | findopt::kReplace | findopt::kReplaceAll), findopt::kReplaceAll);
}

TEST_F(QtFileView, ASelectionIsPrintedToPdf) {
  auto v = Open("p.txt", Cz("první řádek\r\ndruhá řádka textu\r\ntřetí řádka\r\nčtvrtá\r\n"));
  // From "řádka textu" on the second line to "třetí" on the third.
  v->MoveCaret(1, 6, false);
  v->MoveCaret(2, 5, true);
  SetPrintOutputFile(dir / "out.pdf");
  InstallQtTextPrinting();
  v->PrintLines(true);
  SetTextPrintDeviceFactory(nullptr);
  SetPrintOutputFile("");
  std::string text;
  ASSERT_EQ(testkit::RunProcess({"pdftotext", "-raw", dir / "out.pdf", "-"}, &text), 0);
  EXPECT_NE(text.find("řádka textu"), std::string::npos) << text;
  EXPECT_NE(text.find("třetí"), std::string::npos) << text;
  EXPECT_EQ(text.find("druhá"), std::string::npos) << text;
  EXPECT_EQ(text.find("první"), std::string::npos) << text;
  EXPECT_EQ(text.find("čtvrtá"), std::string::npos) << text;
  EXPECT_EQ(text.find("řádka\n"), std::string::npos) << text;  // the third line is cut after "třetí"
  EXPECT_EQ(Cp1250ToUtf8(v->SelectionText()), "řádka textu\r\ntřetí");
}

// Without a printer the print dialog names the file the job will write, and
// a file named there is the one written and the one the box names.
TEST_F(QtFileView, ThePrintDialogsFileIsTheOneWritten) {
  if (!QPrinterInfo::availablePrinterNames().isEmpty())
    GTEST_SKIP() << "a printer is installed here, so the dialog offers it instead of a file";
  const std::string userFolder = UserFolder;
  UserFolder = dir.path();
  auto v = Open("p.txt", Cz("řádek k tisku\r\n"));
  InstallQtTextPrinting();
  struct Case {
    std::string shown;    // the file the dialog offers
    std::string chosen;   // the file the user names there ("" = left as offered)
  };
  for (const Case& c : {Case{dir / "tisk.pdf", ""}, Case{dir / "tisk_2.pdf", dir / "jinam.pdf"}}) {
    SCOPED_TRACE(c.shown);
    ui.Clear();
    QString offered;
    gt::WhenModal([&](QWidget* w) {
      auto* field = w->findChild<QLineEdit*>("filename");
      auto* box = w->findChild<QDialogButtonBox*>();
      if (!field || !box || !box->button(QDialogButtonBox::Ok)) {
        ADD_FAILURE() << "no file field in the print dialog";
        w->close();
        return;
      }
      offered = field->text();
      if (!c.chosen.empty()) field->setText(PathToQ(c.chosen));
      // A question of the dialog's own (a file that exists) is no answer.
      auto* guard = new QTimer(w);
      QObject::connect(guard, &QTimer::timeout, w, [w] {
        QWidget* m = QApplication::activeModalWidget();
        if (!m || m == w) return;
        ADD_FAILURE() << "the print dialog asked: " << m->windowTitle().toStdString();
        m->close();
        QTimer::singleShot(0, w, [w] { w->close(); });
      });
      guard->start(10);
      box->button(QDialogButtonBox::Ok)->click();
    });
    v->actPrint->trigger();
    EXPECT_EQ(offered.toStdString(), PathToQ(c.shown).toStdString());
    const std::string written = c.chosen.empty() ? c.shown : c.chosen;
    std::string text;
    ASSERT_EQ(testkit::RunProcess({"pdftotext", "-raw", written, "-"}, &text), 0);
    EXPECT_NE(text.find("řádek k tisku"), std::string::npos) << text;
    if (!c.chosen.empty()) EXPECT_FALSE(std::filesystem::exists(c.shown));
    bool named = false;
    for (const auto& s : ui.shown()) named = named || s.text.find(written + " .") != std::string::npos;
    EXPECT_TRUE(named);
  }
  SetTextPrintDeviceFactory(nullptr);
  UserFolder = userFolder;
}

TEST_F(QtFileView, ADroppedFileIsOpenedByItsWholeName) {
  auto v = Open("a.txt", "a\r\n");
  // Two files whose names agree in their first 80 characters.
  const std::string stem = dir.path() + std::string(100, 'n');
  testkit::WriteWholeFile(stem + "1.txt", "prvni\r\n");
  testkit::WriteWholeFile(stem + "2.txt", "druhy\r\n");
  EXPECT_TRUE(v->OpenDropped({QUrl::fromLocalFile(PathToQ(stem + "2.txt"))}));
  EXPECT_EQ(v->File().Path(), stem + "2.txt");
  EXPECT_EQ(v->File().Line(0), "druhy");
  EXPECT_EQ(history.current(), stem + "2.txt");
}

TEST_F(QtFileView, ViewTextFileWaitsForTheWindowWhosePrinterSetUpIsTheProgramsOwn) {
  testkit::WriteWholeFile(dir / "v.txt", "radek\r\n");
  InstallQtFileViewer(nullptr);
  ui.printerName = "Tiskarna";
  ui::PrinterSetupResult chosen;
  chosen.kind = ui::PrinterSetupResult::Confirmed;
  chosen.printerName = "Jina";
  ui.Queue(chosen);
  bool shown = false;
  QPointer<TFileView> seen;
  testing::WhenModal([&](QWidget* w) {
    auto* v = dynamic_cast<TFileView*>(w);
    ASSERT_NE(v, nullptr);
    shown = true;
    seen = v;
    EXPECT_EQ(v->windowTitle(), "Protokol");
    v->actPrintSetup->trigger();
    v->close();
  });
  // Should the window never show, the test must not wait forever.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  guard.start(20000);
  ViewTextFile("Protokol", dir / "v.txt");
  // Back only after the window closed (and went).
  EXPECT_TRUE(shown);
  EXPECT_TRUE(seen.isNull());
  EXPECT_EQ(ui.printerSetupStarts, std::vector<std::string>{"Tiskarna"});
  EXPECT_EQ(CurrentPrinterName(), "Jina");
  SetFileViewWindow(nullptr);
  SetTextFileViewer(nullptr);
  ResetPrinterMemory();
}

// "Otevřít" with a file that cannot be opened: the box, and the viewer and
// its history stay on the file shown. A file that opens heads the history.
TEST_F(QtFileView, AFileChosenThatCannotBeOpenedLeavesTheHistoryAsItWas) {
  // A regular file that opens but cannot be mapped: an attribute of the
  // kernel's object tree.
  const std::string unmappable = "/sys/devices/system/cpu/online";
  {
    TViewedFile probe;
    if (!platform::FileExists(unmappable) || probe.Open(unmappable))
      GTEST_SKIP() << "no regular file here that cannot be opened";
    ErrorText.clear();
  }
  testkit::WriteWholeFile(dir / "earlier.txt", "drive\r\n");
  MruUpdate(history, dir / "earlier.txt");
  auto v = Open("a.txt", "prvni\r\n");
  MruUpdate(history, dir / "a.txt");
  const TMruList before = history;
  ui.Clear();
  ui.Queue(std::optional<std::string>(unmappable));
  v->actOpen->trigger();
  // The file window, then the box.
  ASSERT_EQ(ui.Texts().size(), 2u) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(ui.Texts()[1], Cz("Soubor ") + unmappable + Cz(" nelze otevřít."));
  EXPECT_EQ(history.Serialize(), before.Serialize());
  EXPECT_EQ(history.current(), dir / "a.txt");
  EXPECT_EQ(v->File().Path(), dir / "a.txt");
  EXPECT_EQ(v->File().Line(0), "prvni");
  EXPECT_EQ(ErrorText, "");
  // A file that opens is shown and heads the history.
  testkit::WriteWholeFile(dir / "b.txt", "druhy\r\n");
  ui.Queue(std::optional<std::string>(dir / "b.txt"));
  v->actOpen->trigger();
  EXPECT_EQ(v->File().Line(0), "druhy");
  EXPECT_EQ(history.current(), dir / "b.txt");
  EXPECT_EQ(history.items[1].name, dir / "b.txt");
}

}  // namespace
}  // namespace qvo::qt

namespace qvo::qt {
namespace {

// A file that cannot be opened is told, and the viewer goes on with the file
// it shows, where it was: search, selection and copy work, and the next
// file opens.
TEST_F(QtFileView, AFileThatCannotBeOpenedLeavesTheViewerWorking) {
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "radek " + std::to_string(i) + "\r\n";
  auto v = Open("a.txt", text);
  v->show();
  v->GoToLine(50);
  ui.Clear();
  v->OpenViewedFile(dir / "chybi.txt");
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{Cz("Soubor ") + dir / "chybi.txt" + Cz(" nelze otevřít.")});
  // A folder dropped on the viewer likewise, and the history still names
  // the file shown.
  ui.Clear();
  EXPECT_TRUE(v->OpenDropped({QUrl::fromLocalFile(PathToQ(dir.path()))}));
  EXPECT_EQ(ui.Texts().size(), 1u);
  EXPECT_EQ(history.current(), dir / "a.txt");
  EXPECT_EQ(ErrorText, "");
  // Still the file shown, where it was.
  EXPECT_EQ(v->File().Path(), dir / "a.txt");
  EXPECT_EQ(v->File().Line(49), "radek 50");
  EXPECT_EQ(v->caretLine, 49);
  EXPECT_EQ(v->windowTitle(), ToQ(Cz("Prohlížení - ") + dir / "a.txt"));
  v->repaint();
  QApplication::processEvents();
  ViewerFindReplParams().findText = "radek 7";
  ui.Clear();
  v->SearchInViewer(false);
  EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(v->caretLine, 69);  // "radek 70" found after the caret
  v->SelectAll();
  v->CopySelection();
  v->GoToLine(99);
  v->repaint();
  testkit::WriteWholeFile(dir / "b.txt", "druhy\r\n");
  v->OpenViewedFile(dir / "b.txt");
  EXPECT_EQ(v->File().Line(0), "druhy");
  EXPECT_EQ(v->caretLine, 0);
}

}  // namespace
}  // namespace qvo::qt
