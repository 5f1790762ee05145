/*
 * Puts together a task program for tests, piece by piece, without compiling any source. Each
 * adding call encodes its record onto the end of a byte pool, and most return the record's number,
 * counted from 1, by which later calls refer to it. Two ways lead out of the same pools: Build
 * decodes them into a TTaskProgram and binds its variables to memory, and Member lays them out as
 * the bytes of a stored program. Variables and functions are added before the expression items
 * that name them, since Var and Call look their types up at once.
 */
#include "testkit/program_builder.h"

#include <cstring>

#include "lang/values.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"
#include "tasks/taskrec.h"

namespace qvo::testkit {

// Block 1 exists from the start, empty; Variable makes it grow.
ProgramBuilder::ProgramBuilder() { blocks_.emplace_back(); }

// The block is zero-filled and its number counts from 1, so the first call returns 2, after the
// block of the constructor.
int ProgramBuilder::DataBlock(int size) {
  blocks_.emplace_back(size_t(size), 0);
  return int(blocks_.size());
}

// These blocks have a size but no bytes here: Member writes rows for them, and Build does not
// create them. Their numbers follow the blocks present now, so a DataBlock call made afterwards
// would take the number returned here. A second call replaces the first one's count and size.
int ProgramBuilder::DeclaredBlocks(int count, uint16_t size) {
  declaredCount_ = count;
  declaredSize_ = size;
  return int(blocks_.size()) + 1;
}

namespace {
// The bytes of one element where the caller gives size 0. For an array this is the size of the
// element, not of the whole.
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
  // The name goes into the pool as a length byte and its characters, and NameOffset points at the
  // length byte, so it is taken before either is added.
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
      // These strides count fields, not bytes, and the last dimension runs fastest. For the bounds
      // 1..3 and 0..4 the last gets 1 and the first 5, so element [2,0] lies five fields after
      // [1,0].
      int64_t fs = 1;
      for (size_t i = dims.size(); i-- > 0;) {
        rec.Dims[i].FieldStride = uint16_t(fs);
        fs *= int64_t(rec.Dims[i].High) - rec.Dims[i].Low + 1;
      }
    }
    const size_t at = dims_.size();
    dims_.resize(at + kDimRecordSize);
    EncodeDimRecord(rec, dims_.data() + at);
    // Dimension records are numbered from 1, so the counter goes up before its value is stored.
    v.DimRecord = uint16_t(++dimCount_);
  }
  const size_t at = variables_.size();
  variables_.resize(at + kProgVariableSize);
  EncodeProgVariable(v, variables_.data() + at);
  varTypes_.push_back(type);
  return ++varCount_;
}

namespace {
// Both bounds belong to the array: elements of 4 bytes over 1..3 and 0..4 take 4 * 3 * 5 = 60
// bytes. Without dimensions the result is the element's size.
int64_t ArrayBytes(int elementSize, const std::vector<std::pair<int32_t, int32_t>>& dims) {
  int64_t n = elementSize;
  for (auto& d : dims) n *= int64_t(d.second) - d.first + 1;
  return n;
}
}  // namespace

// Variables are packed into block 1 in the order they are added, with no gaps. After one of 4
// bytes and one of 256, the next starts at offset 260. Only the offset is kept, so the block may
// move as it grows.
int ProgramBuilder::Variable(const std::string& name, uint8_t type, int size,
                             std::vector<std::pair<int32_t, int32_t>> dims, uint8_t storage) {
  const int elem = size ? size : DefaultSize(type);
  std::vector<uint8_t>& b = blocks_[0];
  const uint32_t offset = uint32_t(b.size());
  b.resize(b.size() + size_t(ArrayBytes(elem, dims)), 0);
  const int n = AddVariable(name, type, size, storage, 1, offset, 0, dims, elem);
  return n;
}

// The variable stands at offset 0 of the block, and the block is not enlarged for it, so its size
// must come from DataBlock. Two variables given the same block share its bytes.
int ProgramBuilder::BlockVariable(int block, const std::string& name, uint8_t type, int size,
                                  std::vector<std::pair<int32_t, int32_t>> dims) {
  const int elem = size ? size : DefaultSize(type);
  return AddVariable(name, type, size, kStoreDataBlock, uint8_t(block), 0, 0, dims, elem);
}

// Nothing is set aside here: offset is a place in the record buffer of the task in slot, which
// Build looks up.
int ProgramBuilder::TaskField(const std::string& name, uint8_t type, uint8_t slot, uint16_t fieldNo,
                              uint32_t offset, int size, std::vector<std::pair<int32_t, int32_t>> dims) {
  const int elem = size ? size : DefaultSize(type);
  return AddVariable(name, type, size, kStoreTaskField, slot, offset, fieldNo, dims, elem);
}

// Build has no branch for this storage, so it binds no memory to the variable.
int ProgramBuilder::Unallocated(const std::string& name, uint8_t type, int size,
                                std::vector<std::pair<int32_t, int32_t>> dims) {
  const int elem = size ? size : DefaultSize(type);
  return AddVariable(name, type, size, kStoreOwn5, 0, 0, 0, dims, elem);
}

int ProgramBuilder::Function(const std::string& name, uint8_t resultType, uint16_t firstStatement,
                             uint16_t firstParam, uint8_t kind, uint8_t online) {
  TProgFunction f;
  f.Name = name;
  f.ResultType = resultType;
  f.FirstStatement = firstStatement;
  f.FirstParam = firstParam;
  f.Kind = kind;
  f.Online = online;
  const size_t at = functions_.size();
  functions_.resize(at + kProgFunctionSize);
  EncodeProgFunction(f, functions_.data() + at);
  return ++functionCount_;
}

// A literal's bytes go to the end of the work area, and the item keeps where they start and how
// many they are. If LitLong comes first and LitText of "AB" next, they get addresses 0 and 4 and
// lengths 4 and 2. Equal literals are stored again each time.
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
// The vector's length becomes the literal's length, so it must be what the converter writes: 6
// bytes for a Real48, 10 for the extended number below.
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
// The text is stored without a length byte or an end mark. Its length is only in the item, so an
// empty text adds nothing to the work area.
TExprItem ProgramBuilder::LitText(const std::string& s) {
  return Lit(kTypeChar, std::vector<uint8_t>(s.begin(), s.end()));
}
TExprItem ProgramBuilder::LitBool(bool v) { return Lit(kTypeBool, {uint8_t(v ? 1 : 0)}); }
TExprItem ProgramBuilder::LitDate(int32_t d) {
  std::vector<uint8_t> b(4);
  platform::LePutI32(b.data(), d);
  return Lit(kTypeDate, b);
}

// The type is copied from the variable's declaration; a number outside those declared so far gives
// type 0. The second argument says how many indexes go with the variable.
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

// A built-in function has no record to look in, so the caller names the type of its result.
TExprItem ProgramBuilder::Builtin(TBuiltin function, int argc, uint8_t type) {
  TExprItem e;
  e.Kind = kItemBuiltin;
  e.Type = type;
  e.N1 = uint8_t(function);
  e.N2 = argc;
  return e;
}

TExprItem ProgramBuilder::Call(int function, int argc) const {
  TExprItem e;
  e.Kind = kItemCall;
  e.N1 = function;
  e.N2 = argc;
  // The result type is read from byte 17 of the function's encoded record. The test makes sure the
  // whole record is there; for a function not added yet, the item keeps its default type.
  if (function >= 1 && size_t(function) * kProgFunctionSize <= functions_.size())
    e.Type = functions_[(size_t(function) - 1) * kProgFunctionSize + 17];
  return e;
}

// Returns the number of the expression's first item, which a statement takes as firstItem. The
// items are stored one after another and the End mark on the last is what closes them: after three
// items, an expression of two gets numbers 4 and 5, returns 4 and has its mark on 5. An empty list
// adds nothing and returns the number the next item will get.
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

// The lists are decoded from the encoded pools, not from separate copies, so a built program holds
// what the stored form can carry. Each list is cleared first, which lets the same TTaskProgram be
// built again.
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
  p.TaskRefs.clear();
  for (int i = 0; i < taskRefCount_; ++i) p.TaskRefs.push_back(DecodeProgTaskRef(taskRefs_.data() + size_t(i) * kProgTaskRefSize));
  p.Statements.clear();
  for (int i = 0; i < StatementCount(); ++i)
    p.Statements.push_back(DecodeProgStatement(statements_.data() + size_t(i) * kProgStatementSize));
  p.TextBlocks.clear();
  for (int i = 0; i < textBlockCount_; ++i)
    p.TextBlocks.push_back(DecodeProgTextBlock(textBlocks_.data() + size_t(i) * kProgTextBlockSize));
  p.RawText = rawText_;
  p.FieldChecks.clear();
  for (int i = 0; i < fieldCheckCount_; ++i) {
    std::array<uint16_t, 10> row{};
    for (int j = 0; j < 10; ++j) row[size_t(j)] = platform::LeGetU16(fieldChecks_.data() + size_t(i) * kFieldCheckRowSize + 2 * size_t(j));
    p.FieldChecks.push_back(row);
  }
  p.StatementCount = uint16_t(StatementCount());
  p.InitFirst = initFirst_;
  p.InitLast = initLast_;
  p.RecordLast = recordLast_;
  p.EntryFunction = events_[0];
  p.ExitFunction = events_[1];
  p.KeyFunction1 = events_[2];
  p.KeyFunction2 = events_[3];
  p.KeyFunction3 = events_[4];
  p.DeleteFunction = events_[5];
  p.DataBlocks = blocks_;
  // The initial data is laid over block 1 only where it fits entirely, and before the variables
  // are bound. With an offset of 10 and 4 bytes, the block needs at least 14.
  if (!initData_.empty() && !p.DataBlocks.empty() && initOffset_ + initData_.size() <= p.DataBlocks[0].size())
    std::copy(initData_.begin(), initData_.end(), p.DataBlocks[0].begin() + initOffset_);
  p.WorkArea = work_;
  p.VarAddress.clear();
  p.VarExtent.clear();
  p.VarOwnBlock.clear();
  p.PrepareRunStorage();
  // The pointers lead into the program's own blocks, not the builder's, so those blocks must keep
  // their size afterwards. The extent passed is all that is left of the block from the variable
  // on: address 4 in a block of 260 bytes gives 256.
  for (int n = 1; n <= varCount_; ++n) {
    const TProgVariable& v = p.Variables[size_t(n) - 1];
    if (v.Storage == kStoreDataBlock || v.Storage == kStoreInitData) {
      std::vector<uint8_t>& b = p.DataBlocks[v.TaskSlot - 1];
      BindVariable(p, n, b.data() + v.Address, b.size() - v.Address);
    } else if (v.Storage == kStoreTaskField) {
      // The task has to be active in its slot before Build is called; otherwise the variable stays
      // without memory. The pointer leads straight into the task's record buffer, so it holds only
      // while that buffer is not reallocated.
      TTaskRec* t = ActiveTask(v.TaskSlot);
      if (t && v.Address <= t->RecordBuffer.size())
        BindVariable(p, n, t->RecordBuffer.data() + v.Address, t->RecordBuffer.size() - v.Address);
    }
  }
  BuildRightsCopies(p, false, 0, 255);
}

int ProgramBuilder::TaskRef(const std::string& name, int32_t shift, const std::string& period) {
  TProgTaskRef r;
  r.Name = name;
  r.Shift = shift;
  r.Period = period;
  const size_t at = taskRefs_.size();
  taskRefs_.resize(at + kProgTaskRefSize);
  EncodeProgTaskRef(r, taskRefs_.data() + at);
  return ++taskRefCount_;
}

// Returns the statement's number from 1. Where the target is not known yet, any value will do here
// and SetTarget puts in the right one later.
int ProgramBuilder::Statement(uint8_t opcode, uint16_t target, int32_t firstItem, uint8_t option) {
  TProgStatement st;
  st.Opcode = opcode;
  st.Target = target;
  st.FirstItem = firstItem;
  st.Option = option;
  const size_t at = statements_.size();
  statements_.resize(at + kProgStatementSize);
  EncodeProgStatement(st, statements_.data() + at);
  return int(statements_.size() / kProgStatementSize);
}

void ProgramBuilder::SetTarget(int statement, uint16_t target) {
  // The target is two bytes at offset 1 of the encoded record. Statement 3 therefore has it one
  // byte after two whole records.
  platform::LePutU16(statements_.data() + size_t(statement - 1) * kProgStatementSize + 1, target);
}

void ProgramBuilder::TextBlock(const std::string& name, const std::string& text, uint16_t link) {
  TProgTextBlock t;
  t.Name = name;
  t.Link = link;
  // Start is the length of the raw text before this block's own is added, so it must be taken
  // before the insert below.
  t.Start = uint16_t(rawText_.size());
  t.Length = uint16_t(text.size());
  rawText_.insert(rawText_.end(), text.begin(), text.end());
  const size_t at = textBlocks_.size();
  textBlocks_.resize(at + kProgTextBlockSize);
  EncodeProgTextBlock(t, textBlocks_.data() + at);
  ++textBlockCount_;
}

// A row has room for ten function numbers. Those not given stay 0, and those after the tenth are
// dropped.
void ProgramBuilder::FieldCheckRow(const std::vector<uint16_t>& functions) {
  const size_t at = fieldChecks_.size();
  fieldChecks_.resize(at + kFieldCheckRowSize, 0);
  for (size_t i = 0; i < functions.size() && i < 10; ++i)
    platform::LePutU16(fieldChecks_.data() + at + 2 * i, functions[i]);
  ++fieldCheckCount_;
}

// The bytes are only kept here: Build lays them over block 1, and Member writes them at its very
// end. A second call replaces the first.
void ProgramBuilder::InitialData(uint16_t offset, const std::vector<uint8_t>& bytes) {
  initOffset_ = offset;
  initData_ = bytes;
}

void ProgramBuilder::Sections(int32_t initFirst, int32_t initLast, int32_t recordLast) {
  initFirst_ = initFirst;
  initLast_ = initLast;
  recordLast_ = recordLast;
}

void ProgramBuilder::Events(int32_t entry, int32_t exit, int32_t key1, int32_t key2, int32_t key3, int32_t del) {
  // Build and Member both rely on this order; in the image each takes four bytes, so the delete
  // function is at 0x4BF + 20 = 0x4D3.
  events_ = {entry, exit, key1, key2, key3, del};
}

// The result is a ten-byte head, three zero-filled tables, the image with the counts, then the
// pools. No position of a pool is written, so a reader finds each by adding up the sizes before
// it. The order of the pools below and the counts in the image therefore have to agree.
std::vector<uint8_t> ProgramBuilder::Member() const {
  using platform::LePutI32;
  using platform::LePutU16;
  std::vector<uint8_t> m(10, 0);
  LePutU16(m.data(), formatWord);
  LePutU16(m.data() + 2, imageSize);
  LePutU16(m.data() + 4, entries8);
  LePutU16(m.data() + 6, symbolStates);
  LePutU16(m.data() + 8, sourceStamps);
  // One entry in each table makes 8 + 37 + 264 = 309 bytes, so the image would start at 319.
  m.resize(m.size() + 8 * size_t(entries8) + 37 * size_t(symbolStates) + 264 * size_t(sourceStamps), 0);
  // Bytes of the image not set below stay zero.
  std::vector<uint8_t> img(15019, 0);
  img[0x010] = kind;
  LePutI32(img.data() + 0x077, initFirst_);
  LePutI32(img.data() + 0x07B, initLast_);
  LePutI32(img.data() + 0x07F, recordLast_);
  LePutU16(img.data() + 0x083, initOffset_);
  LePutU16(img.data() + 0x09F, uint16_t(taskRefCount_));
  LePutU16(img.data() + 0x0A1, uint16_t(StatementCount()));
  LePutU16(img.data() + 0x0A3, uint16_t(entries6));
  LePutU16(img.data() + 0x0A5, uint16_t(functionCount_));
  LePutU16(img.data() + 0x0A7, uint16_t(varCount_));
  LePutU16(img.data() + 0x0A9, uint16_t(names_.size()));
  LePutU16(img.data() + 0x0AB, uint16_t(dimCount_));
  LePutI32(img.data() + 0x0AD, itemCount_);
  LePutU16(img.data() + 0x0B1, uint16_t(textBlockCount_));
  LePutU16(img.data() + 0x0B3, uint16_t(rawText_.size()));
  LePutU16(img.data() + 0x0B5, uint16_t(fieldCheckCount_));
  LePutI32(img.data() + 0x0B7, int32_t(work_.size()));
  // The declared blocks count too, as they get rows of their own below.
  LePutU16(img.data() + 0x0BB, uint16_t(blocks_.size() + size_t(declaredCount_)));
  LePutU16(img.data() + 0x0BD, uint16_t(entries69));
  LePutU16(img.data() + 0x0BF, uint16_t(initData_.size()));
  for (size_t i = 0; i < 6; ++i) LePutI32(img.data() + 0x4BF + 4 * i, events_[i]);
  m.insert(m.end(), img.begin(), img.end());
  auto add = [&](const std::vector<uint8_t>& v) { m.insert(m.end(), v.begin(), v.end()); };
  add(taskRefs_);
  add(statements_);
  m.resize(m.size() + 6 * size_t(entries6), 0);
  add(functions_);
  add(variables_);
  add(names_);
  add(dims_);
  add(items_);
  add(textBlocks_);
  add(rawText_);
  add(fieldChecks_);
  // A block is written as a row with its size in the last two of six bytes, not with its contents.
  // Values for block 1 reach the member only through InitialData.
  for (const auto& b : blocks_) {
    uint8_t row[6] = {};
    LePutU16(row + 4, uint16_t(b.size()));
    m.insert(m.end(), row, row + 6);
  }
  // These rows come after those of the real blocks, which gives them the numbers DeclaredBlocks
  // returned.
  for (int i = 0; i < declaredCount_; ++i) {
    uint8_t row[6] = {};
    LePutU16(row + 4, declaredSize_);
    m.insert(m.end(), row, row + 6);
  }
  // The literals' addresses count from the start of this area, so it is written whole and
  // unchanged.
  add(work_);
  m.resize(m.size() + 69 * size_t(entries69), 0);
  add(initData_);
  return m;
}

}  // namespace qvo::testkit
