// Every key of the program's own files' key tables (the definition texts'
// directives, the product state and configuration, the task definition,
// the status file, and the binary record description, task program and
// task module laid out from their keys) at the largest value its reader
// accepts: each input is read or refused with a text. The keys
// come from the readers' own tables, so a key added to one is walked here
// without a case.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/cp1250.h"
#include "testkit/corekeyreaders.h"
#include "testkit/keylimits.h"
#include "testkit/module_builder.h"
#include "testkit/program_builder.h"
#include "testkit/sanitized.h"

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

// One test per part of a reader's pairs: the pairs of the readers that lay
// out a task library take minutes on a busy machine, and apart they run
// side by side, each in its own time.
class KeyLimitsOfAReader : public ::testing::TestWithParam<kl::ReaderShard> {};

TEST_P(KeyLimitsOfAReader, EveryTwoKeysOfTheProgramsOwnFilesAreReadOrRefusedWithAText) {
  // Pairs lay out modules of up to 64 MB each (their editor texts), dozens
  // of times: over ten minutes under the sanitizers. The release build
  // walks them; here the alone walk and the fuzz targets reach the reader.
  if (testkit::kSanitized) GTEST_SKIP() << "walked by the release build; too slow under the sanitizers";
  const kl::ReaderShard& part = GetParam();
  const ReaderKeys& r = part.keys;
  ASSERT_FALSE(r.keys.empty());
  int running = 0, inputs = 0;
  kl::ForEachPair(r, kl::InShard(part, running, [&](const kl::Input& in) {
                    ++inputs;
                    const kl::CoreOutcome o = kl::ReadCoreKeyText(r.reader, in.text);
                    EXPECT_TRUE(o.result == 0 || !o.text.empty()) << r.reader << " " << in.name << ": refused without a text";
                  }));
  EXPECT_GT(inputs, 0);
}

INSTANTIATE_TEST_SUITE_P(EachReader, KeyLimitsOfAReader, ::testing::ValuesIn(kl::CoreReaderShards()),
                         [](const auto& info) { return kl::ShardTestName(info.param); });

// The parts of a reader's walk take every input of it exactly once.
TEST(KeyLimits, ThePartsOfAReadersWalkTakeEachInputOnce) {
  const std::vector<kl::ReaderShard> parts = kl::CoreReaderShards();
  for (const ReaderKeys& r : kl::CoreReaderKeys()) {
    // Every part of the reader sees each input in one walk.
    std::vector<int> running;
    std::vector<std::function<void(const kl::Input&)>> filters;
    int taken = 0, inputs = 0;
    for (const kl::ReaderShard& part : parts)
      if (part.keys.reader == r.reader) running.push_back(0);
    size_t k = 0;
    for (const kl::ReaderShard& part : parts)
      if (part.keys.reader == r.reader) filters.push_back(kl::InShard(part, running[k++], [&](const kl::Input&) { ++taken; }));
    EXPECT_EQ(int(filters.size()), kl::CoreReaderShards(r.reader)) << r.reader;
    kl::ForEachPair(r, [&](const kl::Input& in) {
      ++inputs;
      taken = 0;
      for (const auto& f : filters) f(in);
      EXPECT_EQ(taken, 1) << r.reader << " " << in.name;
    });
    EXPECT_GT(inputs, 0) << r.reader;
  }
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
      if (k.kind == KeyKind::Apostrophe || k.widest) continue;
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

// The record description the walk reads is laid out byte for byte as the
// program writes one of the same keys and fields, so what its reader
// refuses is the keys' values, not the layout.
TEST(KeyLimits, ARecordDescriptionLaidOutFromItsKeysIsTheOneTheProgramWrites) {
  TKeyTable keys;
  keys.Keys[0].Description = "F1+F2\\";
  keys.Keys[0].KeyLength = 2;
  keys.Keys[0].Duplicates = 1;
  keys.Keys[1].Description = "F2";
  keys.Keys[1].KeyLength = 1;
  TDbFieldTable fields;
  fields.Fields.push_back({.Name = "F1", .Type = 'C', .Offset = 4, .Length = 1});
  fields.Fields.push_back({.Name = "F2", .Type = 'C', .Offset = 5, .Length = 1});
  fields.Fields.push_back({.Name = "CENA", .Type = 'R', .Offset = 6, .Length = 12, .Decimals = 2, .Picture = 'X',
                           .Flags = 3, .FieldText = 7, .MaskText = 65535});
  const std::string text =
      "keys=2\r\ndescription=\"F1+F2\\\"\r\nlength=2\r\nduplicates=1\r\n*\r\ndescription=\"F2\"\r\nlength=1\r\n*\r\n"
      "fields=3\r\n*\r\n*\r\nname=\"CENA\"\r\ntype=R\r\noffset=6\r\nlength=12\r\ndecimals=2\r\npicture=X\r\n"
      "flags=3\r\nlink=7\r\nmask=65535\r\n*\r\n";
  EXPECT_EQ(kl::DescriptionFromKeyText(text), EncodeComplexDescription(keys, &fields));
  EXPECT_EQ(kl::ReadCoreKeyText("record-description", text).result, 0);
}

// The program member the walk reads is laid out byte for byte as the test
// kit's program builder writes one of the same rows, and read back with
// the values its keys gave.
TEST(KeyLimits, AProgramMemberLaidOutFromItsKeysIsTheOneTheBuilderWritesAndReadsBackWithThem) {
  testkit::ProgramBuilder b;
  b.TaskRef("vyk", -12, "2401");
  b.Statement(9, 7, 0);
  b.Statement(9, 0, 1);
  b.Function("KONTROLA", 0, 2, 0);
  b.DeclaredBlocks(2, 300);
  b.entries8 = 3;
  b.symbolStates = 2;
  b.sourceStamps = 1;
  b.entries6 = 4;
  b.entries69 = 5;
  b.Expr({b.LitLong(0)});
  const std::string text =
      "lists=3\r\nsymbols=2\r\nstamps=1\r\ntaskrefs=1\r\nname=\"vyk\"\r\nshift=-12\r\nperiod=\"2401\"\r\n*\r\n"
      "statements=2\r\ntarget=7\r\n*\r\nitem=1\r\n*\r\nentries6=4\r\nfunctions=1\r\nname=\"KONTROLA\"\r\n"
      "statement=2\r\n*\r\nitems=1\r\n*\r\nblocks=3\r\nsize=0\r\n*\r\nsize=300\r\n*\r\nsize=300\r\n*\r\n"
      "entries69=5\r\n";
  EXPECT_EQ(kl::ProgramMemberFromKeyText(text), b.Member());
  const std::vector<uint8_t> member = kl::ProgramMemberFromKeyText(text);
  TTaskProgram p;
  ASSERT_TRUE(ReadProgramMember(member, p)) << Cp1250ToUtf8(ErrorText);
  ASSERT_EQ(p.TaskRefs.size(), 1u);
  EXPECT_EQ(p.TaskRefs[0].Period, "2401");
  ASSERT_EQ(p.Statements.size(), 2u);
  EXPECT_EQ(p.Statements[0].Target, 7);
  ASSERT_EQ(p.Functions.size(), 1u);
  EXPECT_EQ(p.Functions[0].FirstStatement, 2);
  EXPECT_EQ(p.DataBlockCount, 3);
  EXPECT_EQ(p.Entry69Count, 5);
  FreeProgramContext(p);
  EXPECT_EQ(kl::ReadCoreKeyText("task-program", text).result, 0);
  ErrorText.clear();
}

// The module the walk reads is the test kit's module builder's with the
// entries and values its keys give, of the kind "full" says.
TEST(KeyLimits, AModuleLaidOutFromItsKeysIsTheBuildersWithTheirEntriesAndValues) {
  testkit::TaskModuleBuilder b;
  b.moduleName = "vyk";
  b.identDef = "ICO";
  b.linkedTable.push_back({"b", -32768, 1});
  b.linkedTable.push_back({"c", 3, 1});
  b.linkedList = {2, 1};
  b.description.Field("F1", 'C', 1).Field("F2", 'C', 1, 0, 'D', "", 4);
  b.linkDeps.push_back({3, 'C', 1, 0, 0, 0, 0});
  b.keys.push_back({"F1", 1, 0});
  b.texts = {"", "####"};
  b.editorTexts = std::string(5, '\0');
  const std::string text =
      "full=1\r\nname=\"vyk\"\r\nidentdef=\"ICO\"\r\nlinked=2\r\nname=\"b\"\r\n*\r\nname=\"c\"\r\noffset=3\r\n*\r\n"
      "linkedlist=2\r\nentry=2\r\n*\r\n*\r\nfields=2\r\n*\r\nflags=4\r\n*\r\nlinkdeps=1\r\nitem=3\r\n*\r\n"
      "keys=1\r\ndescription=\"F1\"\r\nlength=1\r\n*\r\ntexts=2\r\n*\r\ntext=\"####\"\r\n*\r\neditortexts=5\r\n";
  uint8_t kind = 0;
  EXPECT_EQ(kl::ModuleMemberFromKeyText(text, kind), b.Member(8));
  EXPECT_EQ(kind, 8);
  EXPECT_EQ(kl::ModuleMemberFromKeyText("keys=1\r\n*\r\n", kind).size(), [] {
    testkit::TaskModuleBuilder r;
    r.moduleName = "a";
    r.keys.push_back({"", 0, 0});
    return r.Member(9).size();
  }());
  EXPECT_EQ(kind, 9);
}

}  // namespace
}  // namespace qvo
