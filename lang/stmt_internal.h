// Statement groups of the interpreter kept in their own files; each returns
// false for an opcode it does not handle.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "lang/builtin_ids.h"
#include "lang/progtypes.h"
#include "lang/values.h"

namespace qvo {

// VC statements, LINKSHTS and the saved-record statements.
bool VectorAndSavedStatements(TTaskProgram& p, const TProgStatement& s, int32_t& current);

}  // namespace qvo

namespace qvo {

// The text-file statements (TF…, opcodes 106 to 120).
bool TextFileStatements(TTaskProgram& p, const TProgStatement& s, int32_t& current);
// The text-file built-ins (86 to 104, 106, 107); false for other numbers.
bool CallTextFileFunction(int number, int argc, int& top);
// A file name a program gives, made a path: resolved against the current
// task's data folder (Resolve false: taken as given, for TFDELETE's plain
// name) and confined to the data, user or program folder. False with
// ErrorText "Nepřípustné jméno souboru …" for a name that leaves them.
bool ProgramFilePath(std::string_view name, std::string& path);
// False, with ErrorText "Chyba otevření souboru …", when Path (made by
// ProgramFilePath from Name) is a file the system holds open or keeps for
// the active tasks: their data, index and journal files, error files and
// libraries, the protocol, the state and status files of the user folder.
// A program's output there would destroy what the system relies on. The
// program's own open files do not count as held.
bool ProgramMayWrite(const TTaskProgram& p, const std::string& path, std::string_view name);

}  // namespace qvo

namespace qvo {

// The record statements of the current task (12 to 15, 19, 22 to 32) and
// the MT statements on another active task (38 to 52, 57 to 60).
bool RecordStatements(TTaskProgram& p, const TProgStatement& s, int32_t& current);

// The built-ins of the current task, its complex and the other active tasks
// (TASK, PERIOD, CRECNO, …, the MT functions 57 to 70); false for others.
bool CallTaskFunction(int number, int argc, int& top);

// READ, PRINT and NEWOUTFILE.
bool OutputStatements(TTaskProgram& p, const TProgStatement& s, int32_t& current);

}  // namespace qvo

namespace qvo {

// The elements of a variable reference in storage order (a scalar is one).
template <typename F>
bool ForEachElement(TTaskProgram& p, const TProgValue& ref, F&& each) {
  if (ref.Storage != kValueReference || ref.VarNo < 1 || size_t(ref.VarNo) > p.Variables.size()) {
    ProgramFault(9999);
    return false;
  }
  const TProgVariable& var = p.Variables[size_t(ref.VarNo) - 1];
  const int remaining = ref.Size;
  if (remaining <= 0) return each(ref);
  if (remaining > var.DimCount || var.DimRecord < 1 || var.DimRecord > p.DimRecords.size()) {
    ProgramFault(9999);
    return false;
  }
  const TDimRecord& rec = p.DimRecords[var.DimRecord - 1];
  const int firstDim = var.DimCount - remaining;
  std::array<int32_t, kMaxDimensions> idx{};
  int64_t count = 1;
  for (int i = firstDim; i < var.DimCount; ++i) {
    idx[size_t(i)] = rec.Dims[size_t(i)].Low;
    count *= int64_t(rec.Dims[size_t(i)].High) - rec.Dims[size_t(i)].Low + 1;
    if (count > 65536 || count <= 0) {
      ProgramFault(9999);
      return false;
    }
  }
  // Room behind the reference inside its variable's storage; none when that
  // storage has gone since the reference was taken (freed by the program).
  size_t extent = 0;
  if (ref.Address && size_t(ref.VarNo) <= p.VarExtent.size() && size_t(ref.VarNo) <= p.VarAddress.size()) {
    const uint8_t* base = p.VarAddress[size_t(ref.VarNo) - 1];
    const size_t size = p.VarExtent[size_t(ref.VarNo) - 1];
    if (!base) {
      ReportUnallocatedVariable(p, ref.VarNo);
      return false;
    }
    if (ref.Address >= base && size_t(ref.Address - base) <= size) extent = size - size_t(ref.Address - base);
  }
  for (int64_t e = 0; e < count; ++e) {
    int64_t off = 0, field = 0;
    for (int i = firstDim; i < var.DimCount; ++i) {
      off += int64_t(rec.Dims[size_t(i)].Stride) * (int64_t(idx[size_t(i)]) - rec.Dims[size_t(i)].Low);
      field += int64_t(rec.Dims[size_t(i)].FieldStride) * (int64_t(idx[size_t(i)]) - rec.Dims[size_t(i)].Low);
    }
    TProgValue el = ref;
    el.Size = 0;
    if (ref.Address) {
      if (off < 0 || size_t(off) + var.Size > extent) {
        ProgramFault(9999);
        return false;
      }
      el.Address = ref.Address + off;
    }
    if (ref.FieldNo) el.FieldNo = uint16_t(ref.FieldNo + field);
    if (!each(el)) return false;
    for (int i = var.DimCount - 1; i >= firstDim; --i) {
      if (++idx[size_t(i)] <= rec.Dims[size_t(i)].High) break;
      idx[size_t(i)] = rec.Dims[size_t(i)].Low;
    }
  }
  return true;
}


}  // namespace qvo
