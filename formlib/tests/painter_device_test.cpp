// The painter on real devices: millimetres to pixels on a 96-dpi image, pens,
// dashes, fills and zooms seen in pixels and in a PDF rendered by pdftoppm; a
// Czech paragraph laid out alike on the screen and in a 600-dpi PDF, checked
// with pdftotext.
#include <gtest/gtest.h>

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <climits>
#include <cmath>
#include <limits>

#include "formlib/deklar.h"
#include "formlib/fonts.h"
#include "formlib/painter.h"
#include "formlib/tests/section_fixture.h"
#include "platform/cp1250.h"
#include "testkit/process.h"
#include "platform/textname.h"

namespace qvo::formlib {
namespace {

QImage Page96(int w = 900, int h = 900) {
  QImage img(w, h, QImage::Format_RGB32);
  img.setDotsPerMeterX(3780);
  img.setDotsPerMeterY(3780);
  img.fill(Qt::white);
  return img;
}

bool Dark(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 100; }
bool Light(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) > 200; }

TEST(PainterUnits, MillimetresToDeviceUnits) {
  TVykKresli p;
  p.SetResolution(96, 96);
  struct Case {
    float mm;
    int32_t dev;
  };
  for (const Case& c : std::vector<Case>{{25.4f, 96}, {0.1f, 0}, {-1.0f, -3}, {10, 38}, {0, 0}, {210, 794}})
    EXPECT_EQ(p.MmToDevX(c.mm), c.dev) << c.mm;
  EXPECT_EQ(p.MmToDevY(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(p.MmToDevX(std::numeric_limits<float>::infinity()), 1000000000);
  EXPECT_EQ(p.MmToDevX(-std::numeric_limits<float>::infinity()), -1000000000);
  p.SetOrigin(5, 7);
  EXPECT_EQ(p.AddOriginX(p.MmToDevX(25.4f)), 101);
  EXPECT_NEAR(p.DevToMmX(96), 25.4, 1e-5);
  TVykKresli none;
  EXPECT_NEAR(none.DevToMmY(1), 25.4, 1e-5);  // a resolution of 0 counts as 1
}

TEST(PainterUnits, PensAndDashPatterns) {
  TVykKresli p;
  p.SetResolution(96, 96);
  int a = p.GetPen(25, 'H', "20,10");
  EXPECT_EQ(p.DashPattern(), (std::vector<float>{2.0f, 1.0f}));
  EXPECT_EQ(p.GetPen(25, 'V', nullptr), a);  // the direction is not part of the key
  EXPECT_EQ(p.DashPattern().size(), 2u);     // a null text keeps the pattern
  EXPECT_EQ(p.GetPen(25, 'H', ""), a);
  EXPECT_TRUE(p.DashPattern().empty());      // an empty text clears it
  p.GetPen(25, 'H', "20,10,5");
  EXPECT_EQ(p.DashPattern(), (std::vector<float>{2.0f, 1.0f}));
  p.GetPen(30, 'H', nullptr);  // a new pen with a null text clears it
  EXPECT_TRUE(p.DashPattern().empty());
  p.GetPen(25, 'H', "20 10");
  EXPECT_TRUE(p.DashPattern().empty());  // 20 alone is unpaired
  p.GetPen(25, 'H', "20,-10");
  EXPECT_TRUE(p.DashPattern().empty());  // negative lengths are not walked
  EXPECT_EQ(WithoutMarks(LibError()), "");
  EXPECT_EXIT(p.GetPen(25, 'X', nullptr), ::testing::ExitedWithCode(3), "Chyba 453");
}

// A zero-length dash is a dot: it stays in the pattern, and only a negative
// length ends the list.
TEST(PainterUnits, ZeroLengthDashesLeadADottedLineOrEndThePattern) {
  TVykKresli p;
  p.SetResolution(96, 96);
  struct Case {
    const char* text;
    std::vector<float> pattern;
  };
  for (const Case& c : std::vector<Case>{{"0,10", {0.0f, 1.0f}},
                                         {"0,30", {0.0f, 3.0f}},
                                         // A zero-length dash after the first pair starts the pattern again.
                                         {"20,10,0,10", {2.0f, 1.0f}},
                                         {"20,10,0,0,30,10", {2.0f, 1.0f}},
                                         {"20,10,30,5,0,10,40,10", {2.0f, 1.0f, 3.0f, 0.5f}},
                                         {"0,10,0,5", {0.0f, 1.0f}},
                                         {"0,10,-5,10", {0.0f, 1.0f}},
                                         {"0", {}}}) {
    p.GetPen(50, 'H', c.text);
    EXPECT_EQ(p.DashPattern(), c.pattern) << c.text;
  }
}

TEST(PainterUnits, TransformsNestAndRestore) {
  TVykKresli p;
  TransformState a, b, c;
  p.BeginTransform(a, 1, 1, 5, 6);
  EXPECT_FALSE(a.scaled);
  EXPECT_EQ(p.offsetX, 5);
  p.BeginTransform(b, 0.9f, 0.9f, 1, 1);
  p.BeginTransform(c, 0.0001f, 0.5f, 0, 0);  // below a thousandth: no zoom
  EXPECT_FALSE(c.scaled);
  EXPECT_NEAR(p.ScaleX(), 0.9, 1e-6);
  p.EndTransform(c);
  p.EndTransform(b);
  p.EndTransform(a);
  EXPECT_EQ(p.offsetX, 0);
  EXPECT_EQ(p.ScaleX(), 1);
}

TEST(PainterUnits, ReferenceTexts) {
  TVykKresli p;
  std::vector<TVykKresli::Reference> refs = {{'C', "prvni"}, {'X', "druhy"}};
  p.references = &refs;
  EXPECT_EQ(p.ResolveReference("1", 100), "prvni");
  EXPECT_EQ(p.ResolveReference("2", 100), "@2@");  // not a C entry
  EXPECT_EQ(p.ResolveReference("3", 100), "@3@");
  EXPECT_EQ(p.ResolveReference("0", 100), "@0@");  // there is no entry 0
  EXPECT_EQ(p.ResolveReference("00", 100), "@00@");
  EXPECT_TRUE(TVykKresli::IsReferenceAt("a@12@b", 1));
  EXPECT_FALSE(TVykKresli::IsReferenceAt("a@123@b", 1));
  int32_t pos = 0;
  EXPECT_EQ(p.NextReference("x@7@y@", pos, 100), "7");
  EXPECT_EQ(pos, 4);
}

// Draws the test page: a frame, a dashed line, a fill and a zoomed line.
void DrawTestPage(TVykKresli& p) {
  p.DrawFrame(25, "", 10, 10, 50, 30);
  p.SelectPen(p.GetPen(25, 'H', "20,10"));
  p.DrawLineDashed(10, 50, 70, 50);
  p.SelectPen(p.GetPen(25, 'H', ""));
  p.DrawFrame(25, "", 10, 60, 50, 30);
  p.FillRectMm(QColor(128, 128, 128), 10, 60, 60, 90);
  TransformState a, b;
  p.BeginTransform(a, 0.9f, 0.9f, 0, 0);
  p.BeginTransform(b, 0.5f, 0.5f, 0, 0);
  p.SelectPen(p.GetPen(100, 'H', ""));
  p.DrawLine(0, 250, 100, 250);  // 100 mm drawn as 45 mm, at 112.5 mm
  p.EndTransform(b);
  p.EndTransform(a);
}

TEST(PainterPixels, FramesDashesFillsAndZoomAt96Dpi) {
  QImage img = Page96();
  QPainter qp(&img);
  TVykKresli p;
  p.SetDevice(&qp);
  ASSERT_EQ(p.ResolutionX(), 96);
  DrawTestPage(p);
  qp.end();
  // A 0.25 mm pen is one pixel: the frame's left edge at column 38.
  for (int y : {50, 100, 140}) {
    EXPECT_TRUE(Dark(img, 38, y));
    EXPECT_TRUE(Light(img, 37, y));
    EXPECT_TRUE(Light(img, 39, y));
  }
  EXPECT_TRUE(Dark(img, 100, 38));
  EXPECT_TRUE(Light(img, 100, 37));
  EXPECT_TRUE(Light(img, 100, 39));
  // "20,10": 2 mm dashes, 1 mm gaps along the line at 50 mm.
  int row = p.MmToDevY(50);
  for (float at = 10; at < 68; at += 3) {
    EXPECT_TRUE(Dark(img, p.MmToDevX(at + 1.0f), row)) << at;
    EXPECT_TRUE(Light(img, p.MmToDevX(at + 2.5f), row)) << at;
  }
  // The fill starts one pixel inside the left and top edges and ends before the right.
  int l = p.MmToDevX(10), t = p.MmToDevY(60), r = p.MmToDevX(60);
  EXPECT_TRUE(Dark(img, l, t + 10));
  EXPECT_EQ(qGray(img.pixel(l + 1, t + 1)), 128);
  EXPECT_EQ(qGray(img.pixel(r - 1, t + 10)), 128);
  EXPECT_TRUE(Dark(img, r, t + 10));
  // Zooms 0.9 and 0.5 multiply: 100 mm become 45 mm.
  int zy = p.MmToDevY(250 * 0.45f);
  EXPECT_TRUE(Dark(img, p.MmToDevX(1), zy));
  EXPECT_TRUE(Dark(img, p.MmToDevX(44.5f), zy));
  EXPECT_TRUE(Light(img, p.MmToDevX(45.5f), zy));
}

// An A4 page at 96 dpi that only counts what is drawn on it.
class CountingEngine : public QPaintEngine {
 public:
  CountingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { ++count; }
  void drawLines(const QLineF*, int n) override { count += n; }
  void drawLines(const QLine*, int n) override { count += n; }
  void drawPoints(const QPointF*, int n) override { count += n; }
  void drawPoints(const QPoint*, int n) override { count += n; }
  void drawRects(const QRectF*, int n) override { count += n; }
  void drawRects(const QRect*, int n) override { count += n; }
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override { ++count; }
  void drawTextItem(const QPointF&, const QTextItem&) override { ++count; }
  Type type() const override { return QPaintEngine::User; }
  long count = 0;
};

class CountingPage : public QPaintDevice {
 public:
  QPaintEngine* paintEngine() const override { return &engine; }
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return 794;
      case PdmHeight: return 1123;
      case PdmWidthMM: return 210;
      case PdmHeightMM: return 297;
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
      case PdmDepth: return 32;
      case PdmNumColors: return INT_MAX;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
      default: return 0;
    }
  }
  mutable CountingEngine engine;
};

// Dashes and fill lines are walked only where the page shows them: a
// dashed line or a filled box a kilometre long is no more work than one
// across the page, and one of 1e21 mm ends.
TEST(PainterPixels, LongDashesAndFillsAreWalkedOnlyWhereThePageShows) {
  CountingPage page;
  QPainter qp(&page);
  TVykKresli p;
  p.SetDevice(&qp);
  p.SelectPen(p.GetPen(25, 'H', "20,10"));
  // Across the page (about 215 mm with the margin): some 72 dashes.
  p.DrawLineDashed(-1e6f, 50, 1e6f, 50);
  ASSERT_LT(page.engine.count, 100);
  EXPECT_GT(page.engine.count, 60);
  page.engine.count = 0;
  p.DrawFrame(25, "20,10", 10, 10, 1e6f, 1e6f);
  ASSERT_LT(page.engine.count, 200);
  page.engine.count = 0;
  p.DrawLineDashed(0, 60, 1e21f, 60);
  p.DrawLineDashed(-1e21f, 70, 1e21f, -70);
  EXPECT_LT(page.engine.count, 300);
  // A fill character fills the box down to its end, as far as it is seen.
  SetFontMetricsProvider(std::make_shared<FixedFontMetrics>(1024, 2048));
  AddStandardStyle(p, 10);
  p.StyleFont("STANDARD");
  std::string none;
  p.DrawTextBox(none.data(), 0, 0, 0, 0, 20, 1e5f, true, '.');
  ASSERT_LT(p.boxLines, 100);
  EXPECT_GT(p.boxLines, 50);
  p.DrawTextBox(none.data(), 0, 0, 0, -1e21f, 20, 1e21f, true, '.');
  EXPECT_LT(p.boxLines, 100);
  qp.end();
  SetFontMetricsProvider(nullptr);
}

// A dashed line that starts far off the page keeps its dashes where the
// whole walk would put them.
TEST(PainterPixels, ADashedLineFromFarOffThePageKeepsItsPattern) {
  QImage img = Page96();
  QPainter qp(&img);
  TVykKresli p;
  p.SetDevice(&qp);
  p.SelectPen(p.GetPen(25, 'H', "20,10"));
  p.DrawLineDashed(-999, 50, 70, 50);
  qp.end();
  int row = p.MmToDevY(50);
  for (float at = 0; at < 68; at += 3) {
    EXPECT_TRUE(Dark(img, p.MmToDevX(at + 1.0f), row)) << at;
    EXPECT_TRUE(Light(img, p.MmToDevX(at + 2.5f), row)) << at;
  }
}

// A dotted line of a 0.5 mm pen: a dot every 3 mm with blank paper between,
// a dot-dash line that keeps both, and a frame's edge dotted alike.
TEST(PainterPixels, ADottedLineShowsDotsAndGaps) {
  QImage img = Page96();
  QPainter qp(&img);
  TVykKresli p;
  p.SetDevice(&qp);
  p.SelectPen(p.GetPen(50, 'H', "0,30"));
  p.DrawLineDashed(10, 10, 70, 10);
  p.SelectPen(p.GetPen(50, 'H', "0,20,20,20"));
  p.DrawLineDashed(10, 20, 70, 20);
  // A frame of the dotted line type, as a text object's frame draws it.
  p.DrawFrame(50, "0,30", 10, 40, 60, 20);
  qp.end();
  auto darkNear = [&](float mm, int row) {
    const int x = p.MmToDevX(mm);
    return Dark(img, x - 1, row) || Dark(img, x, row) || Dark(img, x + 1, row);
  };
  int row = p.MmToDevY(10);
  for (float at = 10; at < 68; at += 3) {
    EXPECT_TRUE(darkNear(at, row)) << at;
    EXPECT_TRUE(Light(img, p.MmToDevX(at + 1.5f), row)) << at;
  }
  // A dot, 2 mm gap, 2 mm dash, 2 mm gap: 6 mm a turn.
  row = p.MmToDevY(20);
  for (float at = 10; at < 64; at += 6) {
    EXPECT_TRUE(darkNear(at, row)) << at;
    EXPECT_TRUE(Light(img, p.MmToDevX(at + 1.0f), row)) << at;
    EXPECT_TRUE(Dark(img, p.MmToDevX(at + 3.0f), row)) << at;
    EXPECT_TRUE(Light(img, p.MmToDevX(at + 5.0f), row)) << at;
  }
  row = p.MmToDevY(40);
  for (float at = 10; at < 68; at += 3) {
    EXPECT_TRUE(darkNear(at, row)) << at;
    EXPECT_TRUE(Light(img, p.MmToDevX(at + 1.5f), row)) << at;
  }
}

// A zero-length dash after the first pair starts the pattern again: the line
// is drawn as the pairs before it alone. Sampled every 0.5 mm at 10 pixels a
// millimetre.
TEST(PainterPixels, AZeroLengthDashAfterTheFirstPairStartsThePatternAgain) {
  auto draw = [](const char* dash) {
    QImage img(900, 200, QImage::Format_RGB32);
    img.setDotsPerMeterX(10000);
    img.setDotsPerMeterY(10000);
    img.fill(Qt::white);
    QPainter qp(&img);
    TVykKresli p;
    p.SetDevice(&qp);
    p.SelectPen(p.GetPen(50, 'H', dash));
    p.DrawLineDashed(10, 10, 70, 10);
    qp.end();
    std::string row;
    for (int x = 100; x < 700; x += 5) row.push_back(qGray(img.pixel(x, 100)) < 128 ? '#' : '.');
    return row;
  };
  struct Case {
    const char* dash;
    const char* drawnAs;
  };
  for (const Case& c : std::vector<Case>{{"20,10,0,10", "20,10"},
                                         {"20,20,0,20", "20,20"},
                                         {"20,10,0,0,30,10", "20,10"},
                                         {"30,10,10,10,0,10,40,10", "30,10,10,10"},
                                         {"0,30,0,10", "0,30"}}) {
    const std::string line = draw(c.dash);
    EXPECT_EQ(line, draw(c.drawnAs)) << c.dash;
    EXPECT_NE(line.find('.'), std::string::npos) << c.dash;  // not drawn solid
    EXPECT_NE(line.find('#'), std::string::npos) << c.dash;
  }
}

// Renders the PDF's first page at Dpi with pdftoppm into an image.
QImage Rasterise(const std::string& pdf, int dpi, const testkit::TempDir& dir) {
  std::string base = dir / "page";
  EXPECT_EQ(testkit::RunProcess({"pdftoppm", "-r", std::to_string(dpi), "-png", "-singlefile", pdf, base}), 0);
  return QImage(QString::fromStdString(base + ".png"));
}

void StartPdf(QPdfWriter& writer) {
  writer.setResolution(600);
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
}

TEST(PainterPixels, ThePagePrintedAsPdfAgrees) {
  testkit::TempDir dir;
  std::string pdf = dir / "page.pdf";
  {
    QPdfWriter writer(QString::fromStdString(pdf));
    StartPdf(writer);
    QPainter qp(&writer);
    TVykKresli p;
    p.SetDevice(&qp);
    ASSERT_EQ(p.ResolutionX(), 600);
    DrawTestPage(p);
  }
  QImage img = Rasterise(pdf, 254, dir);  // 10 pixels per millimetre
  ASSERT_FALSE(img.isNull());
  auto px = [](float mm) { return int(std::lround(mm * 10)); };
  // The frame's left edge at 10 mm, within 0.2 mm.
  auto darkNear = [&](int x, int y, bool alongX) {
    for (int d = -2; d <= 2; ++d)
      if (Dark(img, alongX ? x + d : x, alongX ? y : y + d)) return true;
    return false;
  };
  EXPECT_TRUE(darkNear(px(10), px(25), true));
  EXPECT_TRUE(Light(img, px(10) - 4, px(25)));
  EXPECT_TRUE(darkNear(px(60), px(25), true));
  EXPECT_TRUE(darkNear(px(35), px(40), false));
  for (float at = 10; at < 68; at += 3) {
    EXPECT_TRUE(darkNear(px(at + 1.0f), px(50), false)) << at;
    EXPECT_TRUE(Light(img, px(at + 2.5f), px(50))) << at;
  }
  EXPECT_LT(qGray(img.pixel(px(30), px(75))), 200);
  EXPECT_TRUE(darkNear(px(44.7f), px(112.5f), false));
  EXPECT_TRUE(Light(img, px(45.4f), px(112.5f)));
}

// --- A Czech paragraph on the screen and in a PDF ------------------------------------------

struct Word {
  std::string text;  // UTF-8
  double xMm;
};
using Lines = std::vector<std::vector<Word>>;

// Lines of words from the painter's trace (at Dpi, origin 0).
Lines TraceLines(const std::vector<TracedChar>& trace, int dpi) {
  Lines lines;
  int32_t lastY = INT32_MIN;
  bool inWord = false;
  for (const auto& c : trace) {
    if (c.y != lastY) {
      lines.emplace_back();
      lastY = c.y;
      inWord = false;
    }
    if (c.c == ' ' || c.c == '\t') {
      inWord = false;
      continue;
    }
    if (!inWord) lines.back().push_back({"", c.x * 25.4 / dpi});
    inWord = true;
    lines.back().back().text += qvo::Cp1250ToUtf8(std::string(1, char(c.c)));
  }
  return lines;
}

TEST(PainterText, ACzechParagraphBreaksAlikeOnScreenAndInPdf) {
  std::string text = Cz(
      "Zpravodajská jednotka vyplní \x01\x01" "B\x02výkaz\x01\x01" "b\x02 za celý podnik podle stavu "
      "k poslednímu dni sledovaného období.\tČástky se uvádějí v tisících korun, "
      "bez desetinných míst; údaje, které nelze zjistit, se odhadnou. Řádky 01 až 05 "
      "musí souhlasit se součtem oddílu B, jinak kontrola ohlásí chybu a výkaz "
      "nebude přijat.\r\nDruhý odstavec: žluťoučký kůň úpěl ďábelské ódy.");
  TextStyle style;
  style.NAME = "ODSTAVEC";
  style.FONT = "Arial CE";
  style.size = 10;
  style.HJUSTF = 1;
  style.HODSAZ = 2;
  style.HODSZ1 = 5;
  auto draw = [&](QPaintDevice& device) {
    QPainter qp(&device);
    TVykKresli p;
    p.SetDevice(&qp);
    p.styles.push_back(style);
    p.StyleFont("ODSTAVEC");
    p.tracing = true;
    std::string copy = text;
    p.DrawTextBox(copy.data(), int32_t(copy.size()), 0, 20, 30, 110, 200, true, 0);
    return p.trace;
  };
  QImage img = Page96();
  Lines screen = TraceLines(draw(img), 96);
  if (getenv("QVO_SAVE_PAGE")) img.save(QString::fromUtf8(getenv("QVO_SAVE_PAGE")));
  testkit::TempDir dir;
  std::string pdf = dir / "text.pdf";
  std::vector<TracedChar> printed;
  {
    QPdfWriter writer(QString::fromStdString(pdf));
    StartPdf(writer);
    printed = draw(writer);
  }
  Lines paper = TraceLines(printed, 600);
  ASSERT_GE(screen.size(), 6u);
  ASSERT_EQ(screen.size(), paper.size());
  for (size_t i = 0; i < screen.size(); ++i) {
    ASSERT_EQ(screen[i].size(), paper[i].size()) << i;
    for (size_t k = 0; k < screen[i].size(); ++k) EXPECT_EQ(screen[i][k].text, paper[i][k].text);
  }
  // The text layer of the PDF: the same words per line, each where the painter put it.
  std::string xml;
  ASSERT_EQ(testkit::RunProcess({"pdftotext", "-bbox-layout", pdf, dir / "text.html"}), 0);
  xml = testkit::ReadWholeFile(dir / "text.html");
  // Words grouped into lines by their top edge (a wide gap can split a line
  // into several of pdftotext's own), left to right.
  QRegularExpression wordRe("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
  std::vector<std::pair<double, Word>> words;
  auto it = wordRe.globalMatch(QString::fromStdString(xml));
  while (it.hasNext()) {
    auto w = it.next();
    words.push_back({w.captured(2).toDouble(), {w.captured(3).toStdString(), w.captured(1).toDouble() * 25.4 / 72}});
  }
  std::stable_sort(words.begin(), words.end(), [](const auto& a, const auto& b) {
    if (std::abs(a.first - b.first) > 1.0) return a.first < b.first;
    return a.second.xMm < b.second.xMm;
  });
  Lines found;
  double lastTop = -100;
  for (const auto& [top, w] : words) {
    if (std::abs(top - lastTop) > 1.0) found.emplace_back();
    lastTop = top;
    found.back().push_back(w);
  }
  if (found.size() != paper.size()) testkit::WriteWholeFile("/tmp/formlib_text.html", xml);
  ASSERT_EQ(found.size(), paper.size());
  for (size_t i = 0; i < paper.size(); ++i) {
    std::string a, b;
    for (const auto& w : found[i]) a += w.text + "|";
    for (const auto& w : paper[i]) b += w.text + "|";
    ASSERT_EQ(a, b) << "line " << i;
    for (size_t k = 0; k < paper[i].size(); ++k) {
      EXPECT_EQ(found[i][k].text, paper[i][k].text);
      EXPECT_NEAR(found[i][k].xMm, paper[i][k].xMm, 0.1) << found[i][k].text;
    }
  }
}

}  // namespace
}  // namespace qvo::formlib

namespace qvo::formlib {
namespace {

TEST(PainterText, VerticalTextRunsUpwards) {
  QImage img = Page96(300, 500);
  {
    QPainter qp(&img);
    TVykKresli p;
    p.SetDevice(&qp);
    TextStyle s;
    s.NAME = "SVISLY";
    s.FONT = "Arial CE";
    s.size = 12;
    s.SVISLE = 1;
    p.styles = {s};
    p.StyleFont("SVISLY");
    std::string text = "SVISLY TEXT";
    p.DrawTextBox(text.data(), int32_t(text.size()), 0, 20, 20, 30, 100, true, 0);
  }
  int minX = 10000, maxX = -1, minY = 10000, maxY = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 128) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
  ASSERT_GE(maxX, 0);
  EXPECT_GT(maxY - minY, 3 * (maxX - minX));  // the line runs along y
  EXPECT_GE(minX, 75);                        // inside the box, from its left edge
  EXPECT_LE(maxX, 114);
  EXPECT_GT(maxY, 300);                       // from the bottom of the box up
  EXPECT_LE(maxY, 378);
}

}  // namespace
}  // namespace qvo::formlib

namespace qvo::formlib {
namespace {

// Forms draw check boxes with the Wingdings face: its bytes are symbols, not
// letters of code page 1250, both in the widths the lines are laid out with
// and in what is printed.
TEST(PainterText, WingdingsBytesPrintAsTheirSymbols) {
  EXPECT_EQ(FaceCharToUnicode("Wingdings", 0xFE), u'\u2611');
  EXPECT_EQ(FaceCharToUnicode(" wingdings CE", 0xA8), u'\u25FB');
  EXPECT_EQ(FaceCharToUnicode("Wingdings", 'o'), u'\u25A1');
  EXPECT_EQ(FaceCharToUnicode("Wingdings", 0xFC), u'\u2714');
  EXPECT_EQ(FaceCharToUnicode("Arial CE", 0xFE), u'\u0163');  // ţ of code page 1250
  const DesignMetrics symbols = CurrentFontMetrics().Measure("Wingdings", false, false);
  const DesignMetrics letters = CurrentFontMetrics().Measure("Arial CE", false, false);
  EXPECT_NE(symbols.widths[0xFE], letters.widths[0xFE]);

  TextStyle style;
  style.NAME = "ZNAKY";
  style.FONT = "Wingdings";
  style.size = 12;
  testkit::TempDir dir;
  const std::string pdf = dir / "znaky.pdf";
  {
    QPdfWriter writer(QString::fromStdString(pdf));
    StartPdf(writer);
    QPainter qp(&writer);
    TVykKresli p;
    p.SetDevice(&qp);
    p.styles.push_back(style);
    p.StyleFont("ZNAKY");
    std::string text = "\xFE \xA8 o \xFC";
    p.DrawTextBox(text.data(), int32_t(text.size()), 0, 20, 30, 110, 200, true, 0);
  }
  ASSERT_EQ(testkit::RunProcess({"pdftotext", pdf, dir / "znaky.txt"}), 0);
  std::string printed = testkit::ReadWholeFile(dir / "znaky.txt");
  std::erase_if(printed, [](char c) { return c == ' ' || c == '\n' || c == '\f'; });
  EXPECT_EQ(printed, "\u2611\u25FB\u25A1\u2714");
}

}  // namespace
}  // namespace qvo::formlib
