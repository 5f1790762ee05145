// What the language's readers take from the allocator, measured against
// what their own bounds account for (testkit/alloc/counting.h counts).
//
// A program member holds its bytes and the data blocks its variables reach,
// no more than 255 blocks of 65,535 bytes; a definition text holds its
// nesting and its symbols, whatever its includes deliver; a task module
// makes each entry from the bytes of its row. Inputs: the fuzz targets'
// seeds, and generated inputs that repeat, nest and refer to each other.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/failure.h"
#include "lang/preproc.h"
#include "lang/progload.h"
#include "lang/values.h"
#include "testkit/alloc/counting.h"
#include "testkit/process.h"
#include "testkit/program_builder.h"

// The fuzz targets, built into this program under names of their own.
#define QVO_TARGETS(X) X(preproc) X(task_program) X(task_module)
#define QVO_DECLARE(n)                           \
  extern "C" int Run_##n(const uint8_t*, size_t); \
  extern "C" int Seed_##n(int*, char***);
QVO_TARGETS(QVO_DECLARE)

namespace qvo {
namespace {

namespace counting = testkit::alloc;

// The most a member can make the program hold besides its own bytes.
constexpr int64_t kMemberBound = 255 * 65535;

// A member read as the program reads it; charged: its bytes and the bytes
// of the data blocks and work area it made.
counting::Measure ReadMemberMeasured(const std::vector<uint8_t>& member) {
  int64_t held = 0;
  counting::Measure m = counting::Counted([&] {
    ResetFailureState();
    TTaskProgram p;
    // A refused member is measured as far as it went.
    ReadProgramMember(member, p);
    for (const auto& block : p.DataBlocks) held += int64_t(block.size());
    held += int64_t(p.WorkArea.size());
    FreeProgramContext(p);
  });
  m.charged = int64_t(member.size()) + held;
  return m;
}

// A definition text read through whole; charged: the bytes of its files.
counting::Measure ReadTextMeasured(const std::string& path, int64_t fileBytes) {
  counting::Measure m = counting::Counted([&] {
    ResetFailureState();
    TSourceReader r;
    r.InitSourceReader(path, false, kSrcDirectives);
    r.OpenBufFile(kBufModeReadOnly);
    while (r.HasMoreChars()) r.NextChar();
    r.DoneSourceReader();
  });
  m.charged = fileBytes;
  return m;
}

class LangReadAllocation : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ResetPlatformSettings();
    CurrentTaskSymbols = [] { return TTaskSymbolContext{"DAN", "200312", "QVO"}; };
  }
  void TearDown() override {
    CurrentTaskSymbols = nullptr;
    ResetPlatformSettings();
    ResetFailureState();
  }
  testkit::TempDir dir_;
};

TEST_F(LangReadAllocation, FuzzSeedsTakeAFixedMultipleOfTheirCharge) {
#define QVO_ENTRY(n) {#n, Run_##n, Seed_##n},
  const counting::FuzzTarget targets[] = {QVO_TARGETS(QVO_ENTRY)};
  counting::Ratios worst;
  for (const counting::FuzzTarget& t : targets)
    counting::ForEachFuzzInput(t, dir_.path() + "/" + t.name, [&](const std::string& name, const std::string& bytes) {
      counting::Measure m;
      if (std::string(t.name) == "task_program") {
        m = ReadMemberMeasured(std::vector<uint8_t>(bytes.begin(), bytes.end()));
      } else {
        m = counting::Counted([&] { t.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); });
        m.charged = int64_t(bytes.size());
      }
      worst.Check(t.name, name, bytes.size(), m, int64_t(bytes.size()) + kMemberBound);
    });
  worst.Report();
}

// Members whose few bytes ask for much: blocks reached by one variable each,
// thousands of declared blocks, long lists of rows.
TEST_F(LangReadAllocation, MembersThatFanOutTakeAFixedMultipleOfTheirCharge) {
  using testkit::ProgramBuilder;
  const std::vector<std::pair<const char*, std::function<void(ProgramBuilder&)>>> members = {
      {"254 blocks each reached at its end",
       [](ProgramBuilder& b) {
         const int first = b.DeclaredBlocks(254, 65535);
         for (int i = 0; i < 254; ++i)
           b.BlockVariable(first + i, "V" + std::to_string(i), kTypeChar, 255, {{1, 255}});
       }},
      {"60000 declared blocks, one reached", [](ProgramBuilder& b) {
         const int first = b.DeclaredBlocks(60000, 65535);
         b.BlockVariable(first, "A", kTypeChar, 100, {{1, 10}});
       }},
      {"4000 variables of one block", [](ProgramBuilder& b) {
         const int block = b.DeclaredBlocks(1, 65535);
         for (int i = 0; i < 4000; ++i) b.BlockVariable(block, "V" + std::to_string(i), kTypeLong, 0, {});
       }},
      {"20000 expression items", [](ProgramBuilder& b) {
         const int x = b.Variable("X", kTypeLong);
         for (int i = 0; i < 5000; ++i) b.Expr({b.Var(x), b.LitLong(i), ProgramBuilder::Op(4)});
       }},
      {"2000 statements and text blocks", [](ProgramBuilder& b) {
         for (int i = 0; i < 2000; ++i) {
           b.Statement(9);
           b.TextBlock("T" + std::to_string(i), std::string(20, 'x'));
         }
       }},
  };
  counting::Ratios worst;
  for (const auto& [what, build] : members) {
    ProgramBuilder b;
    build(b);
    const std::vector<uint8_t> member = b.Member();
    const counting::Measure m = ReadMemberMeasured(member);
    worst.Check("program member", what, member.size(), m, int64_t(member.size()) + kMemberBound);
  }
  worst.Report();
}

// Definition texts that include each other, define many symbols and nest
// their conditions: what the reader holds does not grow with what the
// includes deliver.
TEST_F(LangReadAllocation, DefinitionTextsThatFanOutTakeAFixedMultipleOfTheirCharge) {
  const std::string root = dir_.path() + "/";
  auto write = [&](const std::string& name, const std::string& text) {
    testkit::WriteWholeFile(root + name, text);
    return int64_t(text.size());
  };
  struct Text {
    std::string what;
    std::function<int64_t()> write;  // the bytes written; the text is src.txt
  };
  const std::vector<Text> texts = {
      {"ten levels of four includes",
       [&] {
         int64_t n = 0;
         for (int level = 1; level <= 10; ++level) {
           std::string t;
           for (int i = 0; i < 4; ++i) t += level < 10 ? "{$INCLUDE g" + std::to_string(level + 1) + ".inc}" : "xyz ";
           n += write("g" + std::to_string(level) + ".inc", t);
         }
         return n + write("src.txt", "{$INCLUDE g1.inc}");
       }},
      {"one file included 9000 times",
       [&] {
         std::string t;
         for (int i = 0; i < 9000; ++i) t += "{$INCLUDE h.inc}";
         return write("h.inc", std::string(1000, 'h')) + write("src.txt", t);
       }},
      {"20000 symbols defined",
       [&] {
         std::string t;
         for (int i = 0; i < 20000; ++i) t += "{$DEFINE S" + std::to_string(i) + "}";
         return write("src.txt", t);
       }},
      {"conditions nested 5000 deep",
       [&] {
         std::string t;
         for (int i = 0; i < 5000; ++i) t += "{$IFDEF X}";
         for (int i = 0; i < 5000; ++i) t += "{$ENDIF}";
         return write("src.txt", t);
       }},
      {"includes ten deep, each with long text",
       [&] {
         int64_t n = 0;
         for (int level = 1; level <= 10; ++level)
           n += write("d" + std::to_string(level) + ".inc",
                      std::string(20000, 'a') + (level < 10 ? "{$INCLUDE d" + std::to_string(level + 1) + ".inc}" : ""));
         return n + write("src.txt", "{$INCLUDE d1.inc}");
       }},
  };
  counting::Ratios worst;
  for (const Text& t : texts) {
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    const int64_t bytes = t.write();
    const counting::Measure m = ReadTextMeasured(root + "src.txt", bytes);
    worst.Check("definition text", t.what, size_t(bytes), m, bytes);
  }
  worst.Report();
}

}  // namespace
}  // namespace qvo
