/*
 * Shows a running protocol as a caption, a grid of character cells and a row of buttons. Text goes
 * into the TScrollScreen inside ScrollScreenWidget, which reports each change through the listener
 * methods; these mark areas as dirty, and paintEvent draws them from the grid. In the other
 * direction the buttons set bool flags that belong to the caller and must outlive the view. Clicks
 * are delivered while events run, as they do in ScrolledUp and WaitForEvents.
 */
#include "gui/protokol_view.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "common/protokol_screen.h"
#include "platform/cp1250.h"
#include "gui/qt_ui.h"
#include "gui/qtext.h"
#include "gui/window_parts.h"

namespace qvo::qt {

void DrawBoxCharText(QPainter& painter, int x, int y, int cw, int ch, std::string_view text) {
  QFontMetrics fm(painter.font());
  for (const TBoxRun& run : SplitBoxRuns(text)) {
    // Each byte of the text is one cell, so a run that starts at byte 5 with cells 8 pixels wide
    // begins 40 pixels right of x.
    int rx = x + static_cast<int>(run.start) * cw;
    std::string_view part = text.substr(run.start, run.length);
    if (run.box) {
      DrawBoxChars([&painter](int x1, int y1, int x2, int y2) { painter.drawLine(x1, y1, x2, y2); }, part, rx, y,
                   cw, ch);
    } else {
      QString q = ToQ(part);
      // ToQ gives one QChar per byte, so i is also the cell number within the run. Placing every
      // glyph by itself keeps the columns straight whatever advance the font has.
      for (qsizetype i = 0; i < q.size(); ++i)
        painter.drawText(QPointF(rx + i * cw, y + fm.ascent()), QString(q[i]));
    }
  }
}

ScrollScreenWidget::ScrollScreenWidget(QWidget* parent) : QWidget(parent) {
  QFont f(QStringLiteral("Liberation Mono"));
  f.setPointSize(10);
  f.setStyleHint(QFont::Monospace);
  setFont(f);
  QFontMetrics fm(f);
  // The grid size is found by dividing by these two, so neither may be 0.
  cw_ = std::max(1, fm.horizontalAdvance(QLatin1Char('M')));
  ch_ = std::max(1, fm.height());
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  screen_.SetListener(this);
}

void ScrollScreenWidget::resizeEvent(QResizeEvent*) { screen_.ResizeGrid(height() / ch_, width() / cw_); }

void ScrollScreenWidget::CellChanged(int row, int column) { update(column * cw_, row * ch_, cw_, ch_ + 1); }

void ScrollScreenWidget::ScrolledUp() {
  scroll(0, -ch_);
  update();
  // Events are handled inside this call, so the new line is painted and a click on the panel can
  // set its flag before the writer goes on.
  PumpEventsWithoutKeys();
}

void ScrollScreenWidget::paintEvent(QPaintEvent*) {
  if (!screen_.HasGrid()) screen_.ResizeGrid(std::max(1, height() / ch_), std::max(1, width() / cw_));
  QPainter p(this);
  p.setFont(font());
  p.setPen(Qt::black);
  for (int r = 0; r < screen_.rows(); ++r) DrawBoxCharText(p, 0, r * ch_, cw_, ch_, screen_.Row(r));
}

ProtoPanel::ProtoPanel(bool* cont, bool* intr, QWidget* parent) : QFrame(parent) {
  setFixedHeight(25);
  stop = new FlagButton(Qz("Zastav"), cont, this);
  stop->setObjectName("Zastav");
  interrupt = new FlagButton(Qz("Přeruš"), intr, this);
  interrupt->setObjectName("Prerus");
  end = new FlagButton(Qz("Konec"), cont, this);
  end->setObjectName("Konec");
  end->hide();
  // A press is taken once: the button waits until the protocol has seen it.
  connect(end, &QPushButton::clicked, end, [this] { end->setEnabled(false); });
  // This button and the end button set the same flag. FlagButton connected its own slot first, so
  // the flag is set before the button goes grey. It goes grey only as "Pokračuj", and
  // SetFirstButtonCaption enables it again.
  connect(stop, &QPushButton::clicked, stop, [this] {
    if (stop->text() == Qz("Pokračuj")) stop->setEnabled(false);
  });
  for (QPushButton* b : {static_cast<QPushButton*>(stop), static_cast<QPushButton*>(interrupt),
                         static_cast<QPushButton*>(end)})
    b->setFocusPolicy(Qt::NoFocus);
}

void ProtoPanel::resizeEvent(QResizeEvent*) {
  // The places are in sevenths: with w = 700 stop covers 100 to 300, interrupt 400 to 600 and end
  // 200 to 500, in the middle, because ShowEndButton hides the other two.
  const int w = width();
  stop->setGeometry(w / 7, 4, 2 * w / 7, 18);
  interrupt->setGeometry(4 * w / 7, 4, 2 * w / 7, 18);
  end->setGeometry(2 * w / 7, 4, 3 * w / 7, 18);
}

QtProtokolView::QtProtokolView(const std::string& caption, bool* cont, bool* intr, QWidget* parent) {
  frame_ = new QFrame(parent);
  frame_->setObjectName("Protokol");
  frame_->setWindowTitle(ToQ(caption));
  // The parent's colour would show through between the parts.
  frame_->setPalette(QApplication::palette());
  frame_->setAutoFillBackground(true);
  auto* lay = new QVBoxLayout(frame_);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  caption_ = new QLabel(ToQ(caption), frame_);
  caption_->setTextFormat(Qt::PlainText);
  caption_->setAlignment(Qt::AlignCenter);
  caption_->setFrameShape(QFrame::Panel);
  caption_->setFrameShadow(QFrame::Raised);
  caption_->setFixedHeight(20);
  screenWidget_ = new ScrollScreenWidget(frame_);
  panel_ = new ProtoPanel(cont, intr, frame_);
  lay->addWidget(caption_);
  lay->addWidget(screenWidget_, 1);
  lay->addWidget(panel_);
  // The caption on top, the buttons at the bottom and the screen between
  // them fill the shell's protocol panel.
  if (parent)
    FillParent(frame_);
  else
    frame_->resize(screenWidget_->cellWidth() * 80, screenWidget_->cellHeight() * 24 + 45);
  // Gives the children their real sizes now; without it the grid below would be computed from
  // sizes the layout has not set yet.
  lay->activate();
  frame_->show();
  screenWidget_->screen().ResizeGrid(std::max(1, screenWidget_->height() / screenWidget_->cellHeight()),
                                     std::max(1, screenWidget_->width() / screenWidget_->cellWidth()));
}

QtProtokolView::~QtProtokolView() {
  // A parent may have deleted the frame already, and the QPointer is null then. deleteLater leaves
  // the deletion to the event loop, so a handler of a child that is still running can finish.
  if (frame_) frame_->deleteLater();
}

void QtProtokolView::SetFirstButtonCaption(const std::string& cp1250) {
  panel_->stop->setText(ToQ(cp1250));
  panel_->stop->setEnabled(true);
}

void QtProtokolView::ShowEndButton() {
  panel_->stop->hide();
  panel_->interrupt->hide();
  panel_->end->show();
}

void QtProtokolView::WaitForEvents() {
  // Sleeps until something happens; typed keys do not reach other windows.
  PumpEventsWithoutKeys(true);
}

void InstallQtProtokolView(std::function<QWidget*()> parent) {
  SetProtokolViewFactory([parent](const std::string& caption, bool* cont, bool* intr) {
    return std::make_unique<QtProtokolView>(caption, cont, intr, parent ? parent() : nullptr);
  });
}

}  // namespace qvo::qt
