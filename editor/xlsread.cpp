// Workbooks read for the import: Office Open XML through the zip reader and
// Qt's XML stream reader, the old binary format through libfreexl. Only the
// texts of the cells are kept, as the cells would show them.
#include <fcntl.h>
#include <freexl.h>
#include <poll.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <cerrno>

#include <QXmlStreamReader>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>

#include "common/dates.h"
#include "editor/xlsbook.h"
#include "platform/cp1250.h"
#include "platform/files.h"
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

void PutCell(TXlsReadSheet& sheet, int32_t row, int32_t column, std::string text) {
  if (!CellInRange(row, column)) return;
  sheet.Rows = std::max(sheet.Rows, row + 1);
  sheet.Columns = std::max(sheet.Columns, column + 1);
  if (!text.empty()) sheet.Texts[{row, column}] = std::move(text);
}

// --- Office Open XML -------------------------------------------------------

constexpr uint64_t kMemberCap = uint64_t(256) << 20;

int ReadMember(platform::ZipArchive& zip, const std::string& name, std::string& data) {
  const int k = zip.Find(name);
  if (k < 0) return platform::kUnzipNotFound;
  if (zip.Entries()[size_t(k)].size > kMemberCap) return platform::kUnzipDamaged;
  return zip.Read(size_t(k), data);
}

QString Attr(const QXmlStreamReader& x, const char* name) { return x.attributes().value(QLatin1String(name)).toString(); }

std::string Internal(const QString& s) { return Utf8ToCp1250(s.toStdString()); }

// Texts of a string item: its own text runs, not the phonetic ones.
QString ItemText(QXmlStreamReader& x, const QString& end) {
  QString text;
  int phonetic = 0;
  while (!x.atEnd()) {
    x.readNext();
    if (x.isStartElement()) {
      if (x.name() == QLatin1String("rPh")) ++phonetic;
      else if (x.name() == QLatin1String("t") && !phonetic) text += x.readElementText(QXmlStreamReader::IncludeChildElements);
    } else if (x.isEndElement()) {
      if (x.name() == QLatin1String("rPh")) --phonetic;
      else if (x.name() == end) break;
    }
  }
  return text;
}

std::vector<std::string> SharedStrings(const std::string& xml) {
  std::vector<std::string> out;
  QXmlStreamReader x(QByteArray::fromRawData(xml.data(), qsizetype(xml.size())));
  while (!x.atEnd()) {
    x.readNext();
    if (x.isStartElement() && x.name() == QLatin1String("si")) out.push_back(Internal(ItemText(x, "si")));
  }
  return out;
}

bool IsDateFormatCode(const QString& code) {
  bool quoted = false, bracket = false;
  for (QChar ch : code) {
    const char c = char(ch.toLower().toLatin1());
    if (c == '"') quoted = !quoted;
    else if (!quoted && c == '[') bracket = true;
    else if (!quoted && c == ']') bracket = false;
    else if (!quoted && !bracket && (c == 'd' || c == 'm' || c == 'y')) return true;
  }
  return false;
}

// Which cell styles show a date.
std::vector<bool> DateStyles(const std::string& xml) {
  std::set<int> dateFormats = {14, 15, 16, 17, 22, 27, 30, 36, 50, 57};
  std::vector<bool> out;
  QXmlStreamReader x(QByteArray::fromRawData(xml.data(), qsizetype(xml.size())));
  bool inXfs = false;
  while (!x.atEnd()) {
    x.readNext();
    if (x.isStartElement()) {
      if (x.name() == QLatin1String("numFmt") && IsDateFormatCode(Attr(x, "formatCode")))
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

void ReadSheetXml(const std::string& xml, const std::vector<std::string>& strings, const std::vector<bool>& dates,
                  bool date1904, TXlsReadSheet& sheet) {
  QXmlStreamReader x(QByteArray::fromRawData(xml.data(), qsizetype(xml.size())));
  int64_t row = -1, column = -1;
  while (!x.atEnd()) {
    x.readNext();
    if (!x.isStartElement()) continue;
    if (x.name() == QLatin1String("row")) {
      bool ok = false;
      const int64_t r = Attr(x, "r").toLongLong(&ok);
      row = ok && r >= 1 ? r - 1 : row + 1;
      column = -1;
    } else if (x.name() == QLatin1String("c")) {
      int64_t r = row, c = column + 1;
      if (x.attributes().hasAttribute(QLatin1String("r")) && !CellReference(Attr(x, "r"), r, c)) r = -1;
      column = c;
      const QString type = Attr(x, "t");
      bool styleOk = false;
      const int style = Attr(x, "s").toInt(&styleOk);
      QString value, inlineText;
      bool hasInline = false;
      while (!x.atEnd()) {
        x.readNext();
        if (x.isEndElement() && x.name() == QLatin1String("c")) break;
        if (!x.isStartElement()) continue;
        if (x.name() == QLatin1String("v")) value = x.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (x.name() == QLatin1String("is")) {
          inlineText = ItemText(x, "is");
          hasInline = true;
        }
      }
      std::string text;
      if (type == QLatin1String("s")) {
        bool ok = false;
        const qlonglong k = value.trimmed().toLongLong(&ok);
        if (ok && k >= 0 && size_t(k) < strings.size()) text = strings[size_t(k)];
      } else if (type == QLatin1String("inlineStr")) {
        text = Internal(hasInline ? inlineText : value);
      } else if (type == QLatin1String("str") || type == QLatin1String("e") || type == QLatin1String("b")) {
        text = Internal(value);
      } else if (!value.isEmpty()) {
        const std::string v = value.trimmed().toStdString();
        double d = 0;
        const auto res = std::from_chars(v.data(), v.data() + v.size(), d);
        if (res.ec == std::errc() && res.ptr == v.data() + v.size() && std::isfinite(d)) {
          if (styleOk && style >= 0 && size_t(style) < dates.size() && dates[size_t(style)])
            text = SerialDateText(d, date1904);
          if (text.empty()) text = XlsNumberText(d);
        } else {
          text = Internal(value);
        }
      }
      if (r >= 0) PutCell(sheet, int32_t(r), int32_t(c), std::move(text));
    }
  }
}

// --- The binary format -----------------------------------------------------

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
  std::ifstream in(platform::PathToOs(path), std::ios::binary);
  char head[8] = {};
  in.read(head, 8);
  return in.gcount() == 8 && std::memcmp(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0;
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
  int rc = ReadMember(zip, "xl/workbook.xml", workbook);
  if (rc != platform::kUnzipOk) {
    error = rc == platform::kUnzipNotFound ? Cz("soubor není sešit aplikace Excel") : platform::UnzipErrorText(rc);
    return false;
  }
  std::vector<std::string> strings;
  if (ReadMember(zip, "xl/sharedStrings.xml", data) == platform::kUnzipOk) strings = SharedStrings(data);
  std::vector<bool> dates;
  if (ReadMember(zip, "xl/styles.xml", data) == platform::kUnzipOk) dates = DateStyles(data);
  std::map<QString, QString> targets;
  if (ReadMember(zip, "xl/_rels/workbook.xml.rels", rels) == platform::kUnzipOk) {
    QXmlStreamReader x(QByteArray::fromRawData(rels.data(), qsizetype(rels.size())));
    while (!x.atEnd()) {
      x.readNext();
      if (x.isStartElement() && x.name() == QLatin1String("Relationship")) targets[Attr(x, "Id")] = Attr(x, "Target");
    }
  }
  struct SheetRef {
    QString name, target;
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
        QString target = targets.count(id) ? targets[id] : QString("worksheets/sheet%1.xml").arg(refs.size() + 1);
        refs.push_back({Attr(x, "name"), target});
      }
    }
    if (x.hasError() || refs.empty()) {
      error = Cz("soubor není sešit aplikace Excel");
      return false;
    }
  }
  for (const SheetRef& ref : refs) {
    TXlsReadSheet sheet;
    sheet.Name = Internal(ref.name);
    std::string member = ref.target.toStdString();
    if (!member.empty() && member[0] == '/') member.erase(0, 1);
    else member = "xl/" + member;
    data.clear();
    if (ReadMember(zip, Utf8ToCp1250(member), data) == platform::kUnzipOk)
      ReadSheetXml(data, strings, dates, date1904, sheet);
    book.Sheets.push_back(std::move(sheet));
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
  std::string out = "1";
  PutU32(out, std::min(count, 65535u));
  for (unsigned int s = 0; s < count && s < 65535; ++s) {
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
      for (unsigned int r = 0; r < height; ++r)
        for (unsigned int c = 0; c < width; ++c) {
          FreeXL_CellValue v;
          if (freexl_get_cell_value(handle, r, uint16_t(c), &v) == FREEXL_OK)
            PutCell(sheet, int32_t(r), int32_t(c), FreexlText(v));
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
  for (uint32_t k = 0; k < sheets && in.ok; ++k) {
    TXlsReadSheet s;
    s.Name = in.Text();
    const uint32_t rows = in.U32(), columns = in.U32(), cells = in.U32();
    for (uint32_t i = 0; i < cells && in.ok; ++i) {
      const uint32_t r = in.U32(), c = in.U32();
      std::string text = in.Text();
      if (in.ok) PutCell(s, int32_t(std::min<uint32_t>(r, INT32_MAX)), int32_t(std::min<uint32_t>(c, INT32_MAX)), std::move(text));
    }
    s.Rows = std::max<int32_t>(s.Rows, int32_t(std::min<uint32_t>(rows, uint32_t(kXlsMaxRow) + 1)));
    s.Columns = std::max<int32_t>(s.Columns, int32_t(std::min<uint32_t>(columns, uint32_t(kXlsMaxColumn) + 1)));
    book.Sheets.push_back(std::move(s));
  }
  return in.ok && in.pos == data.size() && !book.Sheets.empty();
}

}  // namespace

bool ReadBiffWorkbook(const std::string& path, TXlsReadBook& book, std::string& error) {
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

bool ReadXlsWorkbook(const std::string& path, TXlsReadBook& book, std::string& error) {
  if (!platform::FileExists(platform::ResolvePath(path))) {
    book = {};
    error = Cz("soubor nebyl nalezen");
    return false;
  }
  return OleSignature(path) ? ReadBiffWorkbook(path, book, error) : ReadXlsxWorkbook(path, book, error);
}

}  // namespace qvo
