// Workbooks read for the import: Office Open XML through the zip reader and
// Qt's XML stream reader; binary workbooks of Excel 97 and later from their
// record stream, taken out of the compound file by libgsf; older binary
// workbooks through libfreexl. Only the texts of the cells are kept, as the
// cells would show them.
#include <fcntl.h>
#include <freexl.h>
#include <iconv.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <cerrno>

#include <QXmlStreamReader>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <unordered_map>

#include "common/dates.h"
#include "editor/xlsbook.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/lebytes.h"
#include "platform/unzip.h"

namespace qvo {

std::string TXlsReadSheet::Text(int32_t row, int32_t column) const {
  auto it = Texts.find({row, column});
  return it == Texts.end() ? std::string() : it->second;
}

std::string XlsNumberText(double v) {
  if (!std::isfinite(v)) return std::string();
  if (v == 0) return "0";
  char buf[400];
  const double a = std::fabs(v);
  const auto r = (a >= 1e-6 && a < 1e15) ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed)
                                         : std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

namespace {

// Day 0 of the workbook's date system.
int32_t SerialBase(bool date1904) { return date1904 ? DateToDayNum(1, 1, 1904) : DateToDayNum(30, 12, 1899); }

std::string DateText(int32_t dayNum) {
  int d = 0, m = 0, y = 0;
  DayNumToDate(dayNum, d, m, y);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d, m, y);
  return buf;
}

std::string SerialDateText(double serial, bool date1904) {
  if (!std::isfinite(serial) || serial < 1 || serial >= 2958466) return std::string();
  int32_t days = int32_t(std::floor(serial));
  if (!date1904) {
    // The 1900 system counts a 29 February 1900 that never was.
    if (days == 60) return std::string();
    if (days < 60) ++days;
  }
  return DateText(SerialBase(date1904) + days);
}

// A number as its cell shows it: a date where the cell's format is one (the
// time of day left out), else the number.
std::string NumberCellText(double value, bool dateFormat, bool date1904) {
  std::string text = dateFormat ? SerialDateText(value, date1904) : std::string();
  return text.empty() ? XlsNumberText(value) : text;
}

// "YYYY-MM-DD" (and what follows) as dd.mm.yyyy (and what follows).
std::string IsoDateText(std::string_view iso) {
  if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-') return std::string(iso);
  return std::string(iso.substr(8, 2)) + "." + std::string(iso.substr(5, 2)) + "." + std::string(iso.substr(0, 4)) +
         std::string(iso.substr(10));
}

// Cells past these are not kept: no workbook holds them.
bool CellInRange(int64_t row, int64_t column) {
  return row >= 0 && row <= kXlsMaxRow && column >= 0 && column <= kXlsMaxColumn;
}

// What a workbook's reading has taken so far, against the bounds of what
// one workbook may hold. Every cell record counts, a repeated one again, so
// that the count bounds the time as well as the memory.
struct Budget {
  int64_t cells = 0, bytes = 0, records = 0;
  int64_t maxRecords = kMaxCellRecords;
  bool Over() const {
    return cells > kXlsMaxBookCells || bytes > kXlsMaxBookTextBytes || records > maxRecords;
  }
  // A cell, or a shared text, that holds Text.
  void Add(const std::string& text) {
    ++cells;
    bytes += int64_t(text.size());
  }
  // What Times copies of Sheet add.
  void Copy(const TXlsReadSheet& sheet, int64_t times) {
    int64_t textBytes = 0;
    for (const auto& cell : sheet.Texts) textBytes += int64_t(cell.second.size());
    cells += times * int64_t(sheet.Texts.size() + sheet.Unreadable.size());
    bytes += times * textBytes;
  }
  // Cell records of any kind, empty ones too: four for each cell a book
  // may hold with a text. Walking them, one element at a time, takes about
  // a second and a half; more would take seconds.
  static constexpr int64_t kMaxCellRecords = 4 * kXlsMaxBookCells;
  // Records of a binary workbook's worksheets: every cell the book may hold
  // with a row record of its own, and each sheet's few hundred records of
  // settings. Runs of blank or number cells share one record, so a book
  // that holds no more than it may never walks further than this.
  static constexpr int64_t kMaxBookRecords = 2 * kXlsMaxBookCells + 256 * kXlsMaxBookSheets;
};

std::string TooLarge() { return Cz("sešit je příliš velký"); }

// Each worksheet is read once: a sheet entry that points at one read for an
// earlier entry (Source[k], else k) shows a copy of it, counted again. The
// copies are counted before any is made; false where they take the book past
// its bounds.
bool CopyRepeatedSheets(std::vector<TXlsReadSheet>& sheets, const std::vector<size_t>& source, Budget& budget) {
  std::map<size_t, int64_t> times;
  for (size_t k = 0; k < sheets.size(); ++k)
    if (source[k] != k) ++times[source[k]];
  for (const auto& [k, n] : times) budget.Copy(sheets[k], n);
  if (budget.Over()) return false;
  for (size_t k = 0; k < sheets.size(); ++k) {
    if (source[k] == k) continue;
    std::string name = std::move(sheets[k].Name);
    sheets[k] = sheets[source[k]];
    sheets[k].Name = std::move(name);
  }
  return true;
}

void PutCell(Budget& budget, TXlsReadSheet& sheet, int32_t row, int32_t column, std::string text) {
  ++budget.records;
  if (!CellInRange(row, column)) return;
  if (!text.empty()) budget.Add(text);
  sheet.Rows = std::max(sheet.Rows, row + 1);
  sheet.Columns = std::max(sheet.Columns, column + 1);
  if (text.empty()) return;
  // A sheet's records give its cells row by row: a cell after the last one
  // goes to the end without a search down the tree, which at tens of
  // thousands of rows misses the cache at every level.
  const std::pair<int32_t, int32_t> at{row, column};
  if (sheet.Texts.empty() || std::prev(sheet.Texts.end())->first < at)
    sheet.Texts.emplace_hint(sheet.Texts.end(), at, std::move(text));
  else
    sheet.Texts[at] = std::move(text);
}

void MarkUnreadable(Budget& budget, TXlsReadSheet& sheet, int32_t row, int32_t column) {
  if (!CellInRange(row, column)) return;
  PutCell(budget, sheet, row, column, std::string());
  ++budget.cells;
  sheet.Texts.erase({row, column});
  sheet.Unreadable.insert({row, column});
}

// --- Office Open XML -------------------------------------------------------

constexpr uint64_t kMemberCap = uint64_t(256) << 20;

// The XML of one workbook, all its members together, is parsed at about
// 60 MB a second: past this much its reading would take seconds, and no
// book within the bounds of its cells and texts unpacks to it.
constexpr uint64_t kMostBookXml = uint64_t(96) << 20;
// The members read whole (the workbook, its relationships, the styles) are
// held whole and parsed from there, several times their size: none of them
// is as long as this in any workbook.
constexpr uint64_t kMostWholeMember = uint64_t(16) << 20;
// ReadMember's answer for a member past these.
constexpr int kMemberTooLarge = -1000;

int FindMember(const std::unordered_map<std::string, int>& members, const std::string& name) {
  const auto it = members.find(platform::FoldMemberName(name));
  return it == members.end() ? -1 : it->second;
}

// Reads a member whole, counting it into the XML bytes of the book.
int ReadMember(platform::ZipArchive& zip, const std::string& name, std::string& data, uint64_t& bookXml) {
  const int k = zip.Find(name);
  if (k < 0) return platform::kUnzipNotFound;
  // A claim its packed bytes cannot give is damage, whatever its size.
  if (platform::ClaimsMoreThanItPacks(zip.Entries()[size_t(k)])) return platform::kUnzipDamaged;
  const uint64_t size = zip.Entries()[size_t(k)].size;
  if (size > kMostWholeMember || size > kMostBookXml - std::min(bookXml, kMostBookXml)) return kMemberTooLarge;
  bookXml += size;
  return zip.Read(size_t(k), data);
}

QString Attr(const QXmlStreamReader& x, const char* name) { return x.attributes().value(QLatin1String(name)).toString(); }

std::string Internal(const QString& s) { return Utf8ToCp1250(s.toStdString()); }

// A text of the workbook's XML with its escapes "_xHHHH_" (the characters
// XML cannot carry, a control character, and "_x005F_" for a '_' that
// would begin one) turned into the characters they stand for.
QString DecodeXstring(const QString& s) {
  if (!s.contains(QLatin1String("_x"))) return s;
  const std::u16string_view units(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (XlsEscapeAt(units, size_t(i))) {
      out += QChar(char16_t(s.mid(i + 2, 4).toUInt(nullptr, 16)));
      i += 6;
      continue;
    }
    out += s[i];
  }
  return out;
}

// Texts of a string item (a shared text, or a cell's inline one), token by
// token as the reader gives them after the item's own start: its own text
// runs, not the phonetic ones.
struct ItemTokens {
  QString text;
  int depth = 0, phonetic = 0;
  int run = 0;  // depth of the text run being read, 0 outside one

  // False at the item's end element (named End).
  bool Token(const QXmlStreamReader& x, QLatin1String end) {
    switch (x.tokenType()) {
      case QXmlStreamReader::StartElement:
        ++depth;
        if (run) break;
        if (x.name() == QLatin1String("rPh")) ++phonetic;
        else if (x.name() == QLatin1String("t") && !phonetic) run = depth;
        break;
      case QXmlStreamReader::Characters:
      case QXmlStreamReader::EntityReference:
        if (run) text += x.text();
        break;
      case QXmlStreamReader::EndElement:
        if (run) {
          if (depth == run) run = 0;
        } else if (x.name() == QLatin1String("rPh")) {
          --phonetic;
        } else if (x.name() == end) {
          return false;
        }
        --depth;
        break;
      default: break;
    }
    return true;
  }
};

// No cell holds a text this long: a cell holds at most 32767 characters,
// each at most ten bytes as a character reference. A longer run of bytes
// without markup, or a longer text of one cell, is refused before the XML
// reader builds it whole (a single text of hundreds of megabytes would take
// gigabytes on its way).
constexpr size_t kMaxTextRun = size_t(1) << 20;

// How the streaming of a member ended.
enum class XmlEnd {
  Read,         // its end, or the place where its XML is malformed
  Stopped,      // the token handler stopped it
  TextTooLong,  // a run of text no cell holds
  TooLarge,     // the book's XML is past what a workbook unpacks to
  Damaged,      // the archive could not give it (the handler saw part of it)
};

// Streams member Index through Qt's XML reader while it is inflated,
// handing each token to OnToken (false stops the reading). Only the piece
// in hand is held, so a member that unpacks to far more than a workbook may
// hold costs no more than the part its handler reads before it stops.
XmlEnd StreamXmlMember(platform::ZipArchive& zip, int index, uint64_t& bookXml,
                       const std::function<bool(QXmlStreamReader&)>& onToken) {
  if (zip.Entries()[size_t(index)].size > kMemberCap ||
      platform::ClaimsMoreThanItPacks(zip.Entries()[size_t(index)]))
    return XmlEnd::Damaged;
  // A member that says it is longer than what the book may still unpack is
  // not begun; one that gives more than it says stops there.
  if (zip.Entries()[size_t(index)].size > kMostBookXml - std::min(bookXml, kMostBookXml)) return XmlEnd::TooLarge;
  QXmlStreamReader x;
  XmlEnd end = XmlEnd::Read;
  bool ended = false;      // the document has ended: only the size and CRC are left to check
  bool malformed = false;  // its XML is not well-formed: the reading ends there
  size_t run = 0;          // bytes since the last '<'
  int stopped = platform::kUnzipDamaged;
  const int rc = zip.ReadTo(
      size_t(index),
      [&](const char* p, size_t n) {
        if (ended) return true;
        bookXml += n;
        if (bookXml > kMostBookXml) {
          end = XmlEnd::TooLarge;
          return false;
        }
        for (size_t i = 0; i < n;) {
          const void* lt = std::memchr(p + i, '<', n - i);
          const size_t upto = lt ? size_t(static_cast<const char*>(lt) - p) : n;
          run += upto - i;
          if (run > kMaxTextRun) {
            end = XmlEnd::TextTooLong;
            return false;
          }
          if (!lt) break;
          run = 0;
          i = upto + 1;
        }
        x.addData(QByteArray(p, qsizetype(n)));
        for (;;) {
          x.readNext();
          if (x.hasError()) {
            if (x.error() == QXmlStreamReader::PrematureEndOfDocumentError) return true;  // more data to come
            malformed = true;
            return false;
          }
          if (!onToken(x)) {
            end = XmlEnd::Stopped;
            return false;
          }
          if (x.tokenType() == QXmlStreamReader::EndDocument) {
            ended = true;
            return true;
          }
        }
      },
      &stopped);
  if (end != XmlEnd::Read || malformed) return end;
  return rc == platform::kUnzipOk ? XmlEnd::Read : XmlEnd::Damaged;
}

// The shared texts, token by token; stops where they alone hold more than
// a workbook may, or one is longer than any cell holds.
struct SharedStringTokens {
  explicit SharedStringTokens(std::vector<std::string>& texts) : out(texts) {}
  std::vector<std::string>& out;
  // Every element counts, as a sheet's do: two for each text the book may
  // hold (its item and its text), so that runs by the million, or empty
  // elements, are not walked for seconds.
  Budget budget{.maxRecords = 2 * kXlsMaxBookCells + 16};
  bool inItem = false, tooLong = false;
  ItemTokens item;

  bool Token(const QXmlStreamReader& x) {
    if (x.isStartElement() && ++budget.records > budget.maxRecords) return false;
    if (!inItem) {
      if (x.isStartElement() && x.name() == QLatin1String("si")) {
        inItem = true;
        item = ItemTokens();
      }
      return true;
    }
    if (item.Token(x, QLatin1String("si"))) {
      tooLong = size_t(item.text.size()) > kMaxTextRun;
      return !tooLong;
    }
    Finish();
    return !budget.Over();
  }
  // The item in hand at the end of the member counts as read.
  void Finish() {
    if (!inItem) return;
    inItem = false;
    out.push_back(Internal(DecodeXstring(item.text)));
    budget.Add(out.back());
  }
  bool TooLarge() const { return tooLong || budget.Over(); }
};

// Number formats that show dates: the built-in ones, and codes with a day,
// month or year outside quotes and brackets. A code that counts elapsed
// hours, minutes or seconds ("[h]:mm", "[mm]:ss") shows a duration: its "m"
// are minutes.
const std::set<int> kBuiltInDateFormats = {14, 15, 16, 17, 22, 27, 30, 36, 50, 57};

bool IsDateFormatCode(std::string_view code) {
  bool quoted = false, bracket = false, date = false;
  std::string inBracket;
  // The last date or time letter outside quotes and brackets: an "m" after
  // an "h", or before an "s", counts minutes.
  char last = 0;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = char(std::tolower(static_cast<unsigned char>(code[i])));
    if (!quoted && !bracket && c == 'a') {
      // "AM/PM" and "A/P" mark a time of day.
      std::string rest(code.substr(i, 5));
      for (char& r : rest) r = char(std::tolower(static_cast<unsigned char>(r)));
      if (rest == "am/pm") i += 4;
      else if (rest.compare(0, 3, "a/p") == 0) i += 2;
      continue;
    }
    if (!quoted && !bracket && (c == '\\' || c == '_' || c == '*')) {
      ++i;  // an escaped literal, a padding's or a fill's character
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted) {
    } else if (c == '[') {
      bracket = true;
      inBracket.clear();
    } else if (c == ']') {
      bracket = false;
      if (!inBracket.empty() && inBracket.find_first_not_of(inBracket[0]) == std::string::npos &&
          (inBracket[0] == 'h' || inBracket[0] == 'm' || inBracket[0] == 's'))
        return false;
    } else if (bracket) {
      inBracket += c;
    } else if (c == 'd' || c == 'y') {
      date = true;
      last = c;
    } else if (c == 'h' || c == 's') {
      last = c;
    } else if (c == 'm') {
      size_t j = i;
      while (j < code.size() && std::tolower(static_cast<unsigned char>(code[j])) == 'm') ++j;
      size_t k = j;
      while (k < code.size() && (code[k] == ':' || code[k] == ' ')) ++k;
      const bool minutes = last == 'h' || (k < code.size() && std::tolower(static_cast<unsigned char>(code[k])) == 's');
      if (!minutes) date = true;
      last = 'm';
      i = j - 1;
    }
  }
  return date;
}

// Which cell styles show a date.
std::vector<bool> DateStyles(const std::string& xml) {
  std::set<int> dateFormats = kBuiltInDateFormats;
  std::vector<bool> out;
  QXmlStreamReader x(QByteArray::fromRawData(xml.data(), qsizetype(xml.size())));
  bool inXfs = false;
  while (!x.atEnd()) {
    x.readNext();
    if (x.isStartElement()) {
      if (x.name() == QLatin1String("numFmt") && IsDateFormatCode(Attr(x, "formatCode").toStdString()))
        dateFormats.insert(Attr(x, "numFmtId").toInt());
      else if (x.name() == QLatin1String("cellXfs")) inXfs = true;
      else if (inXfs && x.name() == QLatin1String("xf")) out.push_back(dateFormats.count(Attr(x, "numFmtId").toInt()) > 0);
    } else if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) {
      inXfs = false;
    }
  }
  return out;
}

// "B3" as row 2, column 1; false for anything else.
bool CellReference(const QString& ref, int64_t& row, int64_t& column) {
  int i = 0;
  column = 0;
  while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
    column = column * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
    if (column > kXlsMaxColumn + 1) return false;
    ++i;
  }
  if (i == 0 || i == ref.size()) return false;
  bool ok = false;
  row = ref.mid(i).toLongLong(&ok);
  if (!ok || row < 1) return false;
  --row;
  --column;
  return true;
}

// The cells of a worksheet, token by token, until the budget runs out or a
// cell's text is longer than any cell holds.
struct SheetTokens {
  SheetTokens(const std::vector<std::string>& texts, const std::vector<bool>& dateStyles, bool in1904, Budget& b,
              TXlsReadSheet& s)
      : strings(texts), dates(dateStyles), date1904(in1904), budget(b), sheet(s) {}
  const std::vector<std::string>& strings;
  const std::vector<bool>& dates;
  bool date1904;
  Budget& budget;
  TXlsReadSheet& sheet;
  bool tooLong = false;

  int64_t row = -1, column = -1, rowElements = 0;
  // The cell in hand.
  bool inCell = false, inItem = false, formula = false, hasInline = false, styleOk = false;
  int valueDepth = 0;  // depth inside its value element, 0 outside it
  int64_t r = -1, c = -1;
  int style = 0;
  QString type, value;
  ItemTokens item;

  bool Token(const QXmlStreamReader& x) {
    if (inCell) {
      CellToken(x);
      return !tooLong;
    }
    if (!x.isStartElement()) return true;
    // Every element counts, rows without cells too: the count bounds the
    // time a sheet takes.
    ++budget.records;
    if (x.name() == QLatin1String("row")) {
      // No sheet has more rows than this: more row elements are damage.
      if (++rowElements > int64_t(kXlsMaxRow) + 1) budget.records = budget.maxRecords + 1;
      bool ok = false;
      const int64_t at = Attr(x, "r").toLongLong(&ok);
      row = ok && at >= 1 ? at - 1 : row + 1;
      column = -1;
    } else if (x.name() == QLatin1String("c")) {
      r = row;
      c = column + 1;
      if (x.attributes().hasAttribute(QLatin1String("r")) && !CellReference(Attr(x, "r"), r, c)) r = -1;
      column = c;
      type = Attr(x, "t");
      style = Attr(x, "s").toInt(&styleOk);
      value.clear();
      item = ItemTokens();
      inCell = true;
      inItem = hasInline = formula = false;
      valueDepth = 0;
    }
    return !budget.Over();
  }

  void CellToken(const QXmlStreamReader& x) {
    if (inItem) {
      inItem = item.Token(x, QLatin1String("is"));
      tooLong = size_t(item.text.size()) > kMaxTextRun;
      return;
    }
    if (valueDepth) {
      if (x.isStartElement()) {
        ++valueDepth;
      } else if (x.isEndElement()) {
        --valueDepth;
      } else if (x.isCharacters() || x.isEntityReference()) {
        value += x.text();
        tooLong = size_t(value.size()) > kMaxTextRun;
      }
      return;
    }
    if (x.isEndElement() && x.name() == QLatin1String("c")) {
      Finish();
      return;
    }
    if (!x.isStartElement()) return;
    if (x.name() == QLatin1String("f")) formula = true;
    if (x.name() == QLatin1String("v")) {
      value.clear();
      valueDepth = 1;
    } else if (x.name() == QLatin1String("is")) {
      item = ItemTokens();
      inItem = hasInline = true;
    }
  }

  // Puts the cell in hand, also one that the member's end cut short.
  void Finish() {
    if (!inCell) return;
    inCell = false;
    const QString& inlineText = item.text;
    std::string text;
    // A cell that names a shared text the book does not give (a table the
    // archive cannot give, or none, or an index past it) is not empty.
    bool unread = false;
    if (type == QLatin1String("s")) {
      bool ok = false;
      const qlonglong k = value.trimmed().toLongLong(&ok);
      if (ok && k >= 0 && size_t(k) < strings.size()) text = strings[size_t(k)];
      else unread = !value.isEmpty();
    } else if (type == QLatin1String("inlineStr")) {
      text = Internal(DecodeXstring(hasInline ? inlineText : value));
    } else if (type == QLatin1String("str")) {
      text = Internal(DecodeXstring(value));
    } else if (type == QLatin1String("e") || type == QLatin1String("b")) {
      text = Internal(value);
    } else if (!value.isEmpty()) {
      const std::string v = value.trimmed().toStdString();
      double d = 0;
      const auto res = std::from_chars(v.data(), v.data() + v.size(), d);
      if (res.ec == std::errc() && res.ptr == v.data() + v.size() && std::isfinite(d)) {
        text = NumberCellText(d, styleOk && style >= 0 && size_t(style) < dates.size() && dates[size_t(style)],
                              date1904);
      } else {
        text = Internal(value);
      }
    }
    // A formula that its writer never calculated has no result to show;
    // only a text result can be empty.
    if (r >= 0 && (unread || (formula && value.isEmpty() && !hasInline && type != QLatin1String("str"))))
      MarkUnreadable(budget, sheet, int32_t(r), int32_t(c));
    else if (r >= 0)
      PutCell(budget, sheet, int32_t(r), int32_t(c), std::move(text));
  }
};
// --- Binary workbooks older than Excel 97 ------------------------------------

std::string FreexlText(const FreeXL_CellValue& v) {
  switch (v.type) {
    case FREEXL_CELL_INT: return std::to_string(v.value.int_value);
    case FREEXL_CELL_DOUBLE: return XlsNumberText(v.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT: return v.value.text_value ? Utf8ToCp1250(v.value.text_value) : std::string();
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME: return v.value.text_value ? IsoDateText(v.value.text_value) : std::string();
    case FREEXL_CELL_TIME: return v.value.text_value ? std::string(v.value.text_value) : std::string();
    default: return std::string();
  }
}

bool OleSignature(const std::string& path) {
  const int fd = platform::OpenOs(platform::PathToOs(path), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char head[8] = {};
  int err = 0;
  const size_t got = platform::PReadFully(fd, head, sizeof head, 0, err);
  ::close(fd);
  return got == 8 && std::memcmp(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0;
}

}  // namespace

std::string XlsSerialDateText(double serial) { return SerialDateText(serial, false); }

bool ReadXlsxWorkbook(const std::string& path, TXlsReadBook& book, std::string& error) {
  book = {};
  error.clear();
  platform::ZipArchive zip;
  if (zip.Open(path) != platform::kUnzipOk) {
    error = Cz("soubor není sešit aplikace Excel");
    return false;
  }
  std::string workbook, rels, data;
  uint64_t bookXml = 0;  // the bytes of XML unpacked so far
  int rc = ReadMember(zip, "xl/workbook.xml", workbook, bookXml);
  if (rc == kMemberTooLarge) {
    error = TooLarge();
    return false;
  }
  if (rc != platform::kUnzipOk) {
    error = rc == platform::kUnzipNotFound ? Cz("soubor není sešit aplikace Excel") : platform::UnzipErrorText(rc);
    return false;
  }
  std::vector<std::string> strings;
  if (const int at = zip.Find("xl/sharedStrings.xml"); at >= 0) {
    SharedStringTokens shared(strings);
    const XmlEnd end = StreamXmlMember(zip, at, bookXml, [&](QXmlStreamReader& x) { return shared.Token(x); });
    if (end == XmlEnd::Read) shared.Finish();
    if (end == XmlEnd::TextTooLong || end == XmlEnd::TooLarge || shared.TooLarge()) {
      error = TooLarge();
      return false;
    }
    // Texts the archive cannot give are not read.
    if (end == XmlEnd::Damaged) strings.clear();
  }
  std::vector<bool> dates;
  rc = ReadMember(zip, "xl/styles.xml", data, bookXml);
  if (rc == platform::kUnzipOk) dates = DateStyles(data);
  data = std::string();
  if (rc == kMemberTooLarge) {
    error = TooLarge();
    return false;
  }
  struct SheetRef {
    QString name, target, id;
  };
  std::vector<SheetRef> refs;
  bool date1904 = false;
  {
    QXmlStreamReader x(QByteArray::fromRawData(workbook.data(), qsizetype(workbook.size())));
    while (!x.atEnd()) {
      x.readNext();
      if (!x.isStartElement()) continue;
      if (x.name() == QLatin1String("workbookPr")) {
        const QString v = Attr(x, "date1904");
        date1904 = v == QLatin1String("1") || v == QLatin1String("true");
      } else if (x.name() == QLatin1String("sheet")) {
        QString id;
        for (const QXmlStreamAttribute& a : x.attributes())
          if (a.name() == QLatin1String("id")) id = a.value().toString();
        refs.push_back({Attr(x, "name"), QString("worksheets/sheet%1.xml").arg(refs.size() + 1), id});
        if (int64_t(refs.size()) > kXlsMaxBookSheets) {
          error = TooLarge();
          return false;
        }
      }
    }
    if (x.hasError() || refs.empty()) {
      error = Cz("soubor není sešit aplikace Excel");
      return false;
    }
  }
  workbook = std::string();
  // The targets of the sheet entries' relationships; only those are kept,
  // so that a list of relationships no sheet names takes no room.
  rc = ReadMember(zip, "xl/_rels/workbook.xml.rels", rels, bookXml);
  if (rc == kMemberTooLarge) {
    error = TooLarge();
    return false;
  }
  if (rc == platform::kUnzipOk) {
    std::map<QString, std::pair<bool, QString>> targets;  // whether found, and the target
    for (const SheetRef& ref : refs) targets.emplace(ref.id, std::pair<bool, QString>());
    QXmlStreamReader x(QByteArray::fromRawData(rels.data(), qsizetype(rels.size())));
    while (!x.atEnd()) {
      x.readNext();
      if (!x.isStartElement() || x.name() != QLatin1String("Relationship")) continue;
      // The last of several relationships of one id stands.
      if (auto it = targets.find(Attr(x, "Id")); it != targets.end()) it->second = {true, Attr(x, "Target")};
    }
    for (SheetRef& ref : refs)
      if (const auto& [found, target] = targets[ref.id]; found) ref.target = target;
  }
  rels = std::string();
  // The members by their folded names, the first of each as the archive's
  // lookup finds it: looking each sheet's member up in the list would take
  // the square of thousands of sheets.
  std::unordered_map<std::string, int> members;
  for (size_t i = 0; i < zip.Entries().size(); ++i)
    members.emplace(platform::FoldMemberName(zip.Entries()[i].name), int(i));
  Budget budget;
  std::map<std::string, size_t> first;
  std::vector<size_t> source(refs.size());
  book.Sheets.resize(refs.size());
  for (size_t k = 0; k < refs.size() && !budget.Over(); ++k) {
    book.Sheets[k].Name = Internal(refs[k].name);
    std::string member = refs[k].target.toStdString();
    if (!member.empty() && member[0] == '/') member.erase(0, 1);
    else member = "xl/" + member;
    member = Utf8ToCp1250(member);
    // Targets that differ in case or in '\\' for '/' name one member: it is
    // read once, as the archive finds it.
    const int found = FindMember(members, member);
    source[k] = found < 0 ? k : first.emplace(std::to_string(found), k).first->second;
    if (source[k] != k) continue;
    if (found < 0) continue;
    const Budget before = budget;
    SheetTokens tokens(strings, dates, date1904, budget, book.Sheets[k]);
    const XmlEnd end = StreamXmlMember(zip, found, bookXml, [&](QXmlStreamReader& x) { return tokens.Token(x); });
    if (end == XmlEnd::TextTooLong || end == XmlEnd::TooLarge || tokens.tooLong) {
      book = {};
      error = TooLarge();
      return false;
    }
    if (end == XmlEnd::Read) tokens.Finish();
    // A worksheet that the archive cannot give shows no cells.
    if (end == XmlEnd::Damaged) {
      budget = before;
      std::string name = std::move(book.Sheets[k].Name);
      book.Sheets[k] = TXlsReadSheet();
      book.Sheets[k].Name = std::move(name);
    }
  }
  if (budget.Over() || !CopyRepeatedSheets(book.Sheets, source, budget)) {
    book = {};
    error = TooLarge();
    return false;
  }
  return true;
}

namespace {

// The binary reader runs in a child process: the library underneath has
// faults that hostile files reach, and a child that dies only makes the
// file unreadable. The child hands the book back as a byte stream.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
}
void PutText(std::string& out, const std::string& s) {
  PutU32(out, uint32_t(s.size()));
  out += s;
}

struct StreamIn {
  const std::string& data;
  size_t pos = 0;
  bool ok = true;
  uint32_t U32() {
    if (data.size() - pos < 4) {
      ok = false;
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(data[pos + size_t(i)])) << (8 * i);
    pos += 4;
    return v;
  }
  std::string Text() {
    const uint32_t n = U32();
    if (!ok || data.size() - pos < n) {
      ok = false;
      return std::string();
    }
    pos += n;
    return data.substr(pos - n, n);
  }
};

// Reads with libfreexl in this process: "1" and the sheets, or "0" and the
// reason.
std::string ReadBiffHere(const std::string& path) {
  const void* handle = nullptr;
  const int rc = freexl_open(platform::PathToOs(path).c_str(), &handle);
  if (rc != FREEXL_OK) {
    if (handle) freexl_close(handle);
    // The library keeps a slot for every cell of each sheet's claimed
    // extent: one that claims more than the memory allowed fails here.
    if (rc == FREEXL_INSUFFICIENT_MEMORY) return "0" + TooLarge();
    return "0" + Cz("soubor není sešit aplikace Excel (chyba ") + std::to_string(rc) + ")";
  }
  unsigned int info = 0;
  if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
    freexl_close(handle);
    return "0" + Cz("sešit je chráněn heslem");
  }
  unsigned int count = 0;
  freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count);
  if (count == 0) {
    freexl_close(handle);
    return "0" + Cz("sešit neobsahuje žádný list");
  }
  if (count > kXlsMaxBookSheets) {
    freexl_close(handle);
    return "0" + TooLarge();
  }
  std::string out = "1";
  PutU32(out, count);
  Budget budget;
  for (unsigned int s = 0; s < count; ++s) {
    TXlsReadSheet sheet;
    const char* name = nullptr;
    if (freexl_get_worksheet_name(handle, uint16_t(s), &name) == FREEXL_OK && name) sheet.Name = Utf8ToCp1250(name);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, uint16_t(s)) == FREEXL_OK &&
        freexl_worksheet_dimensions(handle, &rows, &columns) == FREEXL_OK) {
      // No binary workbook holds more than 65536 rows of 256 cells; a
      // damaged one that claims more is read that far.
      const unsigned int width = std::min<unsigned>(columns, 256);
      const unsigned int height = std::min<unsigned>(rows, 65536);
      // The walk covers the claimed extent, whose slots the library had to
      // find room for within the child's memory bound; only cells with a
      // value count.
      for (unsigned int r = 0; r < height && !budget.Over(); ++r)
        for (unsigned int c = 0; c < width; ++c) {
          FreeXL_CellValue v;
          if (freexl_get_cell_value(handle, r, uint16_t(c), &v) == FREEXL_OK && v.type != FREEXL_CELL_NULL)
            PutCell(budget, sheet, int32_t(r), int32_t(c), FreexlText(v));
        }
      if (budget.Over()) {
        freexl_close(handle);
        return "0" + TooLarge();
      }
      sheet.Rows = std::max<int32_t>(sheet.Rows, int32_t(height));
      sheet.Columns = std::max<int32_t>(sheet.Columns, int32_t(width));
    }
    PutText(out, sheet.Name);
    PutU32(out, uint32_t(sheet.Rows));
    PutU32(out, uint32_t(sheet.Columns));
    PutU32(out, uint32_t(sheet.Texts.size()));
    for (const auto& [at, text] : sheet.Texts) {
      PutU32(out, uint32_t(at.first));
      PutU32(out, uint32_t(at.second));
      PutText(out, text);
    }
  }
  freexl_close(handle);
  return out;
}

bool ParseBiffStream(const std::string& data, TXlsReadBook& book, std::string& error) {
  if (data.empty()) return false;
  if (data[0] == '0') {
    error = data.substr(1, 255);
    return false;
  }
  StreamIn in{data, 1};
  const uint32_t sheets = in.U32();
  Budget budget;
  for (uint32_t k = 0; k < sheets && in.ok; ++k) {
    TXlsReadSheet s;
    s.Name = in.Text();
    const uint32_t rows = in.U32(), columns = in.U32(), cells = in.U32();
    for (uint32_t i = 0; i < cells && in.ok; ++i) {
      const uint32_t r = in.U32(), c = in.U32();
      std::string text = in.Text();
      if (in.ok) PutCell(budget, s, int32_t(std::min<uint32_t>(r, INT32_MAX)), int32_t(std::min<uint32_t>(c, INT32_MAX)), std::move(text));
    }
    s.Rows = std::max<int32_t>(s.Rows, int32_t(std::min<uint32_t>(rows, uint32_t(kXlsMaxRow) + 1)));
    s.Columns = std::max<int32_t>(s.Columns, int32_t(std::min<uint32_t>(columns, uint32_t(kXlsMaxColumn) + 1)));
    book.Sheets.push_back(std::move(s));
  }
  return in.ok && in.pos == data.size() && !book.Sheets.empty() && !budget.Over() &&
         int64_t(book.Sheets.size()) <= kXlsMaxBookSheets;
}

// The book of a bounded workbook as the child hands it over: its cells with
// their positions, the texts and the sheet names.
constexpr size_t kMaxChildOutput =
    size_t(kXlsMaxBookCells) * 12 + size_t(kXlsMaxBookTextBytes) + size_t(kXlsMaxBookSheets) * 1024;

// The child's address space: what it has at the fork and room for the
// library's cell slots and the book. A workbook that needs more fails to
// open in the child instead of taking the machine's memory.
constexpr uint64_t kChildMemoryRoom = uint64_t(512) << 20;

void LimitChildMemory() {
  uint64_t pages = 0;
  const int fd = ::open("/proc/self/statm", O_RDONLY);
  if (fd >= 0) {
    char text[64] = {};
    if (::read(fd, text, sizeof text - 1) > 0) std::from_chars(text, text + sizeof text, pages);
    ::close(fd);
  }
  const uint64_t now = pages * uint64_t(::sysconf(_SC_PAGESIZE));
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0) return;
  const rlim_t wanted = rlim_t(now + kChildMemoryRoom);
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > wanted) {
    limit.rlim_cur = wanted;
    ::setrlimit(RLIMIT_AS, &limit);
  }
}

// Workbooks older than Excel 97, read by libfreexl in a child process.
bool ReadOlderBiffWorkbook(const std::string& path, TXlsReadBook& book, std::string& error) {
  book = {};
  error.clear();
  int fds[2];
  if (::pipe(fds) != 0) {
    error = Cz("nelze spustit čtení sešitu");
    return false;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // What the library's faults would print is no message for the user.
    const int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) ::dup2(devnull, 2);
    LimitChildMemory();
    const std::string out = ReadBiffHere(path);
    int err = 0;
    platform::WriteFully(fds[1], out.data(), out.size(), err);
    ::_exit(err ? 1 : 0);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    error = Cz("nelze spustit čtení sešitu");
    return false;
  }
  std::string data;
  char buf[65536];
  // A reader that neither finishes nor dies within two minutes is stopped.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    const int ready = left.count() > 0 ? ::poll(&p, 1, int(std::min<long long>(left.count(), 1000))) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0 && std::chrono::steady_clock::now() < deadline) continue;
    if (ready <= 0) {
      ::kill(pid, SIGKILL);
      break;
    }
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n > 0) data.append(buf, size_t(n));
    else if (n == 0 || errno != EINTR) break;
    // A bounded book never takes this much: the child is out of order.
    if (data.size() > kMaxChildOutput) {
      ::kill(pid, SIGKILL);
      data.clear();
      break;
    }
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const bool exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (exited && ParseBiffStream(data, book, error)) return true;
  book = {};
  if (error.empty()) error = Cz("sešit je poškozen");
  return false;
}

}  // namespace

// --- Binary workbooks of Excel 97 and later --------------------------------

namespace {

namespace biff {

enum : uint16_t {
  kFormula = 0x0006, kEof = 0x000A, kDateMode = 0x0022, kFilePass = 0x002F, kContinue = 0x003C,
  kBoundSheet = 0x0085, kMulRk = 0x00BD, kMulBlank = 0x00BE, kRString = 0x00D6, kXf = 0x00E0, kSst = 0x00FC,
  kLabelSst = 0x00FD, kDimensions = 0x0200, kBlank = 0x0201, kNumber = 0x0203, kLabel = 0x0204,
  kBoolErr = 0x0205, kString = 0x0207, kArray = 0x0221, kTable = 0x0236, kRk = 0x027E, kFormat = 0x041E,
  kShrFmla = 0x04BC, kBof = 0x0809, kCodePage = 0x0042
};

constexpr uint16_t kVersion8 = 0x0600, kVersion5 = 0x0500;
// Largest stream read: far past any workbook of the format, short of
// what would exhaust the memory.
constexpr int64_t kStreamCap = int64_t(512) << 20;

const uint8_t* BytesAt(std::string_view d, size_t at) { return reinterpret_cast<const uint8_t*>(d.data() + at); }
uint16_t U16(std::string_view d, size_t at) { return platform::LeGetU16(BytesAt(d, at)); }
uint32_t U32(std::string_view d, size_t at) { return platform::LeGetU32(BytesAt(d, at)); }
double F64(std::string_view d, size_t at) {
  const uint64_t bits = platform::LeGetU64(BytesAt(d, at));
  double v = 0;
  std::memcpy(&v, &bits, 8);
  return v;
}

// A record with the bodies of the continuation records after it: texts run
// on across them.
struct Record {
  uint16_t type = 0;
  std::vector<std::string_view> parts;  // [0] is the record's own body
  std::string_view Body() const { return parts[0]; }
};

class Stream {
 public:
  // A record runs on in at most this many continuation records: a writer
  // fills each with over 8000 bytes, so that this many hold more than the
  // largest stream read. A longer chain of them, each held as a part of its
  // record, would take four times the stream's bytes.
  static constexpr size_t kMostContinuations = 65535;
  // The stream held a longer chain: reading stopped at it.
  bool damaged = false;

  explicit Stream(std::string_view data) : data_(data) {}
  bool Seek(uint64_t at) {
    if (at > data_.size()) return false;
    pos_ = size_t(at);
    return true;
  }
  // False at the end of the stream or at a record cut short by it.
  bool Next(Record& r) {
    size_t length = 0;
    if (!At(r.type, length)) return false;
    r.parts.assign(1, data_.substr(pos_ + 4, length));
    pos_ += 4 + length;
    uint16_t type = 0;
    while (At(type, length) && type == kContinue) {
      if (r.parts.size() > kMostContinuations) {
        damaged = true;
        return false;
      }
      r.parts.push_back(data_.substr(pos_ + 4, length));
      pos_ += 4 + length;
    }
    return true;
  }

 private:
  bool At(uint16_t& type, size_t& length) const {
    if (data_.size() - pos_ < 4) return false;
    type = U16(data_, pos_);
    length = U16(data_, pos_ + 2);
    return data_.size() - pos_ - 4 >= length;
  }
  std::string_view data_;
  size_t pos_ = 0;
};

// The UTF-16 code units of a text as code page 1250.
std::string Utf16Text(const std::u16string& units) {
  std::string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    const int b = UnicodeToCp1250(c);
    out += b < 0 ? '?' : char(b);
  }
  return out;
}

// Reads over the parts of a record.
class Reader {
 public:
  explicit Reader(const std::vector<std::string_view>& parts, size_t at = 0) : parts_(parts), at_(at) {}
  bool ok = true;

  uint32_t Byte() {
    while (k_ < parts_.size() && at_ >= parts_[k_].size()) {
      ++k_;
      at_ = 0;
    }
    if (k_ >= parts_.size()) {
      ok = false;
      return 0;
    }
    return uint8_t(parts_[k_][at_++]);
  }
  // Count bytes as one little-endian number, read one after another (an
  // expression of two reads would leave their order to the compiler).
  uint32_t Le(int count) {
    uint32_t v = 0;
    for (int k = 0; k < count; ++k) v |= Byte() << (8 * k);
    return v;
  }
  uint32_t Word() { return Le(2); }
  // Count single bytes, as texts of older workbooks hold them.
  std::string Bytes(uint32_t count) {
    std::string out;
    for (uint32_t i = 0; i < count && ok; ++i) out += char(Byte());
    return ok ? out : std::string();
  }
  uint32_t Long() { return Le(4); }
  void Skip(uint64_t n) {
    while (n > 0 && ok) {
      if (k_ >= parts_.size()) {
        ok = false;
        break;
      }
      const uint64_t here = std::min<uint64_t>(n, parts_[k_].size() - at_);
      at_ += size_t(here);
      n -= here;
      if (n > 0) {
        ++k_;
        at_ = 0;
      }
    }
  }
  // A text of Count characters, one or two bytes each as Flags say; where a
  // part ends before them, the next one begins with flags of its own.
  std::string Chars(uint32_t count, uint32_t flags) {
    std::u16string units;
    for (uint32_t i = 0; i < count && ok; ++i) {
      if (k_ < parts_.size() && at_ >= parts_[k_].size()) {
        if (++k_ >= parts_.size()) {
          ok = false;
          break;
        }
        at_ = 0;
        flags = Byte();
      }
      units.push_back(char16_t((flags & 1) ? Word() : Byte()));
    }
    return ok ? Utf16Text(units) : std::string();
  }
  // A text with a 16-bit (or, for sheet names, 8-bit) length and no runs.
  std::string Text(bool shortLength = false) {
    const uint32_t count = shortLength ? Byte() : Word();
    const uint32_t flags = Byte();
    return ok ? Chars(count, flags) : std::string();
  }
  // A shared-string table entry: formatting runs and phonetic data follow
  // the characters.
  std::string RichText() {
    const uint32_t count = Word(), flags = Byte();
    const uint32_t runs = (flags & 0x08) ? Word() : 0;
    const uint32_t extra = (flags & 0x04) ? Long() : 0;
    std::string text = ok ? Chars(count, flags) : std::string();
    Skip(uint64_t(runs) * 4 + extra);
    return text;
  }

 private:
  const std::vector<std::string_view>& parts_;
  size_t k_ = 0;
  size_t at_;
};

const char* ErrorText(uint8_t code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return nullptr;
  }
}

// A single-byte text of an older workbook, in its code page, as code page
// 1250; false where that code page is not known here.
bool OlderText(const std::string& bytes, uint16_t codePage, std::string& out) {
  const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return uint8_t(c) < 0x80; });
  if (ascii || codePage == 1250) {
    out = bytes;
    return true;
  }
  const iconv_t cd = iconv_open("UTF-8", ("CP" + std::to_string(codePage)).c_str());
  if (cd == iconv_t(-1)) return false;
  std::string in = bytes, utf8(bytes.size() * 4, '\0');
  char* from = in.data();
  char* to = utf8.data();
  size_t fromLeft = in.size(), toLeft = utf8.size();
  const bool done = iconv(cd, &from, &fromLeft, &to, &toLeft) != size_t(-1) && fromLeft == 0;
  iconv_close(cd);
  if (!done) return false;
  utf8.resize(utf8.size() - toLeft);
  out = Utf8ToCp1250(utf8);
  return true;
}

// What the workbook globals give the sheets.
struct Globals {
  // Excel 5 and 95: their texts are left to the other library.
  bool older = false;
  uint16_t codePage = 1252;
  bool date1904 = false;
  std::set<int> dateFormats = kBuiltInDateFormats;
  std::vector<uint16_t> xfFormats;  // number format of each cell format
  std::vector<std::string> strings;
  struct Sheet {
    uint32_t offset = 0;
    uint8_t kind = 0;  // 0 a worksheet
    std::string name;
  };
  std::vector<Sheet> sheets;

  bool DateFormat(uint16_t xf) const { return xf < xfFormats.size() && dateFormats.count(xfFormats[xf]); }
};

// What the reading of the worksheets shares: the budget, and the formulas
// that claim an empty text as their result. Programs that store no results
// (writers of workbooks that never calculate) claim that for every formula:
// a workbook where no formula has a result of another kind has none to show.
struct SheetsRead {
  Budget budget{.maxRecords = Budget::kMaxBookRecords};
  bool results = false;  // some formula has a number, text, boolean or error
  std::vector<std::pair<size_t, std::pair<int32_t, int32_t>>> blankResults;  // sheet, cell
};

// The cells of one worksheet's records, from its BOF on, until the budget
// runs out.
void ReadSheetRecords(Stream& stream, const Globals& g, SheetsRead& read, size_t index, TXlsReadSheet& sheet) {
  Budget& budget = read.budget;
  Record r;
  uint32_t lastRow = 0, lastColumn = 0;
  bool pending = false;  // a formula's text result comes in the next STRING record
  int32_t pendingRow = 0, pendingColumn = 0;
  auto put = [&](std::string_view d, std::string text) {
    PutCell(budget, sheet, U16(d, 0), U16(d, 2), std::move(text));
    sheet.Unreadable.erase({U16(d, 0), U16(d, 2)});
  };
  auto number = [&](std::string_view d, double v) {
    if (std::isfinite(v)) put(d, NumberCellText(v, g.DateFormat(U16(d, 4)), g.date1904));
    else MarkUnreadable(budget, sheet, U16(d, 0), U16(d, 2));
  };
  auto rk = [](uint32_t v) {
    double x = 0;
    if (v & 2) {
      x = double(int32_t(v) >> 2);
    } else {
      const uint64_t bits = uint64_t(v & 0xFFFFFFFCu) << 32;
      std::memcpy(&x, &bits, 8);
    }
    return (v & 1) ? x / 100 : x;
  };
  while (!budget.Over() && stream.Next(r)) {
    // Every record counts, not only cells: sheet entries whose records run
    // on into each other are read at most as far as the budget goes.
    ++budget.records;
    const std::string_view d = r.Body();
    if (pending && r.type != kString && r.type != kShrFmla && r.type != kArray && r.type != kTable) {
      MarkUnreadable(budget, sheet, pendingRow, pendingColumn);
      pending = false;
    }
    if (r.type == kEof) break;
    if (r.type == kDimensions) {
      if (d.size() >= 12) {
        lastRow = std::min<uint32_t>(U32(d, 4), 65536);
        lastColumn = std::min<uint32_t>(U16(d, 10), 256);
      }
      continue;
    }
    // Every cell record begins with its row and column.
    const bool cell = r.type == kNumber || r.type == kRk || r.type == kMulRk || r.type == kLabelSst ||
                      r.type == kLabel || r.type == kRString || r.type == kBoolErr || r.type == kFormula ||
                      r.type == kBlank || r.type == kMulBlank;
    if (r.type == kString && pending) {
      Reader in(r.parts);
      std::string text;
      bool ok = true;
      if (g.older) {
        const uint32_t count = in.Word();
        ok = OlderText(in.Bytes(count), g.codePage, text);
      } else {
        text = in.Text();
      }
      if (in.ok && ok) PutCell(budget, sheet, pendingRow, pendingColumn, std::move(text));
      else MarkUnreadable(budget, sheet, pendingRow, pendingColumn);
      pending = false;
      continue;
    }
    if (!cell || d.size() < 4) continue;
    const int32_t row = U16(d, 0), column = U16(d, 2);
    switch (r.type) {
      case kNumber:
        if (d.size() >= 14) number(d, F64(d, 6));
        else MarkUnreadable(budget, sheet, row, column);
        break;
      case kRk:
        if (d.size() >= 10) number(d, rk(U32(d, 6)));
        else MarkUnreadable(budget, sheet, row, column);
        break;
      case kMulRk: {
        // Row, first column, six bytes per cell, last column.
        const size_t cells = d.size() >= 6 ? (d.size() - 6) / 6 : 0;
        for (size_t k = 0; k < cells; ++k) {
          const std::string_view e = d.substr(6 * k, 10);  // the cell's format at 4, its value at 6
          const double v = rk(U32(e, 6));
          const int32_t c = column + int32_t(k);
          if (std::isfinite(v)) {
            PutCell(budget, sheet, row, c, NumberCellText(v, g.DateFormat(U16(e, 4)), g.date1904));
            sheet.Unreadable.erase({row, c});
          } else {
            MarkUnreadable(budget, sheet, row, c);
          }
        }
        if (cells == 0) MarkUnreadable(budget, sheet, row, column);
        break;
      }
      case kLabelSst:
        if (d.size() >= 10 && U32(d, 6) < g.strings.size()) put(d, g.strings[U32(d, 6)]);
        else MarkUnreadable(budget, sheet, row, column);
        break;
      case kLabel: {
        if (g.older) break;  // the other library has read it
        Reader in(r.parts, 6);
        std::string text = in.Text();
        if (in.ok) put(d, std::move(text));
        else MarkUnreadable(budget, sheet, row, column);
        break;
      }
      case kBoolErr: {
        const char* text = d.size() < 8 ? nullptr : d[7] ? ErrorText(uint8_t(d[6])) : d[6] ? "1" : "0";
        if (text) put(d, text);
        else MarkUnreadable(budget, sheet, row, column);
        break;
      }
      case kFormula: {
        if (d.size() < 14) {
          MarkUnreadable(budget, sheet, row, column);
          break;
        }
        if (U16(d, 12) != 0xFFFF) {
          read.results = true;
          number(d, F64(d, 6));
          break;
        }
        // Not a number: the kind of result in the first byte, a value in the third.
        const char* text = nullptr;
        read.results = read.results || uint8_t(d[6]) != 3;
        switch (uint8_t(d[6])) {
          case 0:
            pending = true;
            pendingRow = row;
            pendingColumn = column;
            continue;
          case 1: text = d[8] ? "1" : "0"; break;
          case 2: text = ErrorText(uint8_t(d[8])); break;
          case 3:
            text = "";
            read.blankResults.push_back({index, {row, column}});
            break;
          default: break;
        }
        if (text) put(d, text);
        else MarkUnreadable(budget, sheet, row, column);
        break;
      }
      case kBlank: put(d, std::string()); break;
      case kMulBlank:
        if (d.size() >= 6) PutCell(budget, sheet, row, U16(d, d.size() - 2), std::string());
        break;
      default:  // a rich text of older writers: not read (in Excel 5, the other library has)
        if (!g.older) MarkUnreadable(budget, sheet, row, column);
        break;
    }
  }
  if (pending) MarkUnreadable(budget, sheet, pendingRow, pendingColumn);
  sheet.Rows = std::max<int32_t>(sheet.Rows, int32_t(lastRow));
  sheet.Columns = std::max<int32_t>(sheet.Columns, int32_t(lastColumn));
}

enum class Outcome { Read, Refused, OlderFormat };

// Reads the workbook stream: its globals, then each worksheet's records.
Outcome ReadStream(std::string_view data, TXlsReadBook& book, std::string& error) {
  Stream stream(data);
  Record r;
  if (!stream.Next(r) || r.type != kBof || r.Body().size() < 4) {
    error = Cz("soubor není sešit aplikace Excel");
    return Outcome::Refused;
  }
  if (U16(r.Body(), 0) != kVersion8) return Outcome::OlderFormat;
  Globals g;
  Budget texts;  // the shared texts
  while (stream.Next(r) && r.type != kEof) {
    const std::string_view d = r.Body();
    switch (r.type) {
      case kFilePass: error = Cz("sešit je chráněn heslem"); return Outcome::Refused;
      case kDateMode:
        if (d.size() >= 2) g.date1904 = U16(d, 0) != 0;
        break;
      case kFormat: {
        if (d.size() < 2) break;
        Reader in(r.parts, 2);
        const std::string code = in.Text();
        if (in.ok && IsDateFormatCode(code)) g.dateFormats.insert(U16(d, 0));
        break;
      }
      case kXf: g.xfFormats.push_back(d.size() >= 4 ? U16(d, 2) : 0); break;
      case kSst: {
        Reader in(r.parts, 8);
        const uint32_t unique = d.size() >= 8 ? U32(d, 4) : 0;
        // Texts past a damaged one are lost: the cells that show them are
        // listed as unreadable. A table that stands again adds to the one
        // before, and counts with it against the bound.
        for (uint32_t k = 0; k < unique; ++k) {
          std::string text = in.RichText();
          if (!in.ok) break;
          texts.Add(text);
          if (texts.Over()) {
            error = TooLarge();
            return Outcome::Refused;
          }
          g.strings.push_back(std::move(text));
        }
        break;
      }
      case kBoundSheet: {
        if (d.size() < 6) break;
        Reader in(r.parts, 6);
        std::string name = in.Text(true);
        g.sheets.push_back({U32(d, 0), uint8_t(d[5]), std::move(name)});
        break;
      }
      default: break;
    }
  }
  if (stream.damaged) {
    error = Cz("sešit je poškozen");
    return Outcome::Refused;
  }
  if (g.sheets.empty()) {
    error = Cz("sešit neobsahuje žádný list");
    return Outcome::Refused;
  }
  if (int64_t(g.sheets.size()) > kXlsMaxBookSheets) {
    error = TooLarge();
    return Outcome::Refused;
  }
  SheetsRead read;
  std::map<uint32_t, size_t> first;
  std::vector<size_t> source(g.sheets.size());
  book.Sheets.resize(g.sheets.size());
  for (size_t k = 0; k < g.sheets.size(); ++k) {
    const Globals::Sheet& s = g.sheets[k];
    book.Sheets[k].Name = s.name;
    source[k] = s.kind == 0 ? first.emplace(s.offset, k).first->second : k;
    if (s.kind != 0 || source[k] != k) continue;
    // A worksheet whose records cannot be found leaves its cells unknown.
    if (!stream.Seek(s.offset) || !stream.Next(r) || r.type != kBof) {
      book = {};
      error = Cz("sešit je poškozen");
      return Outcome::Refused;
    }
    ReadSheetRecords(stream, g, read, k, book.Sheets[k]);
    if (stream.damaged) {
      book = {};
      error = Cz("sešit je poškozen");
      return Outcome::Refused;
    }
    if (read.budget.Over()) break;
  }
  if (!read.results)
    for (const auto& [k, at] : read.blankResults) MarkUnreadable(read.budget, book.Sheets[k], at.first, at.second);
  if (read.budget.Over() || !CopyRepeatedSheets(book.Sheets, source, read.budget)) {
    book = {};
    error = TooLarge();
    return Outcome::Refused;
  }
  return Outcome::Read;
}

// Excel 5 and 95 workbooks: the other library reads their texts and names,
// but leaves formula cells out, turns error values into numbers and takes
// elapsed-time formats for times of day. Their number, error and formula
// cells are read here from the records, as those of later workbooks are,
// over what the library gave. False where the book then holds more than a
// workbook may.
bool MendOlderCells(std::string_view data, TXlsReadBook& book) {
  Stream stream(data);
  Record r;
  if (!stream.Next(r) || r.type != kBof || r.Body().size() < 4 || U16(r.Body(), 0) != kVersion5) return true;
  Globals g;
  g.older = true;
  while (stream.Next(r) && r.type != kEof) {
    const std::string_view d = r.Body();
    switch (r.type) {
      case kFilePass: return true;
      case kCodePage:
        if (d.size() >= 2) g.codePage = U16(d, 0);
        break;
      case kDateMode:
        if (d.size() >= 2) g.date1904 = U16(d, 0) != 0;
        break;
      case kFormat:  // index, then a text with an 8-bit length
        if (d.size() >= 3 && d.size() >= 3 + size_t(uint8_t(d[2])) &&
            IsDateFormatCode(d.substr(3, uint8_t(d[2]))))
          g.dateFormats.insert(U16(d, 0));
        break;
      case kXf: g.xfFormats.push_back(d.size() >= 4 ? U16(d, 2) : 0); break;
      case kBoundSheet:
        if (d.size() >= 6) g.sheets.push_back({U32(d, 0), uint8_t(d[5]), std::string()});
        break;
      default: break;
    }
  }
  // The library lists every sheet entry; where its list differs, its sheets
  // are left as they are.
  if (g.sheets.size() != book.Sheets.size()) return true;
  SheetsRead read;
  std::vector<TXlsReadSheet> mended(g.sheets.size());
  for (size_t k = 0; k < g.sheets.size() && !read.budget.Over(); ++k)
    if (g.sheets[k].kind == 0 && stream.Seek(g.sheets[k].offset) && stream.Next(r) && r.type == kBof)
      ReadSheetRecords(stream, g, read, k, mended[k]);
  if (read.budget.Over()) return false;
  if (!read.results)
    for (const auto& [k, at] : read.blankResults) MarkUnreadable(read.budget, mended[k], at.first, at.second);
  Budget total;
  for (size_t k = 0; k < mended.size(); ++k) {
    TXlsReadSheet& s = book.Sheets[k];
    for (auto& [at, text] : mended[k].Texts) {
      s.Unreadable.erase(at);
      s.Texts[at] = std::move(text);
    }
    for (const auto& at : mended[k].Unreadable) {
      s.Texts.erase(at);
      s.Unreadable.insert(at);
    }
    s.Rows = std::max(s.Rows, mended[k].Rows);
    s.Columns = std::max(s.Columns, mended[k].Columns);
    total.Copy(s, 1);
  }
  return !total.Over();
}

// The workbook stream of the compound file, or the reason why there is
// none. Older workbooks keep theirs under another name.
Outcome WorkbookStream(const std::string& path, std::string& data, std::string& error) {
  static std::once_flag once;
  std::call_once(once, [] { gsf_init(); });
  GError* failure = nullptr;
  GsfInput* file = gsf_input_stdio_new(platform::PathToOs(path).c_str(), &failure);
  if (failure) g_error_free(failure);
  failure = nullptr;
  GsfInfile* ole = file ? gsf_infile_msole_new(file, &failure) : nullptr;
  if (failure) g_error_free(failure);
  GsfInput* stream = nullptr;
  bool older = false;
  if (ole) {
    for (const char* name : {"Workbook", "WORKBOOK", "workbook"})
      if (!stream) stream = gsf_infile_child_by_name(ole, name);
    for (const char* name : {"Book", "BOOK"})
      if (!stream) {
        stream = gsf_infile_child_by_name(ole, name);
        older = stream != nullptr;
      }
  }
  Outcome outcome = older ? Outcome::OlderFormat : Outcome::Read;
  if (!stream) {
    outcome = Outcome::Refused;
    error = Cz("soubor není sešit aplikace Excel");
  } else {
    const gsf_off_t size = gsf_input_size(stream);
    const guint8* bytes = size > 0 && size <= kStreamCap ? gsf_input_read(stream, size_t(size), nullptr) : nullptr;
    if (bytes) {
      data.assign(reinterpret_cast<const char*>(bytes), size_t(size));
    } else if (!older) {
      // An older one is still the other library's to try.
      outcome = Outcome::Refused;
      error = Cz("sešit je poškozen");
    }
    g_object_unref(stream);
  }
  if (ole) g_object_unref(ole);
  if (file) g_object_unref(file);
  return outcome;
}

}  // namespace biff

}  // namespace

bool ReadBiffWorkbook(const std::string& path, TXlsReadBook& book, std::string& error) {
  book = {};
  error.clear();
  std::string data;
  biff::Outcome outcome = biff::WorkbookStream(path, data, error);
  if (outcome == biff::Outcome::Read) outcome = biff::ReadStream(data, book, error);
  if (outcome == biff::Outcome::OlderFormat) {
    if (!ReadOlderBiffWorkbook(path, book, error)) return false;
    if (biff::MendOlderCells(data, book)) return true;
    book = {};
    error = TooLarge();
    return false;
  }
  if (outcome == biff::Outcome::Read) return true;
  book = {};
  return false;
}

bool ReadXlsWorkbook(const std::string& path, TXlsReadBook& book, std::string& error) {
  if (!platform::FileExists(platform::ResolvePath(path))) {
    book = {};
    error = Cz("soubor nebyl nalezen");
    return false;
  }
  return OleSignature(path) ? ReadBiffWorkbook(path, book, error) : ReadXlsxWorkbook(path, book, error);
}

// The fields stand as the readers above take them; a limit that is a bound
// of theirs is that bound, one that is the field's own width is the width.
std::span<const KeySpec> BiffWorkbookKeys() {
  static const KeySpec keys[] = {
      // A record of the globals as long as its 16-bit length says.
      {"", "recordLength", KeyKind::Word, 65535},
      // Continuation records after one record.
      {"", "continues", KeyKind::Count, int64_t(biff::Stream::kMostContinuations)},
      // The shared texts: the count the table claims, then each text with
      // its characters, formatting runs and phonetic bytes.
      {"", "strings", KeyKind::Count, kXlsMaxBookCells},
      {"strings", "length", KeyKind::Word, 65535},
      {"strings", "wide", KeyKind::Bool, 1},
      {"strings", "runs", KeyKind::Word, 65535},
      {"strings", "phonetic", KeyKind::Long, 0},
      // Sheet entries, each with a worksheet of its own or the first one's.
      {"", "sheets", KeyKind::Count, kXlsMaxBookSheets},
      {"sheets", "name", KeyKind::Name, 255},
      {"sheets", "shared", KeyKind::Bool, 1},
      // The extent the worksheet claims.
      {"sheets", "rows", KeyKind::Long, 0},
      {"sheets", "columns", KeyKind::Word, 65535},
      // Cell records of one worksheet, the cells of one record of a row's
      // numbers, and the characters of a text cell and of a formula's text.
      {"sheets", "cells", KeyKind::Count, Budget::kMaxBookRecords},
      {"sheets", "mulCells", KeyKind::Count, (65535 - 6) / 6},
      {"sheets", "label", KeyKind::Word, 65535},
      {"sheets", "formulaText", KeyKind::Word, 65535},
  };
  return keys;
}

std::span<const KeySpec> XlsxWorkbookKeys() {
  static const KeySpec keys[] = {
      // Sheet entries, each with a worksheet of its own or the first one's.
      {"", "sheets", KeyKind::Count, kXlsMaxBookSheets},
      {"sheets", "shared", KeyKind::Bool, 1},
      // Row elements, cell elements, a row's number, the last cell's
      // reference, the characters of an inline text, and the unpacked size
      // of the worksheet member.
      {"sheets", "rows", KeyKind::Count, int64_t(kXlsMaxRow) + 1},
      {"sheets", "cells", KeyKind::Count, Budget::kMaxCellRecords},
      {"sheets", "rowNumber", KeyKind::Long, 0},
      {"sheets", "reference", KeyKind::Other, 0, nullptr, 0, "XFD1048576"},
      {"sheets", "inlineText", KeyKind::Value, int64_t(kMaxTextRun)},
      {"sheets", "sheetBytes", KeyKind::Long, int64_t(kMostBookXml)},
      // Shared texts, the characters of one and its runs.
      {"", "strings", KeyKind::Count, kXlsMaxBookCells},
      {"strings", "length", KeyKind::Value, int64_t(kMaxTextRun)},
      {"strings", "runs", KeyKind::Count, kXlsMaxBookCells},
      // Cell styles and relationships, as many as their members hold at
      // their smallest ("<xf/>", "<Relationship Id=\"rN\"/>").
      {"", "styles", KeyKind::Count, int64_t(kMostWholeMember / 5)},
      {"", "relationships", KeyKind::Count, int64_t(kMostWholeMember / 32)},
      // The unpacked sizes of the members read whole.
      {"", "workbookBytes", KeyKind::Long, int64_t(kMostWholeMember)},
      {"", "relsBytes", KeyKind::Long, int64_t(kMostWholeMember)},
      {"", "stylesBytes", KeyKind::Long, int64_t(kMostWholeMember)},
      {"", "sharedBytes", KeyKind::Long, int64_t(kMostBookXml)},
  };
  return keys;
}

}  // namespace qvo
