// Random sequences over the comment file against a model: a map from a
// statement's key to its comment. Steps write a comment (new, changed,
// emptied, the same again), read one key alone, and read the whole file
// anew as the export does; keys of two tasks, keys that begin with another
// key, keys with blanks and Czech letters; texts with the format's own
// characters at the starts and ends of lines and past the line length.
// After every step each key's comment is the model's. QVO_SEQ_COUNT sets the
// number of sequences; a mismatch is shrunk to the shortest sequence.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <random>

#include "common/failure.h"
#include "exchange/comments.h"
#include "platform/cp1250.h"
#include "testkit/hex.h"
#include "testkit/process.h"
#include "testkit/sequence.h"

namespace qvo {
namespace {

struct Step {
  int key = 0;
  bool write = true;  // else the whole file is read anew
  std::string text;
};

const std::vector<std::string>& Keys() {
  static const std::vector<std::string> keys = {
      "vyk|000000191203", "vyk|00000019120", "vyk|0000001912031", "dvo|000000191203", "vyk|  a  ",
      "vyk|", Cz("vyk|Řídící:>\\"), "vyk|000000191203 "};
  return keys;
}

std::string Describe(const Step& s) {
  if (!s.write) return "read all";
  return "write " + Cp1250ToUtf8(Keys()[size_t(s.key)]) + " (" + std::to_string(s.text.size()) + " bytes: " +
         testkit::HexOf(s.text.substr(0, 24)) + (s.text.size() > 24 ? "..." : "") + ")";
}

// The first key whose comment is not the model's, or nothing.
std::optional<std::string> RunSteps(const std::string& file, const std::vector<Step>& steps) {
  std::filesystem::remove(file);
  std::map<std::string, std::string> model;
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    const std::string where = "step " + std::to_string(i + 1) + " (" + Describe(s) + ")";
    if (s.write) {
      if (!WriteStatementComment(file, Keys()[size_t(s.key)], s.text))
        return where + ": refused " + Cp1250ToUtf8(ErrorText);
      model[Keys()[size_t(s.key)]] = s.text;
    }
    TStatementComments all;
    if (!all.Read(file)) return where + ": the file cannot be read " + Cp1250ToUtf8(ErrorText);
    for (const std::string& key : Keys()) {
      const auto it = model.find(key);
      const std::string want = it == model.end() ? std::string() : it->second;
      const std::string alone = ReadStatementComment(file, key), once = all.Comment(key);
      if (alone != want || once != want)
        return where + ": " + Cp1250ToUtf8(key) + " reads " + testkit::HexOf(alone.substr(0, 40)) + " alone and " +
               testkit::HexOf(once.substr(0, 40)) + " with the others, expected " + testkit::HexOf(want.substr(0, 40));
    }
  }
  return std::nullopt;
}

// A comment as the editor gives it: CR LF line ends, no zero byte.
std::string Text(std::mt19937& rng) {
  static const std::vector<std::string> pieces = {"a", " ", "\\", "\\n", "\\s", ":", ">", "\r\n", "\t",
                                                   Cz("ž"), "x", std::string(70, 'y'), "  "};
  std::string t;
  const int n = int(rng() % 4) == 0 ? 0 : int(rng() % 12);
  for (int k = 0; k < n; ++k) t += pieces[rng() % pieces.size()];
  return t;
}

class CommentSequences : public ::testing::Test {
 protected:
  void TearDown() override { ResetFailureState(); }
  testkit::TempDir dir;
};

TEST_F(CommentSequences, EveryKeyReadsWhatWasLastWrittenForIt) {
  const std::string file = dir / kCommentFileName;
  const int count = testkit::SequenceCount(300);
  for (int seed = 1; seed <= count; ++seed) {
    std::mt19937 rng{uint32_t(seed)};
    std::vector<Step> steps;
    for (int k = 1 + int(rng() % 12); k > 0; --k) {
      Step s;
      s.write = rng() % 5 != 0;
      s.key = int(rng() % Keys().size());
      if (s.write) s.text = Text(rng);
      steps.push_back(s);
      if (rng() % 5 == 0) steps.push_back(s);  // the same step twice
    }
    const std::optional<std::string> failure = RunSteps(file, steps);
    if (!failure) continue;
    steps = testkit::ShrinkSequence(steps, [&](const std::vector<Step>& shorter) { return RunSteps(file, shorter).has_value(); });
    std::string shown;
    for (const Step& s : steps) shown += "  " + Describe(s) + "\n";
    FAIL() << "seed " << seed << ": " << *failure << "\nshortest sequence:\n" << shown << RunSteps(file, steps).value_or("");
  }
}

}  // namespace
}  // namespace qvo
