// Builds task programs in memory for tests: variables, dimension records,
// constants, data blocks and functions as rows of their stored layouts, and
// postfix expressions made of Lit/Var/Op/Builtin/Call items. Build places
// the rows into a TTaskProgram through the row codecs and binds the
// variables (data blocks, task records of the active tasks).
//
//   ProgramBuilder b;
//   int x = b.Variable("X", kTypeLong);
//   int e = b.Expr({b.Var(x), b.LitLong(2), b.Op(kOpMul)});
//   TTaskProgram p;  b.Build(p);
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lang/builtin_ids.h"
#include "lang/progtypes.h"

namespace qvo::testkit {

class ProgramBuilder {
 public:
  ProgramBuilder();

  // A data block of Size bytes; its number.
  int DataBlock(int size);
  // Count more data-block rows of Size bytes in the member only (after the
  // blocks above; the builder holds no bytes for them); the first one's number.
  int DeclaredBlocks(int count, uint16_t size);
  // A variable at offset 0 of data block Block (a declared one too).
  int BlockVariable(int block, const std::string& name, uint8_t type, int size,
                    std::vector<std::pair<int32_t, int32_t>> dims = {});
  // A variable in data block 1 (grown as needed) of storage kind 4 (or 6 for
  // read-only initial data); Size 0 takes the type's size (256 for text).
  // Dims gives the low and high bound of each dimension.
  int Variable(const std::string& name, uint8_t type, int size = 0,
               std::vector<std::pair<int32_t, int32_t>> dims = {}, uint8_t storage = kStoreDataBlock);
  // A variable bound to a field of active task Slot: the value at Offset of
  // its record buffer, task item FieldNo. Size 0 takes the type's size.
  int TaskField(const std::string& name, uint8_t type, uint8_t slot, uint16_t fieldNo, uint32_t offset,
                int size = 0, std::vector<std::pair<int32_t, int32_t>> dims = {});
  // A variable without storage (kind 5), as dynamic arrays start.
  int Unallocated(const std::string& name, uint8_t type, int size = 0,
                  std::vector<std::pair<int32_t, int32_t>> dims = {});
  // A function; its number. Online: a field check that runs on every move
  // off its field, not only on Enter.
  int Function(const std::string& name, uint8_t resultType, uint16_t firstStatement, uint16_t firstParam,
               uint8_t kind = 0, uint8_t online = 0);

  // Constants (kind 3 items) placed into the work area.
  TExprItem LitLong(int32_t v);
  TExprItem LitReal(double v);
  TExprItem LitSgle(float v);
  TExprItem LitDble(double v);
  TExprItem LitExtn(long double v);
  TExprItem LitComp(int64_t v);
  TExprItem LitText(const std::string& cp1250);
  TExprItem LitBool(bool v);
  TExprItem LitDate(int32_t dayNumber);
  TExprItem Lit(uint8_t type, const std::vector<uint8_t>& bytes);
  TExprItem Var(int n, int indexes = 0) const;
  static TExprItem Op(int code);
  static TExprItem Builtin(TBuiltin function, int argc, uint8_t type = 0);
  TExprItem Call(int function, int argc) const;
  // Appends the items as one expression (end flag on its last); the number
  // of its first item.
  int Expr(std::vector<TExprItem> items);

  // Bytes of data block 1 (initial data placed there by tests).
  std::vector<uint8_t>& Block(int n) { return blocks_[size_t(n) - 1]; }

  void Build(TTaskProgram& p) const;

  // --- The stored member (program kind, header, image, 15 sections). In a
  // member a task-field variable's slot is the number of its referenced-task row.
  int TaskRef(const std::string& name, int32_t shift = 0, const std::string& period = "");
  // A statement; its number. Jump targets can be set later (labels).
  int Statement(uint8_t opcode, uint16_t target = 0, int32_t firstItem = 0, uint8_t option = 0);
  void SetTarget(int statement, uint16_t target);
  int StatementCount() const { return int(statements_.size() / kProgStatementSize); }
  void TextBlock(const std::string& name, const std::string& text, uint16_t link = 0);
  void FieldCheckRow(const std::vector<uint16_t>& functions);
  // Bytes copied into data block 1 at Offset when the program is loaded.
  void InitialData(uint16_t offset, const std::vector<uint8_t>& bytes);
  void Sections(int32_t initFirst, int32_t initLast, int32_t recordLast);
  void Events(int32_t entry, int32_t exit, int32_t key1 = 0, int32_t key2 = 0, int32_t key3 = 0, int32_t del = 0);
  // The member's bytes.
  std::vector<uint8_t> Member() const;
  // Knobs for damaged members.
  uint16_t formatWord = 0x0031;
  uint16_t imageSize = 15019;
  uint8_t kind = 1;
  uint16_t entries8 = 0, symbolStates = 0, sourceStamps = 0;
  int entries6 = 0, entries69 = 0;

 private:
  struct VarSpec {
    std::vector<uint8_t> row;  // 18 bytes
  };
  int AddVariable(const std::string& name, uint8_t type, int size, uint8_t storage, uint8_t slot,
                  uint32_t offset, uint16_t field, const std::vector<std::pair<int32_t, int32_t>>& dims,
                  int elementSize);
  std::vector<uint8_t> variables_, dims_, items_, functions_, names_, work_;
  std::vector<std::vector<uint8_t>> blocks_;
  int declaredCount_ = 0;
  uint16_t declaredSize_ = 0;
  int varCount_ = 0, dimCount_ = 0, itemCount_ = 0, functionCount_ = 0;
  std::vector<uint8_t> varTypes_;
  std::vector<uint8_t> taskRefs_, statements_, textBlocks_, rawText_, fieldChecks_, initData_;
  int taskRefCount_ = 0, textBlockCount_ = 0, fieldCheckCount_ = 0;
  uint16_t initOffset_ = 0;
  int32_t initFirst_ = 1, initLast_ = 0, recordLast_ = 0;
  std::array<int32_t, 6> events_{};
};

}  // namespace qvo::testkit
