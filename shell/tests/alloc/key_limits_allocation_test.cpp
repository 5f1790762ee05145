// What the readers of the program's own files take from the allocator with
// every key of their key tables at its limit (testkit/alloc/counting.h
// counts): alone, below counts at their limits, in pairs, repeated and
// placed. None holds more than a fixed multiple of its file (a binary file
// is laid out from the keys' text before the read is measured), and none
// more than 300 MB. The keys come from the readers' own tables, so a key added
// to one is measured here without a case.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "testkit/alloc/counting.h"
#include "testkit/corekeyreaders.h"
#include "testkit/keylimits.h"

namespace qvo {
namespace {

namespace counting = testkit::alloc;
namespace kl = testkit::keylimits;

constexpr int64_t kMostBytes = int64_t(300) << 20;

// One test per part of a reader's walk: the walk of the readers that lay
// out a task library takes minutes on a busy machine, and apart they run
// side by side, each in its own time.
class KeyLimitsAllocationOfAReader : public ::testing::TestWithParam<kl::ReaderShard> {};

TEST_P(KeyLimitsAllocationOfAReader, EveryKeyOfTheProgramsOwnFilesAtItsLimitTakesAFixedMultipleOfItsText) {
  const kl::ReaderShard& part = GetParam();
  const ReaderKeys& r = part.keys;
  counting::Ratios worst;
  int64_t largest = 0;
  int inputs = 0;
  // One running number over the four walks: the part's inputs come from each.
  int running = 0;
  const auto each = kl::InShard(part, running, [&](const kl::Input& in) {
    ++inputs;
    // A binary file is laid out from its keys before the read is measured.
    const std::string file = kl::CoreKeyFile(r.reader, in.text);
    kl::CoreOutcome o;
    counting::Measure m = counting::Counted([&] { o = kl::ReadCoreKeyFile(r.reader, file); });
    // What the read keeps of the file, and the buffers for the run the
    // file asks for within the reader's limit for them.
    m.charged = int64_t(file.size()) + o.asked;
    largest = std::max(largest, m.peak);
    EXPECT_LE(m.peak, kMostBytes) << r.reader << " " << in.name;
    worst.Check(r.reader, in.name, file.size(), m, kMostBytes);
  });
  kl::ForEachAlone(r, each);
  kl::ForEachDeep(r, each);
  kl::ForEachPair(r, each);
  kl::ForEachRepeated(r, 64 * 1024, each);
  EXPECT_GT(inputs, 0);
  worst.Report();
}

INSTANTIATE_TEST_SUITE_P(EachReader, KeyLimitsAllocationOfAReader, ::testing::ValuesIn(kl::CoreReaderShards()),
                         [](const auto& info) { return kl::ShardTestName(info.param); });

}  // namespace
}  // namespace qvo
