/*
 * Runs a protocol with its real window and presses the window's buttons while the protocol waits,
 * then checks the line drawing on a plain image. A factory builds each view and hands it to the
 * protocol, keeping a bare pointer for the test. Writing lines and closing both wait inside the
 * call, so a timer has to do the pressing from within that wait. The factory is global and refers
 * to the test's locals, so it is cleared at the end.
 */
#include "gui/protokol_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include "common/failure.h"
#include "platform/cp1250.h"
#include "gui/qt_ui.h"
#include "platform/scripted_ui.h"
#include "gui/tests/window_input.h"

using namespace qvo;
using namespace qvo::qt;

TEST(QtProtokolView, ButtonsDriveThePageStopAndTheEnd) {
  ResetFailureState();
  QtProtokolView* view = nullptr;
  SetProtokolViewFactory([&](const std::string& caption, bool* c, bool* i) {
    auto v = std::make_unique<QtProtokolView>(caption, c, i, nullptr);
    view = v.get();
    return v;
  });
  TProtokol p;
  SetProtokolDisplay(p, true);
  OpenProtokol(p, false, nullptr);
  ASSERT_NE(view, nullptr);
  // The number of lines to write is taken from the real screen, as its size is not fixed here.
  const int rows = view->Screen().rows();
  ASSERT_GT(rows, 3);
  int clicks = 0;
  QTimer presser;
  QObject::connect(&presser, &QTimer::timeout, [&] {
    // "Pokračuj" while the screen waits, "Konec" at the end.
    if (view->panel()->end->isVisible()) {
      view->panel()->end->click();
    } else if (view->panel()->stop->text() == QString::fromUtf8("Pokračuj")) {
      ++clicks;
      view->panel()->stop->click();
    }
  });
  presser.start(5);
  // Five lines more than the screen holds make the paging stop once, which the click count
  // confirms.
  for (int i = 1; i <= rows + 5; ++i) WriteProtokolLine(p, "L" + std::to_string(i), kProtScreen, true, false);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(view->panel()->stop->text(), QString("Zastav"));
  CloseProtokol(p);  // waits for "Konec"
  // The timer's handler uses the view, so it must not fire once the protocol is done with it.
  presser.stop();
  EXPECT_TRUE(p.stopped);
  SetProtokolViewFactory(nullptr);
}

// The same buttons clicked as a user's mouse clicks them, through the window
// system, while the protocol waits in its own loop: keys typed meanwhile
// press nothing; "Přeruš" asks, and Yes breaks the run off.
TEST(QtProtokolView, TheMouseDrivesTheButtonsThroughTheWindowSystem) {
  namespace wi = qvo::qt::testing;
  ResetFailureState();
  QtProtokolView* view = nullptr;
  SetProtokolViewFactory([&](const std::string& caption, bool* c, bool* i) {
    auto v = std::make_unique<QtProtokolView>(caption, c, i, nullptr);
    view = v.get();
    return v;
  });
  auto click = [](QWidget* b) { wi::Click(b, b->rect().center()); };
  for (const bool interrupt : {false, true}) {
    SCOPED_TRACE(interrupt ? "Přeruš" : "Pokračuj");
    ui::ScriptedUi scripted;
    // The Yes is queued in both rounds, but only the interrupt asks; the count of shown questions
    // below tells them apart.
    scripted.Queue(ui::YesNoAnswer::Yes);
    TProtokol p;
    SetProtokolDisplay(p, true);
    bool aborted = false;
    OpenProtokol(p, false, &aborted);
    ASSERT_NE(view, nullptr);
    view->panel()->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->panel()->window()));
    const int rows = view->Screen().rows();
    int waits = 0;
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] {
      ProtoPanel* panel = view->panel();
      if (panel->end->isVisible() && panel->end->isEnabled()) {
        click(panel->end);
      } else if (panel->stop->text() == QString::fromUtf8("Pokračuj") && panel->stop->isEnabled()) {
        // The first tick of the wait sends only keys, the second clicks. Had Return or Space ended
        // the wait, the second tick would not come and the count would stay below 2.
        if (++waits == 1) {
          wi::Key(panel, Qt::Key_Return);  // no key answers the wait
          wi::Key(panel, Qt::Key_Space);
        } else {
          click(interrupt ? static_cast<QWidget*>(panel->interrupt) : panel->stop);
        }
      }
    });
    presser.start(5);
    for (int i = 1; i <= rows + 5; ++i) WriteProtokolLine(p, "L" + std::to_string(i), kProtScreen, true, false);
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(aborted, interrupt);
    EXPECT_EQ(scripted.shown().size(), interrupt ? 1u : 0u);
    CloseProtokol(p);  // waits for "Konec"
    presser.stop();
    EXPECT_TRUE(p.stopped);
    // Cleared so that the check in the next round proves a new view was made.
    view = nullptr;
  }
  SetProtokolViewFactory(nullptr);
}

TEST(QtProtokolView, BoxCharactersAreDrawnAsLines) {
  QImage img(80, 20, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    // The painter's scope ends before the pixels are read, so the drawing is finished.
    QPainter painter(&img);
    painter.setPen(Qt::black);
    DrawBoxCharText(painter, 0, 0, 8, 16, "\xCA\xCA\xCA");  // ───
  }
  // One unbroken horizontal stroke at y = 8 across the three cells.
  for (int x = 0; x < 24; ++x) EXPECT_EQ(img.pixelColor(x, 8), QColor(Qt::black)) << x;
  // A point above the stroke stays white, so the cell is not simply filled.
  EXPECT_EQ(img.pixelColor(4, 3), QColor(Qt::white));
}
