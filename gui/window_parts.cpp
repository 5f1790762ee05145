#include "gui/window_parts.h"

#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>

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

namespace {

// Lives as a child of the part, so it goes with it.
class ParentFollower : public QObject {
 public:
  explicit ParentFollower(QWidget* part) : QObject(part), part_(part) {}

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == part_->parentWidget() && e->type() == QEvent::Resize) part_->setGeometry(part_->parentWidget()->rect());
    return false;
  }

 private:
  QWidget* part_;
};

}  // namespace

void FillParent(QWidget* part) {
  QWidget* parent = part->parentWidget();
  if (!parent) return;
  parent->installEventFilter(new ParentFollower(part));
  part->setGeometry(parent->rect());
  part->raise();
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
