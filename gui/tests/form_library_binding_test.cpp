// The program reaches open forms through the form library's shared library
// only: none of the library's exports is defined in the program itself. A
// copy of them in the program would hold a form table of its own, and the
// exports it did not copy would work on the library's, where no form is open.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testkit/process.h"

namespace {

TEST(FormLibraryBinding, TheProgramDefinesNoneOfTheSharedLibrarysExports) {
  const std::string program = QVO_QVO32;
  const std::string library = (std::filesystem::path(program).parent_path() / "libkzor32.so").string();
  std::set<std::string> exports, own;
  ASSERT_EQ(qvo::testkit::NmSymbols({"-D", "--defined-only", library}, exports), 0);
  ASSERT_TRUE(exports.count("OtevriPozadiKzor"));
  ASSERT_EQ(qvo::testkit::NmSymbols({"--defined-only", program}, own), 0);
  std::vector<std::string> copied;
  for (const std::string& name : exports)
    if (own.count(name)) copied.push_back(name);
  EXPECT_TRUE(copied.empty()) << ::testing::PrintToString(copied);
}

}  // namespace
