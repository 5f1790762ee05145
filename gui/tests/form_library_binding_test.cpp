// The program reaches open forms through the form library's shared library
// only: none of the library's exports is defined in the program itself. A
// copy of them in the program would hold a form table of its own, and the
// exports it did not copy would work on the library's, where no form is open.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "testkit/process.h"

namespace {

// The symbol names nm lists for Argv.
std::set<std::string> Symbols(std::vector<std::string> argv) {
  std::string out;
  EXPECT_EQ(qvo::testkit::RunProcess(argv, &out), 0) << out;
  std::set<std::string> names;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string a, b, c;
    fields >> a >> b >> c;
    names.insert(c.empty() ? b : c);
  }
  return names;
}

TEST(FormLibraryBinding, TheProgramDefinesNoneOfTheSharedLibrarysExports) {
  const std::string program = QVO_QVO32;
  const std::string library = (std::filesystem::path(program).parent_path() / "libkzor32.so").string();
  const std::set<std::string> exports = Symbols({"nm", "-D", "--defined-only", library});
  ASSERT_TRUE(exports.count("OtevriPozadiKzor"));
  const std::set<std::string> own = Symbols({"nm", "--defined-only", program});
  std::vector<std::string> copied;
  for (const std::string& name : exports)
    if (own.count(name)) copied.push_back(name);
  EXPECT_TRUE(copied.empty()) << ::testing::PrintToString(copied);
}

}  // namespace
