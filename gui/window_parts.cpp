/*
 * Helpers that dialogs and windows share: an OK/Cancel row, a part that covers its parent, the
 * folder steps of a file list, and placing a window inside the screen's free area. Both followers
 * here are event filters owned by the widget they serve. PlaceOnScreen fits the window at once,
 * then leaves a FrameFitter on it to call KeepFrameOnScreen again as show, move and resize events
 * arrive.
 */
#include "gui/window_parts.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QWindow>

namespace qvo::qt {

// Only Cancel is connected here; the caller connects OK and puts the row into a layout, which then
// owns it.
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

// The filter sees only later resizes, so the first geometry is set here.
void FillParent(QWidget* part) {
  QWidget* parent = part->parentWidget();
  if (!parent) return;
  parent->installEventFilter(new ParentFollower(part));
  part->setGeometry(parent->rect());
  part->raise();
}

KzorWindow* FormWindowOf(QWidget* widget) {
  return KzorWindowOf(widget ? widget->window()->windowHandle() : nullptr);
}

// The size check keeps the root: "/home//" becomes "/home", but "/" stays.
QString WithoutTrailingSlash(QString folder) {
  while (folder.size() > 1 && (folder.endsWith('/') || folder.endsWith('\\'))) folder.chop(1);
  return folder;
}

// On false, current keeps its old value.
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

namespace {

// Fits the window again after it is shown and after the first moves that a
// window manager makes when it puts its frame around it; the user's own
// later moves are left alone.
class FrameFitter : public QObject {
 public:
  explicit FrameFitter(QWidget* window) : QObject(window), window_(window) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == window_ && (e->type() == QEvent::Show || e->type() == QEvent::Move || e->type() == QEvent::Resize)) {
      QWidget* w = window_;
      // The zero timer lets the window finish handling the event first. The lambda holds the
      // window, not this object, which may be gone by then.
      QTimer::singleShot(0, w, [w] { KeepFrameOnScreen(w); });
      // Done once a frame shows in the geometry, or at the ninth event where none ever does.
      if (w->frameGeometry() != w->geometry() || ++seen_ > 8) deleteLater();
    }
    return false;
  }

 private:
  QWidget* window_;
  int seen_ = 0;
};

}  // namespace

void KeepFrameOnScreen(QWidget* w) {
  if (w->isMaximized() || w->isFullScreen()) return;
  const QRect frame = w->frameGeometry(), inner = w->geometry();
  QScreen* screen = QGuiApplication::screenAt(frame.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const FrameExtents extents{inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                             frame.bottom() - inner.bottom()};
  // Position is the frame's corner relative to the free area, size is without the frame: with the
  // area starting at 30, a frame top of 50 gives 20, and 30 is added back below.
  FormGeometry g{frame.left() - area.left(), frame.top() - area.top(), inner.width(), inner.height()};
  FitOnScreen(g, area.width(), area.height(), extents, w->minimumWidth(), w->minimumHeight());
  const QPoint to(area.left() + g.left, area.top() + g.top);
  if (QSize(g.width, g.height) != inner.size()) w->resize(g.width, g.height);
  if (to != frame.topLeft()) w->move(to);
}

void PlaceOnScreen(QWidget* w, const FormGeometry& kept) {
  w->resize(kept.width, kept.height);
  w->move(kept.left, kept.top);
  KeepFrameOnScreen(w);
  w->installEventFilter(new FrameFitter(w));
}

// x and y include the frame, width and height do not, just as move and resize take them in
// PlaceOnScreen.
FormGeometry KeptPlace(const QWidget* w) { return {w->x(), w->y(), w->width(), w->height()}; }

}  // namespace qvo::qt
