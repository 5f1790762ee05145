// Pieces several windows build alike: the Ok/cancel row, the walk through
// folders of the folder lists, and a part that covers its parent.
#pragma once
#include <QString>

#include "common/formpos.h"
#include "formlib/kzor32.h"

class QDialog;
class QHBoxLayout;
class QListWidget;
class QPushButton;
class QWidget;

namespace qvo::qt {

// Ok and cancel at the right end of a row; cancel rejects Dialog, what Ok
// does is the caller's. Texts are UTF-8, names the buttons' object names.
struct OkCancelButtons {
  QHBoxLayout* row;
  QPushButton* ok;
  QPushButton* cancel;
};
OkCancelButtons OkCancelRow(QDialog* dialog, const char* okText, const char* okName, const char* cancelText,
                            const char* cancelName);

// The window the form library measures a form on for a form opened from
// Widget: the native window of its top-level window (null while it has none).
KzorWindow* FormWindowOf(QWidget* widget);

// Folder without trailing '/' or '\' (the root stays "/").
QString WithoutTrailingSlash(QString folder);

// Current becomes Folder's absolute path when Folder is a folder; false,
// Current kept, otherwise.
bool EnterFolder(const QString& folder, QString& current);

// Dirs emptied, with ".." first unless Current is the root.
void StartFolderList(QListWidget* dirs, const QString& current);

// Part covers the whole of its parent, over the parent's other children, and
// follows the parent's size from now on.
void FillParent(QWidget* part);

// Top-level windows on the screen. Kept places are the frame's top left and
// the inside's size, as x(), y(), width() and height() report them, and are
// restored the same way. The whole frame stays on the free area of the
// screen under it (else the primary one), shrunk where larger, never below
// the window's minimum size.
void KeepFrameOnScreen(QWidget* window);
// Moves Window to Kept and keeps it on the screen; once shown, and again
// when a window manager has put its frame around it.
void PlaceOnScreen(QWidget* window, const FormGeometry& kept);
// The place to keep at the close.
FormGeometry KeptPlace(const QWidget* window);

}  // namespace qvo::qt
