// The exchange field list and the value texts of every exchange of record
// data (export, backup, restore, archive import, foreign-system answer): the
// one list of the current task's DB fields in description order, with every
// repetition of a cycle as its own field, how a value becomes its text, and
// the three readers that turn a text back into a value. Numbers are written
// and read without the locale.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvo {

struct TTaskRec;

// One entry: entry i (1-based) stands for DB field i.
struct TExchangeField {
  uint8_t* valueAddress = nullptr;  // in the task's record buffer
  uint16_t item = 0;                // the description item
  char itemKind = 0;                // its kind letter (D, I or M)
  uint8_t relation = 0;             // always 0: relation items are not listed
  uint8_t length = 0;               // of the DB field descriptor
  uint8_t decimals = 0;
  uint8_t selected = 0;             // takes part in the current exchange
  char typeLetter = 0;              // of the DB field descriptor
  uint8_t nonEmpty = 0;             // the restore's last text was not empty
};

// Value kinds that go with an exchange text (the section writer escapes 4).
enum : int {
  kValueKindI = 2,
  kValueKindR = 3,
  kValueKindC = 4,
  kValueKindB = 5,
  kValueKindS = 6,
  kValueKindO = 7,
  kValueKindX = 8,
  kValueKindP = 9,
  kValueKindD = 10,
};

// The list of the exchange in progress (one at a time) with the rights bytes
// of the data items: Rights[i] belongs to DB field i + 1.
struct TExchangeFieldList {
  std::vector<TExchangeField> Entries;
  std::vector<uint8_t> Rights;
};
TExchangeFieldList& ExchangeFields();

// Builds the list for the current task. A damaged task (no data complex,
// rights or description that disagree with the field table) raises the
// internal error (RaiseInternalError): the action ends, the program stays.
void BuildExchangeFieldList();
void FreeExchangeFieldList();

// How a value is written: Padded as the field's width, Trimmed (export,
// request), Whole: trimmed and never cut to asterisks. Exact (the backup,
// which its own restore must read back to the same bytes): numbers in the
// shortest form that reads back to the same value (exponent where shorter),
// texts with their line breaks and zero bytes and without the trailing
// blanks of their padding, never cut; a B byte other than the blank as it is.
enum class TValueTextMode { Padded, Trimmed, Whole, Exact };

// The exchange text of a value (at most MaxLength bytes; Exact: whole) and
// its kind.
// Another type letter raises internal error 321.
std::string FieldValueToText(const uint8_t* value, char type, int length, int decimals, TValueTextMode mode,
                             int& kind, size_t maxLength = 255);
std::string EntryValueText(const TExchangeField& entry, TValueTextMode mode, int& kind);
// A field of the current record by name; false when the task has no such field.
bool FieldValueText(std::string_view fieldName, TValueTextMode mode, std::string& text, int& kind);

// The answer-file reader: the problem's word in ErrorText (empty: none);
// without Store it only checks.
void TextToFieldValue(std::string_view text, uint8_t* value, char type, bool store, int length);
// The restore's and the import's readers: they always store; a problem
// becomes "Pole <field> věty <record> nelze konvertovat na <word>" in
// ErrorText. The restore reads an empty B text as a blank.
void RestoreFieldValue(TExchangeField& entry, std::string_view text, int32_t recordNo, int fieldNo);
void ImportFieldValue(TExchangeField& entry, std::string_view text, int32_t recordNo, int fieldNo);

// The reader itself: the value's bytes are stored at Value (when Store) and
// the problem's word (code page 1250) returned, empty when none.
std::string ConvertFieldText(std::string_view text, uint8_t* value, char type, int length, bool store,
                             bool bLengthCheck);

}  // namespace qvo
