// The workbook readers of the XLS import with their key tables
// (editor/xlsbook.h), and each run on a workbook laid out from a text of
// its keys (testkit/workbook_keys.h). Header only: the test kit's library
// does not link the editor, its users do.
#pragma once
#include <string>
#include <vector>

#include "editor/xlsbook.h"
#include "platform/keytable.h"
#include "testkit/workbook_keys.h"

namespace qvo::testkit::keylimits {

inline const std::vector<ReaderKeys>& WorkbookReaderKeys() {
  static const std::vector<ReaderKeys> readers = {
      {"xls-workbook", BiffWorkbookKeys(), ""},
      {"xlsx-workbook", XlsxWorkbookKeys(), ""},
  };
  return readers;
}

// The workbook of Reader laid out from Text at Path (".xls" or ".xlsx" by
// the reader).
inline void WriteWorkbookFromKeyText(const std::string& reader, const std::string& text, const std::string& path) {
  if (reader == "xls-workbook") {
    const std::string file = workbookkeys::BiffFromKeyText(text);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
  } else {
    workbookkeys::WriteXlsxFromKeyText(path, text);
  }
}

struct WorkbookOutcome {
  bool read = false;
  std::string text;  // the reason of a refusal (code page 1250)
  size_t cells = 0;  // cells with a text or unreadable, over all sheets
};

// The workbook at Path read as the import reads it.
inline WorkbookOutcome ReadWorkbookFile(const std::string& path) {
  TXlsReadBook book;
  WorkbookOutcome o;
  o.read = ReadXlsWorkbook(path, book, o.text);
  for (const TXlsReadSheet& s : book.Sheets) o.cells += s.Texts.size() + s.Unreadable.size();
  return o;
}

}  // namespace qvo::testkit::keylimits
