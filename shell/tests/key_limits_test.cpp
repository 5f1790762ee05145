// Every key of the program's own files' key tables (the definition texts'
// directives, the product state and configuration) at the largest value
// its reader accepts: each input is read or refused with a text. The keys
// come from the readers' own tables, so a key added to one is walked here
// without a case.
#include <gtest/gtest.h>

#include <functional>

#include "platform/cp1250.h"
#include "testkit/corekeyreaders.h"
#include "testkit/keylimits.h"

namespace qvo {
namespace {

namespace kl = testkit::keylimits;

using Walk = std::function<void(const ReaderKeys&, const std::function<void(const kl::Input&)>&)>;

// Each input of Walk over every table: read, or refused with a text.
int CheckEvery(const Walk& walk) {
  int inputs = 0;
  for (const ReaderKeys& r : kl::CoreReaderKeys()) {
    EXPECT_FALSE(r.keys.empty()) << r.reader;
    walk(r, [&](const kl::Input& in) {
      ++inputs;
      const kl::CoreOutcome o = kl::ReadCoreKeyText(r.reader, in.text);
      EXPECT_TRUE(o.result == 0 || !o.text.empty()) << r.reader << " " << in.name << ": refused without a text";
    });
  }
  return inputs;
}

TEST(KeyLimits, EveryKeyOfTheProgramsOwnFilesAloneAndBelowCountsIsReadOrRefusedWithAText) {
  EXPECT_GT(CheckEvery(kl::ForEachAlone), 0);
  EXPECT_GT(CheckEvery(kl::ForEachDeep), 0);
}

TEST(KeyLimits, EveryTwoKeysOfTheProgramsOwnFilesAreReadOrRefusedWithAText) {
  EXPECT_GT(CheckEvery(kl::ForEachPair), 0);
}

TEST(KeyLimits, KeysOfTheProgramsOwnFilesRepeatedAndPlacedAreReadOrRefusedWithAText) {
  EXPECT_GT(CheckEvery([](const ReaderKeys& r, const std::function<void(const kl::Input&)>& each) {
              kl::ForEachRepeated(r, 64 * 1024, each);
            }),
            0);
}

// A count of entries, a name or a text at its limit is read; a count or a
// name one past it is refused with a text (a longer text in apostrophes is
// cut to what its reader keeps, as it always was).
TEST(KeyLimits, ACountNameOrTextOfTheProgramsOwnFilesAtItsLimitIsReadAndACountOrNamePastItRefused) {
  int keys = 0;
  for (const ReaderKeys& r : kl::CoreReaderKeys())
    for (const KeySpec& k : r.keys) {
      if (k.kind != KeyKind::Count && k.kind != KeyKind::Name && k.kind != KeyKind::Apostrophe) continue;
      ++keys;
      const std::string name = std::string(r.reader) + " " + k.scope + "/" + k.key;
      const std::string open = r.base + kl::OpenScope(r.keys, k.scope), close = kl::CloseScope(r.keys, k.scope) + r.end;
      const kl::CoreOutcome at = kl::ReadCoreKeyText(r.reader, open + kl::KeyAtLimit(r.keys, k) + close);
      EXPECT_EQ(at.result, 0) << name << ": " << Cp1250ToUtf8(at.text);
      if (k.kind == KeyKind::Apostrophe) continue;
      const std::string past = k.kind == KeyKind::Count ? std::to_string(k.limit + 1) : std::string(size_t(k.limit) + 1, 'x');
      const kl::CoreOutcome over = kl::ReadCoreKeyText(r.reader, open + kl::KeyWith(k, past) + close);
      EXPECT_NE(over.result, 0) << name;
      EXPECT_FALSE(over.text.empty()) << name;
    }
  EXPECT_GT(keys, 0);
}

// A key that may stand a number of times is read standing so often and
// refused with a text standing once more.
TEST(KeyLimits, AKeyOfTheProgramsOwnFilesStandingAsOftenAsItMayIsReadAndOnceMoreRefused) {
  int keys = 0;
  for (const ReaderKeys& r : kl::CoreReaderKeys())
    for (const KeySpec& k : r.keys) {
      if (k.times <= 0) continue;
      ++keys;
      const std::string name = std::string(r.reader) + " " + k.scope + "/" + k.key;
      const kl::CoreOutcome at = kl::ReadCoreKeyText(r.reader, kl::KeyTimes(r, k, k.times));
      EXPECT_EQ(at.result, 0) << name << ": " << Cp1250ToUtf8(at.text);
      const kl::CoreOutcome over = kl::ReadCoreKeyText(r.reader, kl::KeyTimes(r, k, k.times + 1));
      EXPECT_NE(over.result, 0) << name;
      EXPECT_FALSE(over.text.empty()) << name;
    }
  EXPECT_GT(keys, 0);
}

}  // namespace
}  // namespace qvo
