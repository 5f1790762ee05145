#include "gui/protokol_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include "common/failure.h"
#include "platform/cp1250.h"
#include "gui/qt_ui.h"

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
  for (int i = 1; i <= rows + 5; ++i) WriteProtokolLine(p, "L" + std::to_string(i), kProtScreen, true, false);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(view->panel()->stop->text(), QString("Zastav"));
  CloseProtokol(p);  // waits for "Konec"
  presser.stop();
  EXPECT_TRUE(p.stopped);
  SetProtokolViewFactory(nullptr);
}

TEST(QtProtokolView, BoxCharactersAreDrawnAsLines) {
  QImage img(80, 20, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter painter(&img);
    painter.setPen(Qt::black);
    DrawBoxCharText(painter, 0, 0, 8, 16, "\xCA\xCA\xCA");  // ───
  }
  // One unbroken horizontal stroke at y = 8 across the three cells.
  for (int x = 0; x < 24; ++x) EXPECT_EQ(img.pixelColor(x, 8), QColor(Qt::black)) << x;
  EXPECT_EQ(img.pixelColor(4, 3), QColor(Qt::white));
}
