/*
 * Shows a text in a modal window and hands back the place the user left it at. Bytes that stand
 * for box-drawing characters are turned into their glyphs before display. The wrap column is
 * recalculated as the text area changes width. Moves and resizes update the remembered place, but
 * only once the constructor has finished placing the window.
 */
#include "gui/minibrowser_view.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

#include "common/formpos.h"
#include "common/minibrowser.h"
#include "gui/qt_ui.h"
#include "gui/qtext.h"
#include "gui/window_parts.h"

namespace qvo::qt {

// Plain stretches are converted whole and glyphs are put between them. The loop runs one step past
// the end to flush the last stretch: two plain bytes, a box byte and one more plain byte give a
// stretch, a glyph and a stretch.
QString BoxTextToQ(std::string_view text) {
  QString out;
  out.reserve(static_cast<qsizetype>(text.size()));
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    char32_t glyph = i < text.size() ? BoxCharGlyph(static_cast<unsigned char>(text[i])) : 0;
    if (i == text.size() || glyph) {
      out += ToQ(text.substr(start, i - start));
      if (glyph) out += QChar(static_cast<char16_t>(glyph));
      start = i + 1;
    }
  }
  return out;
}

MiniBrowserWindow::MiniBrowserWindow(const ui::TextBrowserRequest& r, QWidget* parent)
    : QDialog(parent), place_(r.geometry) {
  setObjectName("FMiniBrowser");
  setWindowTitle(ToQ(r.caption));
  view_ = new QTextEdit(this);
  view_->setObjectName("FileView1");
  view_->setReadOnly(true);
  view_->setAcceptRichText(false);
  QFont font(QStringLiteral("Liberation Mono"));
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPointSize(10);
  view_->setFont(font);
  view_->setTabStopDistance(8 * QFontMetrics(font).horizontalAdvance(QLatin1Char(' ')));
  view_->setLineWrapMode(QTextEdit::FixedColumnWidth);
  // This is the wrap until the first resize of the viewport, when SetWrapColumn replaces it.
  view_->setLineWrapColumnOrWidth(80);
  view_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  view_->setPlainText(BoxTextToQ(r.text));
  // The viewport is watched, not the window, because its width leaves out the scroll bar.
  view_->viewport()->installEventFilter(this);

  panel_ = new QWidget(this);
  ok_ = new QPushButton(Qz("&Ok"), panel_);
  ok_->setObjectName("Ok");
  ok_->setDefault(true);
  auto* row = new QHBoxLayout(panel_);
  row->addStretch();  // the button stays centred in its panel
  row->addWidget(ok_);
  row->addStretch();
  auto* main = new QVBoxLayout(this);
  main->addWidget(view_, 1);
  main->addWidget(panel_);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

  if (r.geometry.width > 0) {
    // The place comes from the status file, any numbers at all: fitted to
    // the screen before Qt takes it, whose own sums would wrap.
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The subtraction is done in 64 bits and then clamped: a left of INT32_MIN less an area left
    // of 100 would overflow an int.
    auto inside = [](int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    FormGeometry g{inside(int64_t(r.geometry.left) - area.left()), inside(int64_t(r.geometry.top) - area.top()),
                   r.geometry.width, r.geometry.height};
    FitOnScreen(g, area.width(), area.height());
    PlaceOnScreen(this, {area.left() + g.left, area.top() + g.top, g.width, g.height});
  } else {
    resize(QFontMetrics(font).horizontalAdvance(QString(82, QLatin1Char('M'))) + 40, 480);
  }
  // Move and resize events before this point are not remembered, so place_ holds the requested
  // geometry until then.
  placed_ = true;
}

int MiniBrowserWindow::wrapColumn() const { return view_->lineWrapColumnOrWidth(); }

// One column is held back: a viewport of 640 pixels with an 8 pixel M has 80 columns and wraps at
// 79. The lower limits of 1 prevent a division by zero and a wrap column of 0.
void MiniBrowserWindow::SetWrapColumn() {
  const int cw = std::max(1, QFontMetrics(view_->font()).horizontalAdvance(QLatin1Char('M')));
  const int columns = view_->viewport()->width() / cw;
  view_->setLineWrapColumnOrWidth(std::max(1, columns - 1));
}

// The position is that of the frame and the size that of the inside, as Qt reports them.
void MiniBrowserWindow::Remember() {
  if (!placed_) return;
  place_ = {x(), y(), width(), height()};
}

void MiniBrowserWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Remember();
}

// The event is only observed: it goes on to the base class, so the viewport still handles its own
// resize.
bool MiniBrowserWindow::eventFilter(QObject* watched, QEvent* event) {
  // The wrap follows the visible width of the text itself.
  if (watched == view_->viewport() && event->type() == QEvent::Resize) SetWrapColumn();
  return QDialog::eventFilter(watched, event);
}

void MiniBrowserWindow::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  Remember();
}

// The call blocks until the window is closed, and the place is returned however it was closed. The
// window lives on the stack, so its place is read before it is destroyed.
ui::WindowRect QtUi::ShowTextBrowser(const ui::TextBrowserRequest& request) {
  MiniBrowserWindow w(request, Owner());
  w.exec();
  return w.place();
}

}  // namespace qvo::qt
