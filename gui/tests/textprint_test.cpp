#include "gui/textprint.h"

#include <gtest/gtest.h>

#include <QPrinterInfo>
#include <regex>
#include <sstream>

#include "common/failure.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"

using namespace qvo;

// A file gets an A4 sheet; Courier New 10 (Liberation Mono) gives 64
// lines on a page and 89 characters on a line.
TEST(QtTextPrint, TwoHundredLinesWithBoxCharactersToPdf) {
  ResetFailureState();
  testkit::TempDir dir;
  qt::SetPrintOutputFile(dir / "out.pdf");
  qt::InstallQtTextPrinting();
  ASSERT_TRUE(BeginTextPrint(TPrintFont{"Courier New", 10}, false));
  const TTextPrintState& s = TextPrintState();
  bool aborted = false;
  for (int i = 1; i <= 200; ++i) {
    char num[8];
    std::snprintf(num, sizeof num, "%03d", i);
    // "│ Řádek 001 ═══ │" with the box codes of the program's texts.
    PrintTextBuffer("\x8C " + Cz("Řádek ") + num + " \xE7\xE7\xE7 \x8C", false, aborted);
  }
  const int breaks = s.pageBreaks;
  const int charsPerLine = s.charsPerLine;
  std::string longLine(size_t(charsPerLine) + 5, 'w');
  PrintTextBuffer(longLine, false, aborted);
  EndTextPrint();
  SetTextPrintDeviceFactory(nullptr);
  qt::SetPrintOutputFile("");

  EXPECT_EQ(charsPerLine, 89);
  EXPECT_EQ(breaks, 3);  // 200 lines, 64 on a page
  std::string info;
  ASSERT_EQ(testkit::RunProcess({"pdfinfo", dir / "out.pdf"}, &info), 0);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")));
  EXPECT_EQ(std::stoi(m[1]), 4);  // the long line takes two more
  EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;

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
  EXPECT_NE(text.find(std::string(size_t(charsPerLine), 'w')), std::string::npos);  // wrapped at the margin
  EXPECT_EQ(text.find(std::string(size_t(charsPerLine) + 1, 'w')), std::string::npos);
}

// Without a printer and without a named file each job gets a new file in the
// user folder, and the user is told which.
TEST(QtTextPrint, WithoutAPrinterEachJobKeepsItsOwnPdfAndSaysWhich) {
  if (!QPrinterInfo::availablePrinterNames().isEmpty())
    GTEST_SKIP() << "a printer is installed here: the jobs would go to it";
  ResetFailureState();
  testkit::TempDir dir;
  UserFolder = dir.path();
  ui::ScriptedUi ui;
  qt::InstallQtTextPrinting();
  for (int job = 0; job < 2; ++job) {
    ASSERT_TRUE(BeginTextPrint(TPrintFont{"Courier New", 10}, true));
    bool aborted = false;
    PrintTextBuffer("Protokol " + std::to_string(job + 1), false, aborted);
    EndTextPrint();
  }
  SetTextPrintDeviceFactory(nullptr);
  std::vector<std::string> told;
  for (const ui::Shown& s : ui.shown())
    if (s.kind == ui::Shown::Message) told.push_back(Cp1250ToUtf8(s.text));
  const std::vector<std::string> expected{
      "Žádná tiskárna není k dispozici: tisk byl uložen do souboru " + dir / "tisk.pdf" + " .",
      "Žádná tiskárna není k dispozici: tisk byl uložen do souboru " + dir / "tisk_2.pdf" + " ."};
  EXPECT_EQ(told, expected);
  for (const char* name : {"tisk.pdf", "tisk_2.pdf"}) {
    std::string text;
    ASSERT_EQ(testkit::RunProcess({"pdftotext", dir / name, "-"}, &text), 0) << name;
    EXPECT_NE(text.find(name[4] == '.' ? "Protokol 1" : "Protokol 2"), std::string::npos) << text;
  }
  ResetFailureState();
}

namespace {

int PdfPages(const std::string& path) {
  std::string info;
  if (testkit::RunProcess({"pdfinfo", path}, &info) != 0) return -1;
  std::smatch m;
  return std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
}

}  // namespace

// A protocol of exactly one page's lines (64 on A4) is one sheet: no blank
// sheet follows the text; one line more takes a second.
TEST(QtTextPrint, AProtocolThatFillsItsPageTakesOneSheet) {
  ResetFailureState();
  testkit::TempDir dir;
  qt::InstallQtTextPrinting();
  for (const int lines : {64, 65}) {
    const std::string pdf = dir / ("p" + std::to_string(lines) + ".pdf");
    qt::SetPrintOutputFile(pdf);
    ASSERT_TRUE(BeginTextPrint(TPrintFont{"Courier New", 10}, false));
    bool aborted = false;
    for (int i = 1; i <= lines; ++i) PrintTextBuffer("radek " + std::to_string(i) + "\r\n", true, aborted);
    EndTextPrint();
    EXPECT_EQ(PdfPages(pdf), lines == 64 ? 1 : 2) << lines;
  }
  SetTextPrintDeviceFactory(nullptr);
  qt::SetPrintOutputFile("");
}

// A job to a file that cannot be written says so, naming the file, rather
// than that there is no printer.
TEST(QtTextPrint, AFileThatCannotBeWrittenIsNamed) {
  ResetFailureState();
  testkit::TempDir dir;
  const std::string pdf = dir / "nikde/tisk.pdf";
  qt::SetPrintOutputFile(pdf);
  qt::InstallQtTextPrinting();
  EXPECT_FALSE(BeginTextPrint(TPrintFont{"Courier New", 10}, false));
  EXPECT_EQ(Cp1250ToUtf8(ShownText(ErrorText)), "Chyba zápisu souboru " + pdf + ".");
  EXPECT_FALSE(TextPrintState().active);
  SetTextPrintDeviceFactory(nullptr);
  qt::SetPrintOutputFile("");
  ResetFailureState();
}

// Without a printer, a job on which nothing was printed (an action that
// ended before its first line) leaves no file and tells of none.
TEST(QtTextPrint, WithoutAPrinterAJobThatPrintedNothingLeavesNoFile) {
  if (!QPrinterInfo::availablePrinterNames().isEmpty())
    GTEST_SKIP() << "a printer is installed here: the job would go to it";
  ResetFailureState();
  testkit::TempDir dir;
  UserFolder = dir.path();
  ui::ScriptedUi ui;
  qt::InstallQtTextPrinting();
  ASSERT_TRUE(BeginTextPrint(TPrintFont{"Courier New", 10}, true));
  EndTextPrint();
  SetTextPrintDeviceFactory(nullptr);
  EXPECT_FALSE(platform::FileExists(dir / "tisk.pdf"));
  for (const ui::Shown& s : ui.shown()) EXPECT_NE(s.kind, ui::Shown::Message) << Cp1250ToUtf8(s.text);
  ResetFailureState();
}
