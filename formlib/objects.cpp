// The base of every drawable object, and the frame-line sets.
#include "formlib/objects.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_map>

#include "formlib/keytable.h"

namespace qvo::formlib {

int32_t CurrentLineWeight = 0;

// The keys every object block starts with, before its first "*"; a text's
// limit is its room.
std::span<const KeySpec> ObjectKeys() {
  static const KeySpec keys[] = {
      {"", "XOrg", KeyKind::Float, 0},  {"", "YOrg", KeyKind::Float, 0},  {"", "XLen", KeyKind::Float, 0},
      {"", "YLen", KeyKind::Float, 0},  {"", "Frame", KeyKind::Long, 0},  {"", "LinWi", KeyKind::Long, 0},
      {"", "ExtNum", KeyKind::Long, 0}, {"", "EdFlg", KeyKind::Byte, 0},  {"", "LinTy", KeyKind::Text, 21},
      {"", "BarvaH", KeyKind::Other, 0, nullptr, 0, "255,255,255"},       {"", "BarvaA", KeyKind::Bool, 0},
      {"", "Styl", KeyKind::Text, 17},
      // A style of its own, every attribute of it at its largest.
      {"", "StylEx", KeyKind::Other, 0, nullptr, 0, StyleAtLimit()},
  };
  return keys;
}

TVykObjekt::TVykObjekt() { LineWeight = CurrentLineWeight; }

TVykObjekt::TVykObjekt(char letter, float x, float y, float w, float h, int32_t frame, TVykKresli* painter,
                       TPageFormat* pageFormat)
    : TVykObjekt() {
  TypeLetter = letter;
  XOrg = x;
  YOrg = y;
  XLen = w;
  YLen = h;
  Frame = frame;
  Painter = painter;
  PageFormat = pageFormat;
}

const char* TVykObjekt::Keyword(char letter) {
  switch (letter) {
    case 'X': return "TEXT(";
    case 'V': return "VPOLE(";
    case 'B': return "BITMAP(";
    case 'L': return "CARA(";
    case 'U': return "RULER(";
    case 'T': return "TABLE(";
    case 'O': return "ODDIL(";
    case 'G': return "VODIL(";
    case 'E': return "EXTENZE(";
    case 'F': return "EXTODD(";
    case 'H': return "EXTVOD(";
    default: return "";
  }
}

void TVykObjekt::Draw() {
  if (!Frame || !Painter || !Painter->Device()) return;
  Painter->DrawFrame(uint8_t(LinWi & 0xFF), LinTy.c_str(), XOrg + Painter->offsetX, YOrg + Painter->offsetY, XLen,
                     YLen);
}

int TVykObjekt::HitZone(float x, float y) const {
  if (x < XOrg || x > XOrg + XLen || y < YOrg || y > YOrg + YLen) return 0;
  float d = std::max(1.0f, std::min(5.0f, std::trunc(std::min(XLen / 4, YLen / 4))));
  if (y <= YOrg + 1) return x - XOrg <= d ? 1 : XOrg + XLen - x <= d ? 3 : 2;
  if (y >= YOrg + YLen - 1) return x - XOrg <= d ? 7 : XOrg + XLen - x <= d ? 9 : 8;
  if (x <= XOrg + 1) return y - YOrg <= d ? 1 : YOrg + YLen - y <= d ? 7 : 4;
  if (x >= XOrg + XLen - 1) return y - YOrg <= d ? 3 : YOrg + YLen - y <= d ? 9 : 6;
  return 5;
}

std::string TVykObjekt::Describe(int32_t size) const { return std::string(size_t(std::max(0, std::min(8, size - 1))), '?'); }

float TVykObjekt::StyleLineHeight() const {
  if (!Painter) return 0;
  if (Painter->currentFont >= 0) return Painter->fonts[size_t(Painter->currentFont)].lineHeight;
  for (const auto& s : Painter->styles)
    if (s.NAME == Styl) return Painter->DevToMmY(int32_t(int64_t(s.size) * Painter->ResolutionY() / 72));
  // A style missing from the table: the size of the default style, or 11 points.
  uint16_t size = 11;
  for (const auto& s : Painter->styles)
    if (s.NAME == "STANDARD") size = s.size;
  return Painter->DevToMmY(int32_t(int64_t(size) * Painter->ResolutionY() / 72));
}

void TVykObjekt::SetRect(float x, float y, float w, float h) {
  XOrg = x;
  YOrg = y;
  XLen = w;
  YLen = h;
  GeometryChanged();
}

void TVykObjekt::FitToRect(const RectMm& now, const RectMm& old) {
  Rescale(now, old);
  GeometryChanged();
}

void TVykObjekt::Rescale(const RectMm& now, const RectMm& old) {
  // A reference rectangle of no width or height maps by a shift alone.
  double ow = double(old.right) - old.left, oh = double(old.bottom) - old.top;
  double sx = ow != 0 ? (double(now.right) - now.left) / ow : 1.0;
  double sy = oh != 0 ? (double(now.bottom) - now.top) / oh : 1.0;
  float left = float((XOrg - old.left) * sx + now.left), right = float((XOrg + XLen - old.left) * sx + now.left);
  float top = float((YOrg - old.top) * sy + now.top), bottom = float((YOrg + YLen - old.top) * sy + now.top);
  XOrg = left;
  XLen = right - left;
  YOrg = top;
  YLen = bottom - top;
}

void TVykObjekt::RemoveFrom(TMyList* list) {
  if (!list) return;
  if (Owner && Owner->ChildRemoved(1, this) != 0) return;
  list->Remove(this);
}

int TVykObjekt::ChildRemoved(int, TVykObjekt*) { return 0; }

int TVykObjekt::WriteBlock(TBufFil& f, int& err, bool styleDefs) {
  if (err) return err;
  const char* keyword = Keyword(TypeLetter);
  if (!*keyword) FatalError(845);
  if (!(EdFlg & 4)) f.PutLine(keyword, err);
  auto num = [&](const char* key, float v) {
    f.PutText(key, err);
    f.PutFloat(v, 4, err);
    f.PutLine("", err);
  };
  num("  XOrg=", XOrg);
  num("  YOrg=", YOrg);
  num("  XLen=", XLen);
  num("  YLen=", YLen);
  f.PutIntLine("  Frame=", Frame, err);
  f.PutIntLine("  EdFlg=", EdFlg, err);
  f.PutIntLine("  LinWi=", LinWi, err);
  f.PutText("  LinTy=", err);
  f.PutString(LinTy, 21, err);
  f.PutLine("", err);
  if (!Styl.empty() && !styleDefs) {
    f.PutText("  Styl=", err);
    f.PutString(Styl, 17, err);
    f.PutLine("", err);
  } else if (!Styl.empty()) {
    const TextStyle* style = nullptr;
    if (Painter)
      for (const auto& s : Painter->styles)
        if (s.NAME == Styl) style = &s;
    if (!style && OwnStyle && OwnStyle->NAME == Styl) style = OwnStyle.get();
    if (!style) {
      // A style the table does not hold cannot be written out: reported, not fatal.
      SetLibError(Cz("Styl '") + Styl + Cz("' nenalezen !"));
      return err = 1;
    }
    f.PutLine(" StylEx=", err);
    if (!err) err = WriteStyle(f, *style);
  }
  if (ExtNum != 0) f.PutIntLine("  ExtNum=", ExtNum, err);
  f.PutText("  BarvaH=", err);
  f.PutColor(BarvaH, err);
  f.PutLine("", err);
  f.PutLine(std::string("  BarvaA=") + (BarvaA ? "1" : "0"), err);
  return f.PutLine("  *", err);
}

int TVykObjekt::ReadKeys(TBufFil& f, int& err) {
  return ReadObjectKeys(f, err, [&](const std::string& key) -> int {
    int r = 0;
    if (key == "XOrg") r = f.GetFloat(XOrg);
    else if (key == "YOrg") r = f.GetFloat(YOrg);
    else if (key == "XLen") r = f.GetFloat(XLen);
    else if (key == "YLen") r = f.GetFloat(YLen);
    else if (key == "Frame") r = f.GetInt(Frame);
    else if (key == "LinWi") r = f.GetInt(LinWi);
    else if (key == "ExtNum") r = f.GetInt(ExtNum);
    else if (key == "EdFlg") r = f.GetByte(EdFlg);
    else if (key == "LinTy") r = f.GetString(LinTy, int32_t(KeyLimit(ObjectKeys(), "", key)));
    else if (key == "BarvaH") r = f.GetColor(BarvaH);
    else if (key == "BarvaA") r = f.GetBool(BarvaA);
    else if (key == "Styl") {
      r = f.GetString(Styl, int32_t(KeyLimit(ObjectKeys(), "", key)));
      // The latest rename of the name wins: contents read inside the form
      // add theirs after the form's own.
      if (!r && Painter) ApplyStyleRename(Painter->renames, Styl);
    } else if (key == "StylEx") {
      if (!OwnStyle) OwnStyle = std::make_unique<TextStyle>();
      r = ReadStyle(f, *OwnStyle, false);
      // The definition stands in for the Styl line: the object goes by its name.
      if (!r && Styl.empty()) Styl = OwnStyle->NAME;
    } else {
      SetLibError(Cz("Neznámá proměnná ") + key + " !");
      r = 1;
    }
    return r;
  });
}

void TVykObjekt::RegisterStyle() {
  if (Painter) Painter->MarkStyleUsed(Styl);
}

int TVykObjekt::SameAs(const TVykObjekt& o) const {
  return TypeLetter == o.TypeLetter && XOrg == o.XOrg && YOrg == o.YOrg && XLen == o.XLen && YLen == o.YLen &&
         Frame == o.Frame && LinWi == o.LinWi && LinTy == o.LinTy && EdFlg == o.EdFlg && Styl == o.Styl;
}

int TVykObjekt::ReportDifferences(const TVykObjekt&, TBufFil&) { return 0; }

void TVykObjekt::KeepOrRestoreX() {
  if (KeptXOrg < 0 && KeptXLen < 0) {
    KeptXOrg = XOrg;
    KeptXLen = XLen;
  } else {
    XOrg = KeptXOrg;
    XLen = KeptXLen;
  }
}

int TVykObjekt::ListFiles(std::vector<UsedFileEntry>&) { return 0; }

std::string TVykObjekt::KindName() const {
  switch (TypeLetter) {
    case 'X': return "text";
    case 'V': return "v-pole";
    case 'B': return "bitmapa";
    case 'L': return Cz("čára");
    case 'U': return Cz("pravítko");
    case 'T': return "tabulka";
    case 'O': return Cz("klasický oddíl");
    case 'G': return Cz("volný oddíl");
    case 'E': return "extenze";
    case 'R': return Cz("rastrový objekt");
    case 0:
    case 'F':
    case 'H': return "";
    default: FatalError(8451);
  }
}

bool TVykObjekt::ContainsWord(const std::string&, bool, bool) const { return false; }

void TVykObjekt::CheckBoxSquare(float& x, float& y, float& w, float& h) const {
  float s = std::min(4.0f, std::min(w - 1, h - 1));
  float t = LineWeight * 0.01f;
  x = (2 * x + w - s - t / 2) / 2;
  y = (2 * y + h - s - t / 2) / 2;
  w = h = s;
}

// --- Frame-line sets ---------------------------------------------------------------------

namespace {
constexpr float kTolerance = 0.1f;
bool Eq(float a, float b) { return std::fabs(a - b) < kTolerance; }
bool Le(float a, float b) { return a < b || Eq(a, b); }  // not after, within the tolerance

// What a new segment S1 .. S2 of another style leaves of an entry E1 .. E2 it
// meets. An end within the tolerance of the other counts as reaching it, so
// that no piece shorter than the tolerance is left behind.
enum class Cut { Covered, Split, KeepTail, KeepHead };
Cut CutOf(float s1, float s2, float e1, float e2) {
  const bool start = Le(s1, e1), end = Le(e2, s2);
  if (start && end) return Cut::Covered;
  if (!start && !end) return Cut::Split;
  return end ? Cut::KeepHead : Cut::KeepTail;
}
}  // namespace

// The lines of a merge in their list order: a linked list with order keys,
// and per kind and 0.1 mm band of the cross coordinate the lines in it,
// ordered by where they start along their length. Lines within the tolerance
// of a place lie in its band or the next two on either side; of those, a new
// line can meet only the ones starting no further back than the band's
// longest line reaches, so many short lines on one place (the separators of
// a column of divided values) are not all looked at for each new one.
struct TVykCary::MergeIndex {
  struct Node {
    Entry e;
    double key = 0;
    double start = 0;  // where and with what length the node is filed in its band
    float filedLength = 0;
    int32_t prev = -1, next = -1;
    bool dead = false;
  };
  struct Lines {
    std::set<std::pair<double, int32_t>> byStart;
    std::multiset<float> lengths;
    double Longest() const { return lengths.empty() ? 0.0 : std::max(0.0, double(*lengths.rbegin())); }
  };
  std::vector<Node> nodes;
  int32_t head = -1, tail = -1;
  std::unordered_map<int64_t, Lines> bands;
  static constexpr double kStep = 1024.0;

  static int64_t Band(char kind, float cross) {
    double b = std::floor(double(cross) / 0.1);
    b = std::clamp(b, -1e15, 1e15);  // a huge coordinate keeps a band of its own
    return int64_t(b) * 2 + (kind == 'H' ? 1 : 0);
  }
  static float Cross(const Entry& e) { return e.kind == 'H' ? e.y : e.x; }
  // A start or length that is not a number meets nothing; it is filed so
  // that the order stays strict.
  static double Start(const Entry& e) {
    const double v = e.kind == 'H' ? e.x : e.y;
    return std::isnan(v) ? std::numeric_limits<double>::infinity() : v;
  }
  static float Length(const Entry& e) { return std::isnan(e.length) ? 0.0f : e.length; }
  Lines& BandOf(const Entry& e) { return bands[Band(e.kind, Cross(e))]; }
  void PlaceInBand(int32_t id) {
    Node& n = nodes[size_t(id)];
    Lines& band = BandOf(n.e);
    n.start = Start(n.e);
    n.filedLength = Length(n.e);
    band.byStart.emplace(n.start, id);
    band.lengths.insert(n.filedLength);
  }
  void TakeFromBand(int32_t id) {
    Node& n = nodes[size_t(id)];
    Lines& band = BandOf(n.e);
    band.byStart.erase({n.start, id});
    band.lengths.erase(band.lengths.find(n.filedLength));
  }
  // After a line's extent was changed in place.
  void Refile(int32_t id) {
    TakeFromBand(id);
    PlaceInBand(id);
  }
  void Push(const Entry& e) {
    Node n;
    n.e = e;
    n.key = tail < 0 ? 0 : nodes[size_t(tail)].key + kStep;
    n.prev = tail;
    nodes.push_back(std::move(n));
    const int32_t id = int32_t(nodes.size() - 1);
    if (tail >= 0) nodes[size_t(tail)].next = id;
    else head = id;
    tail = id;
    PlaceInBand(id);
  }
  void Remove(int32_t id) {
    TakeFromBand(id);
    Node& n = nodes[size_t(id)];
    (n.prev >= 0 ? nodes[size_t(n.prev)].next : head) = n.next;
    (n.next >= 0 ? nodes[size_t(n.next)].prev : tail) = n.prev;
    n.dead = true;
  }
  void InsertAfter(int32_t at, const Entry& e) {
    const int32_t after = nodes[size_t(at)].next;
    double lo = nodes[size_t(at)].key, hi = after >= 0 ? nodes[size_t(after)].key : lo + 2 * kStep;
    double key = lo + (hi - lo) / 2;
    if (!(key > lo && key < hi)) {
      // The keys ran out of room between two lines: number them anew, which
      // keeps their order and so every band's.
      double k = 0;
      for (int32_t i = head; i >= 0; i = nodes[size_t(i)].next, k += kStep) nodes[size_t(i)].key = k;
      lo = nodes[size_t(at)].key;
      hi = after >= 0 ? nodes[size_t(after)].key : lo + 2 * kStep;
      key = lo + (hi - lo) / 2;
    }
    Node n;
    n.e = e;
    n.key = key;
    n.prev = at;
    n.next = after;
    nodes.push_back(std::move(n));
    const int32_t id = int32_t(nodes.size() - 1);
    nodes[size_t(at)].next = id;
    (after >= 0 ? nodes[size_t(after)].prev : tail) = id;
    PlaceInBand(id);
  }
};

TVykCary::TVykCary() = default;

TVykCary::TVykCary(TVykKresli* painter, uint8_t width, const std::string& type)
    : defaultWidth(width), defaultType(type.substr(0, 20)), painter(painter) {}

TVykCary::TVykCary(const TVykCary& other)
    : entries(other.entries), defaultWidth(other.defaultWidth), defaultType(other.defaultType), painter(other.painter) {}

TVykCary& TVykCary::operator=(const TVykCary& other) {
  if (this != &other) {
    entries = other.entries;
    defaultWidth = other.defaultWidth;
    defaultType = other.defaultType;
    painter = other.painter;
    merge.reset();
    mergeDepth = 0;
  }
  return *this;
}

TVykCary::~TVykCary() = default;

void TVykCary::BeginMerge() {
  if (mergeDepth++ > 0) return;
  merge = std::make_unique<MergeIndex>();
  merge->nodes.reserve(entries.size());
  for (const Entry& e : entries) merge->Push(e);
  entries.clear();
}

void TVykCary::EndMerge() {
  if (mergeDepth == 0 || --mergeDepth > 0) return;
  entries.clear();
  for (int32_t i = merge->head; i >= 0; i = merge->nodes[size_t(i)].next)
    entries.push_back(std::move(merge->nodes[size_t(i)].e));
  merge.reset();
}

void TVykCary::Append(char kind, float x, float y, float length, uint8_t width, const std::string& type) {
  Entry e{kind, x, y, length, width, type.substr(0, 20)};
  if (merge) merge->Push(e);
  else entries.push_back(std::move(e));
}

void TVykCary::AddIndexed(int32_t first, char kind, float x, float y, float length, uint8_t width,
                          const std::string& type) {
  MergeIndex& m = *merge;
  // Lines before First are passed over, as the scan does.
  std::vector<bool> before;
  if (first > 0) {
    before.assign(m.nodes.size(), false);
    int32_t n = 0;
    for (int32_t i = m.head; i >= 0 && n < first; i = m.nodes[size_t(i)].next, ++n) before[size_t(i)] = true;
    compared += n;
  }
  const bool horizontal = kind == 'H';
  const float cross = horizontal ? y : x;
  const float s1 = horizontal ? x : y, s2 = s1 + length;
  // The lines the scan would stop at, in list order.
  std::vector<int32_t> met;
  const int64_t band = MergeIndex::Band(kind, cross);
  for (int64_t b = band - 4; b <= band + 4; b += 2) {
    auto it = m.bands.find(b);
    if (it == m.bands.end()) continue;
    const MergeIndex::Lines& lines = it->second;
    // A line that reaches the new one starts at most the tolerance after its
    // end and at most the band's longest line and the tolerance before its
    // start; the slack covers the rounding of float ends.
    const double longest = lines.Longest();
    const double from = double(s1) - longest - 0.2 - (std::fabs(double(s1)) + longest) * 1e-6;
    const double to = double(s2) + 0.2 + std::fabs(double(s2)) * 1e-6;
    if (std::isnan(from) || std::isnan(to)) continue;  // a line with no extent meets nothing
    for (auto at = lines.byStart.lower_bound({from, std::numeric_limits<int32_t>::min()});
         at != lines.byStart.end() && at->first <= to; ++at) {
      ++compared;
      const int32_t id = at->second;
      const Entry& e = m.nodes[size_t(id)].e;
      float e1 = horizontal ? e.x : e.y, e2 = e1 + e.length;
      if (first > 0 && before[size_t(id)]) continue;
      if (e.kind == kind && Eq(MergeIndex::Cross(e), cross) && Le(e1, s2) && Le(s1, e2)) met.push_back(id);
    }
  }
  std::sort(met.begin(), met.end(), [&](int32_t a, int32_t b) { return m.nodes[size_t(a)].key < m.nodes[size_t(b)].key; });
  for (int32_t id : met) {
    Entry& e = m.nodes[size_t(id)].e;
    float e1 = horizontal ? e.x : e.y, e2 = e1 + e.length;
    auto setExtent = [&](Entry& en, float a, float b) {
      (horizontal ? en.x : en.y) = a;
      en.length = b - a;
    };
    if (width != 0 && width == e.width && type == e.type) {
      setExtent(e, std::min(e1, s1), std::max(e2, s2));
      m.Refile(id);
      return;
    }
    const Cut cut = CutOf(s1, s2, e1, e2);
    if (cut == Cut::Covered) {
      m.Remove(id);
      continue;
    }
    if (cut == Cut::Split) {
      Entry tail = e;
      setExtent(e, e1, s1);
      setExtent(tail, s2, e2);
      m.Refile(id);
      m.InsertAfter(id, tail);
      break;
    }
    if (cut == Cut::KeepTail) setExtent(e, s2, e2);
    else setExtent(e, e1, s1);
    m.Refile(id);
  }
  if (width != 0) Append(kind, x, y, length, width, type);
}

void TVykCary::Add(int32_t first, char kind, float x, float y, float length, uint8_t width,
                   const std::string& type) {
  if (kind != 'H' && kind != 'V') FatalError(745);
  if (merge) {
    AddIndexed(first, kind, x, y, length, width, type);
    return;
  }
  const bool horizontal = kind == 'H';
  const float cross = horizontal ? y : x;
  const float s1 = horizontal ? x : y, s2 = s1 + length;
  for (size_t i = size_t(std::max(first, 0)); i < entries.size();) {
    ++compared;
    Entry& e = entries[i];
    float ecross = horizontal ? e.y : e.x;
    float e1 = horizontal ? e.x : e.y, e2 = e1 + e.length;
    if (e.kind != kind || !Eq(ecross, cross) || !(Le(e1, s2) && Le(s1, e2))) {
      ++i;
      continue;
    }
    auto setExtent = [&](Entry& en, float a, float b) {
      (horizontal ? en.x : en.y) = a;
      en.length = b - a;
    };
    if (width != 0 && width == e.width && type == e.type) {
      setExtent(e, std::min(e1, s1), std::max(e2, s2));
      return;
    }
    const Cut cut = CutOf(s1, s2, e1, e2);
    if (cut == Cut::Covered) {
      entries.erase(entries.begin() + long(i));
      continue;
    }
    if (cut == Cut::Split) {
      Entry tail = e;
      setExtent(e, e1, s1);
      setExtent(tail, s2, e2);
      entries.insert(entries.begin() + long(i) + 1, tail);
      break;
    }
    if (cut == Cut::KeepTail) setExtent(e, s2, e2);
    else setExtent(e, e1, s1);
    ++i;
  }
  if (width != 0) Append(kind, x, y, length, width, type);
}

void TVykCary::DrawEntry(const Entry& e, int& oldPen) {
  if (!painter) return;
  float x1 = e.x + painter->shiftX + painter->offsetX, y1 = e.y + painter->shiftY + painter->offsetY;
  float x2 = x1, y2 = y1;
  if (e.kind == 'H') x2 += e.length;
  else if (e.kind == 'V') y2 += e.length;
  else FatalError(684);
  uint8_t width = e.width ? e.width : defaultWidth;
  if (width == 0) return;
  const std::string& type = e.type.empty() ? defaultType : e.type;
  oldPen = painter->SelectedPen();
  painter->SelectPen(painter->GetPenColour(width, e.kind, type.c_str(), painter->lineColour));
  painter->DrawLineDashed(x1, y1, x2, y2);
  ++painter->setLinesDrawn;
}

void TVykCary::DrawAll() {
  if (!painter) return;
  int before = painter->SelectedPen(), old = 0;
  // A sheet the page is drawn on again draws only the lines that fall on it:
  // the set holds the whole page's lines (a divided cell's separators among
  // them), which would otherwise be drawn whole on every sheet.
  double left = 0, top = 0, right = 0, bottom = 0;
  const bool cull = painter->RepeatedSheet() && painter->VisibleMm(left, top, right, bottom);
  const double dx = double(painter->shiftX) + painter->offsetX, dy = double(painter->shiftY) + painter->offsetY;
  for (const auto& e : entries) {
    if (cull) {
      const double x1 = e.x + dx, y1 = e.y + dy;
      const double x2 = e.kind == 'H' ? x1 + e.length : x1, y2 = e.kind == 'V' ? y1 + e.length : y1;
      if (std::max(x1, x2) < left || std::min(x1, x2) > right || std::max(y1, y2) < top || std::min(y1, y2) > bottom)
        continue;
    }
    DrawEntry(e, old);
  }
  painter->SelectPen(before);
}

}  // namespace qvo::formlib
