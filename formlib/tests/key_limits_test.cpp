// Every key of every reader's key table at the largest value the reader
// accepts: each input is read or refused with a text, and what a read
// charges stays within the form's read bound. The keys come from the
// readers' own tables, so a key added to one is walked here without a case.
#include <gtest/gtest.h>

#include "formlib/deklar.h"
#include "formlib/keytable.h"
#include "formlib/readbudget.h"
#include "platform/scripted_ui.h"
#include "testkit/keylimits.h"
#include "testkit/keyreaders.h"

namespace qvo::formlib {
namespace {

namespace kl = testkit::keylimits;

using Walk = void (*)(const ReaderKeys&, const std::function<void(const kl::Input&)>&);

// Each input of Walk over every table: read within the bound, or refused
// with a text. Gives the number of inputs.
int CheckEvery(Walk walk) {
  int inputs = 0;
  for (const ReaderKeys& r : FormReaderKeys()) {
    EXPECT_FALSE(r.keys.empty()) << r.reader;
    walk(r, [&](const kl::Input& in) {
      ++inputs;
      ui::ScriptedUi ui;
      const kl::ReadOutcome o = kl::ReadKeyText(r.reader, in.text);
      EXPECT_TRUE(o.result == 0 || !o.text.empty()) << r.reader << " " << in.name << ": refused without a text";
      EXPECT_LE(o.charged, ReadBudgetScope::kBytes) << r.reader << " " << in.name;
    });
  }
  return inputs;
}

TEST(KeyLimits, EveryKeyAloneAtItsLimitIsReadWithinTheBoundOrRefusedWithAText) {
  EXPECT_GT(CheckEvery(kl::ForEachAlone), 0);
}

TEST(KeyLimits, EveryKeyBelowCountsAtTheirLimitsIsReadWithinTheBoundOrRefusedWithAText) {
  EXPECT_GT(CheckEvery(kl::ForEachDeep), 0);
}

TEST(KeyLimits, EveryTwoKeysOfABlockAtTheirLimitsAreReadWithinTheBoundOrRefusedWithAText) {
  EXPECT_GT(CheckEvery(kl::ForEachPair), 0);
}

TEST(KeyLimits, KeysRepeatedAndBlocksPlacedAtTheirLimitsAreReadWithinTheBoundOrRefusedWithAText) {
  EXPECT_GT(CheckEvery([](const ReaderKeys& r, const std::function<void(const kl::Input&)>& each) {
              kl::ForEachRepeated(r, 64 * 1024, each);
            }),
            0);
}

// Whether the count K is followed by entries of its own (a list "XxxB" of a
// count "XxxC", or a block of its name) rather than by values on its line.
bool CountsEntries(std::span<const KeySpec> table, const KeySpec& k) {
  std::string list = k.key;
  list.back() = 'B';
  for (const KeySpec& e : table)
    if ((e.kind == KeyKind::Block && list == e.key && std::string(k.scope) == e.scope) || std::string(k.key) == e.scope)
      return true;
  return false;
}

// The tables say what the readers take: a count of entries or a text at its
// limit is read, one past it refused with a text; a count of values on its
// own line or of a section's rows and columns past its limit is refused.
TEST(KeyLimits, ACountOrTextAtItsLimitIsReadAndOnePastItRefused) {
  for (const ReaderKeys& r : FormReaderKeys())
    for (const KeySpec& k : r.keys) {
      if (k.kind != KeyKind::Count && k.kind != KeyKind::Text) continue;
      ui::ScriptedUi ui;
      const std::string open = r.base + kl::OpenScope(r.keys, k.scope);
      const std::string close = kl::CloseScope(r.keys, k.scope) + r.end + "\r\n";
      const std::string key = std::string(k.key) + "=";
      const kl::ReadOutcome at = kl::ReadKeyText(r.reader, open + kl::KeyAtLimit(r.keys, k) + close);
      // A text at its room may still name what does not exist: only its length is not refused.
      if (k.kind == KeyKind::Text)
        EXPECT_TRUE(at.result == 0 || at.text.find(Cz("příliš dlouhý")) == std::string::npos)
            << r.reader << " " << k.scope << "/" << k.key << ": " << at.text;
      else if (CountsEntries(r.keys, k) && k.limit <= kl::kMaxWrittenEntries)
        EXPECT_EQ(at.result, 0) << r.reader << " " << k.scope << "/" << k.key << ": " << at.text;
      const std::string past = k.kind == KeyKind::Count ? std::to_string(k.limit + 1)
                                                         : "\"" + std::string(size_t(k.limit), 'x') + "\"";
      const kl::ReadOutcome over = kl::ReadKeyText(r.reader, open + key + past + "\r\n" + close);
      EXPECT_NE(over.result, 0) << r.reader << " " << k.scope << "/" << k.key;
      EXPECT_FALSE(over.text.empty()) << r.reader << " " << k.scope << "/" << k.key;
    }
}

// A key that may stand a number of times in its block is read standing so
// often and refused with a text standing once more.
TEST(KeyLimits, AKeyStandingAsOftenAsItMayIsReadAndOnceMoreRefused) {
  int keys = 0;
  for (const ReaderKeys& r : FormReaderKeys())
    for (const KeySpec& k : r.keys) {
      if (k.times <= 0) continue;
      ++keys;
      const kl::ReadOutcome at = kl::ReadKeyText(r.reader, kl::KeyTimes(r, k, k.times));
      EXPECT_EQ(at.result, 0) << r.reader << " " << k.scope << "/" << k.key << ": " << at.text;
      const kl::ReadOutcome over = kl::ReadKeyText(r.reader, kl::KeyTimes(r, k, k.times + 1));
      EXPECT_NE(over.result, 0) << r.reader << " " << k.scope << "/" << k.key;
      EXPECT_FALSE(over.text.empty()) << r.reader << " " << k.scope << "/" << k.key;
    }
  EXPECT_GT(keys, 0);
}

}  // namespace
}  // namespace qvo::formlib
