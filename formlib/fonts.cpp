#include "formlib/fonts.h"

#include <QFontDatabase>
#include <QHash>
#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <cmath>
#include <map>
#include <mutex>
#include <set>

#include "platform/cp1250.h"
#include "platform/uiport.h"

namespace qvo::formlib {

namespace {

std::string Upper(const std::string& s) {
  std::string r;
  for (char c : s) r.push_back(c >= 'a' && c <= 'z' ? char(c - 32) : c);
  return r;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Big-endian reads inside a font table; offsets are 64-bit and checked, so
// that no value read from the file can point outside it.
uint16_t Be16(const QByteArray& t, int64_t at) {
  if (at < 0 || at + 2 > int64_t(t.size())) return 0;
  return uint16_t((uint8_t(t[qsizetype(at)]) << 8) | uint8_t(t[qsizetype(at + 1)]));
}

// The file fontconfig has for Family in exactly this style; "" when it has
// none (it would offer another family or a made-up style instead).
std::mutex g_faceMutex;
std::map<std::string, std::string> g_faceFiles;  // family and style -> file
std::set<std::string> g_reportedFaces;

std::string FindFaceFile(const std::string& family, bool bold, bool italic) {
  const std::string key = family + (bold ? "/b" : "/") + (italic ? "i" : "");
  std::lock_guard lock(g_faceMutex);
  auto& found = g_faceFiles;
  if (auto it = found.find(key); it != found.end()) return it->second;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string file;
  if (match) {
    FcChar8* name = nullptr;
    FcChar8* path = nullptr;
    int weight = 0, slant = 0;
    if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch &&
        ::strcasecmp(reinterpret_cast<const char*>(name), family.c_str()) == 0 &&
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch &&
        FcPatternGetInteger(match, FC_SLANT, 0, &slant) == FcResultMatch &&
        (weight >= FC_WEIGHT_DEMIBOLD) == bold && (slant != FC_SLANT_ROMAN) == italic &&
        FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
      file = reinterpret_cast<const char*>(path);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return found[key] = file;
}

std::string StyleName(bool bold, bool italic) {
  return bold && italic ? " tučné kurzíva" : bold ? " tučné" : italic ? " kurzíva" : "";
}

// A face without its file is said once per run, in the program's words.
void ReportMissingFace(const std::string& family, bool bold, bool italic, bool substituted) {
  const std::string name = family + StyleName(bold, italic);
  {
    std::lock_guard lock(g_faceMutex);
    if (!g_reportedFaces.insert(name).second) return;
  }
  ui::MessageRequest r;
  r.caption = qvo::Utf8ToCp1250("Chybí písmo");
  r.text = qvo::Utf8ToCp1250("Písmo " + name + " není nainstalováno. " +
                             (substituted ? "Formuláře se vysází písmem Liberation Sans" + StyleName(bold, italic) +
                                                ", řádky se proto mohou lámat jinak."
                                          : "Formuláře nelze správně vysázet: chybí i písmo Liberation Sans."));
  r.icon = ui::Icon::Warning;
  r.buttons = {ui::Button::Ok};
  ui::Ui().Message(r);
}

std::string FaceKey(const std::string& faceIn) {
  std::string face = Upper(Trim(faceIn.substr(0, 31)));
  if (face.size() > 3 && face.compare(face.size() - 3, 3, " CE") == 0) face = Trim(face.substr(0, face.size() - 3));
  return face;
}

// The symbols of the Wingdings face by byte from 0x20 on. The forms draw
// check boxes and marks with it; Liberation has none of its symbols, so they
// are drawn from DejaVu Sans by their Unicode code points. Pictures with no
// code point in the basic plane show the replacement mark.
const char16_t kWingdings[224] = {
    0x0020, 0x270F, 0x2702, 0x2701, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,  // 20
    0x260E, 0x2706, 0x2709, 0x2709, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,  // 28
    0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0x231B, 0x2328,  // 30
    0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0x2707, 0x270D,  // 38
    0xFFFD, 0x270C, 0xFFFD, 0xFFFD, 0xFFFD, 0x261C, 0x261E, 0x261D,  // 40
    0x261F, 0x270B, 0x263A, 0xFFFD, 0x2639, 0xFFFD, 0x2620, 0x2690,  // 48
    0x2691, 0x2708, 0x263C, 0xFFFD, 0x2744, 0x271D, 0x271E, 0x2719,  // 50
    0x2720, 0x2721, 0x262A, 0x262F, 0x0950, 0x2638, 0x2648, 0x2649,  // 58
    0x264A, 0x264B, 0x264C, 0x264D, 0x264E, 0x264F, 0x2650, 0x2651,  // 60
    0x2652, 0x2653, 0xFFFD, 0xFFFD, 0x25CF, 0x25CB, 0x25A0, 0x25A1,  // 68
    0x25A1, 0x2751, 0x2752, 0x2B27, 0x29EB, 0x25C6, 0x2756, 0x2B25,  // 70
    0x2327, 0x2BB9, 0x2318, 0x2740, 0x273F, 0x275D, 0x275E, 0xFFFD,  // 78
    0x24EA, 0x2460, 0x2461, 0x2462, 0x2463, 0x2464, 0x2465, 0x2466,  // 80
    0x2467, 0x2468, 0x2469, 0x24FF, 0x2776, 0x2777, 0x2778, 0x2779,  // 88
    0x277A, 0x277B, 0x277C, 0x277D, 0x277E, 0x277F, 0x2766, 0x2766,  // 90
    0x2767, 0x2767, 0x2766, 0x2766, 0x2767, 0x2767, 0x00B7, 0x2022,  // 98
    0x25AA, 0x25CB, 0x2B58, 0x2B58, 0x25C9, 0x25CE, 0x25CB, 0x25AA,  // A0
    0x25FB, 0x25B2, 0x2726, 0x2605, 0x2736, 0x2734, 0x2739, 0x2735,  // A8
    0x2BD0, 0x2316, 0x27E1, 0x2311, 0x2BD1, 0x272A, 0x2730, 0xFFFD,  // B0
    0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,  // B8
    0xFFFD, 0xFFFD, 0xFFFD, 0x2BB0, 0x2BB1, 0x2BB2, 0x2BB3, 0x2BB4,  // C0
    0x2BB5, 0x2BB6, 0x2BB7, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,  // C8
    0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0x232B, 0x2326, 0x2B98,  // D0
    0x2B9A, 0x2B99, 0x2B9B, 0x2B88, 0x2B8A, 0x2B89, 0x2B8B, 0x2190,  // D8
    0x2192, 0x2191, 0x2193, 0x2196, 0x2197, 0x2199, 0x2198, 0x2B05,  // E0
    0x2B95, 0x2B06, 0x2B07, 0x2B09, 0x2B08, 0x2B0B, 0x2B0A, 0x21E6,  // E8
    0x21E8, 0x21E7, 0x21E9, 0x2B04, 0x21F3, 0x2B00, 0x2B01, 0x2B03,  // F0
    0x2B02, 0x25AD, 0x25AB, 0x2718, 0x2714, 0x2612, 0x2611, 0x229E,  // F8
};

bool IsSymbolFace(const std::string& face) { return FaceKey(face) == "WINGDINGS"; }

// The family a face of the forms stands for.
std::string FamilyFor(const std::string& faceIn) {
  const std::string face = FaceKey(faceIn);
  if (face == "WINGDINGS") return "DejaVu Sans";
  if (face == "ARIAL NARROW") return "Liberation Sans Narrow";
  if (face == "TIMES NEW ROMAN") return "Liberation Serif";
  if (face == "COURIER NEW" || face == "LUCIDA CONSOLE") return "Liberation Mono";
  return "Liberation Sans";
}

// Widths and the design height from the font file itself.
class LiberationMetrics : public FontMetricsProvider {
 public:
  DesignMetrics Measure(const std::string& face, bool bold, bool italic) override {
    const std::string path = FontFileFor(face, bold, italic);
    // The symbol face maps the bytes to other characters: where it stands in
    // a letters' file (its own missing), its widths are not theirs.
    const std::string key = IsSymbolFace(face) ? path + "\nsymbols" : path;
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    DesignMetrics m;
    QRawFont raw(QString::fromStdString(path), 2048, QFont::PreferNoHinting);
    if (!raw.isValid()) {
      // Not even Liberation Sans (said once): a plain width keeps layout going.
      ReportMissingFace(FamilyFor(face), bold, italic, false);
      m.widths.fill(1139);
      m.designHeight = 2355;
      return cache_[key] = m;
    }
    QByteArray head = raw.fontTable("head"), os2 = raw.fontTable("OS/2"), hhea = raw.fontTable("hhea");
    double upem = Be16(head, 18) ? Be16(head, 18) : 2048;
    auto scale = [&](double v) { return int32_t(std::lround(v * 2048.0 / upem)); };
    int winAscent = Be16(os2, 74), winDescent = Be16(os2, 76);
    int hAscent = int16_t(Be16(hhea, 4)), hDescent = int16_t(Be16(hhea, 6)), lineGap = int16_t(Be16(hhea, 8));
    int height = winAscent + winDescent;
    int external = std::max(0, lineGap - (height - (hAscent - hDescent)));
    m.designHeight = scale(height) + scale(external);
    quint32 glyphs[256];
    QByteArray cmap = raw.fontTable("cmap");
    for (int b = 0; b < 256; ++b) glyphs[b] = CmapGlyph(cmap, FaceCharToUnicode(face, static_cast<unsigned char>(b)));
    QPointF adv[256];
    raw.advancesForGlyphIndexes(glyphs, adv, 256, QRawFont::UseDesignMetrics);
    for (int b = 0; b < 256; ++b) m.widths[size_t(b)] = int32_t(std::lround(adv[b].x()));
    // The last character takes the blank's width.
    m.widths[255] = m.widths[32];
    return cache_[key] = m;
  }

 private:
  std::map<std::string, DesignMetrics> cache_;
};

std::shared_ptr<FontMetricsProvider> g_provider;

}  // namespace

// Glyph of code point U from the font's Unicode map (platform 3, encoding 1,
// format 4), read from the table itself: the font engine maps some control
// characters (TAB) by its own rules. 0 when the font has none.
uint32_t CmapGlyph(const QByteArray& cmap, uint32_t u) {
  const int64_t n = Be16(cmap, 2);
  for (int64_t i = 0; i < n; ++i) {
    const int64_t rec = 4 + 8 * i;
    if (Be16(cmap, rec) != 3 || Be16(cmap, rec + 2) != 1) continue;
    const int64_t off = (int64_t(Be16(cmap, rec + 4)) << 16) | Be16(cmap, rec + 6);
    if (Be16(cmap, off) != 4) continue;
    const int64_t segs = Be16(cmap, off + 6) / 2;
    const int64_t ends = off + 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs,
                  ranges = deltas + 2 * segs;
    for (int64_t k = 0; k < segs; ++k) {
      if (u > Be16(cmap, ends + 2 * k)) continue;
      const uint32_t start = Be16(cmap, starts + 2 * k);
      if (u < start) return 0;
      const uint16_t delta = Be16(cmap, deltas + 2 * k), range = Be16(cmap, ranges + 2 * k);
      if (range == 0) return uint16_t(u + delta);
      const uint16_t g = Be16(cmap, ranges + 2 * k + range + 2 * int64_t(u - start));
      return g ? uint16_t(g + delta) : 0;
    }
    return 0;
  }
  return 0;
}

char16_t FaceCharToUnicode(const std::string& face, unsigned char c) {
  if (c >= 0x20 && IsSymbolFace(face)) return kWingdings[c - 0x20];
  return char16_t(qvo::Cp1250ToUnicode(c));
}

void SetFontMetricsProvider(std::shared_ptr<FontMetricsProvider> provider) { g_provider = std::move(provider); }

void ResetFontFiles() {
  {
    std::lock_guard lock(g_faceMutex);
    g_faceFiles.clear();
    g_reportedFaces.clear();
  }
  if (g_provider && dynamic_cast<LiberationMetrics*>(g_provider.get())) g_provider.reset();
}

FontMetricsProvider& CurrentFontMetrics() {
  if (!g_provider) g_provider = std::make_shared<LiberationMetrics>();
  return *g_provider;
}

std::string FontFileFor(const std::string& face, bool bold, bool italic) {
  const std::string family = FamilyFor(face);
  std::string path = FindFaceFile(family, bold, italic);
  if (path.empty() && family != "Liberation Sans") {
    // Said once; the forms are then laid out in Liberation Sans.
    path = FindFaceFile("Liberation Sans", bold, italic);
    ReportMissingFace(family, bold, italic, !path.empty());
  }
  return path;
}

QRawFont DeviceFont(const std::string& face, bool bold, bool italic, int pixelSize) {
  static QHash<QString, QString> families;  // file -> registered family
  QString path = QString::fromStdString(FontFileFor(face, bold, italic));
  auto it = families.find(path);
  if (it == families.end()) {
    int id = QFontDatabase::addApplicationFont(path);
    QStringList names = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    it = families.insert(path, names.isEmpty() ? QString("Liberation Sans") : names.first());
  }
  QFont font(it.value());
  font.setPixelSize(std::max(pixelSize, 1));
  font.setBold(bold);
  font.setItalic(italic);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferMatch));
  font.setKerning(false);
  return QRawFont::fromFont(font);
}

}  // namespace qvo::formlib
