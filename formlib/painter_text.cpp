// The text side of the painter: styles, fonts measured in design units,
// formatting marks, line breaking, tabs and paragraphs in boxes. Layout uses
// only design widths; the device enters where each character is placed.
#include <QGlyphRun>
#include <QPainter>
#include <climits>
#include <cmath>
#include <cstring>

#include "formlib/deklar.h"
#include "formlib/fonts.h"
#include "formlib/painter.h"
#include "formlib/readbudget.h"
#include "platform/cp1250.h"

namespace qvo::formlib {

namespace {
constexpr size_t kMaxLine = 510;
constexpr size_t kMaxFonts = 254;
// What a line may pass a box's end by and still count as inside (float sums).
constexpr float kLineSlack = 0.05f;
}  // namespace

// --- Styles -----------------------------------------------------------------------------------

const TextStyle* TVykKresli::Style() const {
  if (currentStyle < 0 || size_t(currentStyle) >= styles.size()) return nullptr;
  return &styles[size_t(currentStyle)];
}

int32_t TVykKresli::FindStyle(const std::string& name) {
  std::string want = StrUpper(name);
  if (styles.size() < styleIndexed_ || styles.data() != styleIndexedData_ ||
      (styleIndexed_ > 0 && styles[styleIndexed_ - 1].NAME != styleIndexedLast_)) {
    styleIndex_.clear();
    styleIndexed_ = 0;
  }
  for (; styleIndexed_ < styles.size(); ++styleIndexed_)
    styleIndex_.emplace(StrUpper(styles[styleIndexed_].NAME), int32_t(styleIndexed_));
  styleIndexedData_ = styles.data();
  styleIndexedLast_ = styles.empty() ? std::string() : styles.back().NAME;
  if (const auto it = styleIndex_.find(want); it != styleIndex_.end()) return it->second;
  if (const TextStyle* s = FindSharedStyle(want)) {
    styles.push_back(*s);
    return int32_t(styles.size() - 1);
  }
  return int32_t(styles.size()) + 2;
}

int TVykKresli::StyleFont(const std::string& name) {
  prevStyle_ = Style() ? Style()->NAME : std::string();
  std::string n = name.empty() ? std::string("STANDARD") : name;
  int32_t idx = FindStyle(n);
  if (idx < 0 || size_t(idx) >= styles.size()) {
    TextStyle s;
    s.NAME = n.substr(0, 16);
    s.FONT = "Arial CE";
    s.size = 11;
    styles.push_back(s);
    idx = int32_t(styles.size() - 1);
  }
  currentStyle = idx;
  const TextStyle& s = styles[size_t(idx)];
  FontState req;
  req.valid = true;
  req.size = s.size;
  req.bold = s.BOLD;
  req.italic = s.ITALIC;
  req.underline = s.UNDRLN;
  req.vertical = s.SVISLE;
  return GetFont(req, s.FONT.empty() ? std::string("Arial CE") : s.FONT);
}

void TVykKresli::ClearStyleUsage() {
  for (auto& s : styles) s.used = 0;
}

void TVykKresli::MarkStyleUsed(const std::string& name) {
  for (auto& s : styles)
    if (s.NAME == name) {
      s.used = 1;
      return;
    }
}

// --- Fonts ----------------------------------------------------------------------------------------

uint16_t TVykKresli::EffectiveSize(const FontState& s) {
  return (s.sup || s.sub) ? uint16_t((s.size + 1) * 2 / 3) : s.size;
}

void TVykKresli::Measure(FontEntry& e) {
  DesignMetrics m = CurrentFontMetrics().Measure(e.face, e.bold, e.italic);
  e.widths = m.widths;
  e.designHeight = m.designHeight;
  e.lineHeight = DesignToMmSize(e.designHeight, e.size) * 0.94f;
}

bool TVykKresli::MakeDevice(FontEntry& e, int slot) {
  FontState s;
  s.size = e.size;
  s.sup = e.sup;
  s.sub = e.sub;
  int px = int(int64_t(EffectiveSize(s)) * resY_ / 72);
  e.device[slot] = DeviceFont(e.face, e.bold, e.italic, px);
  e.hasDevice[slot] = true;
  // Font problems are told only while printing; on the screen drawing goes on.
  if (!e.device[slot].isValid() && printing)
    WarnBox(Cz("Chyba GETFONT !"), Cz("Nevytvořen logický font '") + e.face + Cz("' vel.") + std::to_string(px));
  e.ascent[slot] = e.device[slot].isValid() ? int32_t(std::lround(e.device[slot].ascent())) : px;
  e.raise[slot] = e.sup ? MmToDevY(e.supOffset) : 0;
  return e.device[slot].isValid();
}

int TVykKresli::GetFont(FontState& req, const std::string& faceIn) {
  if (!req.valid) FatalError(656);
  std::string face = faceIn;
  if (face.empty()) face = req.font >= 0 && size_t(req.font) < fonts.size() ? fonts[size_t(req.font)].face : "Arial CE";
  face = face.substr(0, 31);  // the face field holds 31 characters
  int32_t found = -1;
  for (size_t i = 0; i < fonts.size(); ++i) {
    const FontEntry& e = fonts[i];
    if (e.face == face && e.size == req.size && e.bold == req.bold && e.italic == req.italic &&
        e.underline == req.underline && e.sup == req.sup && e.sub == req.sub && e.vertical == req.vertical) {
      found = int32_t(i);
      break;
    }
  }
  if (found < 0 && fonts.size() >= kMaxFonts) found = 0;
  if (found < 0) {
    FontEntry e;
    e.face = face;
    e.size = req.size;
    e.bold = req.bold;
    e.italic = req.italic;
    e.underline = req.underline;
    e.sup = req.sup;
    e.sub = req.sub;
    e.vertical = req.vertical;
    uint16_t eff = EffectiveSize(req);
    e.supOffset = resY_ > 0 ? DevToMmY(int32_t(int64_t(req.size - eff) * resY_ / 72)) : float((req.size - eff) * 25.4 / 72);
    Measure(e);
    fonts.push_back(std::move(e));
    found = int32_t(fonts.size() - 1);
  }
  int slot = printing ? 1 : 0;
  if (dc_ && resY_ > 0 && !fonts[size_t(found)].hasDevice[slot]) MakeDevice(fonts[size_t(found)], slot);
  currentFont = found;
  req.font = found;
  return found;
}

int TVykKresli::FontByIndex(int32_t index) {
  if (index < 0 || size_t(index) >= fonts.size()) return -1;
  int slot = printing ? 1 : 0;
  if (dc_ && resY_ > 0 && !fonts[size_t(index)].hasDevice[slot]) MakeDevice(fonts[size_t(index)], slot);
  currentFont = index;
  return index;
}

int32_t TVykKresli::FontAscent(int32_t index) const {
  if (index < 0 || size_t(index) >= fonts.size()) return 0;
  return fonts[size_t(index)].ascent[printing ? 1 : 0];
}

int32_t TVykKresli::FontRaise(int32_t index) const {
  if (index < 0 || size_t(index) >= fonts.size()) return 0;
  return fonts[size_t(index)].raise[printing ? 1 : 0];
}

float TVykKresli::DesignToMm(int32_t v) const {
  uint16_t size = currentFont >= 0 ? fonts[size_t(currentFont)].size : 0;
  return DesignToMmSize(v, size);
}

int32_t TVykKresli::DesignToDevX(int64_t v) const {
  uint16_t size = currentFont >= 0 ? fonts[size_t(currentFont)].size : 0;
  return int32_t(v * size * resX_ / 147456);
}

int32_t TVykKresli::DesignToDevY(int64_t v) const {
  uint16_t size = currentFont >= 0 ? fonts[size_t(currentFont)].size : 0;
  return int32_t(v * size * resY_ / 147456);
}

int32_t TVykKresli::DevToDesign(int32_t d) const {
  uint16_t size = currentFont >= 0 ? fonts[size_t(currentFont)].size : 0;
  if (size == 0 || resX_ == 0) return 0;
  return int32_t(int64_t(d) * 147456 / (int64_t(size) * resX_));
}

float TVykKresli::CharWidthMm(unsigned char c) const {
  if (currentFont < 0) return 0;
  return DesignToMm(fonts[size_t(currentFont)].widths[c]);
}

// --- Marks -------------------------------------------------------------------------------------------

void TVykKresli::InitFontState(FontState& s) {
  const FontEntry* e = currentFont >= 0 ? &fonts[size_t(currentFont)] : nullptr;
  if (!s.valid && e) {
    s.valid = true;
    s.font = currentFont;
    s.size = e->size;
    s.bold = e->bold;
    s.italic = e->italic;
    s.underline = e->underline;
    s.sup = e->sup;
    s.sub = e->sub;
    s.vertical = e->vertical;
    s.baseFont = currentFont;
  }
  s.lineHeight = e ? e->lineHeight : 0;
  s.ascent = e ? e->ascent[printing ? 1 : 0] : 0;
}

int TVykKresli::ApplyMark(FontState& s, int32_t& length, char* text, int32_t available) {
  if (available <= 0 || text[0] != kMarkStart) FatalError(545);
  if (!s.valid) InitFontState(s);
  std::vector<int32_t> marks;
  bool kinds = false;
  std::string face;
  int32_t p = 0;
  while (p < available && text[p] == kMarkStart && p + 1 < available) {
    unsigned char second = static_cast<unsigned char>(text[p + 1]);
    if (second == 0) DataFault(6541);
    char kind = p + 2 < available ? text[p + 2] : 0;
    int32_t end = p + 2;
    while (end < available && text[end] != kMarkEnd) ++end;
    if (second >= 3) {
      if (kinds) break;  // a font switch after kind marks starts the next call
      int32_t idx = second - 3;
      if (size_t(idx) >= fonts.size()) idx = 0;
      if (FontByIndex(idx) >= 0) {
        const FontEntry& e = fonts[size_t(idx)];
        s.font = idx;
        s.size = e.size;
        s.bold = e.bold;
        s.italic = e.italic;
        s.underline = e.underline;
        s.sup = e.sup;
        s.sub = e.sub;
        s.vertical = e.vertical;
      }
      if (kind == 'C') s.centre = true;
      if (kind == 'c') s.centre = false;
      length = end < available ? end + 1 : available;
      return idx;
    }
    marks.push_back(p);
    if (second == 2) {
      if (kind == 'C') s.centre = true;
      if (kind == 'c') s.centre = false;
    } else {
      std::string payload(text + std::min(p + 3, end), text + end);
      const FontEntry* base = s.baseFont >= 0 && size_t(s.baseFont) < fonts.size() ? &fonts[size_t(s.baseFont)] : nullptr;
      kinds = true;
      switch (kind) {
        case 'B': s.bold = 1; break;
        case 'b': s.bold = 0; break;
        case 'I': s.italic = 1; break;
        case 'i': s.italic = 0; break;
        case 'U': s.underline = 1; break;
        case 'u': s.underline = 0; break;
        case 'S': s.sup = 1; break;
        case 's': s.sup = 0; break;
        case 'K': s.sub = 1; break;
        case 'k': s.sub = 0; break;
        case 'C': s.centre = true; break;
        case 'c': s.centre = false; break;
        case 'F': face = payload.substr(0, 31); break;
        case 'f': face = base ? base->face : std::string(); break;
        case 'H': {
          uint32_t v = 0;
          for (char d : payload)
            if (d >= '0' && d <= '9' && v < 100000) v = v * 10 + uint32_t(d - '0');
          s.size = uint16_t(std::min<uint32_t>(v, 65535));
          break;
        }
        case 'h':
          if (base) s.size = base->size;
          break;
        default: break;
      }
    }
    if (end >= available) {  // a mark without its end: the scan stops
      p = available;
      break;
    }
    p = end + 1;
  }
  length = p;
  if (!kinds) return currentFont;
  // Without a current font a mark has no font to change: the text is
  // measured and drawn without one, as the characters around it are.
  if (!s.valid) return -1;
  int idx = GetFont(s, face);
  // The chain is rewritten so that later passes switch fonts at once. The
  // switch is one byte (index + 3): an index above 252 would wrap, so such a
  // chain stays as it is and is interpreted again.
  if (idx >= 0 && idx <= 252 && !marks.empty()) {
    for (size_t i = 0; i + 1 < marks.size(); ++i) text[marks[i] + 1] = 2;
    text[marks.back() + 1] = static_cast<char>(idx + 3);
  }
  return idx;
}

// --- Line breaking ---------------------------------------------------------------------------------

float TVykKresli::NextTab(float origin, float width) const {
  float step = tabStep > 0 ? tabStep : 10.0f;
  float x = origin + width;
  float next = (std::floor(x / step) + 1) * step;
  if (next - x < CharWidthMm(' ')) next += step;
  return next - origin;
}

void TVykKresli::BreakLine(std::string& line, int32_t& next, bool& endedByCr, float& width, float tabOrigin,
                           char* text, int32_t length, char fill, FontState& state) {
  struct Candidate {
    bool has = false;
    int32_t pos = 0;
    size_t lineLen = 0;
    float used = 0;
    FontState state;
  } blank, comma;
  const float available = width * 0.99f;
  float used = 0;
  line.clear();
  endedByCr = false;
  // The line starts in the font its state carries: a break at a blank
  // behind which a mark already switched fonts, or a walk over the text
  // before this one, leaves another font current.
  if (state.valid && state.font >= 0 && size_t(state.font) < fonts.size() && state.font != currentFont)
    FontByIndex(state.font);
  InitFontState(state);
  int32_t p = 0;
  while (line.size() < kMaxLine) {
    bool fromText = p < length;
    if (!fromText && !fill) break;
    unsigned char c = static_cast<unsigned char>(fromText ? text[p] : fill);
    if (fromText) {
      if (c == '\n' || c == kMarkEnd) {
        ++p;
        continue;
      }
      if (c == kMarkStart) {
        int32_t len = 0;
        ApplyMark(state, len, text + p, length - p);
        if (len <= 0) len = 1;
        line.append(text + p, size_t(len));
        if (currentFont >= 0) {
          state.lineHeight = std::max(state.lineHeight, fonts[size_t(currentFont)].lineHeight);
          state.ascent = std::max(state.ascent, FontAscent(currentFont));
        }
        p += len;
        continue;
      }
      if (c == '\t') {
        used = NextTab(tabOrigin, used);
        line.push_back('\t');
        ++p;
        continue;
      }
      if (c == '\r') {
        endedByCr = true;
        ++p;
        if (p < length && text[p] == '\n') ++p;
        break;
      }
      if (c == ' ' && p > 0) blank = {true, p, line.size(), used, state};
    }
    float w = CharWidthMm(c);
    if (used + w > available && used > 0) {
      if (!fromText) break;
      if (!blank.has && !comma.has) break;
      const Candidate& k = blank.has && (!comma.has || blank.pos > comma.pos) ? blank : comma;
      line.resize(k.lineLen);
      used = k.used;
      state = k.state;
      p = k.pos + 1;
      break;
    }
    line.push_back(char(c));
    used += w;
    if (fromText) {
      if (c == ',' && p > 0) comma = {true, p, line.size(), used, state};
      ++p;
    }
  }
  if (state.lineHeight <= 0 && currentFont >= 0) {
    state.lineHeight = fonts[size_t(currentFont)].lineHeight;
    state.ascent = FontAscent(currentFont);
  }
  next = p;
  width = used;
  ++linesBroken;
}

// --- Drawing lines ------------------------------------------------------------------------------------

void TVykKresli::OutputPiece(int32_t x, int32_t y, const char* text, int32_t length,
                             const std::vector<int32_t>& advances) {
  if (length <= 0 || currentFont < 0) return;
  FontEntry& e = fonts[size_t(currentFont)];
  int slot = printing ? 1 : 0;
  int32_t baseline = y + e.ascent[slot];
  std::vector<int32_t> xs(static_cast<size_t>(length));
  int32_t cx = x;
  for (int32_t i = 0; i < length; ++i) {
    xs[size_t(i)] = cx;
    cx += advances[size_t(i)];
  }
  if (tracing)
    for (int32_t i = 0; i < length; ++i) trace.push_back({static_cast<unsigned char>(text[i]), xs[size_t(i)], baseline});
  if (!dc_ || e.size == 0) return;
  // A glyph wholly outside what the device shows (its clip, or its sheet: a
  // page tiled over many sheets is drawn once for each) does not show, yet a
  // PDF would still carry it as text: it is left out before it is charged
  // or shaped, so that a sheet pays only for what falls on it (its cell
  // reaches half a letter below the baseline).
  QRectF shown;
  if (!VisibleDevice(shown)) return;
  const double h = std::max<int32_t>(baseline - y, 1);
  std::vector<int32_t> kept;
  for (int32_t i = 0; i < length; ++i) {
    const double gx = xs[size_t(i)], advance = std::max<int32_t>(advances[size_t(i)], 0);
    if (QRectF(gx, y, std::max(advance, 1.0), 1.5 * h).intersects(shown)) kept.push_back(i);
  }
  if (kept.empty()) return;
  if (!TakeSteps(kDrawnCharSteps * int64_t(kept.size()))) return;
  if (!e.hasDevice[slot]) MakeDevice(e, slot);
  if (!e.device[slot].isValid()) return;
  QString s;
  for (int32_t i : kept) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 255 || c == '\t') c = ' ';
    s.append(QChar(FaceCharToUnicode(e.face, c)));
  }
  QList<quint32> glyphs = e.device[slot].glyphIndexesForString(s);
  if (glyphs.size() != qsizetype(kept.size())) return;
  QList<QPointF> positions;
  for (int32_t i : kept) positions.append(QPointF(xs[size_t(i)], baseline));
  QGlyphRun run;
  run.setRawFont(e.device[slot]);
  run.setGlyphIndexes(glyphs);
  run.setPositions(positions);
  run.setUnderline(e.underline);
  QPen old = dc_->pen();
  dc_->setPen(ColourOf(textColour));
  dc_->drawGlyphRun(QPointF(0, 0), run);
  dc_->setPen(old);
}

int32_t TVykKresli::MeasureRun(char* text, int32_t length, FontState state, int32_t& blanks) {
  int32_t before = currentFont;
  FontByIndex(state.font);
  blanks = 0;
  int32_t width = 0;
  int64_t sum = 0;
  for (int32_t i = 0; i < length;) {
    if (text[i] == kMarkStart) {
      width += DesignToDevX(sum);
      sum = 0;
      int32_t len = 0;
      ApplyMark(state, len, text + i, length - i);
      i += std::max(len, 1);
      continue;
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || c == '\t') ++blanks;
    if (c != kMarkEnd && currentFont >= 0) sum += fonts[size_t(currentFont)].widths[c == '\t' ? ' ' : c];
    ++i;
  }
  width += DesignToDevX(sum);
  FontByIndex(before);
  return width;
}

void TVykKresli::DrawRun(int32_t left, int32_t top, char* text, int32_t length, FontState& state, int32_t extra,
                         int32_t textWidth, int32_t blanks) {
  FontByIndex(state.font);
  FontState s = state;
  int32_t x = left;
  int32_t extraLeft = extra, widthLeft = textWidth, blanksLeft = blanks;
  int32_t i = 0;
  while (i < length) {
    if (text[i] == kMarkStart) {
      int32_t len = 0;
      ApplyMark(s, len, text + i, length - i);
      i += std::max(len, 1);
      continue;
    }
    int32_t start = i;
    while (i < length && text[i] != kMarkStart) ++i;
    std::string piece;
    for (int32_t k = start; k < i; ++k)
      if (text[k] != kMarkEnd) piece.push_back(text[k]);
    if (piece.empty() || currentFont < 0) continue;
    const FontEntry& e = fonts[size_t(currentFont)];
    // Advances from cumulative sums, so that truncation does not add up.
    std::vector<int32_t> adv(piece.size());
    int64_t cum = 0;
    int32_t prev = 0, pieceBlanks = 0;
    for (size_t k = 0; k < piece.size(); ++k) {
      unsigned char c = static_cast<unsigned char>(piece[k]);
      if (c == ' ' || c == '\t') ++pieceBlanks;
      cum += e.widths[c == '\t' ? ' ' : c];
      int32_t d = DesignToDevX(cum);
      adv[k] = d - prev;
      prev = d;
    }
    int32_t pieceWidth = prev, share = 0;
    if (extraLeft > 0 && pieceBlanks > 0) {
      blanksLeft -= pieceBlanks;
      share = blanksLeft > 0 && widthLeft > 0 ? int32_t(int64_t(pieceWidth) * extraLeft / widthLeft) : extraLeft;
      int32_t each = share / pieceBlanks, more = share % pieceBlanks;
      for (size_t k = 0; k < piece.size(); ++k) {
        if (piece[k] != ' ' && piece[k] != '\t') continue;
        adv[k] += each + (more > 0 ? 1 : 0);
        if (more > 0) --more;
      }
      extraLeft -= share;
      widthLeft -= pieceWidth;
    }
    int32_t y = top + state.ascent - FontAscent(currentFont) - FontRaise(currentFont);
    OutputPiece(x, y, piece.data(), int32_t(piece.size()), adv);
    x += pieceWidth + share;
  }
}

namespace {
// The bytes of the one mark at Text. Its second byte may be any font's
// switch byte (a TAB, an LF or a CR among them) or 2: the end is looked for
// only after it.
int32_t MarkLength(const char* text, int32_t available) {
  int32_t end = 2;
  while (end < available && text[end] != kMarkEnd) ++end;
  return std::min(end + 1, available);
}
}  // namespace

void TVykKresli::DrawTextLine(char* text, int32_t length, float x1, float y1, float x2, float y2, bool first,
                              bool last, FontState& state) {
  const TextStyle* st = Style();
  if (!st) FatalError(683);
  if (y2 < 0) y2 = y1 + state.lineHeight + 0.5f;
  if (st->SVISLE && dc_ && !inVertical_) {
    // Vertical text runs from the bottom up: the line is laid out as a
    // horizontal one in a frame turned about the box's bottom left corner.
    inVertical_ = true;
    int32_t ox = originX_, oy = originY_;
    dc_->save();
    dc_->translate(AddOriginX(MmToDevX(x1)), AddOriginY(MmToDevY(y2)));
    dc_->rotate(-90);
    originX_ = originY_ = 0;
    DrawTextLine(text, length, 0, 0, y2 - y1, x2 - x1, first, last, state);
    originX_ = ox;
    originY_ = oy;
    dc_->restore();
    inVertical_ = false;
    return;
  }
  int32_t left = AddOriginX(MmToDevX(x1)) + 1, right = AddOriginX(MmToDevX(x2)) - 1;
  int32_t top = AddOriginY(MmToDevY(y1)) + 1;
  float indentMm = st->HODSAZ + (first ? st->HODSZ1 : st->HODSZD);
  int32_t indent = MmToDevX(indentMm);
  bool centred = st->HCENTR;
  bool hasCentreMark = false;
  for (int32_t i = 0; i + 2 < length; ++i)
    if (text[i] == kMarkStart && text[i + 2] == 'C') hasCentreMark = true;
  if (length > 0 && !centred) {
    indent = std::min(indent, (right - left) / 2);
    if (st->HRIGHT) right -= indent;
    else left += indent;
  }
  while (length > 0 && text[length - 1] == ' ') --length;
  FontState s = state;
  FontByIndex(s.font);
  int32_t start = 0;
  float tabPos = 0;
  if (!centred && !st->HRIGHT && !hasCentreMark) {
    for (int32_t i = 0; i < length; ++i) {
      if (text[i] == kMarkStart) {
        // A drawn mark's second byte is its font's switch byte, a TAB for
        // font 6: the mark is passed over whole.
        i += MarkLength(text + i, length - i) - 1;
        continue;
      }
      if (text[i] != '\t') continue;
      int32_t blanks = 0;
      FontState pieceState = s;
      int32_t w = MeasureRun(text + start, i - start, pieceState, blanks);
      DrawRun(left + MmToDevX(tabPos), top, text + start, i - start, s, 0, w, 0);
      if (tracing && !trace.empty()) trace.push_back({'\t', trace.back().x, trace.back().y});
      // The font after the piece's marks goes on.
      for (int32_t k = start; k < i; ++k)
        if (text[k] == kMarkStart) {
          int32_t len = 0;
          ApplyMark(s, len, text + k, i - k);
          k += std::max(len, 1) - 1;
        }
      float wMm = DevToMmX(w);
      tabPos = NextTab(indentMm, tabPos + wMm);
      start = i + 1;
    }
  }
  char* piece = text + start;
  int32_t pieceLen = length - start;
  int32_t x = left + MmToDevX(tabPos);
  int32_t boxWidth = right - x;
  int32_t blanks = 0;
  int32_t measured = MeasureRun(piece, pieceLen, s, blanks);
  int32_t extra = 0;
  if (st->HJUSTF && !last) {
    extra = std::max(0, boxWidth - measured);
  } else if (centred || hasCentreMark || s.centre) {
    x += std::max(0, boxWidth - measured) / 2;
  } else if (st->HRIGHT) {
    x += std::max(0, boxWidth - measured);
  }
  DrawRun(x, top, piece, pieceLen, s, extra, measured, blanks);
}

// --- Paragraphs ---------------------------------------------------------------------------------------

// One line of a laid-out text box, as it is drawn.
struct TVykKresli::LaidLine {
  std::string text;
  float pos = 0;
  bool first = false, last = false, cut = false;
  FontState atStart;
  float height = 0;
  int32_t fontAfter = -1;
};

// A text box laid out: its lines and what the layout leaves behind.
struct TVykKresli::LaidBox {
  std::vector<LaidLine> lines;
  float position = 0;
  int32_t consumed = 0, count = 0, skipped = 0;
  int32_t fontAtEnd = -1;
};

namespace {
// What a box's layout is made from besides the painter's fonts and styles,
// which stay while a page is drawn: the text, the box, and the state the
// layout starts from.
std::string LayoutKey(const char* text, int32_t length, int32_t skip, float x1, float y1, float x2, float y2,
                      bool noVCentre, const void* style, int32_t font, bool lineLimit, float tabStep) {
  std::string key;
  auto put = [&](const auto& v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
  put(length), put(skip), put(x1), put(y1), put(x2), put(y2), put(noVCentre), put(style), put(font),
      put(lineLimit), put(tabStep);
  key.append(text, size_t(std::max(length, 0)));
  return key;
}
}  // namespace

void TVykKresli::DrawLaidLine(const LaidLine& l, float x1, float y1, float x2, float y2, float end, bool vertical) {
  if (l.cut && dc_) {
    dc_->save();
    constexpr double kFar = 1e9;
    if (vertical) {
      const double right = AddOriginX(MmToDevX(end + 1));
      dc_->setClipRect(QRectF(-kFar, -kFar, right + kFar, 2 * kFar), Qt::IntersectClip);
    } else {
      const double bottom = AddOriginY(MmToDevY(end + 1));
      dc_->setClipRect(QRectF(-kFar, -kFar, 2 * kFar, bottom + kFar), Qt::IntersectClip);
    }
  }
  FontState atStart = l.atStart;
  std::string line = l.text;
  if (vertical)
    DrawTextLine(line.data(), int32_t(line.size()), l.pos, y1, end, y2, l.first, l.last, atStart);
  else
    DrawTextLine(line.data(), int32_t(line.size()), x1, l.pos, x2, l.pos + l.height + 1, l.first, l.last, atStart);
  if (l.cut && dc_) dc_->restore();
}

void TVykKresli::DrawTextBox(char* text, int32_t length, int32_t skip, float x1, float y1, float x2, float y2,
                             bool noVCentre, char fill) {
  const TextStyle* st = Style();
  if (!st) FatalError(683);
  if (length == 65535) length = text ? int32_t(std::strlen(text)) : 0;
  bool vertical = st->SVISLE;
  float boxW = vertical ? y2 - y1 : x2 - x1;
  float boxH = vertical ? x2 - x1 : y2 - y1;
  float pos = vertical ? x1 : y1;
  float end = vertical ? x2 : y2;
  boxPosition = pos;
  boxConsumed = boxLines = boxSkipped = 0;
  if (!fill && length <= 0) return;
  // A page tiled over several sheets is drawn once for each: its first
  // sheet lays each text out, the sheets after it draw those lines again,
  // the ones that fall on them. Fill lines are walked by what the sheet
  // shows, and traced texts are traced whole: they are laid out each time.
  const bool tiled =
      print_ && dc_ == &print_->painter && print_->columns * print_->rows > 1 && !fill && !tracing;
  std::string key;
  const int32_t startFont = currentFont;
  if (tiled) {
    key = LayoutKey(text, length, skip, x1, y1, x2, y2, noVCentre, st, currentFont, lineLimit, tabStep);
    if (RepeatedSheet()) {
      auto found = laidBoxes_.find(key);
      if (found != laidBoxes_.end()) {
        const LaidBox& laid = *found->second;
        double left = 0, top = 0, right = 0, bottom = 0;
        const bool shown = VisibleMm(left, top, right, bottom);
        for (const LaidLine& l : laid.lines) {
          // A line wholly off the sheet shows nothing: it is passed over
          // (its glyphs would be left out one by one). Along the line a
          // glyph may stand out of the box by about a line's height.
          const double a = l.pos, b = double(l.pos) + l.height + 1;
          const double from = std::min(x1, x2) - l.height, to = std::max(x1, x2) + l.height;
          const double down = std::min(y1, y2) - l.height, up = std::max(y1, y2) + l.height;
          const bool across = vertical ? (b >= left && a <= right && up >= top && down <= bottom)
                                       : (b >= top && a <= bottom && to >= left && from <= right);
          if (shown && across) DrawLaidLine(l, x1, y1, x2, y2, end, vertical);
          FontByIndex(l.fontAfter);
        }
        if (laid.fontAtEnd >= 0 && currentFont != laid.fontAtEnd) FontByIndex(laid.fontAtEnd);
        boxPosition = laid.position;
        boxConsumed = laid.consumed;
        boxLines = laid.count;
        boxSkipped = laid.skipped;
        return;
      }
    }
  }
  std::shared_ptr<LaidBox> laying = tiled && !RepeatedSheet() ? std::make_shared<LaidBox>() : nullptr;
  // The state starts in the style's font, which the counting walks below
  // move away from.
  FontState state;
  InitFontState(state);
  int32_t consumed = 0;
  bool prevCr = false;
  std::string line;
  auto indentFor = [&](bool first) { return st->HODSAZ + (first ? st->HODSZ1 : st->HODSZD); };
  for (int32_t i = 0; i < skip && consumed < length; ++i) {
    bool first = consumed == 0 || prevCr;
    float w = boxW - indentFor(first);
    int32_t next = 0;
    bool cr = false;
    BreakLine(line, next, cr, w, indentFor(first), text + consumed, length - consumed, 0, state);
    if (next <= 0) break;
    consumed += next;
    prevCr = cr;
    ++boxSkipped;
  }
  int32_t limit = INT_MAX;
  float counted = 0;
  if (lineLimit) {
    limit = 0;
    FontState s2 = state;
    int32_t c2 = consumed;
    bool cr2 = prevCr;
    while (c2 < length) {
      bool first = c2 == 0 || cr2;
      float w = boxW - indentFor(first);
      int32_t next = 0;
      BreakLine(line, next, cr2, w, indentFor(first), text + c2, length - c2, 0, s2);
      if (next <= 0 || counted + s2.lineHeight > boxH) break;
      counted += s2.lineHeight;
      ++limit;
      c2 += next;
    }
  }
  if (!fill && !noVCentre && st->VCENTR) {
    float total = counted;
    if (total == 0) {
      FontState s3 = state;
      total = TextHeight(s3, text + consumed, length - consumed, boxW);
    }
    if (total < boxH) pos += (boxH - total) / 2;
  }
  // Fill lines after the text reach down to the box's end: only those the
  // device shows are walked (a box a kilometre high would take for ever).
  double visLeft = 0, visTop = 0, visRight = 0, visBottom = 0;
  const bool visible = fill && VisibleMm(visLeft, visTop, visRight, visBottom);
  const double low = (vertical ? visLeft : visTop),
               high = (vertical ? visRight : visBottom);
  while (boxLines < limit && pos <= end && (consumed < length || fill)) {
    if (fill && consumed >= length && state.lineHeight > 0) {
      // Only fill lines remain, one line height apart.
      if (!visible) {
        // Nothing is drawn: they are counted, not walked.
        const double n = std::min(std::floor((double(end) - pos) / state.lineHeight), double(limit) - boxLines);
        if (n >= 1) {
          boxLines = int32_t(std::min(double(boxLines) + n, double(INT_MAX)));
          pos = float(pos + n * state.lineHeight);
        }
        break;
      }
      if (pos > high) break;
      if (pos < low) {
        const double ahead = double(pos) + std::floor((low - pos) / state.lineHeight) * state.lineHeight;
        pos = ahead > pos && ahead <= low ? float(ahead) : float(low);
      }
    }
    bool first = consumed == 0 || prevCr;
    float indent = indentFor(first);
    float w = boxW - indent;
    FontState atStart = state;
    if (!atStart.valid) InitFontState(atStart);
    int32_t next = 0;
    bool cr = false;
    BreakLine(line, next, cr, w, indent, text + consumed, length - consumed, fill, state);
    bool last = (consumed + next >= length && !fill) || cr;
    if (fill && pos + state.lineHeight > end) break;
    // Every line that starts inside the box is drawn. One after the first
    // that would reach below the box is cut where the line's own box ends,
    // a millimetre below it (the edge of a text object), so it does not
    // stand over whatever lies below. The first one shows whole even in a
    // box lower than a line.
    const bool cut = dc_ && boxLines > 0 && pos + state.lineHeight > end + kLineSlack;
    atStart.lineHeight = state.lineHeight;
    atStart.ascent = state.ascent;
    LaidLine laid{line, pos, first, last, cut, atStart, state.lineHeight, state.font};
    DrawLaidLine(laid, x1, y1, x2, y2, end, vertical);
    if (laying) laying->lines.push_back(std::move(laid));
    FontByIndex(state.font);
    pos += state.lineHeight;
    consumed += next;
    prevCr = cr;
    ++boxLines;
    // A line of no height that took nothing (a size-0 font, a fill line)
    // would come round for ever.
    if (state.lineHeight <= 0 && (fill || next <= 0)) break;
    if (next <= 0 && !fill) break;
  }
  boxPosition = pos;
  boxConsumed = consumed;
  if (laying) {
    laying->position = pos;
    laying->consumed = consumed;
    laying->count = boxLines;
    laying->skipped = boxSkipped;
    laying->fontAtEnd = currentFont;
    // The layout may rewrite the text's marks in place: a text kept by its
    // object is found as it is now, one made anew for each draw as it was.
    std::shared_ptr<const LaidBox> laidOut = std::move(laying);
    laidBoxes_.emplace(key, laidOut);
    laidBoxes_.emplace(LayoutKey(text, length, skip, x1, y1, x2, y2, noVCentre, st, startFont, lineLimit, tabStep),
                       laidOut);
  }
}

namespace {

// Breaks the text into lines as drawing does and calls onLine for each; with a negative width
// it answers the characters of the first line instead.
// Measuring leaves the font current as it found it: the marks of the text
// switch fonts while it is walked, and whatever is drawn next would start
// in the font of its last mark.
struct KeepCurrentFont {
  TVykKresli& painter;
  const int32_t font = painter.currentFont;
  ~KeepCurrentFont() {
    if (font >= 0 && painter.currentFont != font) painter.FontByIndex(font);
  }
};

template <class OnLine>
float WalkLines(TVykKresli& painter, const TextStyle* st, FontState& state, char* text, int32_t length,
                float width, OnLine onLine) {
  KeepCurrentFont keep{painter};
  int32_t consumed = 0;
  bool prevCr = false;
  std::string line;
  while (consumed < length) {
    bool first = consumed == 0 || prevCr;
    float indent = st ? st->HODSAZ + (first ? st->HODSZ1 : st->HODSZD) : 0;
    float w = (width < 0 ? 1000.0f : width) - indent;
    int32_t next = 0;
    bool cr = false;
    painter.BreakLine(line, next, cr, w, indent, text + consumed, length - consumed, 0, state);
    if (width < 0) return float(next);
    if (next <= 0) break;
    onLine();
    consumed += next;
    prevCr = cr;
  }
  return -1;
}

}  // namespace

float TVykKresli::TextHeight(FontState& state, char* text, int32_t length, float width) {
  float total = 0;
  float first = WalkLines(*this, Style(), state, text, length, width, [&] { total += state.lineHeight; });
  return width < 0 && first >= 0 ? first : total;
}

float TVykKresli::CountLines(char* text, int32_t length, float width) {
  FontState state;
  int32_t lines = 0;
  float first = WalkLines(*this, Style(), state, text, length, width, [&] { ++lines; });
  return width < 0 && first >= 0 ? first : float(lines);
}

void TVykKresli::MeasureText(float& maxWidth, float& totalHeight, char* text, int32_t length) {
  maxWidth = totalHeight = 0;
  KeepCurrentFont keep{*this};
  FontState state;
  int32_t consumed = 0;
  std::string line;
  const TextStyle* st = Style();
  while (consumed < length) {
    float w = 1000.0f;
    int32_t next = 0;
    bool cr = false;
    BreakLine(line, next, cr, w, 0, text + consumed, length - consumed, 0, state);
    if (next <= 0) break;
    maxWidth = std::max(maxWidth, w + (st ? st->HODSAZ : 0));
    totalHeight += state.lineHeight;
    consumed += next;
  }
}

void TVykKresli::TextOutMm(float x, float y, const std::string& text) {
  TextOutDev(AddOriginX(MmToDevX(x)), AddOriginY(MmToDevY(y)), text);
}

void TVykKresli::TextOutDev(int32_t x, int32_t y, const std::string& text) {
  if (currentFont < 0) return;
  const FontEntry& e = fonts[size_t(currentFont)];
  std::vector<int32_t> adv(text.size());
  int64_t cum = 0;
  int32_t prev = 0;
  for (size_t k = 0; k < text.size(); ++k) {
    cum += e.widths[static_cast<unsigned char>(text[k])];
    int32_t d = DesignToDevX(cum);
    adv[k] = d - prev;
    prev = d;
  }
  OutputPiece(x, y, text.data(), int32_t(text.size()), adv);
}

void TVykKresli::DrawTextCentred(float x1, float y1, float x2, float y2, const std::string& text) {
  if (currentFont < 0) return;
  const FontEntry& e = fonts[size_t(currentFont)];
  int64_t sum = 0;
  for (char c : text) sum += e.widths[static_cast<unsigned char>(c)];
  int32_t l = AddOriginX(MmToDevX(x1)), r = AddOriginX(MmToDevX(x2));
  int32_t t = AddOriginY(MmToDevY(y1)), b = AddOriginY(MmToDevY(y2));
  int32_t height = DesignToDevY(e.designHeight);
  TextOutDev(l + (r - l - DesignToDevX(sum)) / 2, t + (b - t - height) / 2, text);
}

}  // namespace qvo::formlib
