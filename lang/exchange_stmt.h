// The IMPORT and EXPORT statements of task programs: records move between
// the program's import record and an exchange file. Programs of this system
// never get an exchange file, so IMPORT finds no record; the delimited-text
// and DIF exchange below carries the statements' conventions for programs
// that open one.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/csvdif.h"

namespace qvo {

struct TProtokol;

// Exchange kinds that go through the text formats.
enum : int { kExchangeCsv = 1, kExchangeDif = 3 };

// One entry of the import record's field table. Types 2, 3 and 6 to 9 are
// numeric, 4, 5 and 10 text.
struct TImportField {
  uint32_t offset = 0;
  uint16_t width = 0;
  uint8_t type = 0;
};

// An exchange file that the statements own: the delimited-text or DIF
// object, opened for reading or for writing.
struct TExchangeFile {
  int kind = 0;
  bool writing = false;
  std::unique_ptr<TCsvFile> csv;
  std::unique_ptr<TDifFile> dif;
  int32_t difRecordsLeft = 0;  // reading DIF: what the header announced and is not read yet
};

// Constructs the object, sets the separator and the quote (delimited text)
// and opens the file (read-only, or created empty). False with ErrorText set
// when it cannot be opened.
bool OpenExchangeFile(TExchangeFile& f, int kind, std::string_view name, bool writing, char separator = ',',
                      char quote = '"');
// Closes and frees the object; writing DIF ends with the "EOD" tuple.
void CloseExchangeFile(TExchangeFile& f);

// One record into Record (its fields padded with blanks; a longer value is
// cut and told in the protocol). False at the end of the file and on an
// error (ErrorText set).
bool ImportExchangeRecord(TExchangeFile& f, const std::vector<TImportField>& fields, std::string& record,
                          int32_t recordNumber, TProtokol* protocol);
// One record from Record; false with ErrorText set when it cannot be written.
bool ExportExchangeRecord(TExchangeFile& f, const std::vector<TImportField>& fields, std::string_view record,
                          int32_t recordNumber);

// What the statements work on.
struct TExchangeState {
  TExchangeFile* file = nullptr;  // none in this system's programs
  std::vector<TImportField> fields;
  std::string record;             // the import record
  int32_t recordNumber = 0;       // the exchange record number
  int32_t exchanged = 0;          // records imported or exported
  TProtokol* protocol = nullptr;
  bool inInitOrFinal = false;     // the initialisation or final section runs
};

// IMPORT: the record number + 1; records beginning with '*' are passed
// over; Status := 1 when a record was read (and counted), else 0; the
// protocol is polled. Without a file no record is found.
void ExecImport(TExchangeState& s, uint8_t& status);
// EXPORT: the record number + 1; the import record is written when there is
// a file; without one nothing is written (the record is not touched).
void ExecExport(TExchangeState& s);

}  // namespace qvo
