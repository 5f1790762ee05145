// Input as a user's devices give it: mouse and keys enter through the window
// system's interface on the top-level window, so that the application finds
// the receiver itself, popups and mouse grabs take their events, and the
// focus decides where keys go.
#pragma once
#include <QApplication>
#include <QPoint>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace qvo::qt::testing {

// The window that the system delivers to: the open popup when there is one
// (a click outside it reaches it too), else W's top-level window.
inline QWindow* DeliveryWindow(QWidget* w) {
  QWidget* top = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : w->window();
  return top->windowHandle();
}

// Point At of W in the coordinates of the window the event goes to.
inline QPoint InWindow(QWidget* w, QPoint at) {
  QWidget* top = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : w->window();
  return top->mapFromGlobal(w->mapToGlobal(at));
}

inline void MousePress(QWidget* w, QPoint at, Qt::KeyboardModifiers mods = {}) {
  QTest::mousePress(DeliveryWindow(w), Qt::LeftButton, mods, InWindow(w, at));
}
inline void MouseRelease(QWidget* w, QPoint at, Qt::KeyboardModifiers mods = {}) {
  QTest::mouseRelease(DeliveryWindow(w), Qt::LeftButton, mods, InWindow(w, at));
}
// A move with the left button held (QTest keeps the pressed buttons).
inline void MouseMove(QWidget* w, QPoint at) { QTest::mouseMove(DeliveryWindow(w), InWindow(w, at)); }
inline void Click(QWidget* w, QPoint at, Qt::KeyboardModifiers mods = {}) {
  MousePress(w, at, mods);
  MouseRelease(w, at, mods);
}
inline void RightClick(QWidget* w, QPoint at) {
  QTest::mouseClick(DeliveryWindow(w), Qt::RightButton, {}, InWindow(w, at));
}
inline void DoubleClick(QWidget* w, QPoint at) {
  Click(w, at);
  QTest::mouseDClick(DeliveryWindow(w), Qt::LeftButton, {}, InWindow(w, at));
}
// The bound of a wait for a state the window system brings: reached only
// when the state never comes, so that such a test fails instead of hanging.
inline constexpr int kWindowSystemBoundMs = 120000;

// Waits until the window system has activated W's window and W holds the
// focus, as a person waits for the cursor before typing; false when that
// never comes.
inline bool WaitForFocus(QWidget* w) {
  return QTest::qWaitFor([w] { return w->window()->isActiveWindow() && w->hasFocus(); }, kWindowSystemBoundMs);
}

// A key pressed and released on W's window: the focus widget gets it. The
// keyboard types into the active window: a window just shown takes the keys
// once the window system has activated it (and given its focus widget the
// focus), as a user waits for it before typing.
inline void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = {}) {
  QWidget* top = w->window();
  if (!QApplication::activePopupWidget() && top->isVisible())
    (void)QTest::qWaitFor([top] {
      QWidget* focus = QApplication::focusWidget();
      return top->isActiveWindow() && (!focus || focus->window() == top);
    }, kWindowSystemBoundMs);
  QTest::keyClick(DeliveryWindow(w), key, mods);
}

// Keys typed one by one, each as the key that gives the character (letters
// by their capital's key, as a keyboard without Shift types them).
inline void TypeKeys(QWidget* w, const char* keys) {
  for (const char* k = keys; *k; ++k) Key(w, Qt::Key(QChar(*k).toUpper().unicode()));
}

}  // namespace qvo::qt::testing
