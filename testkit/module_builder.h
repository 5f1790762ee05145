// Builds task module members (type 4, kind 8 full or kind 9 reduced) for
// tests, written from the member's tables and independently of the reader in
// tasks/: block 1 (70, 267 and three counts), the identification items,
// symbol states and source stamps, the 267-byte module header, then every
// further block as n x s bytes followed by its CRC (little-endian; blocks
// of no bytes are left out). The description comes from a TaskBuilder; the
// other blocks from the fields below.
//
//   TaskModuleBuilder m;
//   m.moduleName = "a";
//   m.description.Field("ICO", 'C', 8);
//   std::string full = m.Member(8);  // add it to a TlbBuilder under Period + ".a"
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/task_builder.h"

namespace qvo::testkit {

// The 16-bit CRC of the blocks, computed here on its own (polynomial 0x1021,
// start 0, each byte shifted into the low end).
uint16_t ModuleCrc16(const std::string& data);

struct ModuleLinkedTask {
  std::string name;
  int32_t periodOffset = -32768;  // -32768: the linked task has no period
  uint8_t flag = 1;
};

struct ModuleKey {
  std::string description;  // <= 59
  uint8_t length = 0;
  uint8_t duplicates = 0;
};

struct ModuleLinkField {
  std::string name;  // <= 30
  uint16_t linkNo = 0;
};

struct ModuleLinkDep {
  uint16_t item = 0;
  char type = 'C';
  uint8_t source = 1;  // 1 record buffer, 2 relation buffer
  int32_t sourceOffset = 0;
  uint16_t sourceAdd = 0;
  int32_t targetOffset = 0;
  uint16_t length = 0;
};

struct ModuleLabel {
  uint16_t element = 0;
  std::string text;
};

// An insert sheet: its own masks, Z items with base tables (reduced
// modules) and form-map names.
struct ModuleSheet {
  std::string in2Mask, mask2;
  std::vector<std::string> zItems;      // 11-byte entries
  std::vector<std::string> baseTables;
  std::vector<std::string> formNames;   // 31-byte entries
  std::vector<std::string> formPlaces;  // 28-byte entries (empty: zeros)
  std::array<int32_t, 2> formMapStamp{};
};

// Bytes written over an item record of the description (fields the
// TaskBuilder leaves at zero, e.g. a relation item's linked field number).
struct ModuleRecordPatch {
  uint16_t item = 0;
  int offset = 0;
  std::string bytes;
};

class TaskModuleBuilder {
 public:
  TaskBuilder description;
  std::vector<ModuleRecordPatch> recordPatches;
  // The description as written: built, then patched.
  void BuildDescription(TTaskDescription& d) const;

  // Header.
  std::string moduleName;       // <= 17
  int32_t ssdText = 0, ssdTextLen = 0;
  int32_t ssdStart = 0, ssdLength = 0;
  std::string validityPeriod, translationPeriod;
  uint16_t programSection = 0;
  int32_t optionWord = 0;
  uint8_t linkOptA = 0;
  int16_t runOptionA = 0, runOptionB = 0;
  uint8_t refreshAll = 1;
  int32_t recordLength = -1;    // -1: as the description gives it (at least 21)
  int32_t relBufferLen = -1;    // -1: as the description gives it
  char syncLetter = ' ';
  uint8_t syncIndexNo = 1;
  std::string identDef;
  uint8_t identFlag = 0;
  std::array<int32_t, 2> formMapStamp{};

  // Blocks.
  std::vector<std::array<int32_t, 2>> identItems;  // block 2
  std::vector<std::string> symbolStates;           // block 3: 37-byte entries
  std::vector<std::string> sourceStamps;           // block 4: 264-byte entries
  std::vector<ModuleLinkedTask> linkedTable;       // block 6
  std::vector<uint16_t> linkedList;                // block 7
  std::vector<std::string> texts;                  // blocks 10, 11
  std::vector<std::string> editorCommands;         // block 14: 112-byte entries
  std::string editorTexts;                         // block 15
  std::vector<std::string> fieldTexts;             // block 16
  std::vector<ModuleLinkField> linkFields;         // block 17
  std::vector<ModuleLinkDep> linkDeps;             // block 18
  std::vector<ModuleKey> keys;                     // block 20
  std::string in2Mask, mask2;                      // blocks 21, 22
  std::vector<std::string> zItems;                 // block 23: 11-byte entries (kind 9)
  std::vector<std::string> baseTables;             // block 24 (kind 9)
  std::vector<std::string> formNames;              // block 25: 31-byte entries (own form map)
  std::vector<std::string> formPlaces;             // block 26: 28-byte entries (empty: zeros)
  std::vector<std::string> formLevels;             // block 27: 18-byte entries (empty: zeros)
  std::vector<std::string> legendColumns;          // block 28: 40-byte entries
  std::vector<ModuleLabel> labels;                 // blocks 12, 13
  uint8_t labelMode = 0;
  // Insert sheets chosen by a CASE field (blocks 29, 30).
  uint16_t caseFieldNo = 0;
  std::string caseFieldName;
  uint8_t caseFlag = 0;
  uint16_t caseItemNo = 0;
  std::vector<std::string> caseValues;  // one 'C' item per sheet
  std::vector<ModuleSheet> sheets;
  // The CASE value vector's contents: per item a length byte (data + 1),
  // the type letter and the data.
  std::string CaseContents() const;

  // Record length and relation buffer length that the member will carry.
  int32_t RecordLength() const;
  int32_t RelBufferLength() const;

  // The member's data for kind 8 or 9.
  std::string Member(uint8_t kind) const;
  // Only the 267-byte header.
  std::string Header(uint8_t kind) const;

  // The member name: Period + "." + module name.
  std::string MemberName(const std::string& period) const { return period + "." + moduleName; }
};

// A block: the bytes and their CRC.
std::string ModuleBlock(const std::string& bytes);

}  // namespace qvo::testkit
