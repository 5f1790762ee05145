// Text objects, bitmaps and lines.
#include <QPaintEngine>
#include <QPainter>
#include <cmath>
#include <bit>
#include <cstdlib>
#include <map>

#include "formlib/keytable.h"
#include "formlib/objects.h"
#include "formlib/pole.h"
#include "formlib/readbudget.h"
#include "formlib/ziparch.h"
#include "platform/lebytes.h"
#include "platform/textname.h"

namespace qvo::formlib {

namespace {

// The most points a line's block holds.
constexpr int32_t kMaxLinePoints = 100000;

int Unknown(const std::string& key) {
  SetLibError(Cz("Neznámá proměnná ") + key + " !");
  return 1;
}

// Paints the painter's device as a raster (an image, a window) rather than a
// PDF or a printer.
bool RasterDevice(QPainter* dc) {
  return dc->paintEngine() && dc->paintEngine()->type() == QPaintEngine::Raster;
}

// A list of points at its largest: Bodu pairs of coordinates at theirs (its
// reader takes the count's limit from kMaxLinePoints, not from the table,
// so that a read does not make this text).
const char* PointsAtLimit() {
  static const std::string text = [] {
    const std::string v(20, '9');
    std::string t;
    t.reserve(size_t(kMaxLinePoints) * 42);
    for (int32_t i = 0; i < kMaxLinePoints; ++i) t += v + "," + v + ",";
    return t;
  }();
  return text.c_str();
}

}  // namespace

// The keys of each kind's own part of its object block, after the common
// keys (ObjectKeys) and their "*"; a text's limit is its room.
std::span<const KeySpec> TextObjectKeys() {
  static const KeySpec keys[] = {
      {"", "HasText", KeyKind::Word, 0},   {"", "Fill", KeyKind::Text, 8},       {"", "PdfPers", KeyKind::Bool, 0},
      {"", "PdfId", KeyKind::Text, 4},     {"", "PdfRad", KeyKind::Long, 0},     {"", "PdfLen", KeyKind::Long, 0},
      {"", "TxTabFlag", KeyKind::Long, 0}, {"", "LockedLin", KeyKind::Long, 0},
      // The link, then the text in its block form on the next line.
      {"", "Text", KeyKind::LongText, 0, nullptr, 0, nullptr, false, "%k=/Link=65535\r\n%v\r\n"},
  };
  return keys;
}

std::span<const KeySpec> LineObjectKeys() {
  static const KeySpec keys[] = {
      {"", "Sipka", KeyKind::Long, 0},
      // Bodu counts the pairs of the Body (absolute) or Body1 (relative) line.
      {"", "Bodu", KeyKind::Count, kMaxLinePoints},
      {"", "Body", KeyKind::Other, 0, nullptr, 0, PointsAtLimit()},
      {"", "Body1", KeyKind::Other, 0, nullptr, 0, PointsAtLimit()},
  };
  return keys;
}

std::span<const KeySpec> BitmapObjectKeys() {
  static const KeySpec keys[] = {{"", "Cislo", KeyKind::Long, 0}, {"", "Soubor", KeyKind::Text, 16}};
  return keys;
}

// --- Text objects -------------------------------------------------------------------------

TVykText::TVykText() { TypeLetter = 'X'; }

TVykText::TVykText(float x, float y, float w, float h, TVykKresli* painter, TPageFormat* pageFormat,
                   const std::string& style, int32_t frame, uint16_t hasText, const std::string& text,
                   uint8_t edFlg, uint16_t link)
    : TVykObjekt('X', x, y, w, h, frame, painter, pageFormat) {
  Styl = style.substr(0, 16);
  HasText = hasText;
  EdFlg = edFlg;
  Link = link;
  OwnText = text;
}

int TVykText::SetOwnText(const char* text, int32_t length) {
  if (!text) return 0;
  size_t n = length == 65535 ? std::strlen(text) : size_t(std::max(length, 0));
  if (OwnText.size() == n && OwnText.compare(0, n, text, n) == 0) return 0;
  OwnText.assign(text, n);
  return 0;
}

std::string TVykText::GetShownText(bool& cells) const {
  std::string shown;
  if (Link == 0) {
    shown = OwnText;
  } else if (Link == 65535) {
    for (size_t i = 0; i < OwnText.size() && shown.size() < 1023;) {
      if (TVykKresli::IsReferenceAt(OwnText, int32_t(i))) {
        size_t end = OwnText.find('@', i + 1);
        std::string digits = OwnText.substr(i + 1, end - i - 1);
        shown += Painter ? Painter->ResolveReference(digits, 1024) : "@" + digits + "@";
        i = end + 1;
      } else {
        shown.push_back(OwnText[i++]);
      }
    }
    if (shown.size() > 1023) shown.resize(1023);
  } else {
    shown = Painter ? Painter->ResolveReference(std::to_string(Link), 1024) : "@" + std::to_string(Link) + "@";
  }
  cells = DeleniRef && DeleniRef->count != 0 && shown.size() <= DeleniRef->count;
  return shown;
}

void TVykText::Draw() {
  if (!Painter || !Painter->Device()) return;
  TVykObjekt::Draw();
  TVykKresli& p = *Painter;
  int32_t oldFont = p.currentFont;
  p.SelectStyle(Styl);
  bool cells = false;
  std::string shown = GetShownText(cells);
  float x = XOrg + p.offsetX, y = YOrg + p.offsetY;
  if (CheckBox) {
    float bx = XOrg, by = YOrg, bw = XLen, bh = YLen;
    CheckBoxSquare(bx, by, bw, bh);
    bx += p.offsetX;
    by += p.offsetY;
    float t = 0.01f * LineWeight;
    p.FillRectMm(Qt::white, bx - 0.5f - t / 2, by - 0.5f - t / 2, bx + bw + 0.5f + t / 2, by + bh + 0.5f + t / 2);
    p.DrawFrame(uint8_t(LineWeight & 0xFF), "", bx, by, bw, bh);
    if (!shown.empty()) {
      int before = p.SelectedPen();
      p.SelectPen(p.GetPenColour(50, 'H', nullptr, 0));
      p.DrawLine(bx, by, bx + bw, by + bh);
      p.DrawLine(bx, by + bh, bx + bw, by);
      p.SelectPen(before);
    }
  } else {
    if (ClearBack) {
      float inset = 0.005f * LinWi;
      p.FillRectMm(Qt::white, x + inset, y + inset, x + XLen - inset, y + YLen - inset);
    }
    if (cells) {
      if (!DeleniRef->maskMode) {
        int n = DeleniRef->count;
        float cw = XLen / n;
        float sep = DeleniRef->height ? YLen * (DeleniRef->height / 100.0f) : YLen;
        TVykCary line(&p, DeleniRef->lineWidth, DeleniRef->lineType);
        int before = p.SelectedPen(), old = 0;
        // Up to 253 separators, each the field's height, counted as lines
        // drawn as a table's divided cells are: nested sections repeat a
        // field many times over. Lines of no width draw nothing.
        int from = 1, to = n - 1;
        if (DeleniRef->lineWidth) p.SeparatorRun(XOrg, cw, YOrg + YLen - sep, YOrg + YLen, from, to);
        for (int k = from; k <= to; ++k) line.DrawEntry({'V', XOrg + k * cw, YOrg + YLen - sep, sep, 0, ""}, old);
        p.SelectPen(before);
        for (int k = 0; k < n; ++k) {
          long idx = long(shown.size()) - n + k;
          if (idx < 0) continue;
          p.DrawTextCentred(x + k * cw, y + 0.5f, x + (k + 1) * cw, y + YLen - 1, std::string(1, shown[size_t(idx)]));
        }
      }
    } else if (Link == 0 && HasText == 0 && !(EdFlg & 4)) {
      p.SetTabStep(20);
      DrawLines();
    } else {
      if (TxTabFlag) p.SetTabStep(20);
      char fill = shown.find_first_not_of(' ') == std::string::npos ? Fill : 0;
      std::string& text = Link == 0 ? OwnText : shown;  // marks are rewritten in place
      p.DrawTextBox(text.data(), int32_t(text.size()), 0, x + 0.5f, y + 0.5f, x + XLen - 1, y + YLen - 1, false,
                    fill);
    }
  }
  p.SetTabStep(0);
  if (oldFont >= 0) p.FontByIndex(oldFont);
}

void TVykText::DrawLines() {
  if (!Painter) return;
  TVykKresli& p = *Painter;
  float x = XOrg + p.offsetX, y0 = YOrg + p.offsetY;
  for (size_t i = 0; i < Lines.size(); ++i) {
    TextLine& l = Lines[i];
    float y = y0 + l.top;
    if (l.start < 0) {
      p.SelectStyle(Styl);
      float h = p.currentFont >= 0 ? p.fonts[size_t(p.currentFont)].lineHeight : 0;
      float w = 0, hh = 0;
      p.MeasureText(w, hh, l.references.data(), int32_t(l.references.size()));
      w = std::min(w, XLen);
      p.DrawFrame(0, "", x + 1, y + 0.3f * h, w + 2, 1.4f * h);
      FontState s;
      p.InitFontState(s);
      p.DrawTextLine(l.references.data(), int32_t(l.references.size()), x + 2, y + 0.5f * h, x + w + 2,
                     y + 1.55f * h, true, true, s);
      ++i;  // the empty entry after a reference line
      continue;
    }
    if (i == 0 && l.state.font >= 0) p.FontByIndex(l.state.font);
    if (!l.text.empty()) {
      p.DrawTextLine(l.text.data(), int32_t(l.text.size()), x + 0.5f, y, x + XLen - 1, y + l.height + 1, l.first,
                     l.last, l.state);
      continue;
    }
    if (l.start > int32_t(OwnText.size())) continue;
    int32_t len = std::min<int32_t>(l.length, int32_t(OwnText.size()) - l.start);
    p.DrawTextLine(OwnText.data() + l.start, len, x + 0.5f, y, x + XLen - 1, y + l.height + 1, l.first, l.last,
                   l.state);
  }
}

std::string_view TVykText::LineText(const TextLine& l) const {
  if (l.start < 0) return l.references;
  // A line laid out from a note carries its characters; others lie in the own text.
  if (!l.text.empty()) return l.text;
  if (l.start > int32_t(OwnText.size())) return {};
  return std::string_view(OwnText).substr(size_t(l.start), size_t(std::max(l.length, 0)));
}

std::string TVykText::Describe(int32_t size) const {
  std::string text = Link == 0 || Link == 65535 ? OwnText
                     : Painter                  ? Painter->ResolveReference(std::to_string(Link), 1024)
                                                : std::string();
  std::string r = "TEXT: " + text;
  if (int32_t(r.size()) > size - 1) r.resize(size_t(std::max(size - 1, 0)));
  return r;
}

int TVykText::WriteBlock(TBufFil& f, int& err, bool styleDefs) {
  if (err || (EdFlg & 4)) return err;
  TVykObjekt::WriteBlock(f, err, styleDefs);
  f.PutIntLine("  HasText=", HasText, err);
  if (Fill) {
    f.PutText("  Fill=", err);
    f.PutString(std::string(1, Fill), err);
    f.PutLine("", err);
  }
  f.PutLine(std::string("  PdfPers=") + (PdfPers ? "1" : "0"), err);
  f.PutText("  PdfId=", err);
  f.PutString(PdfId, 4, err);
  f.PutLine("", err);
  f.PutIntLine("  PdfRad=", PdfRad, err);
  f.PutIntLine("  PdfLen=", PdfLen, err);
  if (HasText) {
    f.PutIntLine("  Text=/Link=", Link, err);
    f.PutLongText(OwnText, err);
  }
  if (TxTabFlag) f.PutIntLine("  TxTabFlag=", TxTabFlag, err);
  if (LockedLin) f.PutIntLine("  LockedLin=", LockedLin, err);
  f.PutLine("  *", err);
  return f.PutLine(")", err);
}

int TVykText::ReadKeys(TBufFil& f, int& err) {
  if (err) return err;
  TypeLetter = 'X';
  Link = 0;
  TxTabFlag = 0;
  if (TVykObjekt::ReadKeys(f, err)) return err;
  const int r = ReadObjectKeysToEnd(f, err, [&](const std::string& key) -> int {
    if (key == "HasText") return f.GetWord(HasText);
    if (key == "Fill") {
      std::string v;
      int r = f.GetString(v, int32_t(KeyLimit(TextObjectKeys(), "", key)));
      if (!r) Fill = v.empty() ? 0 : v[0];
      return r;
    }
    if (key == "PdfPers") return f.GetBool(PdfPers);
    if (key == "PdfId") return f.GetString(PdfId, int32_t(KeyLimit(TextObjectKeys(), "", key)));
    if (key == "PdfRad") return f.GetInt(PdfRad);
    if (key == "PdfLen") return f.GetInt(PdfLen);
    if (key == "TxTabFlag") return f.GetInt(TxTabFlag);
    if (key == "LockedLin") return f.GetInt(LockedLin);
    if (key == "Text") {
      if (!HasText) {
        SetLibError(Cz("Objekt nemůže mít vlastní text !"));
        return 2;
      }
      if (int r = f.Expect("/Link=")) return r;
      if (int r = f.GetWord(Link)) return r;
      f.SkipBlanks();
      return f.GetLongText(OwnText);
    }
    return Unknown(key);
  });
  // The keys come in any order: a HasText=0 after the text denies it too,
  // and a text that is neither shown nor written back would be lost.
  if (!r && !HasText && !OwnText.empty()) {
    SetLibError(Cz("Objekt nemůže mít vlastní text !"));
    return err = 2;
  }
  return r;
}

int TVykText::SameAs(const TVykObjekt& other) const {
  if (!TVykObjekt::SameAs(other)) return 0;
  const auto* o = dynamic_cast<const TVykText*>(&other);
  if (!o || HasText != o->HasText || Fill != o->Fill) return 0;
  return !HasText || OwnText == o->OwnText;
}

int TVykText::ReportDifferences(const TVykObjekt& other, TBufFil& report) {
  const auto* o = dynamic_cast<const TVykText*>(&other);
  if (!o) return 0;
  int err = 0;
  if (HasText != o->HasText)
    report.PutLine(Cz("vlastní text:  A = ") + std::to_string(HasText) + ", B = " + std::to_string(o->HasText), err);
  // A text without a fill character has 0 there: the report shows nothing.
  auto fill = [](char c) { return c ? std::string(1, c) : std::string(); };
  if (Fill != o->Fill) report.PutLine(Cz("plnicí znak:  A = ") + fill(Fill) + ", B = " + fill(o->Fill), err);
  CountedText a{OwnText.data(), int32_t(OwnText.size())}, b{o->OwnText.data(), int32_t(o->OwnText.size())};
  if (!err && !TextsEqual(&a, &b, true)) err = ReportTextDiff(&a, &b, report);
  return err;
}

bool TVykText::ContainsWord(const std::string& word, bool whole, bool caseSensitive) const {
  bool cells = false;
  std::string shown = GetShownText(cells);
  if (cells) return false;
  if (Link == 0 && HasText == 0 && !(EdFlg & 4)) {
    for (const auto& l : Lines)
      if (FindWord(word, whole, caseSensitive, LineText(l), 0) >= 0) return true;
    return false;
  }
  return FindWord(word, whole, caseSensitive, shown, 0) >= 0;
}

std::string CopyTextClean(std::string_view source, int32_t size) {
  std::string r;
  // Where the marks stand in the copy: start and end.
  std::vector<std::pair<size_t, size_t>> marks;
  for (size_t i = 0; i < source.size(); ++i) {
    char c = source[i];
    if (c == kMarkStart) {
      // A drawn mark's second byte is its font's switch byte, an LF or a CR
      // for the fonts 7 and 10: the mark is copied whole.
      const size_t end = i + 2 < source.size() ? std::min(source.find(kMarkEnd, i + 2), source.size() - 1)
                                                : source.size() - 1;
      marks.push_back({r.size(), r.size() + (end - i + 1)});
      r.append(source.substr(i, end - i + 1));
      i = end;
      continue;
    }
    if (c == '\r' || c == '\n') continue;
    if (c == '\\' && i + 1 < source.size() && source[i + 1] == '\\') r.push_back('\\');
    r.push_back(c);
  }
  while (!r.empty() && r.back() == ' ') r.pop_back();
  // The destination holds Size - 1 characters: the doubling cannot run past
  // it, and a mark that does not fit whole is left out.
  if (int32_t(r.size()) > size - 1) {
    size_t room = size_t(std::max(size - 1, 0));
    for (const auto& [start, end] : marks)
      if (start < room && end > room) room = start;
    r.resize(room);
  }
  return r;
}

// --- Bitmaps ---------------------------------------------------------------------------------

TVykBitmap::TVykBitmap() { TypeLetter = 'B'; }

namespace {

// Where a BMP file's picture lies and how its pixels are coded.
struct BmpLayout {
  int64_t w = 0, h = 0;
  int bpp = 0;
  uint32_t compression = 0;
  bool topDown = false;
  int entry = 4;             // bytes per colour of the table
  uint32_t colours = 0;      // entries of the colour table
  size_t palette = 0;        // offset of the colour table
  size_t data = 0;           // offset of the pixels
  uint32_t masks[3] = {};    // red, green, blue of 16 and 32 bits
};

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;

bool ParseBmp(const std::vector<uint8_t>& f, BmpLayout& l) {
  using platform::LeGetU16;
  using platform::LeGetU32;
  if (f.size() < 26 || f[0] != 'B' || f[1] != 'M') return false;
  const uint8_t* d = f.data();
  uint32_t hs = LeGetU32(d + 14);
  if (hs == 12) {
    l.w = LeGetU16(d + 18);
    l.h = LeGetU16(d + 20);
    l.bpp = LeGetU16(d + 24);
    l.entry = 3;
  } else if (hs >= 16 && hs <= 1024 && f.size() >= 14 + size_t(hs)) {
    l.w = int32_t(LeGetU32(d + 18));
    l.h = int32_t(LeGetU32(d + 22));
    l.bpp = LeGetU16(d + 28);
    l.compression = hs >= 20 ? LeGetU32(d + 30) : 0;
    l.colours = hs >= 36 ? LeGetU32(d + 46) : 0;
  } else {
    return false;
  }
  size_t afterHeader = 14 + size_t(hs);
  switch (l.compression) {
    case kBiRgb:
      if (l.bpp != 1 && l.bpp != 4 && l.bpp != 8 && l.bpp != 16 && l.bpp != 24 && l.bpp != 32) return false;
      if (l.bpp == 16) l.masks[0] = 0x7C00, l.masks[1] = 0x03E0, l.masks[2] = 0x001F;
      if (l.bpp == 32) l.masks[0] = 0xFF0000, l.masks[1] = 0xFF00, l.masks[2] = 0xFF;
      break;
    case kBiRle8:
    case kBiRle4:
      if (l.bpp != (l.compression == kBiRle8 ? 8 : 4)) return false;
      break;
    case kBiBitfields: {
      // The masks close an information header of 40 bytes, or lie inside a
      // longer one (not the older 64-byte kind, where 3 means another code).
      if ((l.bpp != 16 && l.bpp != 32) || hs == 64 || hs < 40) return false;
      size_t at = 14 + 40;
      if (f.size() < at + 12) return false;
      for (int i = 0; i < 3; ++i) l.masks[i] = LeGetU32(d + at + 4 * size_t(i));
      if (hs == 40) afterHeader += 12;
      for (uint32_t m : l.masks) {
        if (m == 0) continue;
        uint32_t run = m >> std::countr_zero(m);
        if ((run & (run + 1)) != 0) return false;  // not one run of bits
      }
      break;
    }
    default:
      return false;
  }
  l.topDown = l.h < 0;
  l.h = std::llabs(l.h);
  // Run-length pictures are stored bottom-up only.
  if (l.topDown && (l.compression == kBiRle8 || l.compression == kBiRle4)) return false;
  if (l.w <= 0 || l.h <= 0 || l.w > 30000 || l.h > 30000) return false;
  uint32_t maxColours = l.bpp <= 8 ? 1u << l.bpp : 0;
  if (l.bpp > 8) l.colours = 0;
  else if (l.colours == 0 || l.entry == 3) l.colours = maxColours;
  if (l.colours > maxColours) return false;
  l.palette = afterHeader;
  l.data = l.palette + size_t(l.colours) * size_t(l.entry);
  if (l.data > f.size()) return false;
  if (l.compression == kBiRle8 || l.compression == kBiRle4) return true;
  size_t stride = size_t((l.w * l.bpp + 31) / 32) * 4;
  return stride * size_t(l.h) <= f.size() - l.data;
}

// A channel of Mask in Pixel scaled to 0..255.
int Channel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = std::countr_zero(mask);
  uint32_t top = mask >> shift;
  return int(uint64_t((pixel & mask) >> shift) * 255 / top);
}

// Expands run-length coded pixels into one palette index a pixel (unset
// pixels take index 0); false when the codes run past the data.
bool ExpandRle(const std::vector<uint8_t>& f, const BmpLayout& l, std::vector<uint8_t>& out) {
  out.assign(size_t(l.w) * size_t(l.h), 0);
  const bool four = l.compression == kBiRle4;
  size_t at = l.data;
  int64_t x = 0, y = 0;  // y counts rows from the bottom
  auto put = [&](uint32_t index) {
    if (x < l.w && y < l.h) out[size_t(l.h - 1 - y) * size_t(l.w) + size_t(x)] = uint8_t(index);
    ++x;
  };
  while (y < l.h) {
    if (at + 2 > f.size()) return false;
    uint8_t n = f[at], v = f[at + 1];
    at += 2;
    if (n > 0) {
      for (int i = 0; i < n && x < l.w; ++i) put(four ? (i % 2 ? v & 15 : v >> 4) : v);
      continue;
    }
    if (v == 0) {  // end of the row
      x = 0;
      ++y;
    } else if (v == 1) {  // end of the picture
      break;
    } else if (v == 2) {  // a jump right and up
      if (at + 2 > f.size()) return false;
      x += f[at];
      y += f[at + 1];
      at += 2;
    } else {  // V pixels given one by one, padded to a word
      size_t bytes = four ? (size_t(v) + 1) / 2 : v;
      if (at + bytes > f.size()) return false;
      for (int i = 0; i < v; ++i) {
        uint8_t b = f[at + (four ? size_t(i) / 2 : size_t(i))];
        if (x < l.w) put(four ? (i % 2 ? b & 15 : b >> 4) : b);
      }
      at += (bytes + 1) & ~size_t(1);
    }
  }
  return true;
}

}  // namespace

bool BmpPictureSize(const std::vector<uint8_t>& file, int64_t& width, int64_t& height) {
  BmpLayout l;
  if (!ParseBmp(file, l)) return false;
  width = l.w;
  height = l.h;
  return true;
}

QImage DecodeBmp(const std::vector<uint8_t>& f) {
  BmpLayout l;
  if (!ParseBmp(f, l) || l.w * l.h > kMaxBmpPixels) return {};
  const uint8_t* d = f.data();
  std::vector<uint8_t> expanded;
  const bool rle = l.compression == kBiRle8 || l.compression == kBiRle4;
  if (rle && !ExpandRle(f, l, expanded)) return {};
  size_t stride = size_t((l.w * l.bpp + 31) / 32) * 4;
  QImage img(int(l.w), int(l.h), QImage::Format_RGB32);
  if (img.isNull()) return {};
  auto colour = [&](uint32_t index) {
    if (index >= l.colours) index = 0;
    const uint8_t* c = d + l.palette + size_t(index) * size_t(l.entry);
    return qRgb(c[2], c[1], c[0]);
  };
  for (int64_t row = 0; row < l.h; ++row) {
    QRgb* dst = reinterpret_cast<QRgb*>(img.scanLine(int(row)));
    if (rle) {
      const uint8_t* src = expanded.data() + size_t(row) * size_t(l.w);
      for (int64_t x = 0; x < l.w; ++x) dst[x] = colour(src[x]);
      continue;
    }
    const uint8_t* src = d + l.data + stride * size_t(l.topDown ? row : l.h - 1 - row);
    for (int64_t x = 0; x < l.w; ++x) {
      if (l.bpp == 24) {
        const uint8_t* px = src + x * 3;
        dst[x] = qRgb(px[2], px[1], px[0]);
      } else if (l.bpp == 16 || l.bpp == 32) {
        uint32_t px = l.bpp == 16 ? platform::LeGetU16(src + x * 2) : platform::LeGetU32(src + x * 4);
        dst[x] = qRgb(Channel(px, l.masks[0]), Channel(px, l.masks[1]), Channel(px, l.masks[2]));
      } else {
        dst[x] = colour(l.bpp == 8 ? src[x] : l.bpp == 4 ? (src[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                                          : (src[x / 8] >> (7 - x % 8)) & 1);
      }
    }
  }
  return img;
}

namespace {

// Makes the picture's white transparent (Clear) or opaque again, in place.
void SetWhiteClear(BmpPicture& p, bool clear) {
  if (p.whiteClear == clear || p.image.isNull()) return;
  for (int row = 0; row < p.image.height(); ++row) {
    QRgb* line = reinterpret_cast<QRgb*>(p.image.scanLine(row));
    for (int col = 0; col < p.image.width(); ++col)
      if ((line[col] & 0xFFFFFF) == 0xFFFFFF) line[col] = clear ? 0x00FFFFFFu : 0xFFFFFFFFu;
  }
  p.image.reinterpretAsFormat(clear ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  p.whiteClear = clear;
}

// The pictures the read under way has loaded, by path: each file is read,
// charged and decoded once however many objects name it.
struct BmpShare {
  uint64_t read = 0;
  std::map<std::string, std::weak_ptr<BmpPicture>> files;
};
thread_local BmpShare bmpShare;

}  // namespace

void TVykBitmap::Draw() {
  if (!Painter || !Painter->Device()) return;
  TVykKresli& p = *Painter;
  TVykObjekt::Draw();
  if (Cislo >= 0) return;  // the library carries no bitmap resources: the frame alone
  if (Soubor.empty()) return;
  BmpPicture* pic = picture_.get();
  if (pic && !pic->decodeTried) {
    pic->decodeTried = true;
    pic->image = DecodeBmp(pic->file);
    pic->whiteClear = false;
  }
  float x = XOrg + p.offsetX, y = YOrg + p.offsetY;
  if (!pic || pic->image.isNull()) {
    // Not loaded, or not a picture we can draw: the frame and the name.
    if (!Frame) p.DrawFrame(uint8_t(LinWi & 0xFF), LinTy.c_str(), x, y, XLen, YLen);
    int32_t oldFont = p.currentFont;
    if (!p.styles.empty()) p.SelectStyle(p.styles[0].NAME);
    else p.SelectStyle("");
    std::string text = "?? " + Soubor + " ??";
    p.DrawTextBox(text.data(), int32_t(text.size()), 0, x + 1, y + 1, x + XLen - 1, y + YLen - 1, false, 0);
    if (oldFont >= 0) p.FontByIndex(oldFont);
    return;
  }
  QPainter* dc = p.Device();
  // A box of negative size holds the picture upright, as its frame stands.
  QRect target = QRect(QPoint(p.AddOriginX(p.MmToDevX(x)), p.AddOriginY(p.MmToDevY(y))),
                       QSize(p.MmToDevX(XLen), p.MmToDevY(YLen)))
                     .normalized();
  if (RasterDevice(dc)) {
    // AND with the page: white leaves it as it is.
    SetWhiteClear(*pic, false);
    dc->save();
    dc->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    dc->drawImage(target, pic->image);
    dc->restore();
  } else {
    // PDF and printers cannot AND: white becomes transparent instead.
    SetWhiteClear(*pic, true);
    dc->drawImage(target, pic->image);
  }
}

std::string TVykBitmap::Describe(int32_t size) const {
  std::string r = Cislo >= 0 ? "bitmapa " + std::to_string(Cislo) : Soubor;
  if (int32_t(r.size()) > size - 1) r.resize(size_t(std::max(size - 1, 0)));
  return r;
}

int TVykBitmap::WriteBlock(TBufFil& f, int& err, bool) {
  if (err) return err;
  TVykObjekt::WriteBlock(f, err, false);
  if (Cislo >= 0) f.PutIntLine("  Cislo=", Cislo, err);
  if (!Soubor.empty()) {
    f.PutText("  Soubor=", err);
    f.PutString(Soubor, 16, err);
    f.PutLine("", err);
  }
  f.PutLine("  *", err);
  return f.PutLine(")", err);
}

int TVykBitmap::LoadPicture(TBufFil& f, const std::string& path, const std::string& name) {
  const uint64_t read = CurrentReadNumber();
  if (bmpShare.read != read) bmpShare = BmpShare{read, {}};
  // The archive in use is part of what the path names.
  const std::string key = std::to_string(reinterpret_cast<uintptr_t>(CurrentArchive())) + ":" + path;
  if (read != 0) {
    auto it = bmpShare.files.find(key);
    if (it != bmpShare.files.end()) {
      if ((picture_ = it->second.lock())) return 0;
    }
  }
  std::vector<uint8_t> data;
  // A file refused for what it is (too large, a folder) keeps the reader's
  // reason, which names it; any other failure is a failed access.
  const std::string before = LibError();
  if (LoadDefFile(path, data, 11000) != 0) {
    if (LibError().empty() || LibError() == before) SetLibError(NamedText(Cz("Chyba přístupu k bitmapě "), path, " !"));
    return 3;
  }
  uint32_t hs = data.size() >= 18 + 11000 ? platform::LeGetU32(data.data() + 14) : 0;
  if (data.size() < 18 + 11000 || data[0] != 'B' || data[1] != 'M' || !(hs == 12 || hs >= 16)) {
    SetLibError(NamedText(Cz("Chyba čtení bitmapy "), name, " !"));
    return 1;
  }
  data.resize(data.size() - 11000);  // the real file, without the spare bytes
  data.shrink_to_fit();
  // The file and its decoded picture count against the form's read.
  int64_t w = 0, h = 0;
  const bool sized = BmpPictureSize(data, w, h);
  if (sized && w * h > kMaxBmpPixels) {
    SetLibError(NamedText(Cz("Bitmapa "), name,
                          Cz(" je příliš velká (") + std::to_string(w) + " x " + std::to_string(h) + Cz(" bodů) !")));
    return 1;
  }
  if (!TakeReadBudget(int64_t(data.size()), 1) || (sized && !TakeReadBudget(w * h, 4)))
    return f.ReportError(LibError());
  picture_ = std::make_shared<BmpPicture>();
  picture_->file = std::move(data);
  if (read != 0) bmpShare.files[key] = picture_;
  return 0;
}

int TVykBitmap::ReadKeys(TBufFil& f, int& err) {
  if (err) return err;
  TypeLetter = 'B';
  if (TVykObjekt::ReadKeys(f, err)) return err;
  int32_t number = -1;
  std::string name;
  std::string key;
  for (;;) {
    f.SkipBlanks();
    if (f.AtEnd()) return err = f.ReportError(Cz("předčasný konec textu"));
    if (f.Peek() == '*') break;
    int r = f.GetKey(key, 40);
    if (r == 2) r = f.ReportError(Cz("neznámá proměnná ") + std::string(1, f.Peek()));
    if (!r) {
      if (key == "Cislo") r = f.GetInt(number);
      else if (key == "Soubor") r = f.GetString(name, int32_t(KeyLimit(BitmapObjectKeys(), "", key)));
      else r = Unknown(key);  // a read failure, not the end of the program
    }
    if (r) return err = r;
  }
  if (number < 0 && name.empty()) return err = f.ReportError(Cz("nedefinovaná bitmapa"));
  FreeBitmap();
  Soubor.clear();
  Cislo = -1;
  // With both a number and a file the number is shown, but the file is read
  // all the same and kept, to be written back and listed.
  if (!name.empty()) {
    name = StrLower(name);
    // The name stays in the bitmap folder: no folders, no "..".
    if (name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos) {
      RefuseFileName(name);
      return err = 3;
    }
    std::string path = FolderPath(kFolderBmp) + name;
    if (int r = LoadPicture(f, path, name)) return err = r;
    Soubor = name;
  }
  if (number >= 0) Cislo = number;
  f.GetChar();
  f.SkipBlanks();
  if ((err = f.Expect(")")) != 0) return err;
  f.SkipBlanks();
  return 0;
}

int TVykBitmap::SameAs(const TVykObjekt& other) const {
  const auto* o = dynamic_cast<const TVykBitmap*>(&other);
  return TVykObjekt::SameAs(other) && o && Cislo == o->Cislo && Soubor == o->Soubor;
}

int TVykBitmap::ReportDifferences(const TVykObjekt& other, TBufFil& report) {
  const auto* o = dynamic_cast<const TVykBitmap*>(&other);
  if (!o) return 0;
  int err = 0;
  if (Cislo != o->Cislo)
    report.PutLine(Cz("vlastní text:  A = ") + std::to_string(Cislo) + ", B = " + std::to_string(o->Cislo), err);
  if (Soubor != o->Soubor) report.PutLine(Cz("soubor:  A = ") + Soubor + ", B = " + o->Soubor, err);
  return err;
}

int TVykBitmap::ListFiles(std::vector<UsedFileEntry>& list) {
  if (Soubor.empty()) return 0;
  return AddUsedFile(list, kFolderBmp, Soubor);
}

// --- Lines ------------------------------------------------------------------------------------

TVykLinka::TVykLinka() {
  TypeLetter = 'L';
  Frame = 0;
}

void TVykLinka::NormalizePoints() {
  if (Points.empty()) return;
  float minX = Points[0].first, minY = Points[0].second, maxX = minX, maxY = minY;
  for (const auto& [x, y] : Points) {
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  XOrg = minX;
  YOrg = minY;
  XLen = std::max(5.0f, maxX - minX);
  YLen = std::max(5.0f, maxY - minY);
  for (auto& [x, y] : Points) {
    x -= XOrg;
    y -= YOrg;
  }
  RefXLen = XLen;
  RefYLen = YLen;
}

void TVykLinka::GeometryChanged() {
  if (XLen == RefXLen && YLen == RefYLen) return;
  // A reference size of 0 (never normalised) keeps the points' scale.
  float sx = RefXLen != 0 ? XLen / RefXLen : 1, sy = RefYLen != 0 ? YLen / RefYLen : 1;
  for (auto& [x, y] : Points) {
    x = sx * x + XOrg;
    y = sy * y + YOrg;
  }
  NormalizePoints();
}

void TVykLinka::Draw() {
  if (Points.size() < 2 || !Painter || !Painter->Device()) return;
  TVykKresli& p = *Painter;
  int before = p.SelectedPen();
  p.SelectPen(p.GetPen(uint8_t(LinWi & 0xFF), 'H', LinTy.c_str()));
  float ox = XOrg + p.offsetX, oy = YOrg + p.offsetY;
  for (size_t i = 0; i + 1 < Points.size(); ++i)
    p.DrawLineDashed(ox + Points[i].first, oy + Points[i].second, ox + Points[i + 1].first, oy + Points[i + 1].second);
  if (Sipka != 0) {
    const auto& tip = Sipka == 1 ? Points[0] : Points.back();
    const auto& nb = Sipka == 1 ? Points[1] : Points[Points.size() - 2];
    double dx = double(tip.first) - nb.first, dy = double(tip.second) - nb.second;
    double d = std::sqrt(dx * dx + dy * dy);
    if (d > 0) {
      double s = std::clamp(dy / d, -0.9999, 0.9999);
      double a = std::asin(s);
      if (tip.first < nb.first) a = M_PI - a;
      float tx = ox + tip.first, ty = oy + tip.second;
      for (double side : {-M_PI / 8, M_PI / 8})
        p.DrawLine(float(tx - 4 * std::cos(a + side)), float(ty - 4 * std::sin(a + side)), tx, ty);
    }
  }
  p.SelectPen(before);
}

std::string TVykLinka::Describe(int32_t size) const {
  std::string r = Cz("čára s ") + std::to_string(Bodu) + Cz(" úseky");
  if (int32_t(r.size()) > size - 1) r.resize(size_t(std::max(size - 1, 0)));
  return r;
}

int TVykLinka::WriteBlock(TBufFil& f, int& err, bool) {
  if (err) return err;
  if (Points.size() > size_t(kMaxLinePoints)) {
    SetLibError(Cz("Čára má ") + std::to_string(Points.size()) + Cz(" bodů, soubor jich nese nejvýše ") +
                std::to_string(kMaxLinePoints) + " !");
    return err = 1;
  }
  TVykObjekt::WriteBlock(f, err, false);
  f.PutIntLine("  Sipka=", Sipka, err);
  f.PutLine("  Bodu=" + std::to_string(Points.size()), err);
  f.PutText("  Body1=", err);
  for (const auto& [x, y] : Points) {
    f.PutFloat(x, 4, err);
    f.PutCharE(',', err);
    f.PutFloat(y, 4, err);
    f.PutCharE(',', err);
  }
  f.PutLine("", err);
  f.PutLine("  *", err);
  return f.PutLine(")", err);
}

int TVykLinka::ReadKeys(TBufFil& f, int& err) {
  if (err) return err;
  TypeLetter = 'L';
  if (TVykObjekt::ReadKeys(f, err)) return err;
  Frame = 0;
  auto pairs = [&](bool absolute) -> int {
    for (int32_t i = 0; i < Bodu; ++i) {
      float x = 0, y = 0;
      f.SkipBlanks();
      if (f.AtEnd()) return f.ReportError(Cz("předčasný konec textu"));
      if (int r = f.GetFloat(x)) return r;
      if (int r = f.Expect(",")) return r;
      if (int r = f.GetFloat(y)) return r;
      if (int r = f.Expect(",")) return r;
      Points[size_t(i)] = absolute ? std::make_pair(x - XOrg, y - YOrg) : std::make_pair(x, y);
    }
    return 0;
  };
  int r = ReadObjectKeysToEnd(f, err, [&](const std::string& key) -> int {
    if (key == "Sipka") return f.GetInt(Sipka);
    if (key == "Bodu") {
      int32_t n = 0;
      if (int e = f.GetInt(n)) return e;
      // A count read from the file: negative or absurd ones are refused.
      if (n < 0 || n > kMaxLinePoints) return f.ReportError(Cz("chybný parametr"));
      FreePoints();
      if (!AssignCharged(Points, n) || !TakeSteps(kLinePointSteps * int64_t(n))) return f.ReportError(LibError());
      Bodu = n;
      return 0;
    }
    if (key == "Body") return pairs(true);
    if (key == "Body1") return pairs(false);
    return f.ReportError(Cz("chybný parametr"));
  });
  if (r) return r;
  XLen = std::max(XLen, 5.0f);
  YLen = std::max(YLen, 5.0f);
  RefXLen = XLen;
  RefYLen = YLen;
  return 0;
}

int TVykLinka::SameAs(const TVykObjekt& other) const {
  const auto* o = dynamic_cast<const TVykLinka*>(&other);
  return TVykObjekt::SameAs(other) && o && Bodu == o->Bodu && Sipka == o->Sipka && Points == o->Points;
}

int TVykLinka::ReportDifferences(const TVykObjekt& other, TBufFil& report) {
  const auto* o = dynamic_cast<const TVykLinka*>(&other);
  if (!o) return 0;
  int err = 0;
  if (Bodu != o->Bodu)
    report.PutLine(Cz("počet bodů:  A = ") + std::to_string(Bodu) + ", B = " + std::to_string(o->Bodu), err);
  if (Sipka != o->Sipka)
    report.PutLine(Cz("šipka:  A = ") + std::to_string(Sipka) + ", B = " + std::to_string(o->Sipka), err);
  return err;
}

}  // namespace qvo::formlib
