#include "gui/textprint.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "common/failure.h"
#include "platform/cp1250.h"
#include "testkit/process.h"

using namespace qvo;

TEST(QtTextPrint, TwoHundredLinesWithBoxCharactersToPdf) {
  ResetFailureState();
  testkit::TempDir dir;
  qt::SetPrintOutputFile(dir / "out.pdf");
  qt::InstallQtTextPrinting();
  ASSERT_TRUE(BeginTextPrint(TPrintFont{}, false));
  const TTextPrintState& s = TextPrintState();
  ASSERT_GT(s.lineHeight, 0);
  const int perPage = (s.usableHeight - 2 * s.margin) / s.lineHeight + 1;
  bool aborted = false;
  for (int i = 1; i <= 200; ++i) {
    char num[8];
    std::snprintf(num, sizeof num, "%03d", i);
    // "│ Řádek 001 ═══ │" with the box codes of the program's texts.
    PrintTextBuffer("\x8C " + Cz("Řádek ") + num + " \xE7\xE7\xE7 \x8C", false, aborted);
  }
  const int breaks = s.pageBreaks;
  std::string longLine(s.charsPerLine + 5, 'w');
  PrintTextBuffer(longLine, false, aborted);
  EndTextPrint();
  SetTextPrintDeviceFactory(nullptr);
  qt::SetPrintOutputFile("");

  EXPECT_EQ(breaks, 200 / perPage);
  std::string info;
  ASSERT_EQ(testkit::RunProcess({"pdfinfo", dir / "out.pdf"}, &info), 0);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")));
  const int expectedPages = (200 + 2 + perPage - 1) / perPage;  // the long line takes two
  EXPECT_EQ(std::stoi(m[1]), expectedPages) << "lines per page " << perPage;

  std::string text;
  ASSERT_EQ(testkit::RunProcess({"pdftotext", "-layout", dir / "out.pdf", "-"}, &text), 0);
  std::istringstream lines(text);
  std::string line;
  int found = 0;
  int next = 1;
  while (std::getline(lines, line)) {
    char num[16];
    std::snprintf(num, sizeof num, "%03d", next);
    if (line.find(std::string("Řádek ") + num) != std::string::npos) {
      ++found;
      ++next;
    }
  }
  EXPECT_EQ(found, 200);  // every line, in order, with its Czech letters
  EXPECT_NE(text.find(std::string(s.charsPerLine, 'w')), std::string::npos);  // wrapped at the margin
  EXPECT_EQ(text.find(std::string(s.charsPerLine + 1, 'w')), std::string::npos);
}
