// Driving modal windows from tests: a timer waits for the window to show,
// then acts on it.
#pragma once
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace qvo::qt::testing {

// Runs Action on the next modal window that becomes active (polling every
// 10 ms; gives up after 5 s so that a broken test cannot hang).
inline void WhenModal(std::function<void(QWidget*)> action, QWidget* notThis = nullptr) {
  auto* timer = new QTimer;
  auto started = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, action, started, notThis] {
    QWidget* w = QApplication::activeModalWidget();
    if (w && w != notThis && w->isVisible()) {
      timer->stop();
      timer->deleteLater();
      action(w);
    } else if (++*started > 500) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(10);
}

}  // namespace qvo::qt::testing
