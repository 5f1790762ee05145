#include "gui/window_parts.h"

#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>

namespace qvo::qt {

OkCancelButtons OkCancelRow(QDialog* dialog, const char* okText, const char* okName, const char* cancelText,
                            const char* cancelName) {
  OkCancelButtons b;
  b.ok = new QPushButton(QString::fromUtf8(okText), dialog);
  b.ok->setObjectName(okName);
  b.cancel = new QPushButton(QString::fromUtf8(cancelText), dialog);
  b.cancel->setObjectName(cancelName);
  QObject::connect(b.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  b.row = new QHBoxLayout;
  b.row->addStretch();
  b.row->addWidget(b.ok);
  b.row->addWidget(b.cancel);
  return b;
}

QString WithoutTrailingSlash(QString folder) {
  while (folder.size() > 1 && (folder.endsWith('/') || folder.endsWith('\\'))) folder.chop(1);
  return folder;
}

bool EnterFolder(const QString& folder, QString& current) {
  QFileInfo fi(folder);
  if (!fi.isDir()) return false;
  current = WithoutTrailingSlash(fi.absoluteFilePath());
  return true;
}

void StartFolderList(QListWidget* dirs, const QString& current) {
  dirs->clear();
  if (current != QLatin1String("/")) dirs->addItem(QStringLiteral(".."));
}

}  // namespace qvo::qt
