// Fonts of the painter: the faces the forms name resolve to Liberation
// files; character widths and the design height come from the file in the
// units of a font 2048 high, so that lines break alike on every device.
#pragma once
#include <QRawFont>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace qvo::formlib {

struct DesignMetrics {
  std::array<int32_t, 256> widths{};  // per code page 1250 byte
  int32_t designHeight = 0;           // character height + external leading
};

// Where widths come from. The default reads the Liberation files; tests can
// install one with fixed widths.
class FontMetricsProvider {
 public:
  virtual ~FontMetricsProvider() = default;
  virtual DesignMetrics Measure(const std::string& face, bool bold, bool italic) = 0;
};
void SetFontMetricsProvider(std::shared_ptr<FontMetricsProvider> provider);  // null: the files
FontMetricsProvider& CurrentFontMetrics();

// The file a face resolves to ("Arial CE" -> Liberation Sans; Wingdings ->
// DejaVu Sans, which has its symbols; anything unknown -> Liberation Sans), as fontconfig finds it. Faces are cut
// to 31 characters. A family whose file is missing is reported once (a
// warning in Czech) and Liberation Sans of the same style stands in; "" when
// that is missing too.
std::string FontFileFor(const std::string& face, bool bold, bool italic);
// The character a byte of a text in Face stands for: code page 1250, or the
// symbol a symbol face (Wingdings) draws for it.
char16_t FaceCharToUnicode(const std::string& face, unsigned char c);
// Glyph of code point U in a font's "cmap" table (platform 3, encoding 1,
// format 4); 0 when it has none or the table is damaged.
uint32_t CmapGlyph(const QByteArray& cmap, uint32_t u);

// Forgets the files found, the faces reported and the measured widths (tests;
// after the font configuration changed).
void ResetFontFiles();

// Every width the same (tests): Width units per character, Height design height.
class FixedFontMetrics : public FontMetricsProvider {
 public:
  FixedFontMetrics(int32_t width, int32_t height) : width_(width), height_(height) {}
  DesignMetrics Measure(const std::string&, bool, bool) override {
    DesignMetrics m;
    m.widths.fill(width_);
    m.designHeight = height_;
    return m;
  }

 private:
  int32_t width_, height_;
};

// The font that draws: the face registered from its exact file, taken as a
// raw font at the pixel size (empty when the file cannot be loaded).
QRawFont DeviceFont(const std::string& face, bool bold, bool italic, int pixelSize);

}  // namespace qvo::formlib
