/*
 * Runs the pdftotext and pdfinfo tools and picks their answers out of the text by regular
 * expressions. Word boxes come back page by page, in millimetres.
 */
#include "testkit/pdf_words.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "testkit/process.h"

namespace qvo::testkit {

std::vector<PageWords> PdfWords(const std::string& pdf, const std::string& html) {
  EXPECT_EQ(RunProcess({"pdftotext", "-bbox", pdf, html}), 0);
  const std::string xml = ReadWholeFile(html);
  std::vector<PageWords> pages;
  QRegularExpression re(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
  // The tool measures in points, 72 to the inch, so an xMin of 72 becomes 25.4 mm.
  const double mm = 25.4 / 72;
  size_t at = 0;
  while ((at = xml.find("<page", at)) != std::string::npos) {
    const size_t end = xml.find("</page>", at);
    PageWords words;
    auto it = re.globalMatch(QString::fromStdString(xml.substr(at, end - at)));
    while (it.hasNext()) {
      auto m = it.next();
      words.insert({m.captured(5).toStdString(), {m.captured(1).toDouble() * mm, m.captured(2).toDouble() * mm,
                                                 m.captured(3).toDouble() * mm, m.captured(4).toDouble() * mm}});
    }
    pages.push_back(words);
    // Pages without words still get an entry, so the index in the result stays the page's index.
    // With no closing tag, end is npos and the next search ends the loop.
    at = end;
  }
  return pages;
}

int PdfPageCount(const std::string& pdf) {
  std::string out;
  if (RunProcess({"pdfinfo", pdf}, &out) != 0) return -1;
  QRegularExpression re("Pages: +(\\d+)");
  const auto m = re.match(QString::fromStdString(out));
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

}  // namespace qvo::testkit
