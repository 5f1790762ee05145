// What both workbook readers promise whatever they read: cells inside the
// sheet's extent with a text each or marked unreadable (never both), or a
// refusal with a reason and no sheet.
#pragma once
#include <string>

#include "editor/xlsbook.h"

namespace qvo::fuzz {

inline void CheckWorkbookRead(bool ok, const TXlsReadBook& book, const std::string& error) {
  if (ok) {
    for (const TXlsReadSheet& s : book.Sheets) {
      for (const auto& [at, text] : s.Texts)
        if (at.first >= s.Rows || at.second >= s.Columns || text.empty() || !s.Readable(at.first, at.second))
          __builtin_trap();
      for (const auto& at : s.Unreadable)
        if (at.first >= s.Rows || at.second >= s.Columns) __builtin_trap();
    }
  } else if (error.empty() || !book.Sheets.empty()) {
    __builtin_trap();
  }
}

}  // namespace qvo::fuzz
