#include "formlib/fonts.h"

#include <QFontDatabase>
#include <QHash>
#include <unistd.h>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/cp1250.h"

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

const char* kLib2 = "/usr/share/fonts/truetype/liberation2/";
const char* kLib1 = "/usr/share/fonts/truetype/liberation/";

uint16_t Be16(const QByteArray& t, int at) {
  if (at + 2 > t.size()) return 0;
  return uint16_t((uint8_t(t[at]) << 8) | uint8_t(t[at + 1]));
}

// Glyph of code point U from the font's Unicode map (platform 3, encoding 1,
// format 4), read from the table itself: the font engine maps some control
// characters (TAB) by its own rules. 0 when the font has none.
uint32_t CmapGlyph(const QByteArray& cmap, uint32_t u) {
  int n = Be16(cmap, 2);
  for (int i = 0; i < n; ++i) {
    int rec = 4 + 8 * i;
    if (Be16(cmap, rec) != 3 || Be16(cmap, rec + 2) != 1) continue;
    int off = int((uint32_t(Be16(cmap, rec + 4)) << 16) | Be16(cmap, rec + 6));
    if (Be16(cmap, off) != 4) continue;
    int segs = Be16(cmap, off + 6) / 2;
    int ends = off + 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs, ranges = deltas + 2 * segs;
    for (int k = 0; k < segs; ++k) {
      if (u > Be16(cmap, ends + 2 * k)) continue;
      uint32_t start = Be16(cmap, starts + 2 * k);
      if (u < start) return 0;
      uint16_t delta = Be16(cmap, deltas + 2 * k), range = Be16(cmap, ranges + 2 * k);
      if (range == 0) return uint16_t(u + delta);
      uint16_t g = Be16(cmap, ranges + 2 * k + range + 2 * int(u - start));
      return g ? uint16_t(g + delta) : 0;
    }
    return 0;
  }
  return 0;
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
      // No font file: a plain width keeps layout going.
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

void SetFontMetricsProvider(std::shared_ptr<FontMetricsProvider> provider) { g_provider = std::move(provider); }

FontMetricsProvider& CurrentFontMetrics() {
  if (!g_provider) g_provider = std::make_shared<LiberationMetrics>();
  return *g_provider;
}

std::string FontFileFor(const std::string& faceIn, bool bold, bool italic) {
  std::string face = Upper(Trim(faceIn.substr(0, 31)));
  if (face.size() > 3 && face.compare(face.size() - 3, 3, " CE") == 0) face = Trim(face.substr(0, face.size() - 3));
  std::string family = "LiberationSans", folder = kLib2;
  if (face == "ARIAL NARROW") {
    family = "LiberationSansNarrow";
    folder = kLib1;
  } else if (face == "TIMES NEW ROMAN") {
    family = "LiberationSerif";
  } else if (face == "COURIER NEW" || face == "LUCIDA CONSOLE") {
    family = "LiberationMono";
  }
  const char* style = bold && italic ? "-BoldItalic" : bold ? "-Bold" : italic ? "-Italic" : "-Regular";
  std::string path = folder + family + style + ".ttf";
  // A face whose file is not installed falls back to Liberation Sans.
  if (::access(path.c_str(), R_OK) != 0) path = std::string(kLib2) + "LiberationSans" + style + ".ttf";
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
