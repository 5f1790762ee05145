// Keys and messages of the editor window in Qt terms: a key event as the
// panel's key, the command it is bound to, and the editor's window messages
// as posted events with their numbers.
#pragma once
#include <QEvent>
#include <QKeyEvent>
#include <cstdint>

namespace qvo::qt {

// The editor's window messages (WM_USER + n).
enum EditorMessage : int {
  WM_EDIT_FIELD_LEFT = 0x400 + 0x6B,
  WM_EDIT_COMMAND = 0x400 + 0x6C,
  WM_EDIT_NOTIFY = 0x400 + 0x6D,
  WM_EDIT_FIELD_ENTERED = 0x400 + 0x6E,
  WM_POPUP_HELP = 0x400 + 0x73,
};

// A posted editor message: the type is QEvent::User + message.
class EditorMessageEvent : public QEvent {
 public:
  EditorMessageEvent(int message, uint32_t wParam, intptr_t lParam)
      : QEvent(static_cast<QEvent::Type>(QEvent::User + message)), message(message), wParam(wParam), lParam(lParam) {}
  static bool Is(const QEvent* e, int message) { return e->type() == QEvent::User + message; }
  int message;
  uint32_t wParam;
  intptr_t lParam;
};

// The panel's key (editor/panelkeys.h) of a Qt key, 0 for a key the table
// never binds; Shift+Tab arrives as Backtab and is Tab with Shift.
int PanelKeyOf(int qtKey);
// The command bound to the key event, 0 when none (the keypad's modifier
// does not count).
int EditorCommandForKey(const QKeyEvent& event);

}  // namespace qvo::qt
