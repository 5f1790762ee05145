// Values of description items: where the value of a data or relation item
// lies at the current repetition of its cycles or in the cell of a form
// place, whether it is empty, and the composite sort-key value of V items.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "tasks/taskrec.h"

namespace qvo {

// Counter record fields this unit reads besides those of the description.
namespace itemoff {
// V item: the composed value's length byte behind the 20 parts.
constexpr int kVPartLiteralLen = 10, kVPartLiteral = 11, kVPartSubStart = 31, kVPartSubLen = 32,
              kVPartDescending = 33;
}  // namespace itemoff

constexpr int kVValueMax = 64;

enum class TItemBufferKind : uint8_t { Record = 0, Relation = 1, VValue = 2 };

// The composed value of a V item (kept beside the description, which is
// never written to).
struct TVValue {
  uint8_t Length = 0;
  std::array<uint8_t, kVValueMax> Value{};
};
TVValue& VValueOf(const TTaskRec& task, uint16_t item);
void ResetItemValueState();

void GetItemAddress(TTaskRec* task, TItemBufferKind kind, uint16_t item, uint16_t& element,
                    uint8_t& decimals, uint16_t& length, char& type, int32_t& offset,
                    uint8_t*& address);

bool LocateTaskItem(TTaskRec* task, std::string_view name, bool& empty, uint8_t& itemKind,
                    int32_t& offset, uint8_t*& address, uint16_t& dbField, uint16_t& element,
                    uint8_t& decimals, uint16_t& length, char& type, uint16_t& itemNo);

uint16_t DbFieldToDataItem(TTaskRec* task, uint16_t dbField);

// BufferKind: 1 record, 2 relation, 0 V value.
void GetCellAddress(TTaskRec* task, int place, TItemBufferKind kind, uint16_t& element,
                    uint8_t& bufferKind, uint8_t*& address, uint16_t item);

bool GetCellValueRef(TTaskRec* task, int place, uint16_t itemNo, bool& empty, uint16_t& element,
                     uint8_t& bufferKind, uint8_t*& address, uint8_t& decimals, uint16_t& length,
                     char& type);

// The value at Address counts as empty (internal error 5306 for an unknown
// type letter).
bool IsEmptyValue(const uint8_t* address, char type, uint16_t length);

// Composes V item Item at the current repetitions; Empty tells whether every
// field part was blank. False after the 64-byte message (TaskAbort set).
bool ComposeVValue(TTaskRec* task, uint16_t item, bool& empty);

}  // namespace qvo
