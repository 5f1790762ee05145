// The statement-entry controller: the object behind the statement editor.
// It owns the tasks whose statement parts are edited together, the table of
// all form pages over them, the field groups (the repeated rows of a
// section), the statement navigator model and the action list, and answers
// the editor window through a record of callbacks. It draws nothing itself:
// the window paints through it and the form library shows the field texts
// the controller writes.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "editor/editorcommands.h"
#include "editor/kodqvo.h"
#include "exchange/formmaps.h"
#include "tasks/itemnames.h"

namespace qvo {

class TDataINavigSupp;

// The field number a move gives when the window must switch the page first.
constexpr uint16_t kSwitchPageFirst = 0xFFFF;

struct TEditorPage {
  int32_t Entry = 0;                    // 1-based task entry
  int32_t FirstField = 0, LastField = 0;  // places of the entry's task on the page
  int32_t FirstGroup = 0, GroupCount = 0;
  int32_t FormHandle = 0;
  int32_t PageInPart = 0;
};

struct TFieldGroup {
  int32_t FirstField = 0;
  int32_t RowLength = 0;
  int32_t RowCount = 0;
  int32_t ShownRow = 0;  // 0 until first used (treated as 1)
  int32_t SavedRow = 0;  // while printing
  float TurnerX = 0, TurnerY = 0;
  int32_t Link = 0;      // groups with one non-zero link show one row
};

// The controller's state of a task entry beside the form-map members.
struct TEntryState {
  bool Prepared = false;
  int32_t SavedRecNo = -1;
  bool MayLeave = false;
};

struct TActionLine {
  std::string Text;  // form name "|" hint
  int Command = 0;
};

// The move callback's record (member 1).
struct TFieldMove {
  int16_t Command = 0;
  uint16_t Field = 0;     // in: the target of 291; out: 0 none, kSwitchPageFirst
  bool CodeList = false;
  int FontSize = 10;
  int32_t PageToShow = 0;  // 0 = stay
  uint8_t* InFlag = nullptr;
  uint8_t* Value = nullptr;
  float Height = 0, Width = 0;
  float Top = 0, Left = 0;  // in: the point of a click; out: the field's rectangle
  std::string Picture;
  int TypeCode = 0;
  int32_t Length = 0;  // out: the field's bytes (a text field's editor writes no more)
  int Decimals = 0;    // out: a number field's own places after the point
};

// The field-exit callback's record (member 4).
struct TFieldExit {
  int16_t Command = 0;
  int32_t Field = 0;
  bool Changed = false;
  int32_t FieldId = 0;       // 10000 and above: a text, not a field
  int32_t TargetField = 0;   // out
  int32_t Page = 0;          // out
  int32_t GroupRow = 0;      // out: group in the high word, row in the low word
  bool Refresh = false;      // out
};

// Refusals of a record action.
enum : int { kRefuseNone = 0, kRefuseIdentIncomplete = 1, kRefuseSaveFailed = 2, kRefuseDelete = 3,
             kRefuseCreate = 4 };

// Record actions: 0 refresh, 1 first, 2 previous, 3 next, 4 last, 5 the
// navigator's request, 6 the navigator's order changed, 7 new, 8 delete,
// 9 the navigator follows the record.
struct TRecordAction {
  int Action = 0;
  bool Modified = false;      // var
  int32_t TargetField = 0;    // out
  int32_t CurrentPage = 0;    // out
  int Refusal = kRefuseNone;  // out
  bool Close = false;         // out
};

struct TPageTurner {
  bool Visible = false;
  int32_t Group = 0;
  int32_t RowCount = 0;
  float X = 0, Y = 0;
  int32_t Link = 0;
};

// The page-switch callback's record (member 10).
struct TPageSwitch {
  bool Modified = false;       // var
  std::string TaskName;        // out, <= 32
  float Height = 0, Width = 0; // out, millimetres
  std::vector<TPageTurner> Turners;  // out: one per group of the page
  int32_t Page = 0;            // var
};

struct TEndQuestion {
  int16_t Command = 0;
  bool Modified = false;  // var
  int ChosenTask = 0;     // out
  bool MayEnd = false;    // out
};

struct TEditorCommandResult {
  bool RecordChanged = false;  // the panel re-enters the record
  bool Restart = false;        // the editor ends and is opened again
};

// The record of the controller's operations that the window copies when it
// is built. Every member is set while the controller exists.
struct TDataEditCallbacks {
  std::function<void(TFieldMove&)> MoveField;
  std::function<TEditorCommandResult(int command, bool& modified)> Command;
  std::function<bool(int field, const std::string& text, int errorCode)> ValidateField;
  std::function<void(TFieldExit&)> FieldExit;
  std::function<void(int field)> FieldLeaving;
  std::function<void(int field)> FieldEntered;
  std::function<void()> InvalidInput;
  // Group, direction (<0 previous, >0 next, 0 the row given), out first
  // field, var row.
  std::function<void(int group, int direction, int32_t& firstField, int32_t& row)> GroupRow;
  std::function<void(TRecordAction&)> RecordAction;
  std::function<void(TPageSwitch&)> SwitchPage;
  std::function<void(TEndQuestion&)> EndQuestion;
  // The painter (opaque) and the negated scroll positions in pixels.
  std::function<void(void* canvas, int x, int y)> PaintPage;
  // The point in millimetres; out title and text.
  std::function<bool(float x, float y, std::string& title, std::string& text)> LocalHelp;
  // Whether the current field has a code list (InfoOnly: nothing is
  // prepared); out its columns, order (1 by code, 0 by text), whether the
  // order may be reversed, and the picker's caption.
  std::function<bool(bool infoOnly, int& columns, int& order, bool& reverseAllowed, bool& flag,
                     std::string& caption)>
      CodeList;
  // The rows of the list prepared last (a row: one text per column); see
  // editor/codelist.h.
  std::function<bool(std::vector<std::string>& row, bool& atStart)> FetchPrevious;
  std::function<bool(std::vector<std::string>& row, bool& atEnd)> FetchNext;
  std::function<bool(int order, int& keyColumn, std::vector<int>& widths, std::vector<std::string>& row)>
      DescribeOrder;
  TDataINavigSupp* Navigator = nullptr;
  const std::vector<TActionLine>* Actions = nullptr;
};

// The editor window as the controller sees it. The Qt layer installs a
// factory that builds it on the main window's panel; tests install a
// recording one.
class TEditorWindow {
 public:
  virtual ~TEditorWindow() = default;
  // The window the form library measures on (may be null).
  virtual KzorWindow* FormOwner() { return nullptr; }
  // Pages and page turners for the totals of the statement.
  virtual void SetupPages(int pageTotal, int groupTotal) = 0;
  virtual void CreateFieldEditors() = 0;
  // The main window is told the editor is busy, the header shows the task's
  // name and the panel shows page 1.
  virtual void Start(const std::string& taskName) = 0;
  virtual void Show() {}
  virtual void Repaint() {}
  // A command posted to the form panel (285 ends the editor).
  virtual void PostCommand(int command) = 0;
  virtual void SetBusy(bool /*on*/) {}
  // The editor closes from outside (the program ends): the text typed in the
  // current field goes into the record as leaving the field takes it.
  virtual void TakeFieldText() {}
};
using TEditorWindowFactory =
    std::function<std::unique_ptr<TEditorWindow>(void* hostPanel, const TDataEditCallbacks& callbacks)>;
TEditorWindowFactory& EditorWindowFactory();

// What the task program tells the editor beyond its functions: the link
// table of the field groups (a list of group numbers, 0 separates the
// links), the item its record-entry function asks for, the code a field
// was left with. Empty members: no links, the on-line program's own result
// word as the request, nothing told.
struct TEditorProgramPort {
  std::function<std::vector<int32_t>()> GroupLinks;
  std::function<TTaskItemNo()> RequestedItem;
  std::function<void()> ClearRequestedItem;
  std::function<void(int code)> SetMoveCode;
};
TEditorProgramPort& EditorProgramPort();

class TDataEditor {
 public:
  TDataEditor();
  ~TDataEditor();
  TDataEditor(const TDataEditor&) = delete;
  TDataEditor& operator=(const TDataEditor&) = delete;

  void* HostPanel = nullptr;
  uint8_t Mode = kEditorModeStatements;
  int32_t CurrentEntry = 0;
  int32_t CurrentPage = 0;
  int32_t CurrentField = 0;
  int16_t PendingMoveKey = 0;
  std::unique_ptr<TEditorWindow> Window;
  std::vector<TFormTaskEntry> Entries;  // entry i at [i - 1]
  std::vector<TEntryState> States;
  std::vector<TEditorPage> Pages;       // page i at [i - 1]
  std::vector<TFieldGroup> Groups;      // group i at [i - 1]
  std::string Legend;                   // the legend of the field being written
  static constexpr size_t kLegendSize = 4096;
  // A field of the open forms as last written.
  struct TFieldTextSlot {
    // The library's field table and number, so that rewriting a page's
    // texts needs no lookups.
    void* Table = nullptr;
    int32_t Number = 0;
    // What the field shows: the text and the legend ("" none) of the last
    // write the library took.
    bool Written = false;
    std::string Text, Legend;
  };
  using TFieldTextKey = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t>;  // form, page, object, row, column
  // Every field written, emptied whenever page tables are built, as forms
  // open then.
  std::map<TFieldTextKey, TFieldTextSlot> FieldTextSlots;
  // While the texts are set aside: each field written meanwhile as it was
  // before its first write.
  std::optional<std::map<TFieldTextKey, TFieldTextSlot>> TextsAside;
  std::unique_ptr<TDataINavigSupp> Navigator;
  std::vector<TActionLine> Actions;
  bool MayCreateDelete = false;
  bool NewRecordMode = false;
  // The new statement as it was started (its fields and IN flags): one
  // whose typing was all taken back holds nothing to write.
  std::vector<uint8_t> NewStatementImage;
  bool NewStatementBegun = false;  // set by RememberNewStatement
  bool KeepPosition = false;
  bool DynamicForms = false;
  std::vector<TStatementCode> StatementCodes;
  bool StatementCodesRead = false;
  bool FormSwap = false;
  TDataEditCallbacks Callbacks;

  int EntryCount() const { return int(Entries.size()); }
  int PageCount() const { return int(Pages.size()); }
  int GroupCount() const { return int(Groups.size()); }
  TFormTaskEntry& Entry(int i) { return Entries[size_t(i - 1)]; }
  TEntryState& State(int i) { return States[size_t(i - 1)]; }
  TEditorPage& Page(int i) { return Pages[size_t(i - 1)]; }
  TFieldGroup& Group(int i) { return Groups[size_t(i - 1)]; }

  // Opening from the window on (the steps after the action list).
  bool OpenRest();
  // Opening steps, exposed for the tests of their parts.
  bool BuildFieldGroups(int firstPage);
  // False with ErrorText when a place of the task lies on no page of its
  // entry's form.
  bool BuildPageTable();
  void SetEditableNeighbours();
  void RebuildPageTables();

  // Field moves and texts.
  void MoveField(TFieldMove& m);
  void SwitchPage(TPageSwitch& s);
  void ChangeGroupRow(int group, int direction, int32_t& firstField, int32_t& row);
  // Group number, row, or 0 and 0.
  std::pair<int, int> FindFieldGroup(int32_t place);
  bool IsFieldReadOnly(int32_t place);
  void WriteFieldText(int32_t place, int page);
  // The text the form shows in a place for the current record's value.
  std::string FieldFormText(int32_t place);
  // Gives the rows-empty answer.
  bool UpdatePageFieldTexts(int page = 0);
  // The screen and the printed or exported sheets share the form's texts:
  // a print or an export sets the screen's texts aside before it writes
  // other rows into the form, and gives every field it wrote the text it
  // had back when it ends (a field never written before gets a blank).
  void SetTextsAside();
  void GiveTextsBack();
  // Whether row Row of group G has a place that takes input and holds a value.
  bool GroupRowHoldsValue(int g, int row);
  // The editor page of a place of the current entry's task.
  int PageOfPlace(int32_t place);

  // Records.
  void PrepareEntry(bool& failed, bool& noRecord);
  // False when a write was refused or a data error stopped it; a refused
  // write leaves its entry in Refused.
  bool SaveAllEntries(bool modified, int* refused = nullptr);
  void FieldExit(TFieldExit& e);
  void RecordAction(TRecordAction& a);
  void EndQuestion(TEndQuestion& q);
  void LeaveEntry(int entry, bool keepProgram);
  // Leaves every entry still prepared and clears the editor-active flag:
  // however the editor ends, the tasks are left as its opening found them.
  void LeavePreparedEntries();

  // Commands.
  TEditorCommandResult RunEditorCommand(int command, bool& modified);
  void SwapDynamicForms();

  // Printing.
  void PrintStatement();
  int32_t PrintPageRange(int first, int last, const std::string& printer);
  void PrintStatementComments();
  // The key the current statement's comment is filed under: the set's first
  // task's name and the statement's identifier, from whichever task's page.
  std::string StatementCommentKey() const;

  bool SelectEditorTask(int entry);
  // Puts every further entry's task on the first entry's statement (the
  // record of the same identifier), or on a blank record of that identifier
  // where the task holds none yet; called after every move of the first
  // entry's record, so that what is typed on any page goes to the statement
  // shown.
  void KeepSetInStep();
  void ShowEntryMessages(const std::string& caption, bool viewer, bool& shown);
  void RunEntryExitFunctions(bool entry, const std::string& caption);

 private:
  void BindCallbacks();
  bool NavigateRecord(int action, int entry);
  void RecordMove(int action);
  void AfterMove();
  // False when a deletion was refused (told): nothing more is deleted.
  bool DeleteInAllEntries();
  void RememberNewStatement(const TDataComplex* c);
  bool NewStatementUntouched(const TDataComplex* c) const;
  bool WriteChangesBeforeDelete();
  void CopyRespondentField(int32_t dbField);
  // The first place from From towards To that takes input; with ShownRows a
  // place in a block of repeated rows counts only in the row on display.
  int32_t NextEditable(int32_t from, int32_t to, int step, bool shownRows = false);
  // Whether place K lies in a row of repeated rows that is not on display.
  bool InHiddenRow(int32_t k);
  void EnterField(int32_t o, TFieldMove& m);
};

// What the editor's commands hand to other windows and models; the program
// fills them as they exist (empty: the command does nothing).
struct TEditorCommandHooks {
  std::function<void(const std::vector<std::string>& statementKeys, void* owner)> ExportStatements;  // 304
  std::function<void(bool all)> ShowRecordOverview;  // 314, 317
};
TEditorCommandHooks& EditorCommandHooks();

// The forms of a statement whose forms follow its identifier: the part
// names and their form maps (memory texts), and the parts opened as entry
// 1's forms with their page counts. False with ErrorText.
bool LoadDynamicForm(TDataEditor& editor, const std::string& identText, std::vector<std::string>& parts,
                     std::vector<std::string>& maps);
bool ReopenDynamicForms(TDataEditor& editor, const std::vector<std::string>& parts, std::vector<int>& pageCounts);

// The printed lines of a statement's comment.
std::vector<std::string> StatementCommentLines(std::string_view text);

// The task's right to delete records.
bool DeleteAllowed(const TTaskRec& task);

// The one controller of the process, nullptr while none exists.
TDataEditor* DataEditor();

// Opens the editor on the host panel (the respondent flag, or true when the
// main window reopens it, as KeepPosition). Failures are shown and the main
// window is told the editor closed.
void OpenDataEditor(void* hostPanel, bool keepPosition);
// Frees the controller (its window and every open form) and pumps messages.
void CloseDataEditor();
bool DataEditorExists();

// Installs the editor into the shell's editor port, the status line's
// reader and the task layer's ports; HostPanel gives the main window's
// panel the window is built on.
void InstallEditorPorts(std::function<void*()> hostPanel);

}  // namespace qvo
