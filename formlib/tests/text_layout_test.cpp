// Fonts measured from the Liberation files (checked against python3-fonttools),
// line breaking, tabs and paragraphs on fixed widths, formatting marks and the
// font table's limits.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <stdexcept>

#include "formlib/deklar.h"
#include "formlib/fonts.h"
#include "formlib/painter.h"
#include "formlib/tests/section_fixture.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"

namespace qvo::formlib {
namespace {

const char* kMetricsScript = R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
cmap = f.getBestCmap()
hmtx = f["hmtx"]
upem = f["head"].unitsPerEm
glyph0 = f.getGlyphOrder()[0]
def adv(g):
    return round(hmtx[g][0] * 2048 / upem)
out = []
for b in range(256):
    try:
        g = cmap.get(ord(bytes([b]).decode("cp1250")))
    except UnicodeDecodeError:
        g = None
    out.append(adv(g) if g else adv(glyph0))
out[255] = out[32]
os2, hhea = f["OS/2"], f["hhea"]
h = os2.usWinAscent + os2.usWinDescent
ext = max(0, hhea.lineGap - (h - (hhea.ascent - hhea.descent)))
print(round(h * 2048 / upem) + round(ext * 2048 / upem), *out)
)";

// The file of a family and style as fontconfig's own tool finds it.
std::string FcMatch(const std::string& pattern) {
  std::string out;
  EXPECT_EQ(testkit::RunProcess({"fc-match", "-f", "%{file}", pattern}, &out), 0) << pattern;
  return out;
}

TEST(Fonts, FacesResolveToLiberationFiles) {
  const struct {
    std::string face;
    bool bold, italic;
    const char* pattern;
  } cases[] = {
      {"Arial CE", false, false, "Liberation Sans:regular"},
      {"arial", true, true, "Liberation Sans:bold:italic"},
      {"Arial Narrow", true, false, "Liberation Sans Narrow:bold"},
      {"Times New Roman CE", false, true, "Liberation Serif:italic"},
      {"Courier New", false, false, "Liberation Mono:regular"},
      {"Lucida Console", false, false, "Liberation Mono:regular"},
      {"Wingdings", false, false, "DejaVu Sans:regular"},
      // Faces over 31 characters are cut before they are looked at.
      {std::string(31, ' ') + "Courier New", false, false, "Liberation Sans:regular"},
  };
  for (const auto& c : cases) {
    const std::string file = FontFileFor(c.face, c.bold, c.italic);
    EXPECT_EQ(file, FcMatch(c.pattern)) << c.face;
    EXPECT_TRUE(file.find("Liberation") != std::string::npos || file.find("DejaVu") != std::string::npos) << file;
  }
}

// A face whose file is not installed is said once per family and style, in
// Czech, and Liberation Sans of the same style lays the forms out instead of
// one width for every character.
TEST(Fonts, AMissingFaceIsReportedOnceAndLiberationSansStandsIn) {
  const std::string sans = FontFileFor("Arial", false, false);
  const std::string folder = sans.substr(0, sans.rfind('/') + 1);
  ASSERT_EQ(FontFileFor("Arial Narrow", false, false).find(folder), std::string::npos)
      << "the narrow face lies beside the others";
  ui::ScriptedUi ui;
  FcConfig* all = FcConfigGetCurrent();
  FcConfigReference(all);
  FcConfig* only = FcConfigCreate();  // Liberation Sans without its narrow face
  ASSERT_TRUE(FcConfigAppFontAddDir(only, reinterpret_cast<const FcChar8*>(folder.c_str())));
  ASSERT_TRUE(FcConfigSetCurrent(only));
  FcConfigDestroy(only);
  ResetFontFiles();
  const std::string narrow = FontFileFor("Arial Narrow", false, false);
  const DesignMetrics m = CurrentFontMetrics().Measure("Arial Narrow CE", false, false);
  const std::string narrowBold = FontFileFor("Arial Narrow", true, false);
  FontFileFor("Arial Narrow", false, false);
  const DesignMetrics sansMetrics = CurrentFontMetrics().Measure("Arial", false, false);
  FcConfigSetCurrent(all);
  FcConfigDestroy(all);
  ResetFontFiles();

  EXPECT_EQ(narrow, sans);
  EXPECT_EQ(narrowBold, FontFileFor("Arial", true, false));
  EXPECT_EQ(m.widths, sansMetrics.widths);
  EXPECT_NE(m.widths['i'], m.widths['W']);
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{
                            Cz("Písmo Liberation Sans Narrow není nainstalováno. Formuláře se vysází písmem "
                               "Liberation Sans, řádky se proto mohou lámat jinak."),
                            Cz("Písmo Liberation Sans Narrow tučné není nainstalováno. Formuláře se vysází písmem "
                               "Liberation Sans tučné, řádky se proto mohou lámat jinak.")}));
}

// Without the file the symbol face stands for, its texts are laid out in
// Liberation Sans too: the widths of its symbols there are not those of
// the letters, and measuring it first leaves the letters of every other face
// of that file their own widths.
TEST(Fonts, TheSymbolFaceOverTheSameFileLeavesTheLettersTheirWidths) {
  const std::string sans = FontFileFor("Arial", false, false);
  const std::string folder = sans.substr(0, sans.rfind('/') + 1);
  ASSERT_EQ(FontFileFor("Wingdings", false, false).find(folder), std::string::npos)
      << "the symbols' file lies beside the letters'";
  ResetFontFiles();
  const DesignMetrics letters = CurrentFontMetrics().Measure("Arial", false, false);
  ui::ScriptedUi ui;
  FcConfig* all = FcConfigGetCurrent();
  FcConfigReference(all);
  FcConfig* only = FcConfigCreate();  // Liberation alone
  ASSERT_TRUE(FcConfigAppFontAddDir(only, reinterpret_cast<const FcChar8*>(folder.c_str())));
  ASSERT_TRUE(FcConfigSetCurrent(only));
  FcConfigDestroy(only);
  ResetFontFiles();
  const std::string symbolFile = FontFileFor("Wingdings", false, false);
  const DesignMetrics symbols = CurrentFontMetrics().Measure("Wingdings", false, false);
  const DesignMetrics after = CurrentFontMetrics().Measure("Arial", false, false);
  FcConfigSetCurrent(all);
  FcConfigDestroy(all);
  ResetFontFiles();

  EXPECT_EQ(symbolFile, sans);
  EXPECT_EQ(after.widths, letters.widths);
  EXPECT_NE(symbols.widths, letters.widths);
  EXPECT_EQ(ui.Texts().size(), 1u);
}

// Font tables with offsets that point outside them, or that wrap when added,
// give no glyph and read nothing outside the table.
TEST(Fonts, CmapOffsetsAreCheckedBeforeUse) {
  auto be16 = [](std::string& t, size_t at, uint16_t v) {
    if (t.size() < at + 2) t.resize(at + 2, '\0');
    t[at] = char(v >> 8);
    t[at + 1] = char(v & 0xFF);
  };
  // One record (3, 1) whose subtable offset is 0xFFFFFFF0 (negative as 32 bits).
  std::string far;
  be16(far, 2, 1);
  be16(far, 4, 3);
  be16(far, 6, 1);
  be16(far, 8, 0xFFFF);
  be16(far, 10, 0xFFF0);
  // A format 4 subtable whose range offset points past the table.
  std::string past;
  be16(past, 2, 1);
  be16(past, 4, 3);
  be16(past, 6, 1);
  be16(past, 10, 12);
  be16(past, 12, 4);
  be16(past, 18, 2);              // one segment
  be16(past, 26, 0xFFFF);         // end
  be16(past, 30, 0);              // start
  be16(past, 32, 0);              // delta
  be16(past, 34, 0xFFFE);         // range offset
  for (const std::string& table : {far, past})
    for (uint32_t u : {0u, 0x41u, 0xFFFFu}) EXPECT_EQ(CmapGlyph(QByteArray::fromStdString(table), u), 0u);
}

TEST(Fonts, DesignMetricsEqualTheFontFiles) {
  struct Face {
    const char* face;
    bool bold, italic;
  };
  for (const Face& f : std::vector<Face>{{"Arial CE", false, false},
                                         {"Arial CE", true, false},
                                         {"Arial", false, true},
                                         {"Arial", true, true},
                                         {"Times New Roman CE", false, false},
                                         {"Times New Roman CE", true, false},
                                         {"Courier New CE", false, false},
                                         {"Arial Narrow", false, false}}) {
    std::string out;
    ASSERT_EQ(testkit::RunPython(kMetricsScript, {FontFileFor(f.face, f.bold, f.italic)}, &out), 0);
    std::istringstream in(out);
    DesignMetrics want;
    in >> want.designHeight;
    for (auto& w : want.widths) in >> w;
    DesignMetrics got = CurrentFontMetrics().Measure(f.face, f.bold, f.italic);
    EXPECT_EQ(got.designHeight, want.designHeight) << f.face;
    EXPECT_EQ(got.widths, want.widths) << f.face << f.bold << f.italic;
  }
  DesignMetrics sans = CurrentFontMetrics().Measure("Arial CE", false, false);
  EXPECT_EQ(sans.designHeight, 2355);
  EXPECT_NEAR(TVykKresli::DesignToMmSize(2355, 10), 4.0566, 0.00005);
  TVykKresli p;
  p.StyleFont("");
  p.styles[0].size = 10;
  p.StyleFont("STANDARD");
  EXPECT_NEAR(p.fonts[size_t(p.currentFont)].lineHeight, 3.8132, 0.00005);
}

// Every character 1024 units wide: 1.7639 mm at 10 points.
class FixedWidths : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFontMetricsProvider(std::make_shared<FixedFontMetrics>(1024, 2048));
    AddStandardStyle(p, 10);
    p.StyleFont("STANDARD");
  }
  void TearDown() override { SetFontMetricsProvider(nullptr); }

  // Breaks Text in Width: the lines as they were cut.
  std::vector<std::string> Lines(std::string text, float width, char fill = 0) {
    std::vector<std::string> lines;
    FontState s;
    int32_t at = 0;
    while ((at < int32_t(text.size()) || fill) && lines.size() < 20) {
      std::string line;
      int32_t next = 0;
      bool cr = false;
      float w = width;
      p.BreakLine(line, next, cr, w, 0, text.data() + at, int32_t(text.size()) - at, fill, s);
      lines.push_back(line);
      at += next;
      if (fill) break;
    }
    return lines;
  }
  TVykKresli p;
};

TEST_F(FixedWidths, BreakLineCases) {
  const float c = TVykKresli::DesignToMmSize(1024, 10);  // one character
  // 50 mm offer 49.5 mm: 28 characters fit, the 29th not.
  EXPECT_EQ(Lines(std::string(30, 'x'), 50), (std::vector<std::string>{std::string(28, 'x'), "xx"}));
  struct Case {
    std::string text;
    float chars;  // width in characters
    std::vector<std::string> lines;
  };
  std::vector<Case> cases = {
      {"aaaa bbbb", 7.5f, {"aaaa", "bbbb"}},           // the blank is dropped
      {"aa,bb cc", 7.5f, {"aa,bb", "cc"}},             // the blank after the comma wins
      {"aa bb,cc", 7.5f, {"aa bb,", "cc"}},            // the comma after the blank wins and stays
      {"abcdefghij", 4.5f, {"abcd", "efgh", "ij"}},     // a word longer than the line is cut
      {"ab\r\ncd", 20, {"ab", "cd"}},                  // CR LF ends a line
      {" abcdef", 4.5f, {" abc", "def"}},              // a blank at the start is no candidate
      {"x", 0.2f, {"x"}},                              // at least one character per line
  };
  for (const auto& k : cases)
    EXPECT_EQ(Lines(k.text, k.chars * c / 0.99f + 0.001f), k.lines) << k.text;
  // A fill character fills the line up to the width.
  EXPECT_EQ(Lines("ab", 5.5f * c / 0.99f, '.'), (std::vector<std::string>{"ab..."}));
  // At most 510 characters per line.
  EXPECT_EQ(Lines(std::string(600, 'x'), 5000)[0].size(), 510u);
}

TEST_F(FixedWidths, NextTab) {
  EXPECT_FLOAT_EQ(p.NextTab(0, 3), 10);
  // A tab at 9.95 mm: 10 mm is nearer than a blank (1.76 mm), so 20 mm.
  EXPECT_FLOAT_EQ(p.NextTab(0, 9.95f), 20);
  EXPECT_FLOAT_EQ(p.NextTab(5, 3), 5);  // the width after the tab, from its origin
  SetFontMetricsProvider(std::make_shared<FixedFontMetrics>(10, 2048));
  TVykKresli q;
  q.StyleFont("X");
  EXPECT_FLOAT_EQ(q.NextTab(0, 9.95f), 10);  // a blank narrower than 0.05 mm
  q.SetTabStep(25);
  EXPECT_FLOAT_EQ(q.NextTab(0, 1), 25);
}

TEST_F(FixedWidths, DrawTextBoxSkipsLimitsAndAlwaysEnds) {
  const float c = TVykKresli::DesignToMmSize(1024, 10);
  std::string text = "aaaa bbbb cccc dddd eeee";
  p.DrawTextBox(text.data(), 65535, 2, 0, 0, 5 * c / 0.99f, 100, true, 0);
  EXPECT_EQ(p.boxSkipped, 2);
  EXPECT_EQ(p.boxLines, 3);
  EXPECT_EQ(p.boxConsumed, int32_t(text.size()));
  float lh = p.fonts[size_t(p.currentFont)].lineHeight;
  EXPECT_NEAR(p.boxPosition, 3 * lh, 1e-4);
  // The line limit draws only what fits the box's height.
  p.lineLimit = true;
  p.DrawTextBox(text.data(), 65535, 0, 0, 0, 5 * c / 0.99f, 2.5f * lh, true, 0);
  EXPECT_EQ(p.boxLines, 2);
  p.lineLimit = false;
  // Fill mode stops when the next line would leave the box.
  p.DrawTextBox(text.data(), 0, 0, 0, 0, 5 * c / 0.99f, 3.5f * lh, true, '.');
  EXPECT_EQ(p.boxLines, 3);
  // A style of size 0 has lines of no height: fill mode must still end.
  p.styles[0].size = 0;
  p.StyleFont("STANDARD");
  p.DrawTextBox(text.data(), 0, 0, 0, 0, 20, 30, true, '.');
  EXPECT_LE(p.boxLines, 1);
  p.DrawTextBox(text.data(), 65535, 0, 0, 0, 20, 30, false, 0);
  EXPECT_EQ(p.boxConsumed, int32_t(text.size()));
}

// A line is measured in the font in force where it starts, whatever walked
// the text before: the line breaker that resumes after a blank behind which
// a mark already changed the font, and the walk that counts the lines of a
// limited box or of a vertically centred one, must not leave the next line
// measured in the font of a later mark.
TEST_F(FixedWidths, LinesAreMeasuredInTheFontWhereTheyStart) {
  const float c = TVykKresli::DesignToMmSize(1024, 10);
  // "aa bb" at 10 points, then 20 points for "c": the blank breaks, then
  // "bb" and the double-wide "c" share the second line of 5 characters
  // (measured in the later font, "bb" alone would fill it).
  const std::string marked = "aa bb\x01\x01H20\x02" "c";
  const float width = 5 * c / 0.99f + 0.001f;
  std::string text = marked;
  const std::vector<std::string> lines = Lines(marked, width);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(StripMarks(lines[1], 100), "bbc");
  p.StyleFont("STANDARD");
  EXPECT_EQ(p.CountLines(text.data(), int32_t(text.size()), width), 2);
  struct Case {
    const char* name;
    bool limit, centre, measuredFirst;
  };
  for (const Case& k : {Case{"plain", false, false, false}, Case{"line limit", true, false, false},
                        Case{"vertically centred", false, true, false}, Case{"measured first", false, false, true}}) {
    p.StyleFont("STANDARD");
    const int32_t standard = p.currentFont;
    p.lineLimit = k.limit;
    p.styles[0].VCENTR = k.centre;
    text = marked;
    if (k.measuredFirst) {
      // Measuring leaves the font current as it found it.
      FontState s;
      p.InitFontState(s);
      p.TextHeight(s, text.data(), int32_t(text.size()), width);
      EXPECT_EQ(p.currentFont, standard);
      float w = 0, h = 0;
      p.MeasureText(w, h, text.data(), int32_t(text.size()));
      p.CountLines(text.data(), int32_t(text.size()), width);
      EXPECT_EQ(p.currentFont, standard);
      text = marked;
    }
    p.DrawTextBox(text.data(), int32_t(text.size()), 0, 0, 0, width, 100, false, 0);
    EXPECT_EQ(p.boxLines, 2) << k.name;
    EXPECT_EQ(p.boxConsumed, int32_t(marked.size())) << k.name;
  }
  p.lineLimit = false;
  p.styles[0].VCENTR = false;
}

TEST_F(FixedWidths, MarksSwitchFontsAndAreRewritten) {
  // Superscript at 12 points uses an 8-point font.
  p.styles[0].size = 12;
  p.StyleFont("STANDARD");
  std::string text = "a\x01\x01S\x02" "b\x01\x01" "B\x02\x01\x01" "FTimes New Roman CE\x02" "c";
  FontState s;
  p.InitFontState(s);
  int32_t len = 0;
  int idx = p.ApplyMark(s, len, text.data() + 1, int32_t(text.size()) - 1);
  EXPECT_EQ(len, 4);
  EXPECT_EQ(TVykKresli::EffectiveSize(s), 8);
  EXPECT_EQ(s.size, 12);
  EXPECT_EQ(text[2], char(idx + 3));  // a single mark: the switch itself
  // A chain of two marks: the first carries nothing, the last the font.
  int idx2 = p.ApplyMark(s, len, text.data() + 6, int32_t(text.size()) - 6);
  EXPECT_EQ(len, 4 + 22);
  EXPECT_EQ(text[7], '\x02');
  EXPECT_EQ(text[11], char(idx2 + 3));
  EXPECT_EQ(p.fonts[size_t(idx2)].face, "Times New Roman CE");
  EXPECT_EQ(p.fonts[size_t(idx2)].bold, 1);
  EXPECT_EQ(p.fonts[size_t(idx2)].sup, 1);
  // Read again, the rewritten chain switches at once.
  FontState again;
  p.InitFontState(again);
  EXPECT_EQ(p.ApplyMark(again, len, text.data() + 6, int32_t(text.size()) - 6), idx2);
  EXPECT_EQ(len, 4 + 22);
}

// Drawing rewrites a chain of marks so that later passes switch at once (the
// first mark's second character becomes 2): stripped afterwards, the text
// keeps none of the marks' bytes.
TEST_F(FixedWidths, MarksRewrittenByDrawingAreStrippedWhole) {
  std::string text = "\x01\x01" "B\x02\x01\x01" "U\x02" "Ano";
  const std::string before = StripMarks(text, 65535);
  FontState s;
  p.InitFontState(s);
  int32_t len = 0;
  p.ApplyMark(s, len, text.data(), int32_t(text.size()));
  ASSERT_EQ(text[1], '\x02');  // rewritten
  EXPECT_EQ(before, "Ano");
  EXPECT_EQ(StripMarks(text, 65535), "Ano");
  EXPECT_EQ(StripMarks("x\x01\x02", 65535), "x");  // a mark cut at the end
}

// Without a current font a marked text is laid out without one: the marks
// are passed over and the characters have no width.
TEST(TextLayout, AMarkedTextIsMeasuredWithoutACurrentFont) {
  TVykKresli q;
  std::string text = "a\x01\x01" "B\x02" "b";
  std::string line;
  int32_t next = 0;
  bool cr = false;
  float width = 50;
  FontState s;
  q.BreakLine(line, next, cr, width, 0, text.data(), int32_t(text.size()), 0, s);
  EXPECT_EQ(next, int32_t(text.size()));
  EXPECT_EQ(line, text);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(q.currentFont, -1);
}

// A mark without its kind (its second character 0) cannot be laid out: an
// exception that fails the export in hand, never the end of the program.
TEST_F(FixedWidths, AMarkWithoutItsKindFailsTheLayout) {
  std::string text("a\x01\x00" "b", 4);
  FontState s;
  p.InitFontState(s);
  int32_t len = 0;
  EXPECT_THROW(p.ApplyMark(s, len, text.data() + 1, 3), std::runtime_error);
}

// Drawing rewrites a bold mark to the switch byte of the font it resolves
// to (index + 3): for the fonts 6, 7 and 10 that byte is a TAB, an LF and a
// CR. Drawn once and again (now from the rewritten bytes), the line keeps
// its characters and places, with no tab jump and no stray kind letter.
TEST_F(FixedWidths, AMarkRewrittenToAControlByteIsNoTabNorLineEnd) {
  const float c = TVykKresli::DesignToMmSize(1024, 10);
  for (int target : {6, 7, 10}) {
    TVykKresli q;
    AddStandardStyle(q, 10);
    q.SetResolution(254, 254);
    q.StyleFont("STANDARD");
    // Styles of other sizes fill the table up to the target font.
    for (int size = 11; int(q.fonts.size()) < target; ++size) {
      TextStyle s;
      s.NAME = "S" + std::to_string(size);
      s.FONT = "Arial CE";
      s.size = uint16_t(size);
      q.styles.push_back(s);
      q.StyleFont(s.NAME);
    }
    ASSERT_EQ(int(q.fonts.size()), target);
    q.tracing = true;
    std::string text = "ab \x01\x01" "B\x02" "cd";
    for (int round = 0; round < 2; ++round) {
      q.trace.clear();
      q.StyleFont("STANDARD");
      q.DrawTextBox(text.data(), int32_t(text.size()), 0, 10, 10, 100, 100, true, 0);
      ASSERT_EQ(text[4], char(target + 3)) << target;
      EXPECT_EQ(q.boxLines, 1) << target << " round " << round;
      std::string drawn;
      for (const auto& k : q.trace) drawn.push_back(char(k.c));
      ASSERT_EQ(drawn, "ab cd") << target << " round " << round;
      // "c" stands right after the blank, on the line of "a".
      EXPECT_NEAR((q.trace[3].x - q.trace[0].x) / 10.0f, 3 * c, 0.2f) << target << " round " << round;
      EXPECT_EQ(q.trace[3].y, q.trace[0].y) << target << " round " << round;
    }
  }
}

TEST_F(FixedWidths, TheFontTableHoldsAtMost254Fonts) {
  for (int size = 1; p.fonts.size() < 254; ++size) {
    FontState r;
    r.valid = true;
    r.size = uint16_t(size + 20);
    p.GetFont(r, "Arial CE");
  }
  FontState r;
  r.valid = true;
  r.size = 999;
  EXPECT_EQ(p.GetFont(r, "Arial CE"), 0);  // the 255th request reuses font 0
  EXPECT_EQ(p.fonts.size(), 254u);
  // A mark that selects font 253 (size 273) would need the switch byte 256:
  // the chain is left as it is, and still selects font 253 when read again.
  ASSERT_EQ(p.fonts[253].size, 273);
  std::string text = "\x01\x01H273\x02";
  for (int round = 0; round < 2; ++round) {
    p.FontByIndex(0);
    FontState s;
    p.InitFontState(s);
    int32_t len = 0;
    EXPECT_EQ(p.ApplyMark(s, len, text.data(), int32_t(text.size())), 253);
    EXPECT_EQ(len, 7);
    EXPECT_EQ(text[1], '\x01');
  }
}

// Styles are looked up by name in capitals, the first of a name found,
// whatever was added to the table between look-ups or put in its place.
TEST_F(FixedWidths, StylesAreFoundByNameAsTheTableChanges) {
  auto style = [](const std::string& name, uint16_t size) {
    TextStyle s;
    s.NAME = name;
    s.FONT = "Arial CE";
    s.size = size;
    return s;
  };
  TVykKresli q;
  for (int i = 0; i < 300; ++i) q.styles.push_back(style("STYL" + std::to_string(i), 10));
  q.styles.push_back(style("styl7", 12));
  struct Case {
    std::string name;
    int32_t found;
  } cases[] = {{"STYL0", 0}, {"styl299", 299}, {"Styl7", 7}, {"STYL300", 301 + 2}};
  for (const Case& c : cases) EXPECT_EQ(q.FindStyle(c.name), c.found) << c.name;
  // Appended after a look-up, one at a time and many at once.
  q.styles.push_back(style("NOVY", 9));
  EXPECT_EQ(q.FindStyle("novy"), 301);
  for (int i = 300; i < 600; ++i) q.styles.push_back(style("STYL" + std::to_string(i), 11));
  EXPECT_EQ(q.FindStyle("STYL300"), 302);
  EXPECT_EQ(q.FindStyle("STYL599"), 601);
  // The table put in the place of another, of one size and of the same size.
  q.styles = {style("JEDEN", 10)};
  EXPECT_EQ(q.FindStyle("JEDEN"), 0);
  EXPECT_EQ(q.FindStyle("STYL0"), 1 + 2);
  q.styles = {style("DRUHY", 10)};
  EXPECT_EQ(q.FindStyle("druhy"), 0);
  EXPECT_EQ(q.FindStyle("JEDEN"), 1 + 2);
}

TEST_F(FixedWidths, StylesFoundNowhereAreMade) {
  TVykKresli q;
  q.StyleFont("NEZNAMY");
  ASSERT_EQ(q.styles.size(), 1u);
  EXPECT_EQ(q.styles[0].FONT, "Arial CE");
  EXPECT_EQ(q.styles[0].size, 11);
  q.StyleFont("");
  EXPECT_EQ(q.styles[size_t(q.currentStyle)].NAME, "STANDARD");
  EXPECT_EQ(q.FindStyle("neznamy"), 0);
  EXPECT_EQ(q.FindStyle("JINY"), 4);  // count + 2: beyond the table
}

}  // namespace
}  // namespace qvo::formlib
