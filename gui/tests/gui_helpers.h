// Driving modal windows from tests: a timer waits for the window to show,
// then acts on it.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace qvo::qt::testing {

// Runs Action on the next modal window that becomes active (polling every
// 10 ms). A window that never shows fails the test after 3000 polls, and the
// modal window that is up instead (if any) is closed, so that the test goes
// on to report rather than wait in that window's loop.
inline void WhenModal(std::function<void(QWidget*)> action, QWidget* notThis = nullptr) {
  auto* timer = new QTimer;
  auto polls = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, action, polls, notThis] {
    QWidget* w = QApplication::activeModalWidget();
    if (w && w != notThis && w->isVisible()) {
      timer->stop();
      timer->deleteLater();
      action(w);
    } else if (++*polls > 3000) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "no modal window showed for WhenModal";
      if (w) w->close();
    }
  });
  timer->start(10);
}

// A key pressed and released on W (sent, as a user's key reaches the focus).
inline void KeyClick(QWidget* w, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(w, &release);
}

// Each character of Text typed on W.
inline void TypeText(QWidget* w, const QString& text) {
  for (QChar c : text) KeyClick(w, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_unknown, QString(c));
}

}  // namespace qvo::qt::testing
