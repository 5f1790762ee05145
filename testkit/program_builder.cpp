#include "testkit/program_builder.h"

#include <cstring>

#include "lang/values.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"
#include "tasks/taskrec.h"

namespace qvo::testkit {

ProgramBuilder::ProgramBuilder() { blocks_.emplace_back(); }

int ProgramBuilder::DataBlock(int size) {
  blocks_.emplace_back(size_t(size), 0);
  return int(blocks_.size());
}

namespace {
int DefaultSize(uint8_t type) {
  switch (type) {
    case kTypeChar: return 256;
    case kTypeVect: return kVectSlotSize;
    default: return TypeSize(type);
  }
}
}  // namespace

int ProgramBuilder::AddVariable(const std::string& name, uint8_t type, int size, uint8_t storage,
                                uint8_t slot, uint32_t offset, uint16_t field,
                                const std::vector<std::pair<int32_t, int32_t>>& dims, int elementSize) {
  TProgVariable v;
  v.NameOffset = uint16_t(names_.size());
  names_.push_back(uint8_t(name.size()));
  names_.insert(names_.end(), name.begin(), name.end());
  v.Type = type;
  v.Storage = storage;
  v.TaskSlot = slot;
  v.Size = uint16_t(elementSize);
  v.Decimals = -1;
  v.Address = offset;
  v.FieldNo = field;
  v.DimCount = uint8_t(dims.size());
  (void)size;
  if (!dims.empty()) {
    TDimRecord rec;
    for (size_t i = 0; i < dims.size() && i < 5; ++i) {
      rec.Dims[i].Low = dims[i].first;
      rec.Dims[i].High = dims[i].second;
    }
    int64_t total = 0;
    ComputeArrayStrides(elementSize, int(dims.size()), total, rec);
    // Task fields of consecutive elements are consecutive items.
    if (storage == kStoreTaskField) {
      int64_t fs = 1;
      for (size_t i = dims.size(); i-- > 0;) {
        rec.Dims[i].FieldStride = uint16_t(fs);
        fs *= int64_t(rec.Dims[i].High) - rec.Dims[i].Low + 1;
      }
    }
    const size_t at = dims_.size();
    dims_.resize(at + kDimRecordSize);
    EncodeDimRecord(rec, dims_.data() + at);
    v.DimRecord = uint16_t(++dimCount_);
  }
  const size_t at = variables_.size();
  variables_.resize(at + kProgVariableSize);
  EncodeProgVariable(v, variables_.data() + at);
  varTypes_.push_back(type);
  return ++varCount_;
}

namespace {
int64_t ArrayBytes(int elementSize, const std::vector<std::pair<int32_t, int32_t>>& dims) {
  int64_t n = elementSize;
  for (auto& d : dims) n *= int64_t(d.second) - d.first + 1;
  return n;
}
}  // namespace

int ProgramBuilder::Variable(const std::string& name, uint8_t type, int size,
                             std::vector<std::pair<int32_t, int32_t>> dims, uint8_t storage) {
  const int elem = size ? size : DefaultSize(type);
  std::vector<uint8_t>& b = blocks_[0];
  const uint32_t offset = uint32_t(b.size());
  b.resize(b.size() + size_t(ArrayBytes(elem, dims)), 0);
  const int n = AddVariable(name, type, size, storage, 1, offset, 0, dims, elem);
  return n;
}

int ProgramBuilder::TaskField(const std::string& name, uint8_t type, uint8_t slot, uint16_t fieldNo,
                              uint32_t offset, int size, std::vector<std::pair<int32_t, int32_t>> dims) {
  const int elem = size ? size : DefaultSize(type);
  return AddVariable(name, type, size, kStoreTaskField, slot, offset, fieldNo, dims, elem);
}

int ProgramBuilder::Unallocated(const std::string& name, uint8_t type, int size,
                                std::vector<std::pair<int32_t, int32_t>> dims) {
  const int elem = size ? size : DefaultSize(type);
  return AddVariable(name, type, size, kStoreOwn5, 0, 0, 0, dims, elem);
}

int ProgramBuilder::Function(const std::string& name, uint8_t resultType, uint16_t firstStatement,
                             uint16_t firstParam, uint8_t kind) {
  TProgFunction f;
  f.Name = name;
  f.ResultType = resultType;
  f.FirstStatement = firstStatement;
  f.FirstParam = firstParam;
  f.Kind = kind;
  const size_t at = functions_.size();
  functions_.resize(at + kProgFunctionSize);
  EncodeProgFunction(f, functions_.data() + at);
  return ++functionCount_;
}

TExprItem ProgramBuilder::Lit(uint8_t type, const std::vector<uint8_t>& bytes) {
  TExprItem e;
  e.Kind = kItemOperand;
  e.Type = type;
  e.N2 = int32_t(bytes.size());
  e.Address = uint32_t(work_.size());
  work_.insert(work_.end(), bytes.begin(), bytes.end());
  return e;
}

TExprItem ProgramBuilder::LitLong(int32_t v) {
  std::vector<uint8_t> b(4);
  platform::LePutI32(b.data(), v);
  return Lit(kTypeLong, b);
}
TExprItem ProgramBuilder::LitReal(double v) {
  std::vector<uint8_t> b(6);
  platform::DoubleToReal48(v, b.data());
  return Lit(kTypeReal, b);
}
TExprItem ProgramBuilder::LitSgle(float v) {
  std::vector<uint8_t> b(4);
  platform::SingleToBytes(v, b.data());
  return Lit(kTypeSgle, b);
}
TExprItem ProgramBuilder::LitDble(double v) {
  std::vector<uint8_t> b(8);
  platform::DoubleToBytes(v, b.data());
  return Lit(kTypeDble, b);
}
TExprItem ProgramBuilder::LitExtn(long double v) {
  std::vector<uint8_t> b(10);
  platform::LongDoubleToExtended(v, b.data());
  return Lit(kTypeExtn, b);
}
TExprItem ProgramBuilder::LitComp(int64_t v) {
  std::vector<uint8_t> b(8);
  platform::Int64ToComp(v, b.data());
  return Lit(kTypeComp, b);
}
TExprItem ProgramBuilder::LitText(const std::string& s) {
  return Lit(kTypeChar, std::vector<uint8_t>(s.begin(), s.end()));
}
TExprItem ProgramBuilder::LitBool(bool v) { return Lit(kTypeBool, {uint8_t(v ? 1 : 0)}); }
TExprItem ProgramBuilder::LitDate(int32_t d) {
  std::vector<uint8_t> b(4);
  platform::LePutI32(b.data(), d);
  return Lit(kTypeDate, b);
}

TExprItem ProgramBuilder::Var(int n, int indexes) const {
  TExprItem e;
  e.Kind = kItemVariable;
  e.Type = n >= 1 && size_t(n) <= varTypes_.size() ? varTypes_[size_t(n) - 1] : 0;
  e.N1 = n;
  e.N2 = indexes;
  return e;
}

TExprItem ProgramBuilder::Op(int code) {
  TExprItem e;
  e.Kind = kItemOperator;
  e.N1 = code;
  return e;
}

TExprItem ProgramBuilder::Builtin(int number, int argc, uint8_t type) {
  TExprItem e;
  e.Kind = kItemBuiltin;
  e.Type = type;
  e.N1 = number;
  e.N2 = argc;
  return e;
}

TExprItem ProgramBuilder::Call(int function, int argc) const {
  TExprItem e;
  e.Kind = kItemCall;
  e.N1 = function;
  e.N2 = argc;
  if (function >= 1 && size_t(function) * kProgFunctionSize <= functions_.size())
    e.Type = functions_[(size_t(function) - 1) * kProgFunctionSize + 17];
  return e;
}

int ProgramBuilder::Expr(std::vector<TExprItem> items) {
  const int first = itemCount_ + 1;
  if (!items.empty()) items.back().End = 1;
  for (const TExprItem& e : items) {
    const size_t at = items_.size();
    items_.resize(at + kExprItemSize);
    EncodeExprItem(e, items_.data() + at);
    ++itemCount_;
  }
  return first;
}

void ProgramBuilder::Build(TTaskProgram& p) const {
  p.VariableCount = uint16_t(varCount_);
  p.DimRecordCount = uint16_t(dimCount_);
  p.ItemCount = itemCount_;
  p.FunctionCount = uint16_t(functionCount_);
  p.NamePoolSize = uint16_t(names_.size());
  p.DataBlockCount = uint16_t(blocks_.size());
  p.WorkStoredSize = int32_t(work_.size());
  p.Variables.clear();
  for (int i = 0; i < varCount_; ++i) p.Variables.push_back(DecodeProgVariable(variables_.data() + size_t(i) * kProgVariableSize));
  p.DimRecords.clear();
  for (int i = 0; i < dimCount_; ++i) p.DimRecords.push_back(DecodeDimRecord(dims_.data() + size_t(i) * kDimRecordSize));
  p.Items.clear();
  for (int i = 0; i < itemCount_; ++i) p.Items.push_back(DecodeExprItem(items_.data() + size_t(i) * kExprItemSize));
  p.Functions.clear();
  for (int i = 0; i < functionCount_; ++i) p.Functions.push_back(DecodeProgFunction(functions_.data() + size_t(i) * kProgFunctionSize));
  p.NamePool = names_;
  p.DataBlocks = blocks_;
  p.WorkArea = work_;
  p.VarAddress.clear();
  p.VarExtent.clear();
  p.VarOwnBlock.clear();
  p.PrepareRunStorage();
  for (int n = 1; n <= varCount_; ++n) {
    const TProgVariable& v = p.Variables[size_t(n) - 1];
    if (v.Storage == kStoreDataBlock || v.Storage == kStoreInitData) {
      std::vector<uint8_t>& b = p.DataBlocks[v.TaskSlot - 1];
      BindVariable(p, n, b.data() + v.Address, b.size() - v.Address);
    } else if (v.Storage == kStoreTaskField) {
      TTaskRec* t = ActiveTask(v.TaskSlot);
      if (t && v.Address <= t->RecordBuffer.size())
        BindVariable(p, n, t->RecordBuffer.data() + v.Address, t->RecordBuffer.size() - v.Address);
    }
  }
  BuildRightsCopies(p, false, 0, 255);
}

}  // namespace qvo::testkit
