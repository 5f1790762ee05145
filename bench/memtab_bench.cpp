// Appends spread over several arrays in turn while 4000 blocks are
// registered, against std::vector::push_back on the same pattern.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/memtab.h"
#include "bench/bench_clock.h"

using namespace qvo;

namespace {

using qvo::bench::Seconds;

}  // namespace

int main() {
  constexpr int kFiller = 4000;
  constexpr long kAppends = 10'000'000;
  std::vector<int32_t*> filler(kFiller, nullptr);
  for (auto& f : filler) MemTabAlloc(f, 1, 1);
  for (int arrays : {2, 8, 50}) {
    const long perArray = kAppends / arrays;
    const long rounds = perArray / 65535 + 1;  // counts are 16 bits: each array restarts when full
    std::vector<int32_t*> blocks(static_cast<size_t>(arrays), nullptr);
    std::vector<uint16_t> counts(static_cast<size_t>(arrays), 0);
    for (auto& b : blocks) MemTabAlloc(b, 1024, 65536);  // a grow step that fits the array, as owners choose
    auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < kAppends; ++i) {
      const size_t a = static_cast<size_t>(i % arrays);
      if (counts[a] == UINT16_MAX) MemTabClear(blocks[a], counts[a]);
      MemTabIncIndex(blocks[a], counts[a]);
      blocks[a][counts[a] - 1] = static_cast<int32_t>(i);
    }
    const double tab = Seconds(t0);
    std::vector<std::vector<int32_t>> vecs(static_cast<size_t>(arrays));
    t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < kAppends; ++i) {
      auto& v = vecs[static_cast<size_t>(i % arrays)];
      if (v.size() == UINT16_MAX) v.clear();
      v.push_back(static_cast<int32_t>(i));
    }
    const double vec = Seconds(t0);
    std::printf("%2d arrays (%ld rounds each): memory table %.3f s, vector %.3f s, ratio %.1f\n", arrays, rounds,
                tab, vec, vec > 0 ? tab / vec : 0.0);
    for (auto& b : blocks) MemTabFree(b);
  }
  for (auto& f : filler) MemTabFree(f);
  return 0;
}
