// What a read of a form takes from the allocator, measured against what it
// charged to its bound. The program counts its allocations
// (testkit/alloc/counting.h): the peak of the bytes alive above those alive
// at a measure's start, and the bytes taken in all.
//
// Inputs: every seed and corpus file of the form library's fuzz targets,
// run through the targets' own entry points, and the test kit's forms that
// repeat, nest and refer to each other, read and drawn. A read may take at
// most a fixed multiple of what it charged, and, charging no more than its
// bound, it so stays within a multiple of the bound.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "formlib/deklar.h"
#include "formlib/document.h"
#include "formlib/duty.h"
#include "formlib/fonts.h"
#include "formlib/keytable.h"
#include "formlib/painter.h"
#include "formlib/readbudget.h"
#include "formlib/statement.h"
#include "formlib/styles.h"
#include "formlib/ziparch.h"
#include "platform/scripted_ui.h"
#include "testkit/alloc/counting.h"
#include "testkit/deftext.h"
#include "testkit/formshapes.h"
#include "testkit/keylimits.h"
#include "testkit/process.h"

// The form library's fuzz targets, built into this program under names of
// their own.
#define QVO_TARGETS(X) X(formlib_exports) X(formlib_freesection) X(formlib_section) X(formlib_statement) \
  X(formlib_tables) X(formlib_texts)
#define QVO_DECLARE(n)                                   \
  extern "C" int Run_##n(const uint8_t*, size_t);         \
  extern "C" int Seed_##n(int*, char***);
QVO_TARGETS(QVO_DECLARE)

namespace qvo::formlib {
namespace {

namespace counting = testkit::alloc;

// Runs Body inside a read bound of its own and measures it.
counting::Measure Measured(const std::function<void()>& body) {
  ReadBudgetScope bound;
  counting::Measure m = counting::Counted(body);
  m.charged = ReadBudgetTaken();
  return m;
}

void Check(const std::string& reader, const std::string& input, size_t size, const counting::Measure& m,
           counting::Ratios& worst) {
  worst.Check(reader, input, size, m, ReadBudgetScope::kBytes);
}

TEST(ReadAllocation, FuzzCorporaTakeAFixedMultipleOfTheirCharge) {
  testkit::TempDir dir;
  ui::ScriptedUi ui;
#define QVO_ENTRY(n) {#n, Run_##n, Seed_##n},
  const counting::FuzzTarget targets[] = {QVO_TARGETS(QVO_ENTRY)};
  counting::Ratios worst;
  for (const counting::FuzzTarget& t : targets)
    counting::ForEachFuzzInput(t, dir.path() + "/" + t.name, [&](const std::string& name, const std::string& bytes) {
      ui.Clear();
      const counting::Measure m = Measured([&] { t.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); });
      Check(t.name, name, bytes.size(), m, worst);
    });
  worst.Report();
}

// The test kit's forms that fan out, each read as the program opens a
// statement and its pages drawn.
TEST(ReadAllocation, FormsThatFanOutTakeAFixedMultipleOfTheirCharge) {
  namespace shapes = testkit::formshapes;
  testkit::TempDir dir;
  ui::ScriptedUi ui;
  SetFontMetricsProvider(std::make_shared<FixedFontMetrics>(900, 2000));
  const std::string f = dir.path();
  SetFolders(f);
  const std::vector<std::pair<const char*, std::function<std::string()>>> forms = {
      {"nested free sections", [&] { return shapes::NestedFreeSections(f, 4, 50, 10); }},
      {"one section placed 200 times", [&] { return shapes::RepeatedSection(f, 200, 200); }},
      {"a far field placed 50 times", [&] { return shapes::SectionNamingAFarField(f, 50, 9999); }},
      {"tables naming a far field", [&] { return shapes::TablesNamingAFarField(f, 1000, 4, 99999); }},
      {"BolSkuB=10000 placed 500 times", [&] { return shapes::PlacedSection(f, 500, {.bolSkuB = 10000}); }},
      {"header notes placed 500 times", [&] { return shapes::PlacedSection(f, 500, {.headerNotes = 5000}); }},
      {"CharP 1000 times placed 500 times", [&] { return shapes::PlacedSection(f, 500, {.charP = 1000}); }},
      {"VysvLokC=10000 placed 500 times", [&] { return shapes::PlacedSection(f, 500, {.explanations = 10000}); }},
      {"mutations of VytkC=10000 placed 10 times",
       [&] { return shapes::PlacedSection(f, 10, {.mutations = 1000, .vytkC = 10000}); }},
      {"MOblaB=10000 placed 500 times", [&] { return shapes::PlacedFreeSection(f, 500, 10000, 0); }},
      {"free-section VysvLokC=10000 placed 500 times", [&] { return shapes::PlacedFreeSection(f, 500, 0, 10000); }},
      {"lines of Bodu=100000", [&] { return shapes::LinesWithoutPoints(f, 100, 100000); }},
      {"areas and rulers", [&] { return shapes::AreasAndRulers(f, 2000, 200); }},
      {"parts naming no part", [&] { return shapes::PartsNamingNoPart(f, 100, 100); }},
      {"a section cut into one-cell parts", [&] { return shapes::SectionCutIntoCells(f, 300, 300); }},
      {"a mutation keeping 1 of 5000 rows placed 4 times", [&] { return shapes::MutationKeepingRows(f, 4, 5000, 1); }},
      {"500 sections sharing an extension number", [&] { return shapes::SectionsSharingAnExtensionNumber(f, 500); }},
  };
  counting::Ratios worst;
  for (const auto& [what, write] : forms) {
    const std::string path = write();
    const size_t size = std::filesystem::file_size(path);
    ui.Clear();
    const counting::Measure m = Measured([&] {
      // A read the program refuses is measured as far as it went.
      TVykKresli painter;
      TVykaz v(&painter, 3);
      v.fileName = path;
      if (v.ReadDefinition() != 0) return;
      QImage image(400, 560, QImage::Format_RGB32);
      QPainter device(&image);
      painter.SetDevice(&device);
      for (int32_t p = 0; p < v.doc.count; ++p) v.DrawPage(p);
      painter.ReleasePainterDC();
    });
    Check("statement", what, size, m, worst);
  }
  worst.Report();
}

// A section file and a free section's contents with one key of their key
// tables at its limit, each placed 50 times by a statement, read and drawn:
// a key added to a table is measured here without a case of its own.
TEST(ReadAllocation, EveryKeyOfAPlacedSectionAtItsLimitTakesAFixedMultipleOfItsCharge) {
  namespace shapes = testkit::formshapes;
  testkit::TempDir dir;
  ui::ScriptedUi ui;
  SetFontMetricsProvider(std::make_shared<FixedFontMetrics>(900, 2000));
  counting::Ratios worst;
  int inputs = 0;
  for (const ReaderKeys& r : FormReaderKeys()) {
    const bool section = std::string(r.reader) == "section";
    if (!section && std::string(r.reader) != "free-section") continue;
    testkit::keylimits::ForEachAlone(r, [&](const testkit::keylimits::Input& in) {
      const std::string f = dir.path() + "/" + std::to_string(++inputs);
      const std::string path =
          section ? shapes::PlacedSectionText(f, 50, in.text) : shapes::PlacedFreeSectionText(f, 50, in.text);
      SetFolders(f + "/");
      ui.Clear();
      const counting::Measure m = Measured([&] {
        TVykKresli painter;
        TVykaz v(&painter, 3);
        v.fileName = path;
        if (v.ReadDefinition() != 0) return;
        QImage image(400, 560, QImage::Format_RGB32);
        QPainter device(&image);
        painter.SetDevice(&device);
        for (int32_t p = 0; p < v.doc.count; ++p) v.DrawPage(p);
        painter.ReleasePainterDC();
      });
      Check(std::string(r.reader) + " placed 50 times", in.name, in.text.size(), m, worst);
    });
  }
  EXPECT_GT(inputs, 0);
  worst.Report();
}

// The reporting-duty rules: a stratum, a list of sub-criteria and a row are
// each a record of tens of bytes from an entry of two or three, so that a
// statement of a few kilobytes zipped would list millions of them.
TEST(ReadAllocation, DutyRulesTakeAFixedMultipleOfTheirCharge) {
  auto repeat = [](const std::string& s, int n) {
    std::string r;
    r.reserve(s.size() * size_t(n));
    for (int i = 0; i < n; ++i) r += s;
    return r;
  };
  const std::string subs = repeat("SubKrit= * ", 500);
  const std::string rows = repeat("Radek=\"1\",\"\" ", 255);
  const std::vector<std::pair<const char*, std::string>> inputs = {
      {"StratC=1000000 of bare strata", "  StratC=1000000\r\n  *\r\n" + repeat("* ", 1000000) + "  *\r\n)"},
      {"strata of 500 sub-criteria twice",
       "  StratC=400\r\n  *\r\n" + repeat("StKrit= " + subs + "* StKritPred= " + subs + "* * ", 400) + "  *\r\n)"},
      {"sub-criteria of 255 rows",
       "  Plosne= " + repeat("SubKrit= " + rows + "* ", 500) + "*\r\n  StratC=0\r\n  *\r\n  *\r\n)"},
  };
  counting::Ratios worst;
  for (const auto& [what, text] : inputs) {
    const counting::Measure m = Measured([&] {
      TBufFil f;
      f.OpenMemory(text);
      TVykazPov pov;
      int err = 0;
      pov.Read(f, err);
    });
    Check("duty rules", what, text.size(), m, worst);
    ClearLibError();
  }
  worst.Report();
}

// A member of a few bytes whose directory claims many megabytes is damaged:
// opening it takes no room for the claim before the data show it false.
TEST(ReadAllocation, AMemberClaimingMoreThanItPacksTakesNoRoomForTheClaim) {
  testkit::TempDir dir;
  const std::string path = dir / "forms.zip";
  for (bool deflate : {true, false}) {
    testkit::deftext::WriteZip(path, {{"vod/a.w01", "ahoj!"}}, deflate);
    std::string zip = testkit::ReadWholeFile(path);
    // The unpacked size in the central directory: 60 MB.
    const size_t central = zip.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    const uint32_t claim = 60u << 20;
    for (size_t i = 0; i < 4; ++i) zip[central + 24 + i] = char((claim >> (8 * i)) & 0xFF);
    testkit::WriteWholeFile(path, zip);
    TZipArch arch;
    ASSERT_EQ(arch.OpenArchive(path), 0);
    int handle = 0, result = 0;
    const counting::Measure m = counting::Counted([&] { result = arch.OpenMember("vod/a.w01", handle); });
    EXPECT_NE(result, 0) << deflate;
    EXPECT_LT(m.peak, 1 << 20) << deflate;
    ClearLibError();
  }
}

// A list of styles merged into a table outside any read of a form: the
// bytes it takes grow with the list, not with the list times the table.
TEST(ReadAllocation, MergingAStyleListTakesBytesInProportionToIt) {
  auto merged = [](int n) {
    std::vector<testkit::deftext::Style> list;
    for (int i = 0; i < n; ++i) {
      testkit::deftext::Style s;
      s.name = "STYL" + std::to_string(i);
      s.font = "Arial";
      list.push_back(s);
    }
    const std::string text = testkit::deftext::StyleList(list);
    std::vector<TextStyle> table;
    std::vector<StyleRename> renames;
    const counting::Measure m = counting::Counted([&] {
      TBufFil f;
      f.OpenMemory(text);
      EXPECT_EQ(MergeStyles(f, table, renames, false, ""), 0);
    });
    EXPECT_EQ(table.size(), size_t(n));
    return m.total;
  };
  const int64_t small = merged(1000), large = merged(8000);
  EXPECT_LT(large, 12 * small) << small << " bytes for 1000 styles, " << large << " for 8000";
}

}  // namespace
}  // namespace qvo::formlib
