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

// The Liberation family a face of the forms stands for.
std::string FamilyFor(const std::string& faceIn) {
  std::string face = Upper(Trim(faceIn.substr(0, 31)));
  if (face.size() > 3 && face.compare(face.size() - 3, 3, " CE") == 0) face = Trim(face.substr(0, face.size() - 3));
  if (face == "ARIAL NARROW") return "Liberation Sans Narrow";
  if (face == "TIMES NEW ROMAN") return "Liberation Serif";
  if (face == "COURIER NEW" || face == "LUCIDA CONSOLE") return "Liberation Mono";
  return "Liberation Sans";
}

// Widths and the design height from the font file itself.
class LiberationMetrics : public FontMetricsProvider {
 public:
  DesignMetrics Measure(const std::string& face, bool bold, bool italic) override {
    std::string path = FontFileFor(face, bold, italic);
    auto it = cache_.find(path);
    if (it != cache_.end()) return it->second;
    DesignMetrics m;
    QRawFont raw(QString::fromStdString(path), 2048, QFont::PreferNoHinting);
    if (!raw.isValid()) {
      // Not even Liberation Sans (said once): a plain width keeps layout going.
      ReportMissingFace(FamilyFor(face), bold, italic, false);
      m.widths.fill(1139);
      m.designHeight = 2355;
      return cache_[path] = m;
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
    for (int b = 0; b < 256; ++b) glyphs[b] = CmapGlyph(cmap, qvo::Cp1250ToUnicode(static_cast<unsigned char>(b)));
    QPointF adv[256];
    raw.advancesForGlyphIndexes(glyphs, adv, 256, QRawFont::UseDesignMetrics);
    for (int b = 0; b < 256; ++b) m.widths[size_t(b)] = int32_t(std::lround(adv[b].x()));
    // The last character takes the blank's width.
    m.widths[255] = m.widths[32];
    return cache_[path] = m;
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
