/*
 * Brings a translated task program from a library member into a TTaskProgram, ties its variables
 * to memory, prints its protocol heading and empties it again. LoadStoredProgram picks the member
 * and collects its bytes, and ReadProgramMember decodes them section by section, builds the data
 * blocks and accepts the result after the table and expression checks. BindProgramBases comes
 * next: it looks up the active tasks the program refers to and relies on the indexes those checks
 * accepted. Failures travel through the shared ErrorText, where the checks keep a text already
 * set.
 */
#include "lang/progload.h"

#include <cstring>

#include "common/buftext.h"
#include "common/failure.h"
#include "common/workbudget.h"
#include "common/protokol.h"
#include "common/strutil.h"
#include "db/libfile.h"
#include "lang/builtins.h"
#include "lang/evaluator.h"
#include "lang/interp.h"
#include "lang/values.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"
#include "tasks/attach.h"
#include "tasks/taskperiod.h"
#include "tasks/taskrec.h"

namespace qvo {

using platform::LeGetI32;
using platform::LeGetU16;

namespace {

// Sets the general text when no earlier one is waiting, so the first, more precise cause survives.
void LibraryReadError() {
  if (ErrorText.empty()) SetErrorText(Cz("Chyba čtení knihovny !"));
}

// Returns false so that a check can refuse and name the bad row in one statement. The text is set
// when ErrorText is empty, so an older message is kept.
bool Damaged(const std::string& what) {
  if (ErrorText.empty()) SetErrorText(Cz("Poškozený program úlohy (") + Cz(what) + ") !");
  return false;
}

// A cursor over the member that refuses to read past its end.
struct TReader {
  // Held by reference: the member must outlive the reader, and the pointers Take hands out point
  // into its storage.
  const std::vector<uint8_t>& data;
  size_t pos = 0;
  bool Take(size_t n, const uint8_t*& out) {
    // pos never exceeds the size, so the subtraction cannot wrap, while pos + n could. With 100
    // bytes and pos 90, a request for 10 passes and one for 11 is refused with pos unchanged.
    if (n > data.size() - pos) return false;
    out = data.data() + pos;
    pos += n;
    return true;
  }
};

// Walks the items in order and follows the height of the value stack without computing values: an
// item takes need values and leaves one. Two operands and a binary operator give heights 1, 2, 1.
// It indexes variables and functions, so it runs after their tables are decoded.
bool CheckExpressions(const TTaskProgram& p) {
  int depth = 0;
  for (size_t i = 0; i < p.Items.size(); ++i) {
    const TExprItem& e = p.Items[i];
    const std::string where = "výraz " + std::to_string(i + 1);
    if (e.Type > kTypeVect) return Damaged(where);
    int need = 0, push = 1;
    switch (e.Kind) {
      case kItemOperator: {
        const TOperatorRow* row = OperatorRow(e.N1);
        if (!row) return Damaged(where);
        need = row->Binary ? 2 : 1;
        break;
      }
      case kItemBuiltin: {
        // The low byte of N1 picks the row. A negative Args leaves the argument count open,
        // bounded by the stack size; otherwise N2 must equal it.
        const TBuiltinRow* row = BuiltinRow(e.N1 & 0xFF);
        if (!row || e.N2 < 0 || e.N2 > kValueStackSize || (row->Args >= 0 && e.N2 != row->Args)) return Damaged(where);
        need = e.N2;
        break;
      }
      case kItemOperand: {
        // N2 is the operand's length in the stored constants. A char operand may have length 0,
        // other types need at least their type's size. The end is computed in 64 bits, so a large
        // address cannot wrap back into range.
        const int size = e.Type == kTypeChar ? 0 : TypeSizeOrZero(e.Type);
        if (e.N2 < size || e.N2 < 0 || e.N2 > 65535 || uint64_t(e.Address) + uint64_t(e.N2) > uint64_t(p.WorkStoredSize))
          return Damaged(where);
        break;
      }
      case kItemVariable: {
        if (e.N1 < 1 || size_t(e.N1) > p.Variables.size()) return Damaged(where);
        const TProgVariable& v = p.Variables[size_t(e.N1) - 1];
        // N2 counts the indexes taken from the stack. Fewer than the variable's dimensions are
        // accepted, more are not.
        if (e.N2 < 0 || e.N2 > v.DimCount) return Damaged(where);
        need = e.N2;
        break;
      }
      case kItemCall: {
        // The low words carry the function's number, counted from 1, and the number of arguments
        // the call takes from the stack.
        const int f = e.N1 & 0xFFFF, m = e.N2 & 0xFFFF;
        if (f < 1 || size_t(f) > p.Functions.size()) return Damaged(where);
        need = m;
        break;
      }
      // Takes nothing from the stack and pushes one value, so the variable's number is all there
      // is to check.
      case kItemBlockAddress:
        if (e.N1 < 1 || size_t(e.N1) > p.Variables.size()) return Damaged(where);
        break;
      default: return Damaged(where);
    }
    // Tested before the subtraction: a binary operator at height 1 would otherwise reach below the
    // bottom of the stack.
    if (depth < need) return Damaged(where);
    depth = depth - need + push;
    if (depth > kValueStackSize) return Damaged(where);
    // The last item of an expression must leave exactly one value; the next expression then starts
    // from an empty stack.
    if (e.End) {
      if (depth != 1) return Damaged(where);
      depth = 0;
    }
  }
  // A height left over here means that the last items were not closed by an End mark.
  if (depth != 0) return Damaged("výraz bez konce");
  return true;
}

// The bytes a variable occupies from its address: the element, or for an
// array the first dimension's stride times its count; computed wide.
bool VariableSpan(const TTaskProgram& p, const TProgVariable& v, int64_t& span) {
  // Gives the span of a plain variable as its element size. For an array with bounds 1 to 10 and
  // stride 4 it is 4 * 10 = 40. False means that the dimensions are unusable, and span may then
  // hold a value that must not be relied on.
  span = v.Size;
  if (v.DimCount == 0) return true;
  // DimRecord counts from 1, so 0 is refused for an array before the subtraction below turns it
  // into an index.
  if (v.DimCount > kMaxDimensions || v.DimRecord < 1 || v.DimRecord > p.DimRecords.size()) return false;
  const TDimRecord& r = p.DimRecords[v.DimRecord - 1];
  for (int i = 0; i < v.DimCount; ++i)
    if (r.Dims[size_t(i)].High < r.Dims[size_t(i)].Low) return false;
  span = int64_t(r.Dims[0].Stride) * (int64_t(r.Dims[0].High) - r.Dims[0].Low + 1);
  // Every index combination must stay inside that span.
  int64_t last = 0;
  // Adds up the offset of the element with every index at its upper bound. For 1..3 with stride 20
  // and 1..5 with stride 4 the offset is 40 + 16 = 56; an element of 4 bytes ends at 60, just
  // inside the span of 20 * 3.
  for (int i = 0; i < v.DimCount; ++i)
    last += int64_t(r.Dims[size_t(i)].Stride) * (int64_t(r.Dims[size_t(i)].High) - r.Dims[size_t(i)].Low);
  return last + v.Size <= span;
}

// A jump target lies ahead of its statement: a program jumps back only
// through ENDFOR, whose loop ends, and a target at or before its own
// statement would run for ever; one past the statement after the last is no
// statement of the program.
bool TargetAhead(const TTaskProgram& p, const TProgStatement& s, size_t number) {
  // The target is checked for these four opcodes; for the others the field is accepted whatever it
  // holds.
  if (s.Opcode != kStFor && s.Opcode != kStFori && s.Opcode != kStIf && s.Opcode != kStElse) return true;
  // In a program of 10 statements, statement 4 may jump to 5 through 11, where 11 means leaving
  // past the last one.
  return s.Target > number && s.Target <= p.Statements.size() + 1;
}

// Checks that every index and offset stored in the tables stays within the table it refers to. It
// needs the data blocks already built, because variables are measured against their real sizes.
bool CheckTables(const TTaskProgram& p) {
  for (size_t n = 0; n < p.Variables.size(); ++n) {
    const TProgVariable& v = p.Variables[n];
    const std::string where = "proměnná " + std::to_string(n + 1);
    if (v.Type < kTypeLong || v.Type > kTypeVect || v.Storage < 1 || v.Storage > 7) return Damaged(where);
    // A name is a length byte followed by its characters. In a pool of 10 bytes, offset 6 with
    // length 3 ends exactly at 10 and passes. The offset is tested first, since the length byte is
    // read through it.
    if (v.NameOffset >= p.NamePool.size() || size_t(v.NameOffset) + 1 + p.NamePool[v.NameOffset] > p.NamePool.size())
      return Damaged(where);
    int64_t span = 0;
    if (!VariableSpan(p, v, span)) return Damaged(where);
    // The smallest element a type allows: one byte for char, a whole slot for a vector. A shorter
    // Size would let a value run past its element.
    const int typeSize = v.Type == kTypeChar ? 1 : v.Type == kTypeVect ? kVectSlotSize : TypeSizeOrZero(v.Type);
    if (v.Size < typeSize) return Damaged(where);
    if (v.Storage == kStoreDataBlock || v.Storage == kStoreInitData) {
      if (v.TaskSlot < 1 || v.TaskSlot > p.DataBlocks.size()) return Damaged(where);
      // A block is no larger than its declared size, so a variable reaching past the declaration
      // fails here.
      if (int64_t(v.Address) + span > int64_t(p.DataBlocks[v.TaskSlot - 1].size())) return Damaged(where);
    }
    // At this stage TaskSlot is the number of a task reference, counted from 1; binding later
    // replaces it with a position among the active tasks.
    if ((v.Storage == kStoreTaskField || v.Storage == kStoreRelation) && (v.TaskSlot < 1 || v.TaskSlot > p.TaskRefs.size()))
      return Damaged(where);
  }
  for (size_t n = 0; n < p.Functions.size(); ++n) {
    const TProgFunction& f = p.Functions[n];
    const std::string where = "funkce " + std::to_string(n + 1);
    // Statements count from 1, so a function without any statement is refused.
    if (f.FirstStatement < 1 || f.FirstStatement > p.Statements.size()) return Damaged(where);
    if (f.FirstParam > p.Variables.size()) return Damaged(where);
    if (f.ResultType != 0 && TypeSizeOrZero(f.ResultType) == 0) return Damaged(where);
  }
  for (size_t n = 0; n < p.Statements.size(); ++n) {
    const TProgStatement& s = p.Statements[n];
    if (s.Opcode < 1 || s.Opcode > 124 || s.FirstItem < 0 || s.FirstItem > int32_t(p.Items.size()) ||
        !TargetAhead(p, s, n + 1))
      return Damaged("příkaz " + std::to_string(n + 1));
  }
  for (size_t n = 0; n < p.TextBlocks.size(); ++n)
    if (size_t(p.TextBlocks[n].Start) + p.TextBlocks[n].Length > p.RawText.size())
      return Damaged("text " + std::to_string(n + 1));
  // Function number 0 is accepted in a field check; the numbers are unsigned, so the upper bound
  // is enough.
  for (size_t n = 0; n < p.FieldChecks.size(); ++n)
    for (uint16_t f : p.FieldChecks[n])
      if (f > p.Functions.size()) return Damaged("kontrola pole " + std::to_string(n + 1));
  // Zero passes here too, but these numbers are signed and a negative one has to be refused
  // separately.
  for (int32_t f : {p.EntryFunction, p.ExitFunction, p.KeyFunction1, p.KeyFunction2, p.KeyFunction3, p.DeleteFunction})
    if (f < 0 || f > int32_t(p.Functions.size())) return Damaged("událost");
  // Comes last because the expression check reads the variables and functions accepted above.
  return CheckExpressions(p);
}

}  // namespace

namespace {

// What the member may hold, from the reader's own limits: a word of the
// file is at most 65,535, the statements, entries of six bytes and items
// stop at the interpreter's limits, and the constants must leave the work
// area its free bytes below 65,536.
constexpr KeySpec kMemberKeys[] = {
    {.scope = "", .key = "lists", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "", .key = "symbols", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "", .key = "stamps", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "", .key = "taskrefs", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "taskrefs", .key = "name", .kind = KeyKind::Text, .limit = 18},
    {.scope = "taskrefs", .key = "shift", .kind = KeyKind::Long, .limit = 0},
    {.scope = "taskrefs", .key = "period", .kind = KeyKind::Text, .limit = 9},
    {.scope = "", .key = "statements", .kind = KeyKind::Count, .limit = kMaxStatements},
    {.scope = "statements", .key = "target", .kind = KeyKind::Word, .limit = 65535},
    {.scope = "statements", .key = "item", .kind = KeyKind::Long, .limit = kMaxItems},
    {.scope = "", .key = "entries6", .kind = KeyKind::Count, .limit = kMaxEntry6},
    {.scope = "", .key = "functions", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "functions", .key = "name", .kind = KeyKind::Text, .limit = 17},
    {.scope = "functions", .key = "statement", .kind = KeyKind::Word, .limit = 65535},
    {.scope = "functions", .key = "param", .kind = KeyKind::Word, .limit = 65535},
    {.scope = "", .key = "variables", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "variables", .key = "size", .kind = KeyKind::Word, .limit = 65535},
    {.scope = "variables", .key = "block", .kind = KeyKind::Byte, .limit = 255},
    {.scope = "variables", .key = "address", .kind = KeyKind::Long, .limit = 0},
    {.scope = "variables", .key = "dims", .kind = KeyKind::Byte, .limit = 255},
    {.scope = "variables", .key = "dimrecord", .kind = KeyKind::Word, .limit = 65535},
    {.scope = "", .key = "pool", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "", .key = "dims", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "dims", .key = "low", .kind = KeyKind::Long, .limit = 0},
    {.scope = "dims", .key = "high", .kind = KeyKind::Long, .limit = 0},
    {.scope = "dims", .key = "stride", .kind = KeyKind::Word, .limit = 65535},
    {.scope = "", .key = "items", .kind = KeyKind::Count, .limit = kMaxItems},
    {.scope = "items", .key = "size", .kind = KeyKind::Long, .limit = 65535},
    {.scope = "items", .key = "address", .kind = KeyKind::Long, .limit = 0},
    {.scope = "", .key = "texts", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "texts", .key = "name", .kind = KeyKind::Text, .limit = 21},
    {.scope = "texts", .key = "start", .kind = KeyKind::Word, .limit = 65535},
    {.scope = "texts", .key = "length", .kind = KeyKind::Word, .limit = 65535},
    {.scope = "", .key = "rawtext", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "", .key = "fieldchecks", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "fieldchecks", .key = "function", .kind = KeyKind::Word, .limit = 65535},
    {.scope = "", .key = "constants", .kind = KeyKind::Count, .limit = 65535 - kWorkAreaExtra},
    {.scope = "", .key = "blocks", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "blocks", .key = "size", .kind = KeyKind::Word, .limit = 65535},
    {.scope = "", .key = "entries69", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "", .key = "initdata", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "", .key = "initoffset", .kind = KeyKind::Word, .limit = 65535},
    {.scope = "", .key = "entry", .kind = KeyKind::Long, .limit = 0},
};

// The data blocks at the sizes their variables and initial data reach,
// within the declared sizes (so that a variable past its block's end stays
// damaged). A block row costs six bytes of member and may declare 65,535
// bytes; a variable names one of the first 255 blocks, so what a member
// makes the program hold stays below 255 blocks of 65,535 bytes.
void MakeDataBlocks(TTaskProgram& p, const std::vector<uint16_t>& declared) {
  // Collects for each block the furthest byte in use; a block that nothing reaches stays at 0 and
  // becomes empty.
  std::vector<int64_t> need(declared.size(), 0);
  for (const TProgVariable& v : p.Variables) {
    if (v.Storage != kStoreDataBlock && v.Storage != kStoreInitData) continue;
    if (v.TaskSlot < 1 || v.TaskSlot > declared.size()) continue;  // refused by the table check
    int64_t span = 0;
    if (!VariableSpan(p, v, span)) continue;
    need[v.TaskSlot - 1] = std::max(need[v.TaskSlot - 1], int64_t(v.Address) + span);
  }
  // The initial data belongs to the first block and can reach further than its variables. Without
  // any block nothing is noted here, and ReadMember refuses the data.
  if (p.InitDataSize > 0 && !need.empty()) need[0] = std::max(need[0], int64_t(p.InitDataOffset) + p.InitDataSize);
  p.DataBlocks.reserve(need.size());
  // With 300 bytes needed and 200 declared the block gets 200, and the variable that reached 300
  // is then refused; with 50 needed it gets 50.
  for (size_t n = 0; n < need.size(); ++n) p.DataBlocks.emplace_back(size_t(std::min<int64_t>(need[n], declared[n])), uint8_t(0));
}

bool ReadMember(const std::vector<uint8_t>& member, TTaskProgram& p);

}  // namespace

// An allocation that fails while the member is read ends the reading with
// the out-of-memory text, as every other refusal of the member.
bool ReadProgramMember(const std::vector<uint8_t>& member, TTaskProgram& p) {
  try {
    return ReadMember(member, p);
  } catch (const std::bad_alloc&) {
    // Empties the half-read program before the out-of-memory text is set. Other refusals return
    // false and leave in the record what was decoded so far.
    FreeProgramContext(p);
    SetOutOfMemoryError();
    return false;
  }
}

namespace {

// The layout is a header of 10 bytes, two lists, the source stamps, the fixed program image, the
// tables and the initial data. Rows are appended, so the record must come in with empty tables and
// with Kind set to the kind wanted.
bool ReadMember(const std::vector<uint8_t>& member, TTaskProgram& p) {
  TReader r{member};
  const uint8_t* h = nullptr;
  // The order of the tests matters: h points at the header after Take has succeeded, not before.
  if (!r.Take(10, h) || LeGetU16(h) != kProgramFormat || LeGetU16(h + 2) != kProgramImageSize) {
    LibraryReadError();
    return false;
  }
  // The first two counts serve to step over lists with rows of 8 and 37 bytes; the third gives the
  // number of stamps, which are kept.
  const size_t a = LeGetU16(h + 4), b = LeGetU16(h + 6), c = LeGetU16(h + 8);
  const uint8_t* lists = nullptr;
  if (!r.Take(8 * a + 37 * b, lists)) {
    LibraryReadError();
    return false;
  }
  const uint8_t* stamps = nullptr;
  if (!r.Take(kSourceStampSize * c, stamps)) {
    LibraryReadError();
    return false;
  }
  const uint8_t* img = nullptr;
  if (!r.Take(kProgramImageSize, img)) {
    LibraryReadError();
    return false;
  }
  using namespace progimg;
  // A member of another kind than the caller asked for is damaged; the
  // record keeps the asked kind, which freeing relies on.
  if (img[kKind] != p.Kind) {
    LibraryReadError();
    return false;
  }
  // Each stamp is stored as its raw bytes. The explicit length keeps zero bytes inside it from
  // cutting it short.
  for (size_t i = 0; i < c; ++i)
    p.SourceStamps.emplace_back(reinterpret_cast<const char*>(stamps + i * kSourceStampSize), kSourceStampSize);
  p.InitFirst = LeGetI32(img + kInitFirst);
  p.InitLast = LeGetI32(img + kInitLast);
  p.RecordLast = LeGetI32(img + kRecordLast);
  p.InitDataOffset = LeGetU16(img + kInitDataOffset);
  p.TaskRefCount = LeGetU16(img + kTaskRefCount);
  p.StatementCount = LeGetU16(img + kStatementCount);
  p.Entry6Count = LeGetU16(img + kEntry6Count);
  p.FunctionCount = LeGetU16(img + kFunctionCount);
  p.VariableCount = LeGetU16(img + kVariableCount);
  p.NamePoolSize = LeGetU16(img + kNamePoolSize);
  p.DimRecordCount = LeGetU16(img + kDimRecordCount);
  // Read as a signed 32-bit number, unlike the word counts around it, which is why a negative
  // value is tested before it is used as a size.
  p.ItemCount = LeGetI32(img + kItemCount);
  p.TextBlockCount = LeGetU16(img + kTextBlockCount);
  p.RawTextSize = LeGetU16(img + kRawTextSize);
  p.FieldCheckCount = LeGetU16(img + kFieldCheckCount);
  p.WorkStoredSize = LeGetI32(img + kWorkStoredSize);
  p.DataBlockCount = LeGetU16(img + kDataBlockCount);
  p.Entry69Count = LeGetU16(img + kEntry69Count);
  p.InitDataSize = LeGetU16(img + kInitDataSize);
  p.EntryFunction = LeGetI32(img + kEntryFunction);
  p.ExitFunction = LeGetI32(img + kExitFunction);
  p.KeyFunction1 = LeGetI32(img + kKeyFunction1);
  p.KeyFunction2 = LeGetI32(img + kKeyFunction2);
  p.KeyFunction3 = LeGetI32(img + kKeyFunction3);
  p.DeleteFunction = LeGetI32(img + kDeleteFunction);
  // The counts are checked before a single row is decoded, so an excessive number costs no memory.
  if (p.StatementCount > kMaxStatements || p.Entry6Count > kMaxEntry6 || p.ItemCount < 0 ||
      p.ItemCount > kMaxItems)
    return Damaged("počty");
  // The work area with its 5000 free bytes must stay below 65536 bytes.
  if (p.WorkStoredSize < 0 || p.WorkStoredSize + kWorkAreaExtra >= 65536) return Damaged("konstanty");

  // Takes the word at offset 4 of each data block row. The blocks themselves can be made once the
  // variables are known.
  std::vector<uint16_t> declared;
  // Claims the whole table in one step and then decodes it row by row, so a table cut short is
  // refused before its first row is stored.
  auto section = [&](size_t rowSize, size_t count, auto&& each) -> bool {
    const uint8_t* s = nullptr;
    if (!r.Take(rowSize * count, s)) {
      LibraryReadError();
      return false;
    }
    for (size_t i = 0; i < count; ++i) each(s + i * rowSize);
    return true;
  };
  // The sequence of calls is the layout of the member, as each section begins where the previous
  // one ended. The first failure stops the chain. The rows of 6 and of 69 bytes are passed over
  // but must be claimed, or everything behind them would be read from the wrong place.
  if (!section(kProgTaskRefSize, p.TaskRefCount, [&](const uint8_t* q) { p.TaskRefs.push_back(DecodeProgTaskRef(q)); }) ||
      !section(kProgStatementSize, p.StatementCount, [&](const uint8_t* q) { p.Statements.push_back(DecodeProgStatement(q)); }) ||
      !section(6, p.Entry6Count, [](const uint8_t*) {}) ||
      !section(kProgFunctionSize, p.FunctionCount, [&](const uint8_t* q) { p.Functions.push_back(DecodeProgFunction(q)); }) ||
      !section(kProgVariableSize, p.VariableCount, [&](const uint8_t* q) { p.Variables.push_back(DecodeProgVariable(q)); }) ||
      !section(1, p.NamePoolSize, [&](const uint8_t* q) { p.NamePool.push_back(*q); }) ||
      !section(kDimRecordSize, p.DimRecordCount, [&](const uint8_t* q) { p.DimRecords.push_back(DecodeDimRecord(q)); }) ||
      !section(kExprItemSize, size_t(p.ItemCount), [&](const uint8_t* q) { p.Items.push_back(DecodeExprItem(q)); }) ||
      !section(kProgTextBlockSize, p.TextBlockCount, [&](const uint8_t* q) { p.TextBlocks.push_back(DecodeProgTextBlock(q)); }) ||
      !section(1, p.RawTextSize, [&](const uint8_t* q) { p.RawText.push_back(*q); }) ||
      !section(kFieldCheckRowSize, p.FieldCheckCount, [&](const uint8_t* q) {
        std::array<uint16_t, 10> row{};
        for (int i = 0; i < 10; ++i) row[size_t(i)] = LeGetU16(q + 2 * i);
        p.FieldChecks.push_back(row);
      }) ||
      !section(kDataBlockRowSize, p.DataBlockCount, [&](const uint8_t* q) { declared.push_back(LeGetU16(q + 4)); }) ||
      !section(1, size_t(p.WorkStoredSize), [&](const uint8_t* q) { p.WorkArea.push_back(*q); }) ||
      !section(69, p.Entry69Count, [](const uint8_t*) {}))
    return false;
  const uint8_t* init = nullptr;
  if (!r.Take(p.InitDataSize, init)) {
    LibraryReadError();
    return false;
  }
  // Needs the variables, the dimension records and the declared sizes, so it follows all the
  // sections.
  MakeDataBlocks(p, declared);
  if (p.InitDataSize > 0) {
    // The declared size may have cut the block below the end of the initial data; this test keeps
    // the copy inside it.
    if (p.DataBlocks.empty() || size_t(p.InitDataOffset) + p.InitDataSize > p.DataBlocks[0].size())
      return Damaged("počáteční data");
    std::memcpy(p.DataBlocks[0].data() + p.InitDataOffset, init, p.InitDataSize);
  }
  p.PrepareRunStorage();
  p.FirstRecord = 1;
  return CheckTables(p);
}

}  // namespace

// The table is static, so the span stays valid as long as the program runs.
std::span<const KeySpec> ProgramMemberKeys() { return kMemberKeys; }

// Kind must be set in the record beforehand, as it takes part in choosing the member. There is no
// result value: the caller learns of a failure from ErrorText.
void LoadStoredProgram(TTaskProgram& p, std::string_view libraryPath, uint8_t memberType,
                       std::string_view programName) {
  // A task activated for a period that a linked task's module was not translated for
  // must not run stored programs: their bases would point at the wrong period's data.
  if (CurrentTask && CurrentTask->LoadFlags[4]) {
    SetErrorTextCz("Období aktivace nedovoluje spustit uložený program !");
    return;
  }
  TLibFile lib;
  LibInit(lib, libraryPath);
  uint8_t code = OpenLibraryFile(lib);
  if (code != kLibOk) {
    SetErrorText(LibraryErrorText(lib, code));
    return;
  }
  // The member name joins the period and the program, each cut to 8 characters: period 2024 and
  // program VYKAZ give 2024.VYKAZ. Without a current task the name begins with the dot.
  std::string name = (CurrentTask ? CurrentTask->Period.substr(0, 8) : std::string()) + "." +
                     std::string(programName.substr(0, 8));
  // Eight characters, a dot and eight more make 17, so the cut states the limit rather than
  // shortening anything.
  if (name.size() > 17) name.resize(17);
  int32_t size = 0;
  code = LibSelectMember(lib, memberType, p.Kind, name, size);
  if (code != kLibOk) {
    SetErrorText(LibraryErrorText(lib, code));
    LibClose(lib);
    return;
  }
  // The member grows as its bytes arrive: a directory that claims more than
  // the library holds costs no more memory than the library holds.
  const size_t want = size_t(size > 0 ? size : 0);
  std::vector<uint8_t> member;
  int32_t got = 0;
  while (member.size() < want) {
    const size_t at = member.size();
    // Grows by at most 1 MiB at a time: a member of 2.5 MiB is asked for in steps of 1, 1 and 0.5
    // MiB when each read is complete.
    member.resize(at + std::min<size_t>(want - at, size_t(1) << 20));
    code = LibReadMember(lib, member.data() + at, int32_t(member.size() - at), got);
    if (code != kLibOk) {
      SetErrorText(LibraryErrorText(lib, code));
      LibClose(lib);
      return;
    }
    // Drops the part that the read did not fill, so the next step continues directly behind the
    // bytes received. A read that brings nothing ends the loop, and the decoder then refuses a
    // member that is too short.
    member.resize(at + size_t(got > 0 ? got : 0));
    if (got <= 0) break;
  }
  LibClose(lib);
  const std::string source = std::string(libraryPath) + " (" + name + ")";
  FileWorkScope work(source);
  // The result is not passed on; the source and member names are recorded after a refusal as well.
  ReadProgramMember(member, p);
  p.SourceFile = source;
  p.Member = std::string(name);
}

// Meant for a program just loaded: it rewrites TaskSlot from a reference number to an active
// task's position, so a second pass would take that position for a reference number. The addresses
// point into vectors, and resizing one of those makes them invalid.
bool BindProgramBases(TTaskProgram& p) {
  auto refuse = [] {
    SetErrorText(Cz("Chyba konverze báze proměnných !"));
    return false;
  };
  for (TProgTaskRef& ref : p.TaskRefs) {
    // A reference without a period is not shifted and matches an active task whose period is empty
    // too. When the shift gives an empty result the stored period stays, and DataErrorText is
    // cleared so that no message of the shift is left behind.
    if (!ref.Period.empty()) {
      std::string shifted;
      ShiftPeriod(PeriodShiftBase(), ref.Shift, shifted);
      if (!shifted.empty()) ref.Period = shifted.substr(0, 8);
      DataErrorText.clear();
    }
    // Zero stands for not found. This alone is no error; binding fails when a variable uses the
    // reference.
    ref.Position = 0;
    for (uint32_t j = 1; j <= ActiveTaskCount(); ++j) {
      TTaskRec* t = ActiveTask(j);
      if (Cp1250SameText(t->Name, ref.Name) && t->Period == ref.Period) {
        // The position is held in one byte. Task 300 would be cut to 44 and point at a different
        // task, so positions above 255 count as not found.
        ref.Position = uint8_t(j > 255 ? 0 : j);
        break;
      }
    }
  }
  if (p.VarAddress.size() < p.Variables.size()) p.PrepareRunStorage();
  for (size_t n = 1; n <= p.Variables.size(); ++n) {
    TProgVariable& v = p.Variables[n - 1];
    int64_t span = 0;
    // The result can be left aside because loading refuses a program with unusable dimensions.
    VariableSpan(p, v, span);
    switch (v.Storage) {
      case kStoreTaskField:
      case kStoreRelation: {
        if (v.TaskSlot < 1 || v.TaskSlot > p.TaskRefs.size()) return refuse();
        const uint8_t pos = p.TaskRefs[v.TaskSlot - 1].Position;
        TTaskRec* t = pos ? ActiveTask(pos) : nullptr;
        if (!t) return refuse();
        v.TaskSlot = pos;
        std::vector<uint8_t>& buf = v.Storage == kStoreTaskField ? t->RecordBuffer : t->RelBuffer;
        // An address of 100 with a span of 40 needs a buffer of at least 140 bytes. The task's
        // buffer comes from outside the member, so its size could not be checked at loading.
        if (int64_t(v.Address) + span > int64_t(buf.size())) return refuse();
        BindVariable(p, int(n), buf.data() + v.Address, buf.size() - v.Address);
        break;
      }
      case kStoreDataBlock:
      case kStoreInitData: {
        // Used without a further test: the table check has already confirmed the block's number
        // and the variable's extent.
        std::vector<uint8_t>& b = p.DataBlocks[v.TaskSlot - 1];
        BindVariable(p, int(n), b.data() + v.Address, b.size() - v.Address);
        // Variables of this kind start from zero at binding, while those of kStoreInitData keep
        // the values copied from the member.
        if (v.Storage == kStoreDataBlock) std::memset(b.data() + v.Address, 0, size_t(span));
        break;
      }
      default: BindVariable(p, int(n), nullptr, 0); break;  // kinds 3, 5, 7 stay unbound
    }
  }
  return true;
}

// Prints the text blocks named with an asterisk, line by line. Their start and length were checked
// against the raw text at loading, so the pointer stays inside it.
void PrintProtocolHeading(TTaskProgram& p) {
  for (const TProgTextBlock& t : p.TextBlocks) {
    if (t.Name != "*") continue;
    const char* s = reinterpret_cast<const char*>(p.RawText.data()) + t.Start;
    size_t i = 0;
    while (i < t.Length) {
      std::string line;
      // The byte 0x1A ends a line just as CR and LF do. A run of such bytes is skipped as a whole,
      // so the text A, CR, LF, CR, LF, B prints two lines with no blank one between; a break at
      // the very start of the block still gives an empty line.
      while (i < t.Length && s[i] != '\n' && s[i] != '\r' && s[i] != 0x1A) {
        // Characters past 255 are dropped, but i moves on, so the rest does not turn up as another
        // line.
        if (line.size() < 255) line += s[i];
        ++i;
      }
      // The protocol file and the sink are independent: either, both or neither may be present.
      if (p.Protocol) WriteProtokolLine(*p.Protocol, line, 7, true, false);
      if (ProtocolSink) ProtocolSink(line, true);
      while (i < t.Length && (s[i] == '\n' || s[i] == '\r' || s[i] == 0x1A)) ++i;
    }
  }
}

// Empties the tables, closes the files and clears the run state, leaving Kind and Protocol as they
// are so that the record can be loaded again.
void FreeProgramContext(TTaskProgram& p) {
  TTaskProgram fresh;
  fresh.Kind = p.Kind;
  fresh.Protocol = p.Protocol;
  p.TaskRefs.clear();
  p.Statements.clear();
  p.TextBlocks.clear();
  p.RawText.clear();
  p.FieldChecks.clear();
  p.SourceStamps.clear();
  p.Functions.clear();
  p.Variables.clear();
  p.NamePool.clear();
  p.DimRecords.clear();
  p.Items.clear();
  p.DataBlocks.clear();
  p.WorkArea.clear();
  p.VarAddress.clear();
  p.VarExtent.clear();
  p.VarOwnBlock.clear();
  p.VarFrees.clear();
  for (auto& r : p.Rights) r.clear();
  p.VectorBuffers.clear();
  // A file left open is written as it closes here: a refused write is its
  // output lost, so the first such failure follows the caller's pending
  // text rather than vanishing.
  const std::string pending = ErrorText;
  std::string closing;
  auto close = [&](TBufTextFile& f) {
    // Cleared before each close, so that a text found afterwards belongs to this file. The first
    // one is kept and later ones are dropped.
    ErrorText.clear();
    f.CloseBufFile();
    if (closing.empty()) closing = ErrorText;
  };
  for (auto& f : p.Files)
    if (f) close(f->file);
  p.Files.clear();
  if (p.OutputFile) {
    close(*p.OutputFile);
    // The lock is given up after the file has been closed, and while OutputName still holds the
    // name it was taken under.
    UnlockFileName(p.OutputName);
  }
  // With A pending and B from closing the caller sees both, A on the first line and B on the
  // second; with one of them empty the other stands alone.
  ErrorText = closing.empty() ? pending : pending.empty() ? closing : pending + "\n" + closing;
  p.OutputFile.reset();
  p.OutputName.clear();
  p.SavedRecords.clear();
  p.HasSavedList = false;
  p.LinkedParts.clear();
  p.WorkTop = p.WorkLimit = 0;
  p.CallDepth = 0;
}

}  // namespace qvo
