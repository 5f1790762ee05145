/*
 * Reads and writes the fields of delimited text and the tuples and values of DIF on top of the
 * buffered text file. Readers return the value together with a kind that tells text, plain value,
 * empty field and record end apart, and report bad input through ErrorText. For delimited text the
 * caller alternates WriteCsvField with EndCsvRecord, which share firstField to place the
 * separators. For DIF a tuple head comes before its values, and an EOD head closes the data.
 */
#include "common/csvdif.h"

#include <algorithm>

#include "common/filewrap.h"
#include "common/strutil.h"

namespace qvo {
namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';

// Characters beyond the capacity are dropped but still consumed by the callers, so an overlong
// field does not spill into the next one.
void Keep(std::string& value, size_t capacity, char c) {
  if (value.size() < capacity) value.push_back(c);
}

}  // namespace

// --- Delimited text --------------------------------------------------------------

void TCsvFile::ReadCsvField(std::string& value, size_t capacity, int& kind) {
  value.clear();
  kind = kFieldRecordEnd;
  char c = Look();
  if (c == 0) {
    kind = kFieldPlain;
    return;
  }
  if (c == quote) {
    kind = kFieldText;
    Take();
    while ((c = Look()) != 0) {
      Take();
      // A quoted value may span lines, and the line number is advanced by hand here to keep later
      // error messages on the right line.
      if (c == kLF) SetLine(Line() + 1);
      if (c == quote) {
        // A quote followed by another stands for one quote in the value; any other character after
        // it means the field is closed.
        if (Look() != quote) break;  // the closing quote
        Take();
      }
      Keep(value, capacity, c);
    }
    while (Look() == ' ') Take();
    // The separator belongs to the field before it and is taken now. A CR is left in place, so the
    // next call reports the record's end.
    if (Look() == separator) Take();
    return;
  }
  if (c == separator) {
    Take();
    kind = kFieldEmpty;
    return;
  }
  if (c == kCR) {
    Take();
    if (ReportTextError(Look() != kLF)) return;
    SkipChar();
    return;
  }
  kind = kFieldPlain;
  while ((c = Look()) != 0 && c != separator && c != kCR) {
    Take();
    Keep(value, capacity, c);
  }
  if (c == separator) Take();
}

void TCsvFile::WriteCsvField(std::string_view value, int kind) {
  std::string out;
  if (firstField)
    firstField = false;
  else
    out.push_back(separator);
  if (kind == kFieldText) {
    out.reserve(out.size() + value.size() + 2);
    out.push_back(quote);
    for (char c : value) {
      out.push_back(c);
      // The value a"b is written as "a""b", which ReadCsvField turns back.
      if (c == quote) out.push_back(quote);
    }
    out.push_back(quote);
  } else {
    // The whole value, however long: a field is never cut.
    out.append(value);
  }
  PutStr(out);
}

void TCsvFile::EndCsvRecord() {
  PutStr("\r\n");
  firstField = true;
}

// --- DIF -------------------------------------------------------------------------

bool TDifFile::ReadDifTupleHead(bool expectBot) {
  SkipWhiteSpace();
  const int32_t minusOne = ReadSignedLong();
  if (!ErrorText.empty() || ReportTextError(minusOne != -1)) return true;
  SkipWhiteSpace();
  ExpectLiteral(",");
  if (!ErrorText.empty()) return true;
  SkipWhiteSpace();
  const int32_t zero = ReadSignedLong();
  if (!ErrorText.empty() || ReportTextError(zero != 0)) return true;
  SkipWhiteSpace();
  std::string name;
  ReadLetterName(name);
  if (!ErrorText.empty()) return true;
  name.resize(std::min<size_t>(name.size(), 8));
  if (ReportTextError(name != (expectBot ? "BOT" : "EOD"))) return true;
  if (expectBot) {
    SkipWhiteSpace();
    // White space was skipped first, so line ends after the last BOT do not count as data.
    return AtEndOfText();
  }
  return false;
}

// Reads both lines of a value before judging them, since the second line decides what the first
// one means. On any error the kind stays at record end.
void TDifFile::ReadDifValue(std::string& value, size_t capacity, int& kind) {
  value.clear();
  kind = kFieldRecordEnd;
  if (!ErrorText.empty()) return;
  SkipWhiteSpace();
  const int32_t type = ReadSignedLong();
  if (!ErrorText.empty()) return;
  SkipWhiteSpace();
  ExpectLiteral(",");
  if (!ErrorText.empty()) return;
  // Blanks only: the number may be empty, and the line end is then its end.
  while (Look() == ' ' || Look() == '\t') Take();
  static constexpr TByteSet kNumberEnd("\t\n\r ");
  std::string number;
  ReadUntilChars(kNumberEnd, number);
  SkipWhiteSpace();
  std::string second;
  for (char c; (c = Look()) != 0 && c != kLF && c != kCR;) {
    Take();
    second.push_back(c);
  }
  if (!ErrorText.empty()) return;
  if (type == 0) {
    if (second == "V") {
      value = number.substr(0, capacity);
      kind = kFieldPlain;
    } else if (second == "FALSE" && number == "0") {
      value = std::string("NE").substr(0, capacity);
      kind = kFieldText;
    } else if (second == "TRUE" && number == "1") {
      value = std::string("ANO").substr(0, capacity);
      kind = kFieldText;
    } else {
      ReportTextError(true);
    }
  } else if (type == 1) {
    // The size test keeps a lone quote from serving as both opening and closing one; two quotes
    // give an empty text. Quotes inside are kept as they are, matching WriteDifValue, which does
    // not double them.
    if (number == "0" && second.size() >= 2 && second.front() == '"' && second.back() == '"') {
      for (size_t i = 1; i + 1 < second.size(); ++i) Keep(value, capacity, second[i]);
      kind = kFieldText;
    } else {
      ReportTextError(true);
    }
  } else {
    ReportTextError(true);
  }
}

void TDifFile::WriteDifTupleHead(bool bot) {
  if (bot) {
    PutStr("-1,0\r\nBOT\r\n");
    ++tupleCount;
  } else {
    PutStr("-1,0\r\nEOD\r\n");
  }
}

void TDifFile::WriteDifValue(std::string_view value, int fieldType) {
  switch (fieldType) {
    case 2: case 3: case 6: case 7: case 8: case 9: {
      std::string number(value);
      // Blanks around the number are removed because the reader ends the number at the first
      // blank.
      TrimBlanks(number);
      PutStr("0," + number + "\r\nV\r\n");
      return;
    }
    case 4: case 5: case 10:
      PutStr("1,0\r\n\"" + TrimTrailCtl(value) + "\"\r\n");
      return;
    default:
      InternalErrorHalt(kDifBadFieldType);
  }
}

}  // namespace qvo
