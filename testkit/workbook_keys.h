// Workbooks laid out from a text of their keys ("key=value" lines, "*"
// ending an entry of the list a count opened), as the key-limit walk
// (testkit/keylimits.h) writes them for the workbook readers' key tables
// (editor/xlsbook.h): the binary workbook as a compound file, the Office
// Open XML one as a zip whose members are deflated while they are written,
// so that a member of hundreds of megabytes costs a file of a few. A count
// is laid out with as many entries as it counts or the text gives, the
// entries it gives first; what the text leaves out is the smallest sound
// value. A key standing again adds its records again.
#pragma once
#include <cstddef>
#include <string>

namespace qvo::testkit::workbookkeys {

// The binary workbook stream stops growing at this size: records past it
// are left out (the structure around them stays whole).
constexpr size_t kMostStreamBytes = size_t(64) << 20;

// The compound file of a binary workbook laid out from Text.
std::string BiffFromKeyText(const std::string& text);

// An Office Open XML workbook laid out from Text, written to Path.
void WriteXlsxFromKeyText(const std::string& path, const std::string& text);

}  // namespace qvo::testkit::workbookkeys
