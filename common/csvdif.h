// Delimited text (CSV) and the data part of DIF: the file formats of the
// task language's IMPORT and EXPORT statements, which own these objects
// (construct them, set the separator and the quote, open and close them) and
// call the field readers and writers below. Field kinds are those of the
// sectioned exchange text (common/sectfile.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/buftext.h"
#include "common/sectfile.h"

namespace qvo {

class TCsvFile : public TBufTextFile {
 public:
  using TBufTextFile::TBufTextFile;

  char separator = ',';
  char quote = '"';
  bool firstField = true;  // the next field written is the first of its record

  // Kind 4: a quoted value (a doubled quote stands for one); 1: an empty
  // field; 3: an unquoted value; 0: the record's end (CR LF taken). At the
  // end of the text Kind 3 with an empty value: the caller tells the end by
  // CheckPrematureEnd. At most Capacity characters are kept.
  void ReadCsvField(std::string& value, size_t capacity, int& kind);
  // The separator unless the field is the first of its record; Kind 4
  // between quotes with every quote doubled, other kinds unchanged.
  void WriteCsvField(std::string_view value, int kind);
  // CR LF; the next field is the first of its record.
  void EndCsvRecord();
};

// DIF field types of the task language: numeric and text.
constexpr uint16_t kDifBadFieldType = 729;  // internal error for any other type

class TDifFile : public TBufTextFile {
 public:
  using TBufTextFile::TBufTextFile;

  int32_t tupleCount = 0;  // tuples written

  // "-1,0" and "BOT" (ExpectBot) or "EOD". True means failure (with the line
  // text in ErrorText), and also after "BOT" when nothing follows.
  bool ReadDifTupleHead(bool expectBot);
  // One value: type 0 with "V" gives the number (Kind 3), with "TRUE"/"FALSE"
  // (numbers 1/0) "ANO"/"NE" (Kind 4); type 1 with number 0 the text between
  // the quotes of the second line (Kind 4). Nothing while ErrorText is set.
  void ReadDifValue(std::string& value, size_t capacity, int& kind);
  // "-1,0" CR LF "BOT" CR LF (counting the tuple), or "EOD" with Bot false.
  void WriteDifTupleHead(bool bot);
  // Numeric types 2, 3, 6-9 as "0,value" / "V"; text types 4, 5, 10 as
  // "1,0" / "value"; any other type is internal error 729.
  void WriteDifValue(std::string_view value, int fieldType);
};

}  // namespace qvo
