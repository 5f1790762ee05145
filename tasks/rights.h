// Access rights: the rights file ".tka" of a task (per user group two task
// flags and four rights per field), its rules file ".rgl" that takes rights
// away from groups, and the rights of the user's group computed for an
// active task (GroupRights and one byte per task item in ItemRights).
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tasks/taskdef.h"

namespace qvo {

// The program's own exception; the rights reader leaves its steps with it.
class EChyba : public std::runtime_error {
 public:
  explicit EChyba(const std::string& cp1250Message) : std::runtime_error(cp1250Message) {}
};
// Nothing for an empty text; else raises EChyba with Text + " <" + Detail + ">".
void RaiseChyba(std::string_view text, std::string_view detail);

// Rights bits of a field nibble and of the task flags.
enum : uint8_t { kRightRead = 1, kRightExport = 2, kRightWrite = 4, kRightImport = 8 };
enum : uint8_t { kTaskMayAppend = 1, kTaskMayDelete = 2 };
constexpr uint8_t kRelationItemBit = 0x80;

// Reads the rights file of task Name (empty: the task held in Info itself)
// into the rights part of Info. The task's own missing file is created
// empty; a linked task's missing file counts as empty and is not created.
// Failures stay in ErrorText (with their detail in angle brackets).
void NactiSouborOchran(std::string_view name, TTaskInfo& info);
// Applies the rules file beside Path to the group records of Info; shows its
// own failure (unless ShowFailure is false: a file already shown at the
// activation) and empties ErrorText.
void ReadRightsRules(std::string_view path, TTaskInfo& info, bool showFailure = true);
// The field names of a rights file to their numbers, a name given twice to
// the number of its first entry.
using TFieldNumbers = std::unordered_map<std::string, uint16_t>;
TFieldNumbers FieldNumbersOf(const std::vector<TRightsName>& names);
// Clears Bits in the nibble of field FieldNo (0: the field named FieldName,
// nothing when there is none) of group record GroupIndex (0-based).
void ClearFieldRight(TTaskInfo& info, size_t groupIndex, uint16_t fieldNo, std::string_view fieldName,
                     uint8_t bits);
void FreeRights(TTaskInfo& info);
// Frees ItemRights, ItemNames and the item map of a task.
void FreeItemRights(TTaskRec* task);
// GroupRights, ItemRights and ItemNames of a task. Failures in ErrorText.
void ComputeTaskRights(TTaskRec* task);

// Whether the user's group may read the whole record identifier of the
// task: the read right on every field of the identifier. A task without
// computed rights, and a part of the identifier that is a text of its own,
// refuse nothing.
bool MayReadWholeIdent(TTaskRec* task);

// The group record's name, flags and the nibble of field N (1-based).
std::string RightsGroupName(const std::vector<uint8_t>& record);
uint8_t FieldNibble(const std::vector<uint8_t>& record, uint16_t fieldNo);

}  // namespace qvo
