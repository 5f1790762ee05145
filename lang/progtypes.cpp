/*
 * Converts program tables between packed stored rows and in-memory records, and holds helpers that
 * work on a loaded TTaskProgram: its run storage, fault text, variable names and vector slots.
 * Each Decode and Encode pair shares one byte layout, so an offset changed in one must be changed
 * in the other. The converters check no buffer length; the caller must pass a full row.
 */
#include "lang/progtypes.h"

#include <cstring>

#include "common/failure.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"

namespace qvo {

using platform::LeGetI32;
using platform::LeGetU16;
using platform::LeGetU32;
using platform::LePutI32;
using platform::LePutU16;
using platform::LePutU32;

// A row is 18 bytes without padding, so the 4-byte address sits at offset 9 and is read through
// the Le helpers, not through a struct laid over it. Decimals is signed: a stored 0xFF comes out
// as -1.
TProgVariable DecodeProgVariable(const uint8_t* p) {
  TProgVariable v;
  v.NameOffset = LeGetU16(p);
  v.Type = p[2];
  v.Storage = p[3];
  v.Reserved = p[4];
  v.TaskSlot = p[5];
  v.Size = LeGetU16(p + 6);
  v.Decimals = int8_t(p[8]);
  v.Address = LeGetU32(p + 9);
  v.FieldNo = LeGetU16(p + 13);
  v.DimCount = p[15];
  v.DimRecord = LeGetU16(p + 16);
  return v;
}

void EncodeProgVariable(const TProgVariable& v, uint8_t* out) {
  LePutU16(out, v.NameOffset);
  out[2] = v.Type;
  out[3] = v.Storage;
  out[4] = v.Reserved;
  out[5] = v.TaskSlot;
  LePutU16(out + 6, v.Size);
  out[8] = uint8_t(v.Decimals);
  LePutU32(out + 9, v.Address);
  LePutU16(out + 13, v.FieldNo);
  out[15] = v.DimCount;
  LePutU16(out + 16, v.DimRecord);
}

TDimRecord DecodeDimRecord(const uint8_t* p) {
  TDimRecord d;
  // Each dimension takes 12 bytes, so the third starts at byte 24; all kMaxDimensions are
  // converted, whether used or not.
  for (int i = 0; i < kMaxDimensions; ++i, p += 12) {
    d.Dims[i].Low = LeGetI32(p);
    d.Dims[i].High = LeGetI32(p + 4);
    d.Dims[i].Stride = LeGetU16(p + 8);
    d.Dims[i].FieldStride = LeGetU16(p + 10);
  }
  return d;
}

void EncodeDimRecord(const TDimRecord& d, uint8_t* out) {
  for (int i = 0; i < kMaxDimensions; ++i, out += 12) {
    LePutI32(out, d.Dims[i].Low);
    LePutI32(out + 4, d.Dims[i].High);
    LePutU16(out + 8, d.Dims[i].Stride);
    LePutU16(out + 10, d.Dims[i].FieldStride);
  }
}

TExprItem DecodeExprItem(const uint8_t* p) {
  TExprItem e;
  e.Kind = p[0];
  e.Type = p[1];
  e.N1 = LeGetI32(p + 2);
  e.N2 = LeGetI32(p + 6);
  e.Address = LeGetU32(p + 10);
  e.End = p[14];
  return e;
}

void EncodeExprItem(const TExprItem& e, uint8_t* out) {
  out[0] = e.Kind;
  out[1] = e.Type;
  LePutI32(out + 2, e.N1);
  LePutI32(out + 6, e.N2);
  LePutU32(out + 10, e.Address);
  out[14] = e.End;
}

TProgFunction DecodeProgFunction(const uint8_t* p) {
  TProgFunction f;
  // A length byte above 16 is cut, so a damaged row with 200 there cannot pull the fields from
  // byte 17 on into the name.
  const size_t n = p[0] > 16 ? 16 : p[0];
  f.Name.assign(reinterpret_cast<const char*>(p + 1), n);
  f.ResultType = p[17];
  f.FirstStatement = LeGetU16(p + 18);
  f.FirstParam = LeGetU16(p + 20);
  f.Kind = p[22];
  f.Online = p[23];
  return f;
}

void EncodeProgFunction(const TProgFunction& f, uint8_t* out) {
  std::memset(out, 0, kProgFunctionSize);
  const size_t n = f.Name.size() > 16 ? 16 : f.Name.size();
  out[0] = uint8_t(n);
  std::memcpy(out + 1, f.Name.data(), n);
  out[17] = f.ResultType;
  LePutU16(out + 18, f.FirstStatement);
  LePutU16(out + 20, f.FirstParam);
  out[22] = f.Kind;
  out[23] = f.Online;
}

TProgStatement DecodeProgStatement(const uint8_t* p) {
  TProgStatement s;
  s.Opcode = p[0];
  s.Target = LeGetU16(p + 1);
  s.Unused = LeGetU16(p + 3);
  s.FirstItem = LeGetI32(p + 5);
  s.Option = p[9];
  return s;
}

void EncodeProgStatement(const TProgStatement& s, uint8_t* out) {
  out[0] = s.Opcode;
  LePutU16(out + 1, s.Target);
  LePutU16(out + 3, s.Unused);
  LePutI32(out + 5, s.FirstItem);
  out[9] = s.Option;
}

namespace {
std::string ShortString(const uint8_t* p, size_t max) {
  const size_t n = p[0] > max ? max : p[0];
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}
void PutShortString(uint8_t* out, const std::string& s, size_t max) {
  const size_t n = s.size() > max ? max : s.size();
  out[0] = uint8_t(n);
  std::memcpy(out + 1, s.data(), n);
}
}  // namespace

TProgTaskRef DecodeProgTaskRef(const uint8_t* p) {
  TProgTaskRef r;
  r.Name = ShortString(p, 17);
  // The name's length byte and 17 characters fill bytes 0 to 17, so Shift starts at 18; the period
  // fills 22 to 30, which leaves byte 31 for Position.
  r.Shift = LeGetI32(p + 18);
  r.Period = ShortString(p + 22, 8);
  r.Position = p[31];
  return r;
}

void EncodeProgTaskRef(const TProgTaskRef& r, uint8_t* out) {
  std::memset(out, 0, kProgTaskRefSize);
  PutShortString(out, r.Name, 17);
  LePutI32(out + 18, r.Shift);
  PutShortString(out + 22, r.Period, 8);
  out[31] = r.Position;
}

TProgTextBlock DecodeProgTextBlock(const uint8_t* p) {
  TProgTextBlock t;
  t.Name = ShortString(p, 20);
  t.Link = LeGetU16(p + 21);
  t.Start = LeGetU16(p + 23);
  t.Length = LeGetU16(p + 25);
  return t;
}

void EncodeProgTextBlock(const TProgTextBlock& t, uint8_t* out) {
  std::memset(out, 0, kProgTextBlockSize);
  PutShortString(out, t.Name, 20);
  LePutU16(out + 21, t.Link);
  LePutU16(out + 23, t.Start);
  LePutU16(out + 25, t.Length);
}

void TTaskProgram::PrepareRunStorage() {
  const size_t stored = WorkStoredSize > 0 ? size_t(WorkStoredSize) : 0;
  if (WorkArea.size() < stored) WorkArea.resize(stored, 0);
  // The stored part keeps its loaded bytes and the extra work space follows it. With 1000 stored
  // bytes WorkTop starts at 1000 and WorkLimit is 1000 + kWorkAreaExtra - 1, the last valid index.
  WorkArea.resize(stored + kWorkAreaExtra, 0);
  WorkLimit = int32_t(stored) + kWorkAreaExtra - 1;
  WorkTop = int32_t(stored);
  VarAddress.resize(Variables.size(), nullptr);
  VarExtent.resize(Variables.size(), 0);
  VarOwnBlock.resize(Variables.size());
  VarFrees.resize(Variables.size(), 0);
}

// Keeps the first text: a fault raised while ErrorText is already set is dropped, so the original
// cause stays visible.
void ProgramFault(uint16_t code) {
  if (!ErrorText.empty()) return;
  SetErrorText(Cz("Interní chyba č.") + std::to_string(code) + Cz(" v programu úlohy."));
}

std::string GetVariableName(const TTaskProgram& p, int n) {
  if (n < 1 || size_t(n) > p.Variables.size()) return {};
  const size_t off = p.Variables[n - 1].NameOffset;
  if (off >= p.NamePool.size()) return {};
  size_t len = p.NamePool[off];
  // A name that runs past the pool is cut at its end: in a pool of 100 bytes, offset 95 with
  // length 10 leaves 100 - 95 - 1 = 4 characters.
  if (off + 1 + len > p.NamePool.size()) len = p.NamePool.size() - off - 1;
  return std::string(reinterpret_cast<const char*>(p.NamePool.data() + off + 1), len);
}

// A slot holds a handle, the position in VectorBuffers counted from 1; 0 means no vector yet. With
// create, an empty table gives handle 1. The result is null for a null slot, an empty slot without
// create or a handle past the table. The program keeps ownership of the list.
TVectList* VectorOfSlot(TTaskProgram& p, uint8_t* slot, bool create) {
  if (!slot) return nullptr;
  uint32_t h = LeGetU32(slot);
  if (h == 0) {
    if (!create) return nullptr;
    p.VectorBuffers.push_back(std::make_unique<TVectList>());
    h = uint32_t(p.VectorBuffers.size());
    std::memset(slot, 0, kVectSlotSize);
    LePutU32(slot, h);
  }
  if (h > p.VectorBuffers.size()) return nullptr;
  return p.VectorBuffers[h - 1].get();
}

}  // namespace qvo
