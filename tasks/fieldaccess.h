// Field access by name, by DB field number and through an open complex: the
// change mark of the current record, the IN flags of a complex's own record
// buffer, copying values in and out, the identifier of a record, its check
// state, and the validity key of linked records.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/vectlist.h"
#include "db/complex.h"
#include "tasks/taskrec.h"

namespace qvo {

void MarkRecordModified(TDataComplex* c);
void ClearRecordModified(TDataComplex* c);

// 1-based number of the field, -1 when none. Names are compared upper-cased
// and cut to 30, over their exact length.
int32_t FindComplexField(const TDataComplex* c, std::string_view name);
int32_t FindDbFieldByName(const TTaskRec* task, std::string_view name);

// Address of field m's value in the complex's record buffer; nullptr for m
// outside 1..count or without a buffer.
uint8_t* GetComplexField(TDataComplex* c, int32_t m, char& type, std::string& name, int32_t& offset,
                         uint8_t& decimals, uint8_t& length);
// Copies field m's value into Buffer (Size bytes): C as a length-prefixed
// string. Type is a blank when nothing was copied.
void GetComplexFieldValue(TDataComplex* c, int32_t m, char& type, size_t size, uint8_t* buffer,
                          uint8_t& decimals, uint8_t& length);
// Stores Source (the field's value size) into field m of the current record;
// refused on fields that do not apply (IN flag '2').
bool PutComplexFieldValue(TDataComplex* c, int32_t m, const uint8_t* source);

char TK2GetValIN(TDataComplex* c, int32_t m);
void TK2SetValIN(TDataComplex* c, int32_t m, char flag, bool force);

// Called after a value was stored by PutComplexFieldValue: (task, item 0,
// value, field, text of a C value, entry kind 4 for C else 3). Installed by
// the insert-sheet layer, which chooses the sheet for the CASE field.
extern std::function<void(TTaskRec*, int, const uint8_t*, int32_t, std::string_view, int)>
    AfterFieldInputHook;

bool GetDbFieldInfoByName(const TTaskRec* task, std::string_view name, char& type, int32_t& index,
                          int32_t& offset, uint8_t& decimals, uint8_t& length);
void GetFieldByName(TTaskRec* task, std::string_view name, uint8_t*& address, int32_t& index,
                    uint8_t& decimals, uint8_t& length, char& type);
bool GetFieldValueByName(TTaskRec* task, std::string_view name, uint8_t* buffer, uint8_t*& address,
                         char& type, size_t size);

bool GetIdentPart(const TTaskRec* task, int i, std::string& name, int32_t& offset, uint8_t& decimals,
                  uint8_t& length, char& type, int32_t& index);
std::string BuildIdentPartsText(TTaskRec* task);
std::string BuildIdentPartsValue(TTaskRec* task);

bool IsCheckOK(TTaskRec* task);

// Task language vectors.
void ChangedFieldsToVector(TVectList* vector, const uint8_t* copy, int32_t length);
// The numbers of the DB fields that do not apply (IN2) as 'I' items: by the
// task's own IN2 mask, else by the mask of the insert sheet that CaseValue
// names; without a mask the vector is emptied.
void IN2MaskToVc(TTaskRec* task, TVectList* vector, std::string_view caseValue);
void DbFldsNamesToVc(TTaskRec* task, TVectList* vector);
bool SameDbLayout(int a, int b);

// The NEPLATIPO key of a linked complex against the validity reference date
// ValidityDate (century flag '0'/'1' and YYMMDD).
void BuildNeplatipoKey(TDataComplex* c, std::string_view validityDate, std::string& key,
                       int& length);
// Value and Reference in the form BuildNeplatipoKey gives.
bool ValidityKeyReached(std::string_view value, std::string_view reference, int length);

}  // namespace qvo
