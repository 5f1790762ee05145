// The device side of the painter: units, nested zoom, pens, lines, dashes,
// frames, fills and reference texts.
#include "formlib/painter.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

#include "formlib/buffil.h"
#include "formlib/deklar.h"
#include "formlib/readbudget.h"

namespace qvo::formlib {

namespace {
// Device values beyond this are not drawable anyway; keeps conversions defined.
constexpr double kDevLimit = double(TVykKresli::kDevLimit);

int32_t ToDev(float mm, int32_t res) {
  double v = double(mm) / 25.4 * res + 0.5;
  if (std::isnan(v)) return 0;
  if (v > kDevLimit) return int32_t(kDevLimit);
  if (v < -kDevLimit) return int32_t(-kDevLimit);
  return static_cast<int32_t>(v);  // toward zero
}
}  // namespace

QColor ColourOf(uint32_t v) { return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)); }

TVykKresli::TVykKresli() = default;
TVykKresli::~TVykKresli() = default;

void TVykKresli::SetDevice(QPainter* device) {
  dc_ = device;
  if (dc_ && dc_->device()) SetResolution(dc_->device()->logicalDpiX(), dc_->device()->logicalDpiY());
  if (dc_) ApplyPen();
}

void TVykKresli::SetResolution(int32_t x, int32_t y) {
  int32_t oldX = resX_, oldY = resY_;
  resX_ = x;
  resY_ = y;
  if (x != oldX || y != oldY) ResolutionChanged();
}

void TVykKresli::ResolutionChanged() {
  // A painter drawn on the screen and then on a finer device would otherwise
  // keep glyphs and pens sized for the first.
  for (FontEntry& e : fonts) e.hasDevice[0] = e.hasDevice[1] = false;
  // Pen handles stay valid; only their device widths follow.
  for (Pen& p : pens_) p.device = MmToDevY(p.mm);
}

void TVykKresli::ReleasePainterDC() {
  dc_ = nullptr;
  currentStyle = -1;
  currentFont = -1;
}

int32_t TVykKresli::MmToDevX(float mm) const { return ToDev(mm, resX_); }
int32_t TVykKresli::MmToDevY(float mm) const { return ToDev(mm, resY_); }

float TVykKresli::DevToMmX(int32_t d) {
  if (resX_ == 0) resX_ = 1;
  return float(double(d) * 25.4 / resX_);
}

float TVykKresli::DevToMmY(int32_t d) {
  if (resY_ == 0) resY_ = 1;
  return float(double(d) * 25.4 / resY_);
}

namespace {
// Zooms are kept in whole thousandths (0.9 held as a float is 0.89999998:
// it stays 0.9).
double Thousandths(float z) { return std::floor(double(z) * 1000.0 + 1e-3) / 1000.0; }
}  // namespace

bool TVykKresli::ZoomDrawable(float sx, float sy) const {
  // One below a thousandth (or not a number) would divide by zero, and one
  // that makes the zoom in all too large would scale glyphs past the font
  // engine.
  const double zx = Thousandths(sx), zy = Thousandths(sy);
  return ZoomInRange(zx) && ZoomInRange(zy) && ZoomInRange(scaleX_ * zx) && ZoomInRange(scaleY_ * zy);
}

void TVykKresli::BeginTransform(TransformState& saved, float sx, float sy, float dx, float dy) {
  saved.scaled = false;
  saved.offsetX = offsetX;
  saved.offsetY = offsetY;
  saved.scaleX = scaleX_;
  saved.scaleY = scaleY_;
  const double zx = Thousandths(sx), zy = Thousandths(sy);
  if (ZoomDrawable(sx, sy) && (sx != 1.0f || sy != 1.0f)) {
    saved.scaled = true;
    scaleX_ = float(scaleX_ * zx);
    scaleY_ = float(scaleY_ * zy);
    if (dc_) {
      dc_->save();
      dc_->scale(zx, zy);  // nested zooms multiply
    }
  }
  offsetX += dx;
  offsetY += dy;
}

void TVykKresli::EndTransform(TransformState& saved) {
  offsetX = saved.offsetX;
  offsetY = saved.offsetY;
  if (saved.scaled) {
    scaleX_ = saved.scaleX;
    scaleY_ = saved.scaleY;
    if (dc_) dc_->restore();
  }
}

// --- Pens -------------------------------------------------------------------------------

void TVykKresli::SetDash(const char* dash) {
  dash_.clear();
  dashText_.clear();
  if (!dash || !*dash) return;
  dashText_ = std::string(dash).substr(0, 39);
  std::string text = dashText_;
  TBufFil f;
  f.OpenMemory(text);
  std::string saved = LibError();
  while (f.HasData() && dash_.size() < 10) {
    int32_t v = 0;
    if (f.GetInt(v) != 0) break;
    // A negative length would walk the dashes backwards and ends the list.
    // A zero-length dash after the first pair starts the pattern again, so
    // the pattern ends before it; a leading one stays, the dot of a dotted line.
    if (v < 0 || (v == 0 && dash_.size() >= 2 && dash_.size() % 2 == 0)) break;
    dash_.push_back(float(v) * 0.1f);
    f.SkipBlanks();
    if (f.Expect(",") != 0 || !f.HasData()) break;
    f.SkipBlanks();
  }
  if (dash_.size() % 2) dash_.pop_back();
  SetLibError(saved);
}

int TVykKresli::GetPen(uint8_t widthCode, char direction, const char* dash) {
  return GetPenColour(widthCode, direction, dash, lineColour);
}

int TVykKresli::GetPenColour(uint8_t widthCode, char direction, const char* dash, uint32_t colour) {
  float mm = 0.01f * widthCode;
  int32_t device;
  if (direction == 'H') {
    device = MmToDevY(mm);
  } else if (direction == 'V') {
    device = MmToDevX(mm);
  } else {
    FatalError(453);
  }
  for (size_t i = 0; i < pens_.size(); ++i) {
    if (pens_[i].mm == mm && pens_[i].colour == colour) {
      if (dash && dashText_ != dash) SetDash(dash);
      return int(i + 1);
    }
  }
  pens_.push_back({device, mm, colour});
  SetDash(dash);
  return int(pens_.size());
}

void TVykKresli::ApplyPen() {
  if (!dc_) return;
  if (selectedPen_ < 1 || size_t(selectedPen_) > pens_.size()) {
    dc_->setPen(QPen(Qt::black, 0));
    return;
  }
  const Pen& p = pens_[size_t(selectedPen_ - 1)];
  QPen pen(ColourOf(p.colour), p.device, Qt::SolidLine, p.device > 1 ? Qt::RoundCap : Qt::FlatCap, Qt::RoundJoin);
  dc_->setPen(pen);
}

void TVykKresli::SelectPen(int pen) {
  selectedPen_ = pen;
  ApplyPen();
}

void TVykKresli::MoveToMm(float x, float y) {
  curX_ = AddOriginX(MmToDevX(x));
  curY_ = AddOriginY(MmToDevY(y));
}

void TVykKresli::LineToMm(float x, float y) {
  int32_t tx = AddOriginX(MmToDevX(x)), ty = AddOriginY(MmToDevY(y));
  if (dc_) {
    if (tx == curX_ && ty == curY_) {
      dc_->drawPoint(tx, ty);
    } else {
      dc_->drawLine(curX_, curY_, tx, ty);
    }
  }
  curX_ = tx;
  curY_ = ty;
}

void TVykKresli::DrawLine(float x1, float y1, float x2, float y2) {
  MoveToMm(x1, y1);
  LineToMm(x2, y2);
}

bool TVykKresli::VisibleDevice(QRectF& r) const {
  if (!dc_ || !dc_->device()) return false;
  bool invertible = false;
  const QTransform inverse = dc_->worldTransform().inverted(&invertible);
  if (!invertible) return false;
  r = inverse.mapRect(QRectF(0, 0, dc_->device()->width(), dc_->device()->height()));
  if (dc_->hasClipping()) r = r.intersected(dc_->clipBoundingRect());
  return true;
}

bool TVykKresli::VisibleMm(double& left, double& top, double& right, double& bottom) const {
  QRectF r;
  if (!VisibleDevice(r)) return false;
  auto mm = [](double device, int32_t origin, int32_t res) { return (device - origin) * 25.4 / (res > 0 ? res : 1); };
  constexpr double kMargin = 5;
  left = mm(r.left(), originX_, resX_) - kMargin;
  right = mm(r.right(), originX_, resX_) + kMargin;
  top = mm(r.top(), originY_, resY_) - kMargin;
  bottom = mm(r.bottom(), originY_, resY_) + kMargin;
  return true;
}

bool TVykKresli::ShownLines(float x0, float step, float y1, float y2, int& from, int& to) const {
  double left = 0, top = 0, right = 0, bottom = 0;
  if (from > to || !VisibleMm(left, top, right, bottom)) return false;
  const double dx = double(shiftX) + offsetX, dy = double(shiftY) + offsetY;
  if (!(std::max(y1, y2) + dy >= top && std::min(y1, y2) + dy <= bottom)) return false;
  const double base = x0 + dx;
  if (!(step > 0)) {
    // All at one place: all shown or none.
    return base >= left && base <= right;
  }
  // The bounds are widened by the margin: a k at the edge drawn or left out
  // by rounding either way shows nothing.
  const double first = std::ceil((left - base) / step), last = std::floor((right - base) / step);
  if (!(first <= last)) return false;
  from = int(std::max<double>(from, first));
  to = int(std::min<double>(to, last));
  return from <= to;
}

bool TVykKresli::SeparatorRun(float x0, float step, float y1, float y2, int& from, int& to) {
  if (RepeatedSheet() && !ShownLines(x0, step, y1, y2, from, to)) to = from - 1;
  if (from <= to && TakeSteps(kDrawnLineSteps * (int64_t(to) - from + 1))) return true;
  to = from - 1;
  return false;
}

void TVykKresli::DrawLineDashed(float x1, float y1, float x2, float y2) {
  if (dash_.empty()) {
    DrawLine(x1, y1, x2, y2);
    return;
  }
  double dx = double(x2) - x1, dy = double(y2) - y1;
  double length = std::sqrt(dx * dx + dy * dy);
  if (!(length > 0) || !std::isfinite(length)) return;
  // Only the part of the line that the device shows is walked: a line a
  // kilometre long would otherwise be walked dash by dash.
  double left = 0, top = 0, right = 0, bottom = 0;
  if (!VisibleMm(left, top, right, bottom)) return;
  double ux = dx / length, uy = dy / length;
  double from = 0, to = length;
  auto clip = [&](double start, double step, double low, double high) {
    if (step == 0) return start >= low && start <= high;
    double a = (low - start) / step, b = (high - start) / step;
    if (a > b) std::swap(a, b);
    from = std::max(from, a);
    to = std::min(to, b);
    return from <= to;
  };
  if (!clip(x1, ux, left, right) || !clip(y1, uy, top, bottom)) return;
  // The pattern repeats whole: the walk starts at the last repetition that
  // begins before the visible part, so the dashes lie where they would.
  double period = 0, shortest = length;
  for (float d : dash_) {
    period += d;
    if (d > 0) shortest = std::min(shortest, double(d));
  }
  // Dashes too fine for the device to show, or for the walk to step over at
  // this distance from the line's start, are drawn as the line they make.
  const double periodDevice = period / 25.4 * std::min(resX_, resY_) * std::min(scaleX_, scaleY_);
  if (!(periodDevice >= 2) || !(to + shortest > to)) {
    DrawLine(float(x1 + ux * from), float(y1 + uy * from), float(x1 + ux * to), float(y1 + uy * to));
    return;
  }
  double t = std::floor(from / period) * period;
  // Every dash is a line of its own on the page: the page's dashes are
  // counted, so that many dashed lines together cannot draw without end.
  const double dashes = std::ceil((to - t) / period) * double(dash_.size() / 2);
  if (!TakeSteps(kDrawnLineSteps * int64_t(std::min(dashes, 1e15)))) return;
  size_t k = 0;
  double sx = x1 + ux * t, sy = y1 + uy * t;
  while (t < to) {
    if (k > 9 || k >= dash_.size()) k = 0;
    double e = std::min(t + dash_[k], length);
    DrawLine(float(sx), float(sy), float(x1 + ux * e), float(y1 + uy * e));
    if (e < length) {
      t = std::min(e + (k + 1 < dash_.size() ? dash_[k + 1] : 0.0f), length);
      sx = x1 + ux * t;
      sy = y1 + uy * t;
    } else {
      t = e;
    }
    k += 2;
  }
}

void TVykKresli::DrawFrame(uint8_t widthCode, const char* dash, float x, float y, float w, float h) {
  int before = selectedPen_;
  int hPen = GetPen(widthCode, 'H', dash);
  int vPen = GetPen(widthCode, 'V', dash);
  SelectPen(hPen);
  DrawLineDashed(x, y, x + w, y);
  DrawLineDashed(x + w, y + h, x, y + h);
  if (vPen != hPen) SelectPen(vPen);
  DrawLineDashed(x + w, y, x + w, y + h);
  DrawLineDashed(x, y + h, x, y);
  SelectPen(before);
}

void TVykKresli::FillRectMm(const QColor& brush, float x1, float y1, float x2, float y2) {
  FillRectDev(brush, MmToDevX(x1), MmToDevY(y1), MmToDevX(x2), MmToDevY(y2));
}

void TVykKresli::FillRectDev(const QColor& brush, int32_t l, int32_t t, int32_t r, int32_t b) {
  if (!dc_) return;
  // One unit inside on the left and top, so that frame lines there stay.
  l = AddOriginX(l) + 1;
  t = AddOriginY(t) + 1;
  r = AddOriginX(r);
  b = AddOriginY(b);
  if (r > l && b > t) dc_->fillRect(QRect(QPoint(l, t), QPoint(r - 1, b - 1)), brush);
}

// --- Reference texts ----------------------------------------------------------------------

std::string TVykKresli::ResolveReference(const std::string& text, int32_t size) const {
  int count = 0;
  uint16_t n = ParseDigits(text, count);
  std::string r;
  // Entry 0 does not exist: "@0@" stays as it is written.
  if (count > 0 && n >= 1 && references && size_t(n) <= references->size() && (*references)[n - 1].kind == 'C') {
    r = (*references)[n - 1].text;
  } else {
    r = "@" + text + "@";
  }
  if (int32_t(r.size()) > size - 1) r.resize(size_t(std::max(size - 1, 0)));
  return r;
}

std::string TVykKresli::NextReference(const std::string& text, int32_t& pos, int32_t size) const {
  size_t at = text.find('@', size_t(std::max(pos, 0)));
  if (at == std::string::npos) {
    pos = int32_t(text.size());
    return {};
  }
  size_t end = text.find('@', at + 1);
  std::string r = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
  pos = int32_t(end == std::string::npos ? text.size() : end + 1);
  if (int32_t(r.size()) > size - 1) r.resize(size_t(std::max(size - 1, 0)));
  return r;
}

std::string TVykKresli::TakeVariableRef(const std::string& text, int32_t& pos, int32_t size) {
  const size_t at = size_t(std::max(pos, 0));
  size_t end = at < text.size() ? text.find('@', at + 1) : std::string::npos;
  if (end == std::string::npos) end = text.size();
  std::string r = at + 1 < end ? text.substr(at + 1, end - at - 1) : std::string();
  pos = int32_t(std::min(end + 1, text.size()));
  if (int32_t(r.size()) > size - 1) r.resize(size_t(std::max(size - 1, 0)));
  return r;
}

bool TVykKresli::IsReferenceAt(const std::string& text, int32_t pos) {
  size_t p = size_t(pos);
  if (p >= text.size() || text[p] != '@') return false;
  size_t d = p + 1;
  while (d < text.size() && d - p - 1 < 2 && IsDigitChar(static_cast<unsigned char>(text[d]))) ++d;
  return d > p + 1 && d < text.size() && text[d] == '@';
}

}  // namespace qvo::formlib
