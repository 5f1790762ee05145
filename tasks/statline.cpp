/*
 * Builds the three status line sections from the state of one task and of the statement editor. A
 * snapshot of the record position is taken from the task's complex or, failing that, its table
 * cursor, and its text is kept in PositionText between calls. The length of that text decides how
 * much room the status text gets, so the position and status routines call each other until the
 * length settles. Section 3 is composed at fixed character positions.
 */
#include "tasks/statline.h"

#include "common/helpline.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "platform/cp1250.h"
#include "tasks/attach.h"

namespace qvo {

std::string PositionText;
std::function<TEditorStatus()> EditorStatusReader;

namespace {

TEditorStatus Editor() { return EditorStatusReader ? EditorStatusReader() : TEditorStatus{}; }

// Where the task's data stand: its complex, or the cursor of its table.
struct TDataPosition {
  bool open = false;
  int32_t recNo = 0, count = 0;
  bool isNew = false;
  int key = 0;
};

TDataPosition DataPosition(const TTaskRec* task) {
  TDataPosition p;
  if (!task) return p;
  // An open complex wins over the table cursor; with neither, the defaults stay and open is false.
  if (task->Complex && task->Complex->FileBlock) {
    const TDataComplex* c = task->Complex.get();
    // Deleted records keep their place in the file; the number and the count
    // are of those a user can still reach.
    p = {true, LiveRecOrdinal(c), LiveRecCount(c), c->State == 3 || c->State == 4, c->KeyNo};
  } else if (const TDbfHandle* h = TaskTable(*task); h && h->Cursor.Table) {
    // A table keeps its deleted records in place too; the cursor passes
    // them by, and so do the number and the count.
    const TDbfCursor& cur = h->Cursor;
    TDbfTable& table = *cur.Table;
    const int32_t recNo = cur.Record.RecNo;
    // With 2 deleted records before it, record 10 shows as 8; a number below 1 passes through
    // unchanged.
    p = {true, recNo >= 1 ? recNo - table.DeletedRecordsBefore(recNo) : recNo,
         table.RecordCount - table.DeletedRecordCount(), cur.Record.State == 3 || cur.Record.State == 4,
         cur.CurrentIndexNo};
  }
  return p;
}

bool HasComplex(const TTaskRec* task) { return DataPosition(task).open; }

bool AnyDataOpen() { return !OpenComplexes.empty() || OpenTaskTableCount() != 0; }

// Writes Piece into Text from 1-based Position on, never lengthening it.
void Overlay(std::string& text, size_t position, const std::string& piece) {
  for (size_t i = 0; i < piece.size() && position - 1 + i < text.size(); ++i) text[position - 1 + i] = piece[i];
}

// Fills exactly two positions: 0 gives blanks, 7 gives "X7", 12 gives "12", and from 100 on only
// the first two digits remain.
std::string KeyText(int key) {
  if (key <= 0) return "  ";
  if (key < 10) return "X" + std::to_string(key);
  return std::to_string(key).substr(0, 2);
}

// The part of Text between From and To loses its first Cut characters and
// gets "..." in front.
void ShortenPart(std::string& text, std::string_view from, std::string_view to, size_t cut) {
  size_t s = text.find(from);
  if (s == std::string::npos) return;
  s += from.size();
  size_t e = text.find(to, s);
  if (e == std::string::npos) e = text.size();
  const size_t n = std::min(cut, e - s);
  text.replace(s, n, "...");
}

}  // namespace

void ShowRecordPosition(TTaskRec* task) {
  if (!HasComplex(task)) {
    PositionText.clear();
    SetStatLineSection(1, "");
    SetStatLineSection(3, "");
    return;
  }
  if (!task->Ready) return;
  const size_t oldLength = PositionText.size();
  bool isNew = false;
  if (PositionText != "@" && AnyDataOpen()) {
    const TDataPosition pos = DataPosition(task);
    std::string number = std::to_string(pos.recNo);
    std::string count = std::to_string(pos.count);
    // Both numbers get the same width, so the length changes only when the digits do: a count
    // going from 999 to 1000 takes it from 7 to 9.
    if (number.size() < count.size()) number.insert(0, count.size() - number.size(), ' ');
    if (count.size() < number.size()) count.insert(0, number.size() - count.size(), ' ');
    PositionText = (number + "/" + count).substr(0, 22);
    isNew = pos.isNew;
  }
  if (!PositionText.empty() && PositionText[0] == '@') {
    SetStatLineSection(1, "");
    SetStatLineSection(3, "");
  } else if (PositionText.size() == oldLength) {
    SetStatLineSection(1, PositionText + (isNew ? "A" : " "));
  } else {
    // A new length changes the room for section 2, so everything is redrawn. The nested call back
    // here finds the length unchanged and writes section 1, which ends the recursion.
    ShowTaskStatus(task);
  }
}

void ShowTaskStatus(TTaskRec* task) {
  // Must run first, since the room computed below depends on the PositionText it leaves.
  ShowRecordPosition(task);
  std::string text;
  if (!task) {
    text = "U=  D=  O=  S=";
    text.resize(80, ' ');
  } else {
    text = task->StatusText;
    const int room = 80 - int(PositionText.size()) - (Editor().open ? 11 : 2);
    if (int(text.size()) > room) {
      const int excess = int(text.size()) - room;
      // Each of two parts loses cut characters but gains three dots. An excess of 7 gives a cut of
      // 7, so two long enough parts shrink by 4 each, 8 in all.
      const size_t cut = size_t((excess + (excess % 2)) / 2 + 3);
      ShortenPart(text, "D=", "O=", cut);
      ShortenPart(text, "S=", "!!", cut);
    }
  }
  ShowEditorModeStatus(task);
  SetStatLineSection(2, text);
}

void ShowEditorModeStatus(TTaskRec* task) {
  // Also covers a null task, so task can be used freely below.
  if (!HasComplex(task)) return;
  std::string text(10, ' ');
  const TEditorStatus editor = Editor();
  const int key = DataPosition(task).key;
  if (editor.open) {
    static const char* const kModes[5] = {"Str", "Člo", "Vol", "Obr", "Abs"};
    if (editor.inputMode >= 0 && editor.inputMode < 5) Overlay(text, 6, Cz(kModes[editor.inputMode]));
    Overlay(text, 1, !editor.overwrite ? " " : (editor.inputMode == 0 ? "T" : "t"));
    Overlay(text, 5, task->EditAllowed ? "I" : " ");
    Overlay(text, 9, KeyText(key));
    if (task->StatusFlag == 0) Overlay(text, 2, Cz("Vše"));
    if (task->StatusFlag == 1) Overlay(text, 2, "Chy");
  } else {
    // Without the editor only the index in positions 9 and 10 is shown, and only for a ready task.
    Overlay(text, 9, AnyDataOpen() && key != 0 && task->Ready ? KeyText(key) : "  ");
  }
  SetStatLineSection(3, text);
}

void ResetStatusLine() {
  PositionText.clear();
  EditorStatusReader = nullptr;
}

}  // namespace qvo
