/*
 * Turns a Qt key event into an editor command in two steps. The key code is first mapped to the
 * panel's own key, then Shift, Ctrl and Alt are gathered as bits and both go to CommandForKey. A
 * key without a mapping ends the search at once with 0.
 */
#include "gui/editor_keys.h"

#include "editor/panelkeys.h"

namespace qvo::qt {

int PanelKeyOf(int k) {
  using namespace editor;
  switch (k) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return kKeyTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kKeyEnter;
    case Qt::Key_Escape: return kKeyEsc;
    case Qt::Key_Up: return kKeyUp;
    case Qt::Key_Down: return kKeyDown;
    case Qt::Key_Left: return kKeyLeft;
    case Qt::Key_Right: return kKeyRight;
    case Qt::Key_PageUp: return kKeyPageUp;
    case Qt::Key_PageDown: return kKeyPageDown;
    case Qt::Key_Home: return kKeyHome;
    case Qt::Key_End: return kKeyEnd;
    case Qt::Key_F1: return kKeyF1;
    case Qt::Key_F3: return kKeyF3;
    case Qt::Key_F11: return kKeyF11;
    case Qt::Key_F12: return kKeyF12;
    default:
      // Qt numbers these keys like ASCII capitals and digits, so the A key gives 65 with or
      // without Shift.
      if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)) return k;  // ASCII codes
      return 0;
  }
}

int EditorCommandForKey(const QKeyEvent& event) {
  const int key = PanelKeyOf(event.key());
  if (key == 0) return 0;
  const Qt::KeyboardModifiers m = event.modifiers();
  unsigned shift = 0;
  if (m & Qt::ShiftModifier || event.key() == Qt::Key_Backtab) shift |= editor::kShift;
  if (m & Qt::ControlModifier) shift |= editor::kCtrl;
  if (m & Qt::AltModifier) shift |= editor::kAlt;
  return editor::CommandForKey(key, shift);
}

}  // namespace qvo::qt
