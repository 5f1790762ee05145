// Words of a PDF as pdftotext places them, for tests that check where a
// printed text stands.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace qvo::testkit {

// A word's box on a PDF page, in mm from the page's top left corner.
struct WordBox {
  double x0, y0, x1, y1;
};
using PageWords = std::multimap<std::string, WordBox>;
// Words of each page of Pdf, read by pdftotext through the file Html.
std::vector<PageWords> PdfWords(const std::string& pdf, const std::string& html);
// The number of pages of Pdf (pdfinfo); -1 when it cannot be read.
int PdfPageCount(const std::string& pdf);

}  // namespace qvo::testkit
