// Printing a statement in the program where there is no printer: the job
// goes to a PDF file in the user folder, the user is told which, and a
// second print keeps the first file.
#include <gtest/gtest.h>

#include <filesystem>

#include "gui/tests/demo_program.h"
#include "testkit/process.h"

using namespace qvo;
using testdemo::Has;
using testkit::ReadWholeFile;
using testkit::TempDir;

namespace {

TEST(PrintProgram, WithoutAPrinterEachPrintKeepsItsOwnPdfAndSaysWhich) {
  TempDir dir;
  testdemo::BuildDemoProgram(dir);
  std::string log;
  const int code = testdemo::RunProgram(
      dir, "menu 199\npick 1\nclick tisk\npages 1 1\nclick tisk\npages 1 1\nkey Esc\nyes\nmenu 197\nyes\n", log);
  EXPECT_EQ(code, 0) << log;
  for (const char* name : {"vykaz.pdf", "vykaz_2.pdf"}) {
    const std::string pdf = dir / "demo/" + name;
    EXPECT_EQ(ReadWholeFile(pdf).substr(0, 5), "%PDF-") << name;
    EXPECT_TRUE(Has(log, "Message|Informace|Žádná tiskárna není k dispozici: tisk byl uložen do souboru " + pdf +
                             " .\n"))
        << log;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "demo/vykaz_3.pdf"));
  EXPECT_FALSE(Has(log, "Chyba")) << log;
}

}  // namespace
