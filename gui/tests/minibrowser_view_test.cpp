/*
 * Checks the text browser window in two ways: built directly from a request, and run through
 * ShowMiniBrowser, which takes its place from the global StatusData.browser and writes it back.
 * The second way blocks while the window is open, so the steps that measure it and press Ok are
 * handed to WhenModal before the call. An installed QtUi is a local of its test and is taken out
 * with SetUi(nullptr) before it goes. The last cases cover the help opener and the printer setup.
 */
#include "gui/minibrowser_view.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFontInfo>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QGuiApplication>
#include <QTextEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QUrl>

#include "common/failure.h"
#include "common/helpline.h"
#include "common/minibrowser.h"
#include "common/printsetup.h"
#include "common/statusfile.h"
#include "platform/cp1250.h"
#include "gui/printer_setup.h"
#include "gui/qt_ui.h"
#include "gui/qtext.h"
#include "gui/tests/gui_helpers.h"
#include "testkit/process.h"

using namespace qvo;
using namespace qvo::qt;
using qvo::qt::testing::WhenModal;

// Four single bytes turn into box glyphs while the Czech letters, the space and the line end in
// the same string come through as they are.
TEST(MiniBrowserView, BoxCodesBecomeBoxGlyphs) {
  std::string text = "\xF0\xCA\xBA " + Cz("čá") + "\r\n\x8C";
  EXPECT_EQ(BoxTextToQ(text), QString::fromUtf8("┌─┐ čá\r\n│"));
}

TEST(MiniBrowserView, FixedFontTabsAndWrap) {
  ui::TextBrowserRequest r;
  r.caption = Cz("Zpráva");
  r.text = std::string(200, 'x') + "\r\n\tb";
  MiniBrowserWindow w(r);
  EXPECT_EQ(w.windowTitle(), Qz("Zpráva"));
  QTextEdit* v = w.view();
  EXPECT_TRUE(v->isReadOnly());
  EXPECT_TRUE(QFontInfo(v->font()).fixedPitch());
  EXPECT_EQ(v->lineWrapMode(), QTextEdit::FixedColumnWidth);
  // Until the window is shown the wrap stands at 80 columns; the width in pixels counts only
  // afterwards.
  EXPECT_EQ(w.wrapColumn(), 80);
  EXPECT_EQ(v->tabStopDistance(), 8 * QFontMetrics(v->font()).horizontalAdvance(' '));
  EXPECT_EQ(w.findChild<QPushButton*>("Ok")->text(), Qz("&Ok"));
  w.resize(400, 300);
  w.show();
  QCoreApplication::processEvents();
  const int cw = QFontMetrics(v->font()).horizontalAdvance('M');
  // The division drops a partly visible column and one more is taken off: a viewport of 380 pixels
  // with 8-pixel characters gives 47 - 1 = 46.
  EXPECT_EQ(w.wrapColumn(), v->viewport()->width() / cw - 1);
}

// Made wider and narrower by the window system, the text wraps at the
// width then seen.
TEST(MiniBrowserView, AWindowSystemResizeMovesTheWrap) {
  ui::TextBrowserRequest r;
  r.text = std::string(300, 'x');
  MiniBrowserWindow w(r);
  w.resize(400, 300);
  w.show();
  QCoreApplication::processEvents();
  QTextEdit* v = w.view();
  const int cw = QFontMetrics(v->font()).horizontalAdvance('M');
  for (const int width : {700, 350}) {
    // The resize goes to the native window, which exists only after show(), and may arrive later,
    // so the next line runs the event loop until the widget has followed.
    w.windowHandle()->resize(width, 300);
    QTRY_COMPARE(w.width(), width);
    EXPECT_EQ(w.wrapColumn(), v->viewport()->width() / cw - 1) << width;
  }
}

TEST(MiniBrowserView, ThePlaceOfTheWindowGoesToTheStatusData) {
  ResetFailureState();
  ResetStatusData();
  QtUi ui;
  ui::SetUi(&ui);
  testkit::TempDir dir;
  testkit::WriteWholeFile(dir / "m.txt", "one\r\ntwo\r\n");
  StatusData.browser = {20, 30, 500, 400};
  QRect seen;
  WhenModal([&](QWidget* w) {
    seen = QRect(w->x(), w->y(), w->width(), w->height());
    // A size other than the one given, so that the values read back below can only come from the
    // window as it was closed.
    w->resize(520, 410);
    // The click waits for the event loop, so this callback returns before the window closes; w is
    // captured by value because the parameter is gone by then.
    QTimer::singleShot(0, [w] { w->findChild<QPushButton*>("Ok")->click(); });
  });
  bool shown = false;
  ShowMiniBrowser(Cz("Zpráva"), dir / "m.txt", shown);
  EXPECT_TRUE(shown);
  EXPECT_EQ(seen.width(), 500);
  EXPECT_EQ(seen.height(), 400);
  EXPECT_EQ(StatusData.browser.width, 520);
  EXPECT_EQ(StatusData.browser.height, 410);
  ui::SetUi(nullptr);
  ResetStatusData();
}

// The place kept in the status file, at the limits of its numbers, shows
// the browser on the screen: within the screen's free area, its Ok button
// there to press; the place it keeps afterwards is on the screen too.
TEST(MiniBrowserView, AKeptPlaceAtItsLimitsShowsTheWindowOnTheScreen) {
  ResetFailureState();
  QtUi ui;
  ui::SetUi(&ui);
  testkit::TempDir dir;
  testkit::WriteWholeFile(dir / "m.txt", "one\r\ntwo\r\n");
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const int32_t kMax = INT32_MAX, kMin = INT32_MIN;
  // With left and width both near INT32_MAX, a right edge added up in 32 bits would overflow. The
  // last place is an ordinary one.
  const TBrowserWindow places[] = {
      {0, 0, kMax, 400}, {0, 0, 500, kMax}, {kMax, kMax, 500, 400}, {kMax, 0, kMax, kMax},
      {kMin, kMin, 500, 400}, {-1, -1, 1, 1}, {20, 30, 500, 400},
  };
  for (const TBrowserWindow& place : places) {
    SCOPED_TRACE(std::to_string(place.left) + " " + std::to_string(place.top) + " " + std::to_string(place.width) +
                 " " + std::to_string(place.height));
    // Clears what the previous round's window wrote back before the next place is set.
    ResetStatusData();
    StatusData.browser = place;
    QRect seen;
    WhenModal([&](QWidget* w) {
      // geometry() leaves out the window frame, so it is the inner area that must fit the screen.
      seen = w->geometry();
      QTimer::singleShot(0, [w] { w->findChild<QPushButton*>("Ok")->click(); });
    });
    bool shown = false;
    ShowMiniBrowser(Cz("Zpráva"), dir / "m.txt", shown);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(area.contains(seen)) << seen.x() << " " << seen.y() << " " << seen.width() << " " << seen.height();
    const TBrowserWindow kept = StatusData.browser;
    EXPECT_TRUE(area.contains(QRect(kept.left, kept.top, kept.width, kept.height)))
        << kept.left << " " << kept.top << " " << kept.width << " " << kept.height;
  }
  ui::SetUi(nullptr);
  ResetStatusData();
}

// An opener that only records: no viewer is started by a test.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  // Called by name through the string given to setUrlHandler, so it must stay a slot named open
  // that takes one QUrl.
  void open(const QUrl& url) { urls.push_back(url); }
};

TEST(HelpOpener, OpensTheHelpFileThroughTheDesktop) {
  ResetFailureState();
  ResetHelpLine();
  testkit::TempDir dir;
  ProgramFolder = dir.path();
  testkit::WriteWholeFile(dir / "QVO.CHM", "x");
  UrlRecorder rec;
  QDesktopServices::setUrlHandler("file", &rec, "open");
  InstallQtHelpOpener();
  QtUi ui;
  ui::SetUi(&ui);
  ShowHelpContext(5);
  ui::SetUi(nullptr);
  // Taken off before rec goes out of scope, and before the ASSERT below, which leaves the test at
  // once when it fails.
  QDesktopServices::unsetUrlHandler("file");
  ASSERT_EQ(rec.urls.size(), 1);
  EXPECT_EQ(rec.urls[0], QUrl::fromLocalFile(PathToQ(dir / "QVO.CHM")));
  ResetHelpLine();
  ResetFailureState();
}

TEST(PrinterSetupQt, WithoutPrintersTheSetupRefuses) {
  QtUi ui;
  if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "this machine has printers";
  EXPECT_FALSE(ui.CurrentPrinterName().has_value());
  EXPECT_EQ(ui.PrinterSetup("").kind, ui::PrinterSetupResult::NoPrinter);
}

#include "minibrowser_view_test.moc"
