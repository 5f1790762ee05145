#include "lang/exchange_stmt.h"

#include <algorithm>

#include "common/failure.h"
#include "common/protokol.h"
#include "platform/cp1250.h"

namespace qvo {

namespace {

constexpr size_t kFieldCapacity = 65535;

bool IsNumericType(uint8_t t) { return t == 2 || t == 3 || (t >= 6 && t <= 9); }

void Tell(TProtokol* protocol, const std::string& line) {
  if (protocol) WriteProtokolLine(*protocol, line, kProtScreen | kProtPrinter | kProtDisk, true, false);
}

// Stores Value into its field: cut (and told) when longer, padded when shorter.
void PutField(std::string& record, const TImportField& field, size_t index, std::string value,
              int32_t recordNumber, TProtokol* protocol) {
  if (value.size() > field.width) {
    Tell(protocol, Cz("Příliš dlouhé pole ") + std::to_string(index + 1) + Cz(" ve větě ") +
                       std::to_string(recordNumber) + ".");
    value.resize(field.width);
  }
  value.resize(field.width, ' ');
  const size_t end = static_cast<size_t>(field.offset) + field.width;
  if (record.size() < end) record.resize(end, ' ');
  record.replace(field.offset, field.width, value);
}

std::string GetField(std::string_view record, const TImportField& field) {
  if (field.offset >= record.size()) return std::string();
  return std::string(record.substr(field.offset, field.width));
}

std::string TrimTrailingBlanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool ReadCsvRecord(TCsvFile& csv, const std::vector<TImportField>& fields, std::string& record,
                   int32_t recordNumber, TProtokol* protocol) {
  if (csv.AtEndOfText()) return false;
  std::string value;
  int kind = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    const bool atEnd = csv.AtEndOfText();
    csv.ReadCsvField(value, kFieldCapacity, kind);
    if (!ErrorText.empty()) return false;
    if (kind == kFieldRecordEnd || atEnd) {
      SetErrorText(Cz("Předčasný konec věty ") + std::to_string(recordNumber) + ".");
      return false;
    }
    PutField(record, fields[i], i, value, recordNumber, protocol);
  }
  // One more field must be the record's end (or the end of the text).
  csv.ReadCsvField(value, kFieldCapacity, kind);
  if (!ErrorText.empty()) return false;
  if (kind != kFieldRecordEnd && !(kind == kFieldPlain && value.empty() && csv.AtEndOfText())) {
    SetErrorText(Cz("Příliš mnoho polí ve větě ") + std::to_string(recordNumber) + ".");
    return false;
  }
  return true;
}

bool ReadDifRecord(TExchangeFile& f, const std::vector<TImportField>& fields, std::string& record,
                   int32_t recordNumber, TProtokol* protocol) {
  if (f.difRecordsLeft <= 0) return false;
  TDifFile& dif = *f.dif;
  // A failing head is an error; "no character after BOT" is one only with fields to read.
  if (dif.ReadDifTupleHead(true) && (!ErrorText.empty() || !fields.empty())) {
    if (ErrorText.empty()) SetErrorText(Cz("Předčasný konec věty ") + std::to_string(recordNumber) + ".");
    return false;
  }
  std::string value;
  int kind = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    dif.ReadDifValue(value, kFieldCapacity, kind);
    if (!ErrorText.empty()) return false;
    PutField(record, fields[i], i, value, recordNumber, protocol);
  }
  --f.difRecordsLeft;
  return true;
}

}  // namespace

bool OpenExchangeFile(TExchangeFile& f, int kind, std::string_view name, bool writing, char separator,
                      char quote) {
  CloseExchangeFile(f);
  TBufTextFile* file = nullptr;
  if (kind == kExchangeCsv) {
    f.csv = std::make_unique<TCsvFile>(name);
    f.csv->separator = separator;
    f.csv->quote = quote;
    file = f.csv.get();
  } else if (kind == kExchangeDif) {
    f.dif = std::make_unique<TDifFile>(name);
    file = f.dif.get();
  } else {
    SetErrorTextCz("Nepodporovaný druh výměnného souboru.");
    return false;
  }
  f.kind = kind;
  f.writing = writing;
  ErrorText.clear();
  file->OpenBufFile(writing ? 2 : 1);
  if (!ErrorText.empty()) {
    std::string reason = ErrorText;
    CloseExchangeFile(f);
    ErrorText = reason;
    return false;
  }
  return true;
}

void CloseExchangeFile(TExchangeFile& f) {
  if (f.dif && f.writing) f.dif->WriteDifTupleHead(false);
  if (f.csv) f.csv->CloseBufFile();
  if (f.dif) f.dif->CloseBufFile();
  f.csv.reset();
  f.dif.reset();
  f.kind = 0;
  f.writing = false;
  f.difRecordsLeft = 0;
}

bool ImportExchangeRecord(TExchangeFile& f, const std::vector<TImportField>& fields, std::string& record,
                          int32_t recordNumber, TProtokol* protocol) {
  if (f.writing) return false;
  if (f.csv) return ReadCsvRecord(*f.csv, fields, record, recordNumber, protocol);
  if (f.dif) return ReadDifRecord(f, fields, record, recordNumber, protocol);
  return false;
}

namespace {

// Whether the file's reader takes the field's value back as the writer
// writes it (without the padding the writer drops): no zero byte, which ends
// the reader's text; no line end in a DIF value; nothing in a number that
// would end it early (the separator, a quote at its start, a line end, in
// DIF a blank or a tab).
bool ExchangeCarries(const TExchangeFile& f, const TImportField& field, std::string_view value) {
  const bool number = IsNumericType(field.type);
  std::string v(value);
  // What each writer drops: blanks around a number, blanks at the end of a
  // CSV text, every control character and blank at the end of a DIF text.
  while (!v.empty() && (v.back() == ' ' || (f.dif && !number && uint8_t(v.back()) < 32))) v.pop_back();
  if (number) v.erase(0, std::min(v.size(), v.find_first_not_of(' ')));
  if (v.find('\0') != std::string::npos) return false;
  if (f.csv)
    return !number || (v.find_first_of(std::string("\r\n") + f.csv->separator) == std::string::npos &&
                       (v.empty() || v[0] != f.csv->quote));
  return v.find_first_of(number ? " \t\r\n" : "\r\n") == std::string::npos;
}

}  // namespace

bool ExportExchangeRecord(TExchangeFile& f, const std::vector<TImportField>& fields, std::string_view record,
                          int32_t recordNumber) {
  if (!f.writing || (!f.csv && !f.dif)) return false;
  ErrorText.clear();
  // A value the file's reader would take for another is refused before any
  // field of the record is written.
  for (size_t i = 0; i < fields.size(); ++i)
    if (!ExchangeCarries(f, fields[i], GetField(record, fields[i]))) {
      SetErrorText(Cz("Pole č. ") + std::to_string(i + 1) + Cz(" věty ") + std::to_string(recordNumber) +
                   Cz(" nelze zapsat do exportního souboru beze změny."));
      return false;
    }
  if (f.csv) {
    for (size_t i = 0; i < fields.size(); ++i) {
      const TImportField& field = fields[i];
      std::string value = TrimTrailingBlanks(GetField(record, field));
      if (IsNumericType(field.type)) {
        size_t first = value.find_first_not_of(' ');
        // An empty last field is written as an empty text: nothing after the
        // last separator reads as the record's end, one field short.
        if (first == std::string::npos && i + 1 == fields.size())
          f.csv->WriteCsvField("", kFieldText);
        else
          f.csv->WriteCsvField(first == std::string::npos ? "" : value.substr(first), kFieldPlain);
      } else {
        f.csv->WriteCsvField(value, kFieldText);
      }
    }
    f.csv->EndCsvRecord();
  } else {
    f.dif->WriteDifTupleHead(true);
    for (const auto& field : fields) f.dif->WriteDifValue(GetField(record, field), field.type);
  }
  if (!ErrorText.empty()) {
    SetErrorText(Cz("Chyba zápisu věty ") + std::to_string(recordNumber) + Cz(" do exportního souboru"));
    return false;
  }
  return true;
}

void ExecImport(TExchangeState& s, uint8_t& status) {
  if (s.inInitOrFinal) {
    SetErrorTextCz("V inicializační a koncové sekci není IMPORT přípustný.");
    return;
  }
  ++s.recordNumber;
  status = 0;
  if (s.file) {
    bool read;
    while ((read = ImportExchangeRecord(*s.file, s.fields, s.record, s.recordNumber, s.protocol)) &&
           !s.record.empty() && s.record[0] == '*') {
    }
    if (read) {
      status = 1;
      ++s.exchanged;
    }
  }
  if (s.protocol) CheckProtokolAbort(*s.protocol);
}

void ExecExport(TExchangeState& s) {
  if (s.inInitOrFinal) {
    SetErrorTextCz("V inicializační a koncové sekci není EXPORT přípustný.");
    return;
  }
  ++s.recordNumber;
  if (s.file && ExportExchangeRecord(*s.file, s.fields, s.record, s.recordNumber)) ++s.exchanged;
}

}  // namespace qvo
