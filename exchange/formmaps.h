// The tasks the statement editor works with, their form parts in the form
// library with editor-wide page numbers, and the form maps (".wpo") that
// place the record's fields on the pages.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "formlib/kzor32.h"

namespace qvo {

struct TTaskRec;

constexpr int kMaxFormParts = 20;

struct TFormPart {
  int32_t Handle = 0;
  int32_t Pages = 0;
};

// One listed task. The editor's own members follow the ones filled here.
struct TFormTaskEntry {
  int32_t TaskNo = 0;        // in ActiveTasks, 1-based
  uint32_t FormHandle = 0;   // the single form part; 0 for several parts or none
  std::array<TFormPart, kMaxFormParts> Parts{};
  uint32_t PartCount = 0;    // 0 for a single-part entry
  int32_t FirstPage = 0;     // editor-wide, 1-based
  int32_t PageCount = 0;
  std::string Name;          // form name without extension, upper case (<= 32)
  // Editor state.
  int32_t FieldBase = 0;
  uint8_t HasEditable = 0;
  uint8_t EditableBefore = 0, EditableAfter = 0;
  std::string CheckReport;
};

// Modes: 1 and 3 the generic record editor (the current task alone), 2 the
// statement editor.
enum : uint8_t { kEditorModeRecords = 1, kEditorModeStatements = 2, kEditorModeRecords3 = 3 };

// The tasks of the editor: in modes 1 and 3 the current task; otherwise
// every active task with a form archive, in order, each put into the
// permanently maximised state.
void ListEditorTasks(uint8_t mode, std::vector<TFormTaskEntry>& list);
// The base folder the form library strips from names in an open archive:
// the user folder, where the archives lie, so that a part the library does
// not find is named at a place of this system.
std::string FormBaseFolder();

// Opens one form part in the form library: 0 with the form's handle and
// page count, else the library's result. Window: the program's window the
// form is measured on (KzorWindowOf; may be null).
using TFormPartOpener = std::function<int32_t(int32_t& handle, KzorWindow* window, const std::string& archive,
                                               const std::string& part, int32_t& pages)>;
// Empty: the form library's own open (tests may put another one in).
TFormPartOpener& FormPartOpener();

// Opens the form parts of the listed tasks and numbers their pages one
// after another (TotalPages: the editor's page total). A statement of
// several parts (the respondent's "Vykazy" list in an individual
// distribution) opens each part from the respondent's archive and reads its
// map from the user folder. In modes 1 and 3, or Formless, nothing is
// opened. False with ErrorText at the first failure.
bool OpenStatementForms(uint8_t mode, KzorWindow* window, int32_t& totalPages, bool formless,
                        std::vector<TFormTaskEntry>& list);

// The same for entries From.. of the list (1-based), whatever the mode,
// their pages numbered on after TotalPages.
bool OpenEntryForms(KzorWindow* window, int32_t& totalPages, std::vector<TFormTaskEntry>& list, size_t from);

// Makes the task of entry I (1-based) current; 1, or 0 with the task
// layer's failure moved into ErrorText.
int ActivateListedTask(const std::vector<TFormTaskEntry>& list, int i);

// The variant-letter rule of place names: OA101AR01S01 -> OA101R01S01,
// VA123X01 style names lose the fourth character from the end. True when
// the name changed.
bool NormalizePlaceName(std::string& name);

// Reads the form map MapName (".wpo" added when it has no extension,
// resolved against the task's folder) into the task's place table, page
// numbers shifted by PageOffset, and binds the places to the record's
// fields. Failures: "Chybí soubor ..." and the second map of an insert
// sheet in DataErrorText; unreadable items and places without a field in
// ErrorText. A later part of one statement (LaterPart) adds its places to
// the map the earlier parts gave the current sheet: the parts together are
// the sheet's one map.
void ReadFormMap(TTaskRec* task, std::string_view mapName, int pageOffset, bool laterPart = false);

}  // namespace qvo
