#include "tasks/statline.h"

#include "common/helpline.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "platform/cp1250.h"

namespace qvo {

std::string PositionText;
std::function<TEditorStatus()> EditorStatusReader;

namespace {

TEditorStatus Editor() { return EditorStatusReader ? EditorStatusReader() : TEditorStatus{}; }

bool HasComplex(const TTaskRec* task) { return task && task->Complex && task->Complex->FileBlock; }

// Writes Piece into Text from 1-based Position on, never lengthening it.
void Overlay(std::string& text, size_t position, const std::string& piece) {
  for (size_t i = 0; i < piece.size() && position - 1 + i < text.size(); ++i) text[position - 1 + i] = piece[i];
}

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
  if (PositionText != "@" && !OpenComplexes.empty()) {
    std::string number = std::to_string(task->Complex->RecNo);
    std::string count = std::to_string(RecCount(task->Complex.get()));
    if (number.size() < count.size()) number.insert(0, count.size() - number.size(), ' ');
    if (count.size() < number.size()) count.insert(0, number.size() - count.size(), ' ');
    PositionText = (number + "/" + count).substr(0, 22);
    isNew = task->Complex->State == 3 || task->Complex->State == 4;
  }
  if (!PositionText.empty() && PositionText[0] == '@') {
    SetStatLineSection(1, "");
    SetStatLineSection(3, "");
  } else if (PositionText.size() == oldLength) {
    SetStatLineSection(1, PositionText + (isNew ? "A" : " "));
  } else {
    ShowTaskStatus(task);
  }
}

void ShowTaskStatus(TTaskRec* task) {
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
      const size_t cut = size_t((excess + (excess % 2)) / 2 + 3);
      ShortenPart(text, "D=", "O=", cut);
      ShortenPart(text, "S=", "!!", cut);
    }
  }
  ShowEditorModeStatus(task);
  SetStatLineSection(2, text);
}

void ShowEditorModeStatus(TTaskRec* task) {
  if (!HasComplex(task)) return;
  std::string text(10, ' ');
  const TEditorStatus editor = Editor();
  const int key = task->Complex->KeyNo;
  if (editor.open) {
    static const char* const kModes[5] = {"Str", "Člo", "Vol", "Obr", "Abs"};
    if (editor.inputMode >= 0 && editor.inputMode < 5) Overlay(text, 6, Cz(kModes[editor.inputMode]));
    Overlay(text, 1, !editor.overwrite ? " " : (editor.inputMode == 0 ? "T" : "t"));
    Overlay(text, 5, task->EditAllowed ? "I" : " ");
    Overlay(text, 9, KeyText(key));
    if (task->StatusFlag == 0) Overlay(text, 2, Cz("Vše"));
    if (task->StatusFlag == 1) Overlay(text, 2, "Chy");
  } else {
    Overlay(text, 9, !OpenComplexes.empty() && key != 0 && task->Ready ? KeyText(key) : "  ");
  }
  SetStatLineSection(3, text);
}

void ResetStatusLine() {
  PositionText.clear();
  EditorStatusReader = nullptr;
}

}  // namespace qvo
