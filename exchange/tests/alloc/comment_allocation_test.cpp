// What a look-up of one statement's comment takes from the allocator: the
// file's text, and not a list of all its lines beside it.
#include <gtest/gtest.h>

#include <string>

#include "exchange/comments.h"
#include "testkit/alloc/counting.h"
#include "testkit/process.h"

namespace qvo {
namespace {

TEST(CommentAllocation, ALookUpTakesTheFileTextAndLittleMore) {
  testkit::TempDir dir;
  const std::string path = dir.path() + kCommentFileName;
  std::string all;
  const int n = 20000;
  for (int i = 0; i < n; ++i) all += EncodeStatementComment("vyk|" + std::to_string(i), "a\r\nb " + std::to_string(i));
  testkit::WriteWholeFile(path, all);
  std::string text;
  const testkit::alloc::Measure m =
      testkit::alloc::Counted([&] { text = ReadStatementComment(path, "vyk|" + std::to_string(n - 1)); });
  EXPECT_EQ(text, "a\r\nb " + std::to_string(n - 1));
  // The text read whole, a buffer of the file reader's own, a few names.
  EXPECT_LT(m.total, int64_t(all.size()) + (256 << 10)) << all.size();
}

}  // namespace
}  // namespace qvo
