/*
 * Draws plain text and rules on a QPainter for the text printing layer, converting code page 1250
 * strings to Unicode first. The base device needs a painter attached before it can measure or
 * draw; without one it reports placeholder sizes and draws nothing. The job-sheet device gets its
 * painter from the form library, one sheet at a time, saving its state on arrival and restoring it
 * before the next sheet or at the end.
 */
#include "editor/painterprint.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <algorithm>

#include "editor/formlibport.h"
#include "platform/cp1250.h"

namespace qvo {

namespace {

// Faces that content names and their metric-compatible substitutes.
QString FaceFor(const std::string& name) {
  // Lower-cased prefix matching: "Courier New" gives Liberation Mono, and a name that fits no
  // prefix gives Liberation Sans.
  const QString n = QString::fromStdString(name).toLower();
  if (n.startsWith("courier") || n.startsWith("lucida console")) return QStringLiteral("Liberation Mono");
  if (n.startsWith("times")) return QStringLiteral("Liberation Serif");
  if (n.startsWith("arial narrow")) return QStringLiteral("Liberation Sans Narrow");
  return QStringLiteral("Liberation Sans");
}

QString ToQ(std::string_view cp1250) { return QString::fromStdString(Cp1250ToUtf8(cp1250)); }

}  // namespace

TPainterTextDevice::TPainterTextDevice(const TPrintFont& f) {
  font_ = QFont(FaceFor(f.name));
  font_.setPointSize(f.pointSize);
  font_.setBold(f.bold);
  font_.setStyleHint(QFont::Monospace);
  // Kerning would make a string's measured width differ from the sum of its glyph advances.
  font_.setKerning(false);
}

void TPainterTextDevice::Attach(QPainter* painter, const QRect& area) {
  painter_ = painter;
  rect_ = area;
  painter_->setFont(font_);
  painter_->setRenderHint(QPainter::Antialiasing, false);
}

int TPainterTextDevice::DpiX() const { return painter_ ? painter_->device()->logicalDpiX() : 72; }

int TPainterTextDevice::TextWidth(std::string_view s) const {
  if (!painter_) return 1;
  return QFontMetrics(font_, painter_->device()).horizontalAdvance(ToQ(s));
}

int TPainterTextDevice::TextHeight(std::string_view) const {
  if (!painter_) return 1;
  return QFontMetrics(font_, painter_->device()).height();
}

// Y is the top of the line while drawText expects the baseline, hence the added ascent. With an
// 'm' 8 units wide and x = 100, the fourth character starts at 124.
void TPainterTextDevice::TextOut(int x, int y, std::string_view s) {
  if (!painter_) return;
  const QFontMetrics fm(font_, painter_->device());
  const int cw = std::max(1, fm.horizontalAdvance(QLatin1Char('m')));
  const QString q = ToQ(s);
  for (qsizetype i = 0; i < q.size(); ++i) painter_->drawText(QPointF(x + i * cw, y + fm.ascent()), QString(q[i]));
}

void TPainterTextDevice::SetPenWidth(int width) {
  if (!painter_) return;
  QPen pen(Qt::black);
  // Qt treats width 0 as a cosmetic pen, so the least width is 1.
  pen.setWidth(std::max(1, width));
  pen.setCapStyle(Qt::FlatCap);
  painter_->setPen(pen);
}

void TPainterTextDevice::Line(int x1, int y1, int x2, int y2) {
  if (painter_) painter_->drawLine(x1, y1, x2, y2);
}

namespace {

class TJobSheetTextDevice : public TPainterTextDevice {
 public:
  using TPainterTextDevice::TPainterTextDevice;
  ~TJobSheetTextDevice() override { End(); }
  bool Begin() override { return StartSheet(); }
  // The old painter is restored before the library is asked for another sheet. If none comes,
  // painter_ stays null and later drawing does nothing.
  void NewPage() override {
    End();
    StartSheet();
  }
  // The job's painter goes back as the form library left it; the job itself
  // is the library's to end.
  void End() override {
    if (painter_) painter_->restore();
    painter_ = nullptr;
  }

 private:
  bool StartSheet() {
    QPainter* p = FormLib().PrintSheet ? static_cast<QPainter*>(FormLib().PrintSheet()) : nullptr;
    if (!p || !p->isActive()) return false;
    // Paired with the restore in End, which nulls painter_ so that a second End, such as the
    // destructor's, restores nothing twice.
    p->save();
    const QPaintDevice* d = p->device();
    Attach(p, QRect(0, 0, d->width(), d->height()));
    return true;
  }
};

}  // namespace

std::unique_ptr<TTextPrintDevice> MakeJobSheetTextDevice(const TPrintFont& font) {
  return std::make_unique<TJobSheetTextDevice>(font);
}

}  // namespace qvo
