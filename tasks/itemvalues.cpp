/*
 * Finds where the value of a task item lies and composes the values of V items, which join several
 * fields and literals into one string of key bytes. GetItemAddress and LocateTaskItem follow the
 * repetitions the task currently stands at, while GetCellAddress and GetCellValueRef take them
 * from a place on the form. Both paths add cycle strides to a base offset and give a null address
 * when the value would not fit its buffer. Composed V values live in a table shared by the two
 * paths, one per task and item, so a new composition overwrites the previous one.
 */
#include "tasks/itemvalues.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "common/chars.h"
#include "common/failure.h"
#include "db/keybytes.h"
#include "platform/cp1250.h"
#include "tasks/formplaces.h"
#include "tasks/itemnames.h"
#include "tasks/record_internal.h"
#include "tasks/structure.h"

namespace qvo {

namespace {

using TVValues = std::map<std::pair<const TTaskRec*, uint16_t>, TVValue>;
// Declared ahead because the two functions need each other: DropVValues uses the table, and the
// table registers DropVValues when it is first created.
TVValues& VValues();

void DropVValues(const TTaskRec* task) {
  TVValues& values = VValues();
  if (!task) {
    values.clear();
    return;
  }
  // Keys sort by task and then by item, so the range from item 0 to UINT16_MAX covers every value
  // of this task. The key is an address: entries left behind would be found by a later task placed
  // at the same one.
  values.erase(values.lower_bound({task, 0}), values.upper_bound({task, UINT16_MAX}));
}

TVValues& VValues() {
  static TVValues values;
  static const bool registered = (RegisterTaskSideTable(&DropVValues), true);
  (void)registered;
  return values;
}

bool IsData(char k) { return k == 'D' || k == 'I' || k == 'M'; }
bool IsRel(char k) { return k == 'E' || k == 'N' || k == 'Q' || k == 'R'; }
// In these states a task has buffers to point into. TypeState also admits translated and loaded
// tasks, for which types and lengths can be read but no address is given.
bool AddressState(uint8_t s) { return s == kTaskActive || s == kTaskActiveAside || s == kTaskMaximized; }
bool TypeState(uint8_t s) { return s == kTaskTranslated || s == kTaskLoaded || AddressState(s); }

int KeyCodeOf(char type) {
  switch (type) {
    case 'D':
    case 'I': return kKeyInt32;
    case 'P': return kKeyComp;
    case 'S': return kKeySingle;
    case 'R': return kKeyReal48;
    case 'O': return kKeyDouble;
    case 'X': return kKeyExtended;
    default: return 0;
  }
}

// Counter item enclosing item n, 0 at the top level.
uint16_t EnclosingCounter(const TTaskDescription& d, uint16_t n) {
  // Requiring the parent's number to be lower than the item's own makes a climb through the
  // counters end.
  const uint16_t p = d.Item(n).Parent;
  return p >= 1 && p < n && d.Item(p).Kind == 'C' ? p : 0;
}

int CurrentRepetition(const TTaskDescription& d, uint16_t c) {
  const int r = c <= d.Bindings.size() ? d.Binding(c).Repetition : 0;
  // A missing binding or a repetition below 1 counts as the first, so callers can subtract 1
  // without going negative.
  return r < 1 ? 1 : r;
}

void VLengthBox() {
  ShowErrorCancelBox(Cz("Překročena max. délka obsahu \"V\" pole (") + std::to_string(kVValueMax) + ").");
  TaskAbort = 1;
}

// Appends one part's value to V; false after the length message.
bool AppendPart(TVValue& v, const uint8_t* value, char type, int start, int len, bool field,
                bool descending, bool& empty) {
  // The new bytes start here. The conversions and the inversion below work from this offset, which
  // leaves the parts already appended untouched.
  const int before = v.Length;
  switch (type) {
    case 'B':
      if (before + 1 > kVValueMax) {
        VLengthBox();
        return false;
      }
      v.Value[v.Length++] = value[0];
      // A literal is passed with field = false, so a V value made of literals and blank fields
      // still counts as empty. This function just clears the flag; the caller must set it to true
      // first.
      if (field && value[0] != ' ') empty = false;
      break;
    case 'C': {
      // Testing len alone first keeps the sum from overflowing. kVValueMax has to fit in a byte,
      // since the length is stored through a uint8_t cast.
      if (len > kVValueMax || before + len > kVValueMax) {
        VLengthBox();
        return false;
      }
      const uint8_t* p = value + start;
      bool blank = true;
      for (int i = 0; i < len; ++i)
        if (p[i] != ' ') blank = false;
      if (field && !blank) empty = false;
      std::memcpy(v.Value.data() + before, p, size_t(len));
      v.Length = uint8_t(before + len);
      MakeSortKeyBuf(reinterpret_cast<char*>(v.Value.data()), kVValueMax, size_t(before), size_t(len), true);
      break;
    }
    case 'D':
    case 'I':
    case 'O':
    case 'P':
    case 'R':
    case 'S':
    case 'X': {
      const int code = KeyCodeOf(type);
      const int size = KeyTypeSize(code);
      if (before + size > kVValueMax) {
        VLengthBox();
        return false;
      }
      // Zero counts as an empty number, the same rule as in IsEmptyValue, and it is tested on the
      // original bytes before they are turned into key form.
      if (field && recint::NumberAt(value, type) != 0) empty = false;
      std::memcpy(v.Value.data() + before, value, size_t(size));
      NormalizeKeyBytes(v.Value.data() + before, code, size);
      v.Length = uint8_t(before + size);
      break;
    }
    default: InternalErrorHalt(5307);
  }
  // Inverting the finished key bytes reverses their order: 0x41 and 0x42 become 0xBE and 0xBD. It
  // has to follow the conversion, which expects the plain value.
  if (descending)
    for (int i = before; i < v.Length; ++i) v.Value[i] = uint8_t(~v.Value[i]);
  return true;
}

struct PartInfo {
  uint16_t item = 0;
  bool literal = false;
  std::string text;
  int subStart = 1;
  int subLen = 0;
  bool descending = false;
};

// The parts of V item n up to the first part with neither item nor address.
std::vector<PartInfo> VParts(const TTaskDescription& d, uint16_t n) {
  std::vector<PartInfo> out;
  for (int j = 1; j <= itemoff::kVParts; ++j) {
    const int base = itemoff::VPart(j);
    PartInfo p;
    p.item = d.RecWord(n, base + itemoff::kVPartItem);
    const int32_t addr = d.RecLong(n, base + 6);
    // A part without an item but with a nonzero address is a literal; the address is used for
    // nothing else here. Stopping at the first gap keeps the index in the returned list equal to
    // the part's own index.
    if (p.item == 0 && addr == 0) break;
    p.literal = p.item == 0;
    if (p.literal) p.text = d.RecStr(n, base + itemoff::kVPartLiteralLen, 20);
    const int s = d.RecByte(n, base + itemoff::kVPartSubStart);
    // A stored start of 0 means the first character, and a stored length of 0 is kept as the sign
    // for no length given.
    p.subStart = s == 0 ? 1 : s;
    p.subLen = d.RecByte(n, base + itemoff::kVPartSubLen);
    p.descending = d.RecByte(n, base + itemoff::kVPartDescending) != 0;
    out.push_back(p);
  }
  return out;
}

// Appends a field part whose value lies at A (type, item length); C parts
// take their substring: from its start for its length, or to the value's
// end without one, cut at the value's end; a start past the end adds nothing.
bool AppendFieldPart(TVValue& v, const PartInfo& p, const uint8_t* a, char type, int itemLen, bool& empty) {
  // A field without an address adds nothing and is no failure, so composing goes on with the next
  // part.
  if (!a) return true;
  if (type == 'C') {
    const int start = p.subStart - 1;
    if (start < 0 || start >= itemLen) return true;
    // For a value of 10 characters, start 8 and length 5 give min(5, 10 - 7) = 3 characters; with
    // no length the rest from the start is taken, again 3.
    const int len = std::min(p.subLen != 0 ? p.subLen : itemLen, itemLen - start);
    if (len > kVValueMax || v.Length + len > kVValueMax) {
      VLengthBox();
      return false;
    }
    return AppendPart(v, a, 'C', start, len, true, p.descending, empty);
  }
  return AppendPart(v, a, type, 0, 0, true, p.descending, empty);
}

}  // namespace

// The entry is created on first use. Adding others to a std::map does not move it, so the
// reference holds until the task's values are dropped.
TVValue& VValueOf(const TTaskRec& task, uint16_t item) { return VValues()[{&task, item}]; }

void ResetItemValueState() { VValues().clear(); }

// A null address counts as empty for every known type, and so does text of length 0. An unknown
// type halts.
bool IsEmptyValue(const uint8_t* a, char type, uint16_t length) {
  switch (type) {
    case 'B': return !a || a[0] == ' ';
    case 'C':
      if (!a) return true;
      for (uint16_t i = 0; i < length; ++i)
        if (a[i] != ' ') return false;
      return true;
    case 'D':
    case 'I':
    case 'O':
    case 'P':
    case 'R':
    case 'S':
    case 'X': return !a || recint::NumberAt(a, type) == 0;
    default: InternalErrorHalt(5306);
  }
}

// Gives the type, length, offset and element at the current repetitions, plus an address if the
// task has buffers. On an early return just address and element are set; the other outputs keep
// what the caller had in them.
void GetItemAddress(TTaskRec* task, TItemBufferKind kind, uint16_t item, uint16_t& element,
                    uint8_t& decimals, uint16_t& length, char& type, int32_t& offset,
                    uint8_t*& address) {
  address = nullptr;
  element = 0;
  if (!task || item < 1 || item > task->Descr.Count() || !TypeState(task->State)) return;
  const TTaskDescription& d = task->Descr;
  offset = d.RecLong(item, itemoff::kValueOffset);
  const char k = d.Item(item).Kind;
  std::vector<uint8_t>* buffer = nullptr;
  if (AddressState(task->State)) {
    if (IsData(k))
      buffer = &task->RecordBuffer;
    else if (IsRel(k))
      buffer = &task->RelBuffer;
    else
      InternalErrorHalt(5145);
  }
  type = char(d.RecByte(item, itemoff::kType));
  length = d.RecWord(item, itemoff::kLength);
  decimals = d.RecByte(item, itemoff::kDecimals);
  int64_t off = offset;
  int32_t sum = 0;
  // Climbs from the innermost cycle outwards and adds (repetition - 1) strides for each. An item
  // numbered 2 in a cycle with 4 names per pass is element 2 + 2 * 4 = 10 at repetition 3.
  for (uint16_t n = item, c = EnclosingCounter(d, n); c != 0; n = c, c = EnclosingCounter(d, n)) {
    const int r = CurrentRepetition(d, c) - 1;
    // The stride follows the kind argument while the buffer follows the item's own kind, so the
    // caller has to pass a matching pair.
    off += int64_t(r) * d.RecLong(c, kind == TItemBufferKind::Record ? itemoff::kCRecStride : itemoff::kCRelStride);
    sum += r * (d.RecWord(c, itemoff::kCPerD) + d.RecWord(c, itemoff::kCPerT));
  }
  offset = int32_t(off);
  element = uint16_t(d.RecWord(item, itemoff::kNameNo) + sum);
  if (buffer) {
    const int size = FieldSizeByType(type, length);
    // Offsets come from the module: a value outside its buffer gets no address.
    if (off >= 0 && off + size <= int64_t(buffer->size())) address = buffer->data() + off;
  }
}

bool ComposeVValue(TTaskRec* task, uint16_t item, bool& empty) {
  empty = true;
  TVValue& v = VValueOf(*task, item);
  v.Length = 0;
  TTaskDescription& d = task->Descr;
  const TItemBinding* b = item <= d.Bindings.size() ? &d.Binding(item) : nullptr;
  const std::vector<PartInfo> parts = VParts(d, item);
  for (size_t j = 0; j < parts.size(); ++j) {
    const PartInfo& p = parts[j];
    bool ok = true;
    if (p.literal) {
      ok = AppendPart(v, reinterpret_cast<const uint8_t*>(p.text.data()), 'C', 0, int(p.text.size()), false,
                      p.descending, empty);
    } else if (p.item <= d.Count()) {
      const char k = d.Item(p.item).Kind;
      if (!IsData(k) && !IsRel(k)) continue;
      uint16_t el, len;
      uint8_t dec;
      char type;
      int32_t off;
      uint8_t* a = nullptr;
      // Inside a cycle the address depends on the repetition and is worked out anew; outside one
      // the address bound to this part is enough, and a missing binding gives null.
      if (EnclosingCounter(d, p.item) != 0) {
        GetItemAddress(task, IsData(k) ? TItemBufferKind::Record : TItemBufferKind::Relation, p.item, el, dec, len,
                       type, off, a);
      } else {
        type = char(d.RecByte(p.item, itemoff::kType));
        len = d.RecWord(p.item, itemoff::kLength);
        a = b && j < b->VPartValues.size() ? b->VPartValues[j] : nullptr;
      }
      ok = AppendFieldPart(v, p, a, type, len, empty);
    }
    if (!ok || TaskAbort) return false;
  }
  return true;
}

// Finds an item by number, or by name when itemNo is 0, and then returns the number through
// itemNo. The kind is 1 for data and 2 for relation items; a V item can be asked for by number and
// leaves it at 0.
bool LocateTaskItem(TTaskRec* task, std::string_view name, bool& empty, uint8_t& itemKind,
                    int32_t& offset, uint8_t*& address, uint16_t& dbField, uint16_t& element,
                    uint8_t& decimals, uint16_t& length, char& type, uint16_t& itemNo) {
  if (!task || itemNo > task->Descr.Count()) InternalErrorHalt(5143);
  element = 0;
  dbField = 0;
  empty = true;
  address = nullptr;
  itemKind = 0;
  if (task->RecordBuffer.empty() && !TypeState(task->State)) return false;
  bool result = false;
  auto take = [&](uint16_t n) {
    const char k = task->Descr.Item(n).Kind;
    if (IsData(k) || IsRel(k)) {
      GetItemAddress(task, IsData(k) ? TItemBufferKind::Record : TItemBufferKind::Relation, n, element, decimals,
                     length, type, offset, address);
      itemKind = IsData(k) ? 1 : 2;
      result = true;
      return true;
    }
    return false;
  };
  if (itemNo != 0) {
    const char k = task->Descr.Item(itemNo).Kind;
    if (take(itemNo)) {
      empty = IsEmptyValue(address, type, length);
    } else if (k == 'V') {
      if (AddressState(task->State)) {
        // The composed bytes stay in the shared table, so the address handed out shows the next
        // composition of this item too.
        if (!ComposeVValue(task, itemNo, empty)) return false;
        TVValue& v = VValueOf(*task, itemNo);
        address = v.Value.data();
        length = v.Length;
      }
      type = 'C';
      decimals = 0;
      offset = 0;
      result = true;
    }
  } else if (!name.empty()) {
    const std::string upper = Cp1250UpperStr(name);
    if (upper.size() >= 32) {
      ShowErrorBox(Cz("Zadán příliš dlouhý název pole ") + std::string(name));
      TaskAbort = 1;
      return false;
    }
    TWalkCallbacks cb;
    cb.Set("DIMENQR", [&](TTaskRec& t, uint16_t n) {
      if (ItemName(t, n) != upper) return;
      itemNo = n;
      // Taken inside the walk, since GetItemAddress reads the repetitions as they stand at that
      // moment. WalkStop then makes the first match the final one.
      take(n);
      WalkStop = 1;
    });
    WalkTaskDescription(*task, cb);
  }
  // V items leave element at 0 and so have no database field.
  if (element != 0) dbField = TaskItemToDbField(task, element);
  return result;
}

// Returns the item's number in the description, which is the same for every repetition, unlike
// DbFieldToTaskItem. Both names are cut to 30 bytes before comparing, and the first match in walk
// order wins.
uint16_t DbFieldToDataItem(TTaskRec* task, uint16_t m) {
  if (!task || !task->FieldTable || m == 0 || m > task->FieldTable->Count()) InternalErrorHalt(5451);
  const std::string name = task->FieldTable->Fields[m - 1].Name.substr(0, 30);
  uint16_t found = 0;
  TWalkCallbacks cb;
  cb.Set("DIM", [&](TTaskRec& t, uint16_t n) {
    // DB fields are named without the items' aliases.
    if (ItemName(t, n, false).substr(0, 30) != name) return;
    found = n;
    WalkStop = 1;
  });
  WalkTaskDescription(*task, cb);
  return TaskAbort ? 0 : found;
}

void GetCellAddress(TTaskRec* task, int place, TItemBufferKind kind, uint16_t& element,
                    uint8_t& bufferKind, uint8_t*& address, uint16_t item) {
  address = nullptr;
  element = 0;
  if (!task || item < 1 || item > task->Descr.Count()) return;
  TTaskDescription& d = task->Descr;
  switch (kind) {
    case TItemBufferKind::Record:
    case TItemBufferKind::Relation:
      // The bound address is taken as that of the first repetition; the strides for the place are
      // added to it further down.
      address = item <= d.Bindings.size() ? d.Binding(item).Value : nullptr;
      bufferKind = kind == TItemBufferKind::Record ? 1 : 2;
      break;
    case TItemBufferKind::VValue:
      address = VValueOf(*task, item).Value.data();
      bufferKind = 0;
      break;
    default: InternalErrorHalt(5366);
  }
  element = d.RecWord(item, itemoff::kNameNo);
  const std::vector<uint8_t>& levels = task->FormLevels;
  // Each place has 18 bytes of levels, so place 2 reads bytes 18 to 35. A place without levels
  // leaves the first-repetition address and element as they are.
  if (place < 1 || size_t(place) * 18 > levels.size()) return;
  const TPlaceLevel level = TPlaceLevel::Decode(levels.data() + size_t(place - 1) * 18);
  const std::vector<uint8_t>& buf = kind == TItemBufferKind::Relation ? task->RelBuffer : task->RecordBuffer;
  int64_t off = address && kind != TItemBufferKind::VValue ? int64_t(address - buf.data()) : 0;
  // The repetitions belong to the cycles around the place's own item,
  // innermost first. The item asked for (a legend's relation item, a part of
  // a V value) may sit in fewer of them: each of its own cycles takes the
  // repetition that the place gives that cycle.
  const uint16_t placeItem = level.Item >= 1 && level.Item <= d.Count() ? level.Item : item;
  auto cyclesAround = [&d](uint16_t n) {
    std::vector<uint16_t> cycles;
    for (uint16_t p = d.Item(n).Parent, below = n; p >= 1 && p < below && d.Item(p).Kind == 'C';
         below = p, p = d.Item(p).Parent)
      cycles.push_back(p);
    return cycles;
  };
  const std::vector<uint16_t> placeCycles = cyclesAround(placeItem);
  for (uint16_t c : cyclesAround(item)) {
    int r = 0;
    // Reps runs parallel to the place's cycles and ends at the first 0. If the place lies in
    // cycles 8 and 5 with repetitions 3 and 2, an item that is just in cycle 5 takes repetition 2
    // and moves by one stride.
    for (size_t i = 0; i < placeCycles.size() && i < size_t(kMaxCycleLevels) && level.Reps[i] != 0; ++i)
      if (placeCycles[i] == c) r = level.Reps[i];
    // A cycle that the place says nothing about adds no offset, which leaves the item in its first
    // repetition there.
    if (r == 0) continue;
    switch (kind) {
      case TItemBufferKind::Record:
        off += int64_t(r - 1) * d.RecLong(c, itemoff::kCRecStride);
        element = uint16_t(element + (r - 1) * (d.RecWord(c, itemoff::kCPerD) + d.RecWord(c, itemoff::kCPerT)));
        break;
      case TItemBufferKind::Relation:
        off += int64_t(r - 1) * d.RecLong(c, itemoff::kCRelStride);
        element = uint16_t(element + (r - 1) * (d.RecWord(c, itemoff::kCPerD) + d.RecWord(c, itemoff::kCPerT)));
        break;
      case TItemBufferKind::VValue:
        // A V value has one buffer for all places, so the repetition changes its element number
        // and not its address.
        element = uint16_t(element + (r - 1) * d.RecWord(c, itemoff::kCPerV));
        break;
      default: InternalErrorHalt(5367);
    }
  }
  if (address && kind != TItemBufferKind::VValue) {
    // The whole value must lie inside the buffer, not just its first byte; otherwise the caller
    // gets null and treats the cell as empty.
    const int size = FieldSizeByType(char(d.RecByte(item, itemoff::kType)), d.RecWord(item, itemoff::kLength));
    address = off >= 0 && off + size <= int64_t(buf.size()) ? const_cast<uint8_t*>(buf.data()) + off : nullptr;
  }
}

// Reads one cell of the form. A V value is composed afresh from parts that are addressed through
// the same place, so they come from the repetitions shown there. Without buffers a V item still
// succeeds, with length 0 and empty left true.
bool GetCellValueRef(TTaskRec* task, int place, uint16_t itemNo, bool& empty, uint16_t& element,
                     uint8_t& bufferKind, uint8_t*& address, uint8_t& decimals, uint16_t& length,
                     char& type) {
  if (!task || itemNo > task->Descr.Count()) InternalErrorHalt(5143);
  if (task->RecordBuffer.empty() && !AddressState(task->State)) return false;
  empty = true;
  address = nullptr;
  element = 0;
  if (itemNo == 0) return false;
  TTaskDescription& d = task->Descr;
  const char k = d.Item(itemNo).Kind;
  const bool attached = AddressState(task->State);
  if (IsData(k) || IsRel(k)) {
    type = char(d.RecByte(itemNo, itemoff::kType));
    length = d.RecWord(itemNo, itemoff::kLength);
    decimals = d.RecByte(itemNo, itemoff::kDecimals);
    if (attached)
      GetCellAddress(task, place, IsData(k) ? TItemBufferKind::Record : TItemBufferKind::Relation, element,
                     bufferKind, address, itemNo);
    empty = IsEmptyValue(address, type, length);
    return true;
  }
  if (k != 'V') return false;
  type = 'C';
  length = 0;
  decimals = 0;
  GetCellAddress(task, place, TItemBufferKind::VValue, element, bufferKind, address, itemNo);
  if (!attached) return true;
  TVValue& v = VValueOf(*task, itemNo);
  v.Length = 0;
  for (const PartInfo& p : VParts(d, itemNo)) {
    bool ok = true;
    if (p.literal) {
      ok = AppendPart(v, reinterpret_cast<const uint8_t*>(p.text.data()), 'C', 0, int(p.text.size()), false,
                      p.descending, empty);
    } else if (p.item <= d.Count()) {
      const char pk = d.Item(p.item).Kind;
      uint16_t el;
      uint8_t bk;
      uint8_t* a = nullptr;
      if (IsData(pk))
        GetCellAddress(task, place, TItemBufferKind::Record, el, bk, a, p.item);
      else if (IsRel(pk))
        GetCellAddress(task, place, TItemBufferKind::Relation, el, bk, a, p.item);
      else
        InternalErrorHalt(5368);
      ok = AppendFieldPart(v, p, a, char(d.RecByte(p.item, itemoff::kType)), d.RecWord(p.item, itemoff::kLength),
                           empty);
    }
    if (!ok || TaskAbort) return false;
  }
  length = v.Length;
  address = v.Value.data();
  return true;
}

}  // namespace qvo
