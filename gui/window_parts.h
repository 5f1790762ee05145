// Pieces several windows build alike: the Ok/cancel row, the walk through
// folders of the folder lists, and a part that covers its parent.
#pragma once
#include <QString>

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

}  // namespace qvo::qt
