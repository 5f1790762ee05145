// Qt key events as the editor's commands.
#include <gtest/gtest.h>

#include "gui/editor_keys.h"

namespace qvo::qt {
namespace {

// Key events are built by hand and given straight to EditorCommandForKey, with no widget involved;
// the expected result is a command number, or 0 for a key the editor leaves to the field. The
// second test builds a message event and checks its type, its match by message and its lParam.
TEST(EditorKeys, QtKeyEventsGiveTheTableCommands) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    int command;
  };
  const Case cases[] = {
      {Qt::Key_Tab, Qt::NoModifier, 266},
      {Qt::Key_Backtab, Qt::ShiftModifier, 284},
      {Qt::Key_Backtab, Qt::NoModifier, 284},  // some platforms send Backtab alone
      {Qt::Key_Return, Qt::NoModifier, 299},
      {Qt::Key_Enter, Qt::KeypadModifier, 299},
      {Qt::Key_Up, Qt::NoModifier, 272},
      {Qt::Key_Down, Qt::KeypadModifier, 274},
      {Qt::Key_PageUp, Qt::ControlModifier, 275},
      {Qt::Key_F12, Qt::NoModifier, 288},
      {Qt::Key_F11, Qt::ControlModifier, 302},
      {Qt::Key_H, Qt::AltModifier, 292},
      {Qt::Key_3, Qt::AltModifier, 313},
      {Qt::Key_Escape, Qt::NoModifier, 285},
      {Qt::Key_H, Qt::NoModifier, 0},     // typing stays the field's
      {Qt::Key_Left, Qt::NoModifier, 0},  // moves the cursor in the field
      {Qt::Key_F5, Qt::NoModifier, 0},
  };
  for (const Case& c : cases) {
    // The event carries no text, so key and modifiers alone decide: H gives 292 with Alt and 0
    // without.
    QKeyEvent e(QEvent::KeyPress, c.key, c.mods);
    EXPECT_EQ(EditorCommandForKey(e), c.command) << c.key;
  }
}

TEST(EditorKeys, MessagesCarryTheirNumbers) {
  EditorMessageEvent e(WM_EDIT_NOTIFY, 0x00050001u, 42);
  // QEvent::User is 1000 and 0x46D is 1133, so the type must be 2133.
  EXPECT_EQ(int(e.type()), int(QEvent::User) + 0x46D);
  EXPECT_TRUE(EditorMessageEvent::Is(&e, WM_EDIT_NOTIFY));
  EXPECT_FALSE(EditorMessageEvent::Is(&e, WM_EDIT_COMMAND));
  EXPECT_EQ(e.lParam, 42);
}

}  // namespace
}  // namespace qvo::qt
