#include "editor/xlsbook.h"

#include <dlfcn.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <type_traits>

#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/textname.h"

namespace qvo {

int32_t TXlsSheet::ColumnWidth(int32_t column) const {
  auto it = ColumnPx.find(column);
  return it == ColumnPx.end() ? kDefaultColumnPx : it->second;
}

int32_t TXlsSheet::RowHeight(int32_t row) const {
  auto it = RowPx.find(row);
  return it == RowPx.end() ? kDefaultRowPx : it->second;
}

std::string XlsCellName(int32_t column, int32_t row) {
  std::string letters;
  for (int64_t c = int64_t(column) + 1; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), char('A' + (c - 1) % 26));
  return letters + std::to_string(int64_t(row) + 1);
}

int32_t XlsPaletteColor(int32_t index) {
  static const int32_t kPalette[56] = {
      0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
      0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
      0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
      0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
      0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
      0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};
  if (index >= 0 && index < 8) return kPalette[index];
  if (index >= 8 && index < 64) return kPalette[index - 8];
  return -1;
}

namespace {

// libxlsxwriter, and the libcrypto it needs, are opened when the first
// workbook is written: loaded with the program they would delay every start.
struct XlsxWriterApi {
  bool loaded = false;
  std::string failure;  // why the library could not be opened
  decltype(&::workbook_new) workbook_new = nullptr;
  decltype(&::workbook_add_worksheet) workbook_add_worksheet = nullptr;
  decltype(&::workbook_add_format) workbook_add_format = nullptr;
  decltype(&::workbook_close) workbook_close = nullptr;
  decltype(&::lxw_workbook_free) lxw_workbook_free = nullptr;
  decltype(&::worksheet_set_default_row) worksheet_set_default_row = nullptr;
  decltype(&::worksheet_set_column_pixels) worksheet_set_column_pixels = nullptr;
  decltype(&::worksheet_set_row_pixels) worksheet_set_row_pixels = nullptr;
  decltype(&::worksheet_merge_range) worksheet_merge_range = nullptr;
  decltype(&::worksheet_write_blank) worksheet_write_blank = nullptr;
  decltype(&::worksheet_write_string) worksheet_write_string = nullptr;
  decltype(&::format_set_num_format_index) format_set_num_format_index = nullptr;
  decltype(&::format_set_left) format_set_left = nullptr;
  decltype(&::format_set_top) format_set_top = nullptr;
  decltype(&::format_set_right) format_set_right = nullptr;
  decltype(&::format_set_bottom) format_set_bottom = nullptr;
  decltype(&::format_set_align) format_set_align = nullptr;
  decltype(&::format_set_pattern) format_set_pattern = nullptr;
  decltype(&::format_set_bg_color) format_set_bg_color = nullptr;
  decltype(&::lxw_strerror) lxw_strerror = nullptr;
};

const XlsxWriterApi& XlsxWriter() {
  static XlsxWriterApi api;
  static std::once_flag once;
  std::call_once(once, [] {
    void* lib = ::dlopen(QVO_XLSXWRITER_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* why = ::dlerror();
      api.failure = why ? why : QVO_XLSXWRITER_SONAME;
      return;
    }
    XlsxWriterApi a;
    bool all = true;
    auto bind = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
      if (!fn && all) {
        all = false;
        a.failure = std::string(QVO_XLSXWRITER_SONAME) + ": " + name;
      }
    };
#define QVO_BIND(name) bind(a.name, #name)
    QVO_BIND(workbook_new);
    QVO_BIND(workbook_add_worksheet);
    QVO_BIND(workbook_add_format);
    QVO_BIND(workbook_close);
    QVO_BIND(lxw_workbook_free);
    QVO_BIND(worksheet_set_default_row);
    QVO_BIND(worksheet_set_column_pixels);
    QVO_BIND(worksheet_set_row_pixels);
    QVO_BIND(worksheet_merge_range);
    QVO_BIND(worksheet_write_blank);
    QVO_BIND(worksheet_write_string);
    QVO_BIND(format_set_num_format_index);
    QVO_BIND(format_set_left);
    QVO_BIND(format_set_top);
    QVO_BIND(format_set_right);
    QVO_BIND(format_set_bottom);
    QVO_BIND(format_set_align);
    QVO_BIND(format_set_pattern);
    QVO_BIND(format_set_bg_color);
    QVO_BIND(lxw_strerror);
#undef QVO_BIND
    a.loaded = all;
    // The library stays loaded for the rest of the run, as a linked one would.
    api = a;
  });
  return api;
}

// Texts of cells: XML cannot carry most control characters (blanks
// instead); a '_' that would begin an escape is written as the escape of
// '_', so that the text reads back as it is.
std::string CellTextOut(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    if (XlsEscapeAt(text, i))
      s += "_x005F_";
    else
      s += (u < 32 && c != '\t' && c != '\n' && c != '\r') ? ' ' : c;
  }
  return Cp1250ToUtf8(s);
}

// One format per distinct look of a cell.
class FormatCache {
 public:
  FormatCache(const XlsxWriterApi& x, lxw_workbook* wb) : x_(x), wb_(wb) {}
  lxw_format* For(const TXlsCell& c) {
    const std::string key = std::string(reinterpret_cast<const char*>(c.Edges), 4) + char(c.HAlign) +
                            char(c.VAlign) + std::to_string(c.BgColor);
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    lxw_format* f = x_.workbook_add_format(wb_);
    // Texts stay texts: a workbook must not read "0012" as the number 12.
    x_.format_set_num_format_index(f, 49);
    auto line = [](uint8_t style) -> uint8_t {
      return style == kXlsLineDouble ? LXW_BORDER_DOUBLE : style == kXlsLineThin ? LXW_BORDER_THIN : LXW_BORDER_NONE;
    };
    if (c.Edges[kXlsEdgeLeft]) x_.format_set_left(f, line(c.Edges[kXlsEdgeLeft]));
    if (c.Edges[kXlsEdgeTop]) x_.format_set_top(f, line(c.Edges[kXlsEdgeTop]));
    if (c.Edges[kXlsEdgeRight]) x_.format_set_right(f, line(c.Edges[kXlsEdgeRight]));
    if (c.Edges[kXlsEdgeBottom]) x_.format_set_bottom(f, line(c.Edges[kXlsEdgeBottom]));
    if (c.HAlign == kXlsHAlignLeft) x_.format_set_align(f, LXW_ALIGN_LEFT);
    if (c.HAlign == kXlsHAlignCenter) x_.format_set_align(f, LXW_ALIGN_CENTER);
    if (c.VAlign == kXlsVAlignCenter) x_.format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    const int32_t rgb = XlsPaletteColor(c.BgColor);
    if (rgb >= 0) {
      x_.format_set_pattern(f, LXW_PATTERN_SOLID);
      x_.format_set_bg_color(f, lxw_color_t(rgb));
    }
    cache_.emplace(key, f);
    return f;
  }

 private:
  const XlsxWriterApi& x_;
  lxw_workbook* wb_;
  std::map<std::string, lxw_format*> cache_;
};

}  // namespace

namespace {

std::string SheetNameBase(std::string_view name) {
  std::string base;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    const bool bad = u < 32 || c == '[' || c == ']' || c == ':' || c == '*' || c == '?' || c == '/' || c == '\\';
    base += bad ? '-' : c;
  }
  if (base.empty()) base = "List";
  if (base.size() > 31) base.resize(31);
  // A workbook refuses names that begin or end with an apostrophe, also
  // where the cut leaves one at the end.
  if (base.front() == '\'') base.front() = '-';
  if (base.back() == '\'') base.back() = '-';
  return base;
}

}  // namespace

void TWorkbookSheetNames::Add(std::string_view taken) { taken_.insert(Cp1250UpperStr(taken)); }

std::string TWorkbookSheetNames::Take(std::string_view name) {
  const std::string base = SheetNameBase(name);
  const std::string key = Cp1250UpperStr(base);
  if (taken_.insert(key).second) return base;
  // Suffixes below the one kept were taken when tried, and names are never
  // given back: the search goes on where it stopped.
  int& k = nextSuffix_.try_emplace(key, 2).first->second;
  for (;; ++k) {
    const std::string suffix = " (" + std::to_string(k) + ")";
    std::string n = base.substr(0, 31 - suffix.size());
    if (!n.empty() && n.back() == '\'') n.back() = '-';
    n += suffix;
    if (taken_.insert(Cp1250UpperStr(n)).second) {
      ++k;
      return n;
    }
  }
}

std::string WorkbookSheetName(std::string_view name, const std::vector<std::string>& taken) {
  TWorkbookSheetNames names;
  for (const std::string& t : taken) names.Add(t);
  return names.Take(name);
}

bool SaveXlsBook(const TXlsBook& book, const std::string& path, std::string& error) {
  error.clear();
  const XlsxWriterApi& x = XlsxWriter();
  if (!x.loaded) {
    error = NamedText(Cz("Nelze založit soubor "), path, " (" + x.failure + ") !");
    return false;
  }
  lxw_workbook* wb = x.workbook_new(platform::PathToOs(path).c_str());
  if (!wb) {
    error = NamedText(Cz("Nelze založit soubor "), path, " !");
    return false;
  }
  FormatCache formats(x, wb);
  TWorkbookSheetNames names;
  // A sheet or a cell that the library refuses fails the save: a book
  // without it is no export of the data. Nothing is written then.
  auto refused = [&](const std::string& what) {
    x.lxw_workbook_free(wb);
    error = NamedText(Cz("Chyba zápisu souboru "), path, " (" + what + ") !");
    return false;
  };
  for (const TXlsSheet& sheet : book.Sheets) {
    const std::string name = names.Take(sheet.Name);
    lxw_worksheet* ws = x.workbook_add_worksheet(wb, Cp1250ToUtf8(name).c_str());
    if (!ws) return refused(Cz("list \"") + name + Cz("\" nelze založit"));
    x.worksheet_set_default_row(ws, TXlsSheet::kDefaultRowPx * 0.75, LXW_FALSE);
    for (const auto& [column, px] : sheet.ColumnPx)
      x.worksheet_set_column_pixels(ws, lxw_col_t(column), lxw_col_t(column), uint32_t(std::max(0, px)), nullptr);
    for (const auto& [row, px] : sheet.RowPx)
      x.worksheet_set_row_pixels(ws, lxw_row_t(row), uint32_t(std::max(0, px)), nullptr);
    // Merges first: a merge writes blanks over its range, and the cells'
    // own borders and texts then replace them (a refused merge, one of a
    // single cell, loses nothing: its cell is written below).
    for (const TXlsMerge& m : sheet.Merges) {
      auto it = sheet.Cells.find({m.Top, m.Left});
      const TXlsCell none;
      const TXlsCell& first = it == sheet.Cells.end() ? none : it->second;
      x.worksheet_merge_range(ws, lxw_row_t(m.Top), lxw_col_t(m.Left), lxw_row_t(m.Bottom), lxw_col_t(m.Right),
                              CellTextOut(first.Text).c_str(), formats.For(first));
    }
    for (const auto& [at, cell] : sheet.Cells) {
      lxw_format* f = formats.For(cell);
      const lxw_error rc =
          cell.Text.empty()
              ? x.worksheet_write_blank(ws, lxw_row_t(at.first), lxw_col_t(at.second), f)
              : x.worksheet_write_string(ws, lxw_row_t(at.first), lxw_col_t(at.second), CellTextOut(cell.Text).c_str(), f);
      if (rc != LXW_NO_ERROR)
        return refused(Cz("buňku ") + XlsCellName(at.second, at.first) + Cz(" listu \"") + name + Cz("\" nelze zapsat"));
    }
  }
  const lxw_error rc = x.workbook_close(wb);
  if (rc != LXW_NO_ERROR) {
    error = NamedText(Cz("Chyba zápisu souboru "), path, std::string(" (") + x.lxw_strerror(rc) + ") !");
    return false;
  }
  return true;
}

}  // namespace qvo
