/*
 * Replaces the malloc family by wrappers that pass each call on to glibc and, while a measure is
 * open, count the bytes taken and given back. Counted opens the measure around one body, Ratios
 * holds the result against what a reader charged, and ForEachFuzzInput supplies the inputs to
 * measure. The counters are shared by the whole process, so measures must not nest or overlap.
 */
#include "testkit/alloc/counting.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" {
// glibc's own entry points; calling malloc from the replacement would recurse without end.
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {

std::atomic<bool> g_counting{false};
std::atomic<int64_t> g_live{0}, g_peak{0}, g_total{0};

// Counts the usable size, which may exceed the size asked for, because free can look up the same
// number again. When another thread moves the peak first, the failed exchange reloads it and the
// loop tries again only while this total is still higher.
void Took(void* p) {
  if (!p || !g_counting.load(std::memory_order_relaxed)) return;
  const int64_t n = int64_t(malloc_usable_size(p));
  g_total += n;
  const int64_t live = g_live += n;
  int64_t peak = g_peak.load();
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
}

// Must run before the block is released, while its size can still be read. Blocks older than the
// measure are subtracted too, so the live count can fall below its start.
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
// The old block is given back first, since it may be gone afterwards. The total therefore grows by
// the whole new block, the live count only by the difference.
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

namespace qvo::testkit::alloc {

Measure Counted(const std::function<void()>& body) {
  const int64_t base = g_live.load();
  g_peak = base;
  g_total = 0;
  g_counting = true;
  body();
  g_counting = false;
  return {g_peak.load() - base, g_total.load(), 0};
}

namespace {
double Ratio(int64_t bytes, int64_t charged) { return double(bytes) / double(std::max<int64_t>(charged, 1)); }
}  // namespace

void Ratios::Check(const std::string& reader, const std::string& input, size_t inputBytes, const Measure& m,
                   int64_t bound) {
  Worst& w = worst_[reader];
  ++w.inputs;
  // With 1000000 bytes both read and charged, the peak may reach 8000000 + 4194304 + 4000000 =
  // 16194304. The ratios kept below use the raw peak, so a passing input can show more than 8.
  const int64_t above = m.peak - kSlackBytes - 4 * int64_t(inputBytes);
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
  EXPECT_LE(m.charged, bound) << reader << " " << input;
}

void Ratios::Report() const {
  for (const auto& [reader, w] : worst_)
    std::printf("ALLOC %s inputs=%d worst_peak_ratio=%.2f (%s) worst_total_ratio=%.2f largest_peak_mb=%.1f\n",
                reader.c_str(), w.inputs, w.peakRatio, w.peakInput.c_str(), w.totalRatio, w.peakMb);
}

namespace {
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

void ForEachFuzzInput(const FuzzTarget& t, const std::string& seedDir,
                      const std::function<void(const std::string& name, const std::string& bytes)>& each) {
  ::setenv("QVO_FUZZ_SEED_DIR", seedDir.c_str(), 1);
  t.seed(nullptr, nullptr);
  ::unsetenv("QVO_FUZZ_SEED_DIR");
  std::vector<std::filesystem::path> inputs;
  for (const std::string& folder : {seedDir, std::string(QVO_SOURCE_DIR "/fuzz/corpus/") + t.name}) {
    // With the error code a folder that does not exist gives no entries instead of throwing.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) inputs.push_back(e.path());
  }
  std::sort(inputs.begin(), inputs.end());
  ASSERT_FALSE(inputs.empty()) << t.name;
  const std::string first = ReadAll(inputs.front());
  t.run(reinterpret_cast<const uint8_t*>(first.data()), first.size());
  for (const auto& p : inputs) each(p.filename().string(), ReadAll(p));
}

}  // namespace qvo::testkit::alloc
