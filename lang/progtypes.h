// The in-memory form of a loaded task program: value types, the rows of its
// tables (variables, dimension records, expression items, functions) with
// their little-endian row codecs, the value-stack entry and the program
// record itself. Stored offsets stay offsets in the rows; the addresses they
// are bound to live in side arrays of the program, and a vector kept in a
// data block holds a handle into the program's vector buffers.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/buftext.h"
#include "common/vectlist.h"

namespace qvo {

struct TProtokol;

// Value type codes.
enum : uint8_t {
  kTypeNone = 0,
  kTypeNumeric = 1,  // only in the operator and built-in tables
  kTypeLong = 2,
  kTypeReal = 3,
  kTypeChar = 4,
  kTypeBool = 5,
  kTypeSgle = 6,
  kTypeDble = 7,
  kTypeExtn = 8,
  kTypeComp = 9,
  kTypeDate = 10,
  kTypeVect = 11,
};

// Storage kinds of variables.
enum : uint8_t {
  kStoreTaskField = 1,
  kStoreRelation = 2,
  kStoreTextRecord = 3,
  kStoreDataBlock = 4,
  kStoreOwn5 = 5,
  kStoreInitData = 6,  // read-only
  kStoreOwn7 = 7,
};

// Expression item kinds.
enum : uint8_t {
  kItemOperator = 1,
  kItemBuiltin = 2,
  kItemOperand = 3,
  kItemVariable = 4,
  kItemCall = 11,
  kItemBlockAddress = 12,
};

// Value storage of a stack entry.
enum : uint8_t {
  kValueHeld = 3,       // bytes at the address (constants, temporaries)
  kValueReference = 4,  // a variable reference
};

// An 18-byte row of the variable table.
struct TProgVariable {
  uint16_t NameOffset = 0;
  uint8_t Type = 0;
  uint8_t Storage = 0;
  uint8_t Reserved = 0;
  uint8_t TaskSlot = 0;  // active-task position (kinds 1, 2) or data block (4, 6)
  uint16_t Size = 0;
  int8_t Decimals = 0;
  uint32_t Address = 0;  // the stored offset; the bound address is in TTaskProgram::VarAddress
  uint16_t FieldNo = 0;
  uint8_t DimCount = 0;
  uint16_t DimRecord = 0;  // 1-based
};
constexpr size_t kProgVariableSize = 18;
TProgVariable DecodeProgVariable(const uint8_t* p);
void EncodeProgVariable(const TProgVariable& v, uint8_t* out);

// One dimension descriptor (12 bytes); a dimension record holds five (60).
struct TDimension {
  int32_t Low = 0;
  int32_t High = 0;
  uint16_t Stride = 0;
  uint16_t FieldStride = 0;
};
struct TDimRecord {
  std::array<TDimension, 5> Dims{};
};
constexpr size_t kDimRecordSize = 60;
constexpr int kMaxDimensions = 5;
TDimRecord DecodeDimRecord(const uint8_t* p);
void EncodeDimRecord(const TDimRecord& d, uint8_t* out);

// A 15-byte postfix expression item.
struct TExprItem {
  uint8_t Kind = 0;
  uint8_t Type = 0;
  int32_t N1 = 0;  // operator, built-in (low byte), variable, function (low 16 bits)
  int32_t N2 = 0;  // constant size, argument count, index count
  uint32_t Address = 0;  // offset of a constant in the work area
  uint8_t End = 0;
};
constexpr size_t kExprItemSize = 15;
TExprItem DecodeExprItem(const uint8_t* p);
void EncodeExprItem(const TExprItem& e, uint8_t* out);

// A 24-byte row of the function table.
struct TProgFunction {
  std::string Name;  // <= 16
  uint8_t ResultType = 0;
  uint16_t FirstStatement = 0;
  uint16_t FirstParam = 0;
  uint8_t Kind = 0;  // 1 a field function
  uint8_t Online = 0;
};
constexpr size_t kProgFunctionSize = 24;
TProgFunction DecodeProgFunction(const uint8_t* p);
void EncodeProgFunction(const TProgFunction& f, uint8_t* out);

// One entry of the value stack. In memory only.
struct TProgValue {
  uint8_t Storage = 0;
  uint8_t Type = 0;
  int32_t VarNo = 0;
  int32_t Size = 0;  // bytes (characters of a text) or remaining dimensions
  uint8_t* Address = nullptr;
  uint16_t FieldNo = 0;
  uint8_t TaskSlot = 0;
};

// A 10-byte statement.
struct TProgStatement {
  uint8_t Opcode = 0;
  uint16_t Target = 0;  // jump target or operand count
  uint16_t Unused = 0;
  int32_t FirstItem = 0;
  uint8_t Option = 0;
};
constexpr size_t kProgStatementSize = 10;
// The statements that keep a jump target: FOR and FORI their ENDFOR, IF where
// a false condition goes on, ELSE the statement after the conditional.
enum : uint8_t { kStFor = 1, kStFori = 2, kStEndFor = 3, kStIf = 4, kStElse = 5 };
TProgStatement DecodeProgStatement(const uint8_t* p);
void EncodeProgStatement(const TProgStatement& s, uint8_t* out);

// A 32-byte referenced-task row.
struct TProgTaskRef {
  std::string Name;    // <= 17
  int32_t Shift = 0;   // period shift in months
  std::string Period;  // <= 8
  uint8_t Position = 0;  // in ActiveTasks once bound
};
constexpr size_t kProgTaskRefSize = 32;
TProgTaskRef DecodeProgTaskRef(const uint8_t* p);
void EncodeProgTaskRef(const TProgTaskRef& r, uint8_t* out);

// A 27-byte text block: a check identifier and its text in the raw text.
struct TProgTextBlock {
  std::string Name;  // <= 20
  uint16_t Link = 0;
  uint16_t Start = 0;
  uint16_t Length = 0;
};
constexpr size_t kProgTextBlockSize = 27;
TProgTextBlock DecodeProgTextBlock(const uint8_t* p);
void EncodeProgTextBlock(const TProgTextBlock& t, uint8_t* out);

constexpr size_t kFieldCheckRowSize = 20;  // ten function numbers
constexpr size_t kDataBlockRowSize = 6;    // int32 address (0 stored), word size
constexpr size_t kSourceStampSize = 264;
constexpr int32_t kProgramImageSize = 15019;

// A text file a program opened (TFOPEN): the file with its lexer, and the
// code and message of its first failure (0: usable).
// The most text files a program holds at once (each takes a slot of its
// file table, and an open one a descriptor).
constexpr size_t kMaxProgramFiles = 1000;

struct TProgTextFile {
  TBufTextFile file;
  uint16_t code = 0;
  std::string message;
  // Which opening of the program this is (1, 2, ...): a handle met again
  // after a function ran names the same file only while this is the same.
  uint32_t serial = 0;
};

// What one run of the program (a section, a function the editor calls, the
// check of a record) ends with and the next must not see: RunProgram makes
// a fresh one at its start, so no flag waits for someone to clear it.
struct TRunState {
  uint8_t TestFlag = 1;  // TESTOK
  uint8_t HaltFlag = 0;  // the run was ended (HALT, EXIT, a failure)
  // A PRINT found no output file: the run ends after the statement.
  bool ProtocolUnusable = false;
  // Each statement the run executes is charged to the work under way: a
  // run without a protocol, and an on-line check, which has one the user
  // cannot stop it from.
  bool StatementsCharged = false;
};

struct TCallFrame {
  uint16_t Function = 0;
  uint16_t ReturnStatement = 0;
};

constexpr int kValueStackSize = 400;
constexpr int kMaxCallFrames = 10;
constexpr int kRightsSlots = 85;
constexpr int32_t kWorkAreaExtra = 5000;
// A vector slot in a data block is 18 bytes; its first four hold the handle
// (1-based index into VectorBuffers, 0 for a vector never filled).
constexpr int kVectSlotSize = 18;

struct TTaskProgram {
  // Stored fields of the program image.
  uint8_t Kind = 1;
  int32_t InitFirst = 0, InitLast = 0, RecordLast = 0;
  uint16_t InitDataOffset = 0;
  uint16_t TaskRefCount = 0, StatementCount = 0, Entry6Count = 0, FunctionCount = 0,
           VariableCount = 0, NamePoolSize = 0, DimRecordCount = 0;
  int32_t ItemCount = 0;
  uint16_t TextBlockCount = 0, RawTextSize = 0, FieldCheckCount = 0;
  int32_t WorkStoredSize = 0;
  uint16_t DataBlockCount = 0, Entry69Count = 0, InitDataSize = 0;
  int32_t EntryFunction = 0, ExitFunction = 0, KeyFunction1 = 0, KeyFunction2 = 0,
          KeyFunction3 = 0, DeleteFunction = 0;

  // Run-time fields.
  std::string Title;  // <= 17
  std::string SourceFile;  // the library and member it was loaded from, for messages
  std::string Member;  // the member alone, for messages that must stay short
  uint8_t FirstRecord = 0, Unattended = 0, ErrorsOnly = 0;
  bool AbortFlag = false;  // the user's abort key or the protocol's stop button
  uint8_t FieldCheckFlag = 0;  // an on-line field check is running
  uint8_t InInit = 0, InFinal = 0;
  TRunState Run;  // made afresh by each RunProgram
  uint8_t ErrorFlag = 0;  // the current record was found erroneous
  // Record statements: TOP and SETORDER let the next GETREC keep the record;
  // counters of GETREC, PUTREC and the exchange statements.
  uint8_t FirstGetRec = 0;
  int32_t GetRecCount = 0, PutRecCount = 0, ExchangeRecNo = 0, Exchanged = 0;
  std::string CheckId;    // <= 20
  int32_t FieldExitCode = 0;
  uint16_t NextStatement = 0;
  uint16_t ResultWord = 0;
  TProtokol* Protocol = nullptr;  // the program's protocol, owned by the run
  // The value of a function run by RunProgram (storage 3 in the work area).
  TProgValue Result;
  int32_t PollCounter = 0;
  uint8_t ChannelMask = 7;
  // Result area of the program function being run (RETURN stores there).
  uint8_t* ResultArea = nullptr;
  uint8_t ResultType = 0;

  // Sections.
  std::vector<TProgTaskRef> TaskRefs;       // row n at [n - 1]
  std::vector<TProgStatement> Statements;   // statement n at [n - 1]
  std::vector<TProgTextBlock> TextBlocks;
  std::vector<uint8_t> RawText;
  std::vector<std::array<uint16_t, 10>> FieldChecks;  // row n for task field n
  std::vector<std::string> SourceStamps;    // 264-byte stamps, kept unread
  std::vector<TProgFunction> Functions;   // function n at [n - 1]
  std::vector<TProgVariable> Variables;   // variable n at [n - 1]
  std::vector<uint8_t> NamePool;
  std::vector<TDimRecord> DimRecords;     // record n at [n - 1]
  std::vector<TExprItem> Items;           // item n at [n - 1]
  std::vector<std::vector<uint8_t>> DataBlocks;  // block n at [n - 1], never resized once bound
  std::vector<uint8_t> WorkArea;          // constants, then room for temporaries; never resized
  int32_t WorkLimit = 0;                  // stored size + 4999
  int32_t WorkTop = 0;                    // next free byte

  // Side arrays of the variables: the bound address, how many bytes lie
  // behind it, and the own block of variables that got storage at run time.
  std::vector<uint8_t*> VarAddress;
  std::vector<size_t> VarExtent;
  std::vector<std::unique_ptr<uint8_t[]>> VarOwnBlock;
  // How often each variable's own block was freed: a reference taken before
  // (a loop's variable) knows by it that its storage is gone, even where a
  // new block took the same address.
  std::vector<uint32_t> VarFrees;

  // Rights copies per active-task position (1..85); empty = none.
  std::array<std::vector<uint8_t>, kRightsSlots + 1> Rights;

  // Buffers of the vectors held in data blocks, by handle.
  std::vector<std::unique_ptr<TVectList>> VectorBuffers;

  // Saved records (MTSAVEREC): task number, slot and the copied bytes.
  struct TSavedRecord {
    uint16_t Task = 0;
    int32_t Slot = 0;
    std::vector<uint8_t> Bytes;
  };
  std::vector<TSavedRecord> SavedRecords;
  bool HasSavedList = false;
  // Text files by handle (slot n at [n - 1], nullptr a free slot) and the
  // program's last file error.
  std::vector<std::unique_ptr<TProgTextFile>> Files;
  uint32_t FileOpenings = 0;
  int32_t FileErrorCode = 0;
  std::string FileErrorMessage;
  // Output file of PRINT and NEWOUTFILE, kept apart from the swap files.
  std::unique_ptr<TBufTextFile> OutputFile;
  std::string OutputName;
  // Linked form parts (LINKSHTS), at most 20.
  std::vector<int32_t> LinkedParts;

  // Evaluation state.
  std::array<TProgValue, kValueStackSize + 1> Stack{};  // entries 1..400
  std::array<TCallFrame, kMaxCallFrames + 1> Frames{};  // frames 1..10
  uint16_t CallDepth = 0;

  // Makes the work area (stored constants + 5000 bytes) and the side arrays
  // for the variables present; used by the loader and the test builder.
  void PrepareRunStorage();
};

// The text "Interní chyba č.N v programu úlohy." in ErrorText (unless a text
// is already pending): a broken program ends its run, not the process.
void ProgramFault(uint16_t code);

// Name of variable n from the name pool; empty when it lies outside.
std::string GetVariableName(const TTaskProgram& p, int n);

// The vector a slot of 18 bytes designates; with Create a slot without
// handle gets a fresh empty vector. Nullptr for a bad handle or no slot.
TVectList* VectorOfSlot(TTaskProgram& p, uint8_t* slot, bool create);

}  // namespace qvo
