/*
 * Runs the statements that work on vectors, on saved copies of task records and on the list of
 * linked parts. VectorAndSavedStatements picks the handler by opcode; the handler evaluates the
 * operands in their stored order, does the work and, where the statement has a target for it,
 * stores a result code there as a LONG. Failures travel through ErrorText, not through the return
 * value: true means only that the opcode belongs here. The statement index moves on only when the
 * statement ended without a failure.
 */
#include <cstring>

#include "common/failure.h"
#include "lang/evaluator.h"
#include "lang/stmt_internal.h"
#include "lang/values.h"
#include "platform/lebytes.h"
#include "tasks/fieldaccess.h"
#include "tasks/taskrec.h"

namespace qvo {

namespace {

// These numbers are compared with the Opcode of stored statements, so they cannot be renumbered
// here alone.
enum : uint8_t {
  kMtSaveRec = 53, kMtRestRec = 54, kMtCompRec = 55, kKillSavRec = 56, kVcAdd = 98, kVcDelete = 99,
  kVcInsert = 100, kVcGet = 101, kVcClear = 102, kVcFree = 103, kVcCompact = 104, kVcAddFldNm = 105,
  kLinkShts = 124,
};

// Calls that share pos read one operand after another, so their order must follow the statement's
// layout. False also covers a halt, which leaves ErrorText empty.
bool Eval(TTaskProgram& p, int32_t& pos, TProgValue& v) {
  EvaluateExpression(pos, v);
  return ErrorText.empty() && !p.Run.HaltFlag;
}

// StoreValue does nothing while ErrorText is set, so a code worked out after a failed conversion
// never reaches the target.
void StoreLong(const TProgValue& target, int32_t value) {
  uint8_t b[4];
  platform::LePutI32(b, value);
  StoreValue(target, HeldValue(kTypeLong, b, 4));
}

// The vector a whole vector variable designates, created when missing.
TVectList* VectorOperand(TTaskProgram& p, const TProgValue& v) {
  if (v.Storage != kValueReference || v.Type != kTypeVect || v.Size != 0 || !v.Address) {
    if (v.Storage == kValueReference && v.Type == kTypeVect && !v.Address) {
      ReportUnallocatedVariable(p, v.VarNo);
      return nullptr;
    }
    ProgramFault(4328);
    return nullptr;
  }
  TVectList* l = VectorOfSlot(p, v.Address, true);
  if (!l) ProgramFault(9995);
  return l;
}

// The stored form of a value as a vector item: texts without length byte.
bool ItemOf(const TProgValue& v, char& letter, std::string& data) {
  // Holds the longest text, a length byte and 255 characters. "AB" arrives as 2, 'A', 'B' and
  // becomes an item of two bytes.
  uint8_t buf[256];
  const int n = ValueToBuffer(v, v.Type, buf, letter);
  if (!ErrorText.empty() || n <= 0) return false;
  if (letter == 'C') data.assign(reinterpret_cast<const char*>(buf + 1), buf[0]);
  else data.assign(reinterpret_cast<const char*>(buf), size_t(n));
  return true;
}

// The item name of a field, its number when no name is known; false after a
// failure to build the name table.
bool ItemName(const TProgValue& f, std::string& name) {
  std::string owner;
  if (!FieldItemName(f, name, owner)) return false;
  if (name.empty()) name = std::to_string(f.FieldNo);
  return true;
}

bool Vectors(TTaskProgram& p, const TProgStatement& s, int32_t& current) {
  int32_t pos = s.FirstItem;
  TProgValue vec, a, b, c;
  if (!Eval(p, pos, vec)) return true;
  TVectList* l = VectorOperand(p, vec);
  if (!l) return true;
  switch (s.Opcode) {
    case kVcAdd:
    case kVcInsert: {
      int32_t after = 0;
      if (s.Opcode == kVcInsert) {
        if (!Eval(p, pos, a)) return true;
        // A failed conversion needs no test here: the next Eval returns false while ErrorText is
        // set.
        after = ValueToLong(a);
      }
      if (!Eval(p, pos, b)) return true;
      char letter = 0;
      std::string data;
      // The value is copied into data before the target is evaluated, so a function called by the
      // target's index cannot change what is added.
      if (!ItemOf(b, letter, data)) return true;
      if (!Eval(p, pos, c)) return true;
      const int32_t code = s.Opcode == kVcAdd ? AddVectItem(l, letter, data) : InsertVectItem(l, after, letter, data);
      StoreLong(c, code);
      break;
    }
    case kVcGet: {
      if (!Eval(p, pos, a)) return true;
      const int32_t n = ValueToLong(a);
      if (!Eval(p, pos, b)) return true;
      if (!Eval(p, pos, c)) return true;
      char letter = 0;
      std::string data;
      const int32_t code = GetVectItem(l, n, letter, data);
      // With another code the receiving variable keeps its value and only the code is stored.
      if (code == kVectOk) {
        const uint8_t type = TypeFromFieldLetter(letter);
        if (!ErrorText.empty()) return true;
        // A vector item holds the handle of the vector added: it goes only to
        // a vector, which gets a copy of that vector as it stands now.
        if (type == kTypeVect ? (b.Type != kTypeVect || data.size() < size_t(kVectSlotSize))
                              : (type != kTypeChar && data.size() < size_t(TypeSizeOrZero(type)))) {
          ProgramFault(573);
          return true;
        }
        StoreValue(b, HeldValue(type, reinterpret_cast<uint8_t*>(data.data()), int32_t(data.size())));
        if (!ErrorText.empty()) return true;
      }
      StoreLong(c, code);
      break;
    }
    case kVcDelete: {
      if (!Eval(p, pos, a)) return true;
      const int32_t n = ValueToLong(a);
      // No Eval follows that would notice a failed conversion, so without this test its null
      // result would be used as an item number.
      if (!ErrorText.empty()) return true;
      DeleteVectItem(l, n);
      break;
    }
    case kVcClear: ClearVectList(l); break;
    case kVcFree: FreeVectList(l); break;
    case kVcCompact: CompactVectList(l); break;
    case kVcAddFldNm:
      // Target holds the number of field operands here. Names added before a failure stay in the
      // vector.
      for (int i = 0; i < s.Target; ++i) {
        if (!Eval(p, pos, a)) return true;
        std::string name;
        if (!ItemName(a, name)) return true;
        AddVectItem(l, 'C', name);
      }
      break;
    default: ProgramFault(5732); return true;
  }
  if (ErrorText.empty()) ++current;
  return true;
}

// The operands are task handle, slot, for MTCOMPREC a vector, then the target; KILLSAVREC has the
// slot alone. Codes stored: 0 done, 2 no saved list, 3 no task or no fitting copy, 4 a slot below
// 1 when saving.
bool SavedRecords(TTaskProgram& p, const TProgStatement& s, int32_t& current) {
  int32_t pos = s.FirstItem;
  TProgValue a, b, v, target;
  if (s.Opcode == kKillSavRec) {
    if (!Eval(p, pos, a)) return true;
    const int32_t slot = ValueToLong(a);
    // A refused number is no 0: it must not free every copy.
    if (!ErrorText.empty()) return true;
    if (slot == 0) {
      p.SavedRecords.clear();
      // After this a restore gives 2; when the copies were removed one by one the flag stays set
      // and it gives 3.
      p.HasSavedList = false;
    } else {
      for (auto it = p.SavedRecords.begin(); it != p.SavedRecords.end(); ++it)
        if (it->Slot == slot) {
          p.SavedRecords.erase(it);
          break;
        }
    }
    if (ErrorText.empty()) ++current;
    return true;
  }
  if (!Eval(p, pos, a)) return true;
  if (!Eval(p, pos, b)) return true;
  const int32_t slot = ValueToLong(b);
  // MTCOMPREC's vector is taken before the target: a function the target's
  // index calls may free the dynamic array whose slot names it.
  TVectList* changed = nullptr;
  if (s.Opcode == kMtCompRec && (!Eval(p, pos, v) || !(changed = VectorOperand(p, v)))) return true;
  if (!Eval(p, pos, target)) return true;
  if (!ErrorText.empty()) return true;
  TTaskSelection selection;
  // All operands are evaluated by now. From here to RestoreTaskHandle nothing may return early, or
  // the program would go on with the wrong current task.
  if (!SelectTaskHandle(a, selection)) return true;
  TTaskRec* task = CurrentTask;
  const uint16_t taskNo = CurrentTaskNo;
  int32_t code = 0;
  if (!task) {
    code = 3;
  } else if (s.Opcode == kMtSaveRec) {
    if (slot <= 0) {
      code = 4;
    } else {
      p.HasSavedList = true;
      TTaskProgram::TSavedRecord* row = nullptr;
      // Saving to a used slot overwrites its row, even one from another task, so each slot number
      // has at most one row.
      for (auto& r : p.SavedRecords)
        if (r.Slot == slot) row = &r;
      if (!row) {
        p.SavedRecords.emplace_back();
        row = &p.SavedRecords.back();
      }
      // A negative length counts as 0 and one beyond the buffer is cut to the buffer's size.
      const size_t len = std::min(size_t(task->RecordLength > 0 ? task->RecordLength : 0), task->RecordBuffer.size());
      row->Task = taskNo;
      row->Slot = slot;
      row->Bytes.assign(task->RecordBuffer.begin(), task->RecordBuffer.begin() + ptrdiff_t(len));
    }
  } else if (!p.HasSavedList) {
    code = 2;
  } else {
    code = 3;
    for (auto& r : p.SavedRecords) {
      // The copy may come from another task if SameDbLayout accepts the pair. The length test
      // below also keeps the memcpy within the record buffer.
      if (r.Slot != slot || !SameDbLayout(r.Task, taskNo)) continue;
      if (r.Bytes.size() != size_t(task->RecordLength) || r.Bytes.size() > task->RecordBuffer.size()) continue;
      if (s.Opcode == kMtRestRec) {
        std::memcpy(task->RecordBuffer.data(), r.Bytes.data(), r.Bytes.size());
        MarkRecordModified(task->Complex.get());
      } else {
        ChangedFieldsToVector(changed, r.Bytes.data(), int32_t(r.Bytes.size()));
      }
      code = 0;
      break;
    }
  }
  // Restored before the code is stored, so that the store runs under the task that was current
  // before.
  RestoreTaskHandle(selection);
  if (!ErrorText.empty()) return true;
  StoreLong(target, code);
  if (ErrorText.empty()) ++current;
  return true;
}

}  // namespace

bool VectorAndSavedStatements(TTaskProgram& p, const TProgStatement& s, int32_t& current) {
  switch (s.Opcode) {
    case kVcAdd: case kVcDelete: case kVcInsert: case kVcGet: case kVcClear: case kVcFree: case kVcCompact:
    case kVcAddFldNm:
      return Vectors(p, s, current);
    case kMtSaveRec: case kMtRestRec: case kMtCompRec: case kKillSavRec: return SavedRecords(p, s, current);
    case kLinkShts: {
      int32_t pos = s.FirstItem;
      p.LinkedParts.clear();
      for (int i = 0; i < s.Target; ++i) {
        TProgValue v;
        if (!Eval(p, pos, v)) return true;
        const int32_t n = ValueToLong(v);
        if (!ErrorText.empty()) return true;
        // Values after the twentieth are still evaluated but dropped.
        if (p.LinkedParts.size() < 20) p.LinkedParts.push_back(n);
      }
      // A single 0 leaves the list empty, while 0 followed by 5 is kept as two entries.
      if (p.LinkedParts.size() == 1 && p.LinkedParts[0] == 0) p.LinkedParts.clear();
      ++current;
      return true;
    }
    default: return false;
  }
}

}  // namespace qvo
