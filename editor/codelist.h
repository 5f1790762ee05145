// The source of the code-list picker: the rows of the linked task that
// serves a field as its code list, fetched one at a time by code or by text,
// restricted to the keys that begin with the filter's value and passing over
// records that are no longer valid.
//
// A data item is coded when the description item right behind it is a
// selection window (S): its linked task and two indexes (by code, by text),
// its selection fields (code, text and up to two further columns) and its
// key item, whose current value filters the rows.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qvo {

struct TTaskRec;
struct TDataComplex;
struct TDbfHandle;
// The linked records a code list and a legend walk (codelist.cpp).
class TCodeListRecords;

struct TCodeListColumn {
  std::string Name;  // field of the linked file, upper case
  int32_t FieldNo = 0;
  char Type = 'C';
  uint8_t Length = 0, Decimals = 0;
};

// What a code list reads: the linked task's data complex, or its
// dBASE-style table, whose indexes are then named by their slots.
struct TCodeListDescr {
  TDataComplex* Linked = nullptr;
  TDbfHandle* Table = nullptr;
  uint8_t CodeIndex = 0, TextIndex = 0;
  std::vector<TCodeListColumn> Columns;  // code, text, further ones
  std::string Prefix;                    // key form, at most 16 bytes
  bool Dated = false;                    // records no longer valid are passed over
  std::string Caption;                   // the name of the field it serves
};

constexpr size_t kCodeListPrefixMax = 16;

// The one code list open at a time.
struct TSeleCis {
  TTaskRec* Owner = nullptr;
  int32_t Field = 0;      // place number, or minus the task item
  uint16_t SelItem = 0;   // the S item (0: made directly from a description)
  TCodeListDescr Descr;
  int Order = 1;          // 1 by code, 0 by text
  int ColumnCount = 2;
  std::vector<std::string> LastRow;
  int32_t PositionedRec = 0;
  std::shared_ptr<TCodeListRecords> Records;
};
// Nullptr while none is open.
TSeleCis* CurrentCodeList();
void FreeCodeList();
// Every remembered order back to the description's default (tests).
void ResetCodeListState();
// The linked task whose order a code list changed gets back the key it had
// before (leaving a field); nothing when no order was changed.
void RestoreCodeListOrder();

// Prepares the code list of a field of the current task (Field: a form
// place number, or minus a task item); Caption gets the field's name.
// InfoOnly only tells whether the field has one. False without a list, or with DataErrorText when the
// linked file cannot be prepared.
bool OpenCodeList(int32_t field, bool infoOnly, int& columns, int& order, bool& reverseAllowed,
                  std::string& caption);
// The same over a description made by the caller, in Order.
bool OpenCodeListOver(const TCodeListDescr& descr, int order);

// The row after Row in the list's order (an empty Row: the first row);
// AtEnd when there is none. Without an open list: true, nothing changes.
bool FetchNext(std::vector<std::string>& row, bool& atEnd);
// The row before Row (an empty Row: the last row).
bool FetchPrevious(std::vector<std::string>& row, bool& atEnd);
// Switches to Order (1 by code, 0 by text): the key column, the column
// widths in the order's sequence; a Row with a value in the new key column
// positions the list there and has its first two columns exchanged when
// the order changed.
bool DescribeOrder(int order, int& keyColumn, std::vector<int>& widths, std::vector<std::string>& row);

// False when the record's NEPLATIPO lies on or before the validity
// reference date (an empty one never ends).
bool RecordStillValid(TDataComplex* l);
// The same for the current record of a dBASE-style table whose validity
// test is on.
bool TableRecordStillValid(TDbfHandle& table);

constexpr size_t kRelationKeyMax = 64;

// The legend's text of a linked value of Type (Length for C): B and C as
// stored, D and I as integers, O P R S X in their shortest free form.
std::string LegendValueText(const uint8_t* v, char type, uint16_t length);

// The legend texts of form place Place: for each legend column of its
// level (at most 4, each tied to a relation item), the linked record is
// looked up by the relation's key and its field's value goes into the
// place's cell of the relation item (the not-found marker when there is
// none) and, as text, into Out: Out[0] counts the entries, each entry is
// the column's letter followed by the text as a length-prefixed string.
// Out never grows past MaxLength bytes: an entry that does not fit is left
// out. False when the place has no legend columns.
bool LegendLookupText(TTaskRec* task, int place, std::string& out, size_t maxLength);

}  // namespace qvo
