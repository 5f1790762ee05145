// What a read of a form takes from the allocator, measured against what it
// charged to its bound. This program replaces the allocator (malloc and
// with it operator new, and Qt's containers and images) with one that counts
// the bytes taken while a measure is open: the peak of the bytes alive above
// those alive at its start, and the bytes taken in all.
//
// Inputs: every seed and corpus file of the form library's fuzz targets,
// run through the targets' own entry points, and the test kit's forms that
// repeat, nest and refer to each other, read and drawn. A read may take at
// most a fixed multiple of what it charged, and, charging no more than its
// bound, it so stays within a multiple of the bound.
#include <gtest/gtest.h>
#include <malloc.h>
#include <stdlib.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "formlib/deklar.h"
#include "formlib/document.h"
#include "formlib/fonts.h"
#include "formlib/painter.h"
#include "formlib/readbudget.h"
#include "formlib/statement.h"
#include "platform/scripted_ui.h"
#include "testkit/formshapes.h"
#include "testkit/process.h"

extern "C" {
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {

std::atomic<bool> g_counting{false};
std::atomic<int64_t> g_live{0}, g_peak{0}, g_total{0};

void Took(void* p) {
  if (!p || !g_counting.load(std::memory_order_relaxed)) return;
  const int64_t n = int64_t(malloc_usable_size(p));
  g_total += n;
  const int64_t live = g_live += n;
  int64_t peak = g_peak.load();
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
}

void Gave(void* p) {
  if (p && g_counting.load(std::memory_order_relaxed)) g_live -= int64_t(malloc_usable_size(p));
}

}  // namespace

extern "C" {
void* malloc(size_t n) {
  void* p = __libc_malloc(n);
  Took(p);
  return p;
}
void free(void* p) {
  Gave(p);
  __libc_free(p);
}
void* calloc(size_t n, size_t size) {
  void* p = __libc_calloc(n, size);
  Took(p);
  return p;
}
void* realloc(void* old, size_t n) {
  Gave(old);
  void* p = __libc_realloc(old, n);
  // A failed realloc keeps the old block.
  Took(p ? p : (n ? old : nullptr));
  return p;
}
void* memalign(size_t align, size_t n) {
  void* p = __libc_memalign(align, n);
  Took(p);
  return p;
}
void* aligned_alloc(size_t align, size_t n) { return memalign(align, n); }
int posix_memalign(void** out, size_t align, size_t n) {
  void* p = memalign(align, n);
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
}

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

// What a read may take beyond a fixed multiple of its charge: the reader's
// own state (a page, a painter, buffers of the file) and the target's files.
constexpr int64_t kRatio = 8;
constexpr int64_t kSlackBytes = 4 << 20;

struct Measure {
  int64_t peak = 0, total = 0, charged = 0;
};

// Runs Body inside a read bound of its own and measures it.
Measure Measured(const std::function<void()>& body) {
  ReadBudgetScope bound;
  const int64_t base = g_live.load();
  g_peak = base;
  g_total = 0;
  g_counting = true;
  body();
  g_counting = false;
  return {g_peak.load() - base, g_total.load(), ReadBudgetTaken()};
}

struct Worst {
  double peakRatio = 0, totalRatio = 0, peakMb = 0;
  std::string peakInput;
  int inputs = 0;
};

double Ratio(int64_t bytes, int64_t charged) { return double(bytes) / double(std::max<int64_t>(charged, 1)); }

void Check(const std::string& reader, const std::string& input, size_t size, const Measure& m,
           std::map<std::string, Worst>& worst) {
  Worst& w = worst[reader];
  ++w.inputs;
  const int64_t above = m.peak - kSlackBytes - 4 * int64_t(size);
  w.peakMb = std::max(w.peakMb, double(m.peak) / 1e6);
  // Against a charge of a few bytes a ratio says more about the reader's own
  // state than about the file.
  if (m.charged >= 65536 && Ratio(m.peak, m.charged) > w.peakRatio) {
    w.peakRatio = Ratio(m.peak, m.charged);
    w.peakInput = input;
  }
  if (m.charged >= 65536) w.totalRatio = std::max(w.totalRatio, Ratio(m.total, m.charged));
  EXPECT_LE(above, kRatio * m.charged) << reader << " " << input << ": peak " << m.peak << " bytes, charged "
                                       << m.charged;
  EXPECT_LE(m.charged, ReadBudgetScope::kBytes) << reader << " " << input;
}

void Report(const std::map<std::string, Worst>& worst) {
  for (const auto& [reader, w] : worst)
    std::printf("ALLOC %s inputs=%d worst_peak_ratio=%.2f (%s) worst_total_ratio=%.2f largest_peak_mb=%.1f\n",
                reader.c_str(), w.inputs, w.peakRatio, w.peakInput.c_str(), w.totalRatio, w.peakMb);
}

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ReadAllocation, FuzzCorporaTakeAFixedMultipleOfTheirCharge) {
  testkit::TempDir dir;
  ui::ScriptedUi ui;
  struct Target {
    const char* name;
    int (*run)(const uint8_t*, size_t);
    int (*seed)(int*, char***);
  };
#define QVO_ENTRY(n) {#n, Run_##n, Seed_##n},
  const Target targets[] = {QVO_TARGETS(QVO_ENTRY)};
  std::map<std::string, Worst> worst;
  for (const Target& t : targets) {
    const std::string seeds = dir.path() + "/" + t.name;
    ::setenv("QVO_FUZZ_SEED_DIR", seeds.c_str(), 1);
    t.seed(nullptr, nullptr);
    ::unsetenv("QVO_FUZZ_SEED_DIR");
    std::vector<std::filesystem::path> inputs;
    for (const std::string& folder : {seeds, std::string(QVO_SOURCE_DIR "/fuzz/corpus/") + t.name}) {
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(folder, ec)) inputs.push_back(e.path());
    }
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty()) << t.name;
    // The first run meets the library's one-time state (fonts, kinds).
    const std::string first = ReadAll(inputs.front());
    t.run(reinterpret_cast<const uint8_t*>(first.data()), first.size());
    for (const auto& p : inputs) {
      const std::string bytes = ReadAll(p);
      ui.Clear();
      const Measure m = Measured([&] { t.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); });
      Check(t.name, p.filename().string(), bytes.size(), m, worst);
    }
  }
  Report(worst);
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
  };
  std::map<std::string, Worst> worst;
  for (const auto& [what, write] : forms) {
    const std::string path = write();
    const size_t size = std::filesystem::file_size(path);
    ui.Clear();
    const Measure m = Measured([&] {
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
  Report(worst);
}

}  // namespace
}  // namespace qvo::formlib
