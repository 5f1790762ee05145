// Command 323: a rectangle of a workbook's cells laid onto the fields of a
// classic section, from the current field's cell downward and rightward,
// by the row and column identifiers of the form map.
#include <cstdio>
#include <cstring>
#include <map>

#include "common/ask.h"
#include "common/dates.h"
#include "common/failure.h"
#include "common/filewrap.h"
#include "editor/dataeditor.h"
#include "editor/recordsteps.h"
#include "editor/xlsexchange.h"
#include "exchange/exchfields.h"
#include "platform/cp1250.h"
#include "platform/uiport.h"
#include "tasks/fieldaccess.h"
#include "tasks/formplaces.h"
#include "tasks/record.h"
#include "tasks/record_defaults.h"

namespace qvo {

TXlsImportDialog& XlsImportDialog() {
  static TXlsImportDialog dialog;
  return dialog;
}

bool SplitSectionFieldName(std::string_view name, std::string& sheet, std::string& section, std::string& row,
                           std::string& column) {
  sheet.clear();
  section.clear();
  row.clear();
  column.clear();
  auto digit = [&](size_t i) { return i < name.size() && name[i] >= '0' && name[i] <= '9'; };
  size_t i = 0;
  if (!name.empty() && name[0] == 'L' && digit(1)) {
    i = 1;
    while (digit(i)) ++i;
  }
  const size_t sectionAt = i;
  if (i >= name.size() || name[i] != 'O') return false;
  ++i;
  while (i < name.size() && name[i] != 'R') ++i;
  const size_t rowAt = i;
  if (i >= name.size() || !digit(i + 1)) return false;
  ++i;
  while (digit(i)) ++i;
  if (i >= name.size()) return false;
  auto part = [](std::string_view s) { return std::string(s.substr(0, kMaxShortString)); };
  sheet = part(name.substr(0, sectionAt));
  section = part(name.substr(sectionAt, rowAt - sectionAt));
  row = part(name.substr(rowAt, i - rowAt));
  column = part(name.substr(i));
  return true;
}

namespace {

bool ParseInt32(const std::string& t, int32_t& v) {
  size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
  if (i == t.size()) return false;
  long long x = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    x = x * 10 + (t[i] - '0');
    if (x > 2147483648LL) return false;
  }
  if (t[0] == '-') x = -x;
  if (x < INT32_MIN || x > INT32_MAX) return false;
  v = int32_t(x);
  return true;
}

// The picture of field M without its leading '!'.
std::string FieldPicture(const TFieldDescr& d) {
  std::string picture = GetTaskTextItem(*CurrentTask, d.MaskText);
  if (!picture.empty() && picture[0] == '!') picture.erase(0, 1);
  return picture;
}

std::string_view WithoutTrailingBlanks(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace

TXlsTaken TakeXlsText(int m, const std::string& text, const uint8_t* stored) {
  TTaskRec* task = CurrentTask;
  const TFieldDescr& d = task->FieldTable->Fields[size_t(m - 1)];
  // Another type letter comes from damaged task files: the action ends.
  if (std::string_view("BCDIOPRSX").find(d.Type) == std::string_view::npos) RaiseInternalError(4550);
  const int size = FieldSizeByTypeChecked(d.Type, d.Length);
  TXlsTaken r;
  r.Value.assign(stored, stored + size);
  std::vector<uint8_t>& value = r.Value;
  std::string trimmed = text;
  TrimBlanks(trimmed);
  r.In = kInFilled;
  switch (d.Type) {
    case 'B':
      if (trimmed.empty() && value[0] == 0) {
        // A field that never had a value (its zero byte) shows no text:
        // an empty cell over it leaves it as it was.
        r.In = kInMissing;
      } else if (text.empty()) {
        value.assign(value.size(), ' ');
        r.In = kInMissing;
      } else {
        std::string t = text;
        if (t[0] != ' ' && t[0] != 'x') t[0] = 'x';
        t.resize(value.size(), ' ');
        std::memcpy(value.data(), t.data(), value.size());
        r.In = trimmed.empty() ? kInMissing : kInFilled;
      }
      break;
    case 'C': {
      if (text.empty()) {
        r.In = kInMissing;
        break;
      }
      // The picture may be longer than the field: the text goes into the
      // smaller of the two, and a longer one is cut. Blanks past it are
      // the padding a text shorter than its field is shown with: no cut.
      const std::string picture = FieldPicture(d);
      size_t room = value.size();
      if (!picture.empty() && picture.size() < room) room = picture.size();
      std::string t = text;
      if (t.size() > room) {
        if (t.find_first_not_of(' ', room) != std::string::npos) r.CutTo = room;
        t.resize(room);
      }
      t.resize(value.size(), ' ');
      std::memcpy(value.data(), t.data(), value.size());
      r.In = trimmed.empty() ? kInMissing : kInFilled;
      break;
    }
    default: {
      if (trimmed.empty()) {
        r.In = kInMissing;
        break;
      }
      bool ok = true;
      if (d.Type == 'D') {
        std::string picture = FieldPicture(d);
        if (picture.empty()) picture = "dd.mm.yyyy";
        int32_t day = StrToDayNum(picture, trimmed);
        // A workbook's date cell reads as dd.mm.yyyy whatever the field's
        // picture: a day the picture cannot read is taken in that form.
        if (day == kNoDate) day = StrToDayNum("dd.mm.yyyy", trimmed);
        ok = day != kNoDate;
        if (ok) std::memcpy(value.data(), &day, 4);
      } else if (d.Type == 'I') {
        int32_t v = 0;
        ok = ParseInt32(trimmed, v);
        if (ok)
          for (int k = 0; k < 4; ++k) value[size_t(k)] = uint8_t(uint32_t(v) >> (8 * k));
      } else {
        ok = ConvertFieldText(trimmed, value.data(), d.Type, d.Length, true, false).empty();
      }
      if (!ok) {
        r.Ok = false;
        value.assign(stored, stored + size);
      }
      break;
    }
  }
  return r;
}

namespace {

// UnreadCell names the workbook cell when the reader could not read it.
void WriteXlsField(int32_t place, const std::string& text, const std::string& unreadCell, TXlsImportContext& ctx) {
  TTaskRec* task = CurrentTask;
  const std::string name = PlaceNameAt(task, place);
  if (ctx.Editor->IsFieldReadOnly(place)) {
    ctx.Errors.push_back(Cz("Pole ") + name + Cz(" je jen pro čtení, proto nelze naplnit !"));
    return;
  }
  // A value that could not be read is no empty cell: the field keeps its own.
  if (!unreadCell.empty()) {
    ctx.Errors.push_back(Cz("Pole ") + name + Cz(" nelze naplnit, buňku ") + unreadCell + Cz(" sešitu nelze přečíst !"));
    return;
  }
  const int m = PlaceAt(task, place).DbField;
  const TFieldDescr& d = task->FieldTable->Fields[size_t(m - 1)];
  if (std::string_view("BCDIOPRSX").find(d.Type) == std::string_view::npos) RaiseInternalError(4550);
  TRecordBuffer rb = TRecordBuffer::Of(*task);
  if (!rb.ValueInside(m)) return;
  // A cell that still holds what "do XLS" wrote for an answered field leaves
  // the field as it is, its flag too: the workbook shows the value, it does
  // not hold it (a blank answer, a number past the form's decimals, a value
  // no text reads as). A field without an answer takes the cell as ever.
  const bool answered = !GetAdrIN(m) || GetValIN(m) != kInMissing;
  if (answered && WithoutTrailingBlanks(text) == WithoutTrailingBlanks(XlsCellText(ctx.Editor->FieldFormText(place))))
    return;
  uint8_t* stored = rb.Data() + d.Offset;
  const TXlsTaken taken = TakeXlsText(m, text, stored);
  if (!taken.Ok) {
    ctx.Errors.push_back(Cz("Pole ") + name + Cz(" nelze naplnit hodnotou ") + text + " !");
    return;
  }
  if (taken.CutTo)
    ctx.Errors.push_back(Cz("Pole ") + name + Cz(" nepojme celý text ") + text + Cz(", zkráceno na ") +
                         std::to_string(taken.CutTo) + Cz(" znaků !"));
  if (std::memcmp(taken.Value.data(), stored, taken.Value.size()) != 0) {
    std::memcpy(stored, taken.Value.data(), taken.Value.size());
    ctx.Changed = true;
  }
  // A complex without flags (TK2) keeps none. A flag that changes (an empty
  // cell over a field marked filled) changes what the checks see, as a
  // value does.
  if (GetAdrIN(m)) {
    if (GetValIN(m) != taken.In) ctx.Changed = true;
    SetValIN(m, taken.In);
  }
}

}  // namespace

void TXlsImportSelection::SetCells(const std::vector<std::string>& rowByRow) {
  Cells.clear();
  for (size_t i = 0; i < rowByRow.size(); ++i)
    if (!rowByRow[i].empty()) Cells[i] = rowByRow[i];
}

std::string TXlsImportSelection::CellText(size_t position) const {
  auto it = Cells.find(position);
  return it == Cells.end() ? std::string() : it->second;
}

void TakeXlsArea(const TXlsReadSheet* sheet, TXlsImportSelection& sel) {
  sel.Cells.clear();
  sel.Unreadable.clear();
  if (!sheet || sel.Right < sel.Left || sel.Bottom < sel.Top) return;
  const size_t width = size_t(int64_t(sel.Right) - sel.Left + 1);
  auto position = [&](const std::pair<int32_t, int32_t>& at) {
    return size_t(int64_t(at.first) - sel.Top) * width + size_t(int64_t(at.second) - sel.Left);
  };
  auto inside = [&](const std::pair<int32_t, int32_t>& at) { return at.second >= sel.Left && at.second <= sel.Right; };
  // Only what the sheet holds inside the rectangle is walked.
  const std::pair<int32_t, int32_t> from{sel.Top, sel.Left}, to{sel.Bottom, sel.Right};
  for (auto it = sheet->Texts.lower_bound(from); it != sheet->Texts.end() && it->first <= to; ++it)
    if (inside(it->first) && !it->second.empty()) sel.Cells[position(it->first)] = it->second;
  for (auto it = sheet->Unreadable.lower_bound(from); it != sheet->Unreadable.end() && *it <= to; ++it)
    if (inside(*it)) sel.Unreadable.insert(position(*it));
}

int32_t MapXlsAreaToSection(bool write, TXlsImportContext& ctx) {
  TTaskRec* task = CurrentTask;
  const TXlsImportSelection& sel = *ctx.Selection;
  if (!task || sel.Right < sel.Left || sel.Bottom < sel.Top) return 0;
  const int32_t places = GetFieldPlaceCount(task);
  if (ctx.Field < 1 || ctx.Field > places) return 0;
  const TFormFieldPlace cur = PlaceAt(task, ctx.Field);
  const int64_t rows = int64_t(sel.Bottom) - sel.Top + 1, columns = int64_t(sel.Right) - sel.Left + 1;
  // The places of the current field's section from it on, each by its cell
  // relative to the current one: the first place met for a cell takes it.
  // Walking the places rather than the area's cells costs what the section
  // holds, whatever the size of the chosen area.
  std::map<std::pair<int64_t, int64_t>, int32_t> targets;
  for (int32_t k = ctx.Field; k <= places; ++k) {
    const TFormFieldPlace p = PlaceAt(task, k);
    if (p.Page != cur.Page || p.Object != cur.Object) break;
    const int64_t r = int64_t(p.Row) - cur.Row, c = int64_t(p.Column) - cur.Column;
    if (r < 0 || r >= rows || c < 0 || c >= columns) continue;
    targets.emplace(std::make_pair(r, c), k);
  }
  int32_t count = 0;
  for (const auto& [cellAt, target] : targets) {
    const auto [r, c] = cellAt;
    // Rows 99 are the sections' totals.
    const std::string name = PlaceNameAt(task, target);
    const size_t at = name.find("R99", 1);
    if (at != std::string::npos && at + 3 < name.size()) continue;
    ++count;
    if (!write) continue;
    const size_t cell = size_t(r) * size_t(columns) + size_t(c);
    WriteXlsField(target, sel.CellText(cell),
                  sel.Unreadable.count(cell) ? XlsCellName(int32_t(sel.Left + c), int32_t(sel.Top + r)) : std::string(), ctx);
  }
  return count;
}

void ImportXlsIntoSection(TDataEditor& ed, bool& modified) {
  TTaskRec* task = CurrentTask;
  if (!task || ed.CurrentField < 1 || ed.CurrentField > GetFieldPlaceCount(task)) return;
  const std::string name = PlaceNameAt(task, ed.CurrentField);
  std::string sheet, section, row, column;
  if (!SplitSectionFieldName(name, sheet, section, row, column)) {
    ShowErrorBox(Cz("Pole ") + name + Cz(" není polem klasického oddílu, import nelze provést !"));
    return;
  }
  TXlsImportSelection selection;
  if (!XlsImportDialog() || !XlsImportDialog()(selection)) return;
  TXlsImportContext ctx;
  ctx.Editor = &ed;
  ctx.Field = ed.CurrentField;
  ctx.Selection = &selection;
  const int32_t count = MapXlsAreaToSection(false, ctx);
  char question[400];
  std::snprintf(question, sizeof question,
                Cz("Do klasického oddílu %s bude importováno nejvýše %d polí. Opravdu provést ?").c_str(),
                section.substr(1).c_str(), int(count));
  bool cancelled = false;
  if (!AskYesNo(0, 0, question, "", "", true, cancelled) || cancelled) return;
  MapXlsAreaToSection(true, ctx);
  if (ctx.Changed) UndoSuccessfulCheck(task->Complex.get(), false);
  if (!ctx.Errors.empty()) {
    std::string list;
    for (const std::string& e : ctx.Errors) list += e + "\r\n";
    ui::MemoBoxRequest box;
    box.caption = Cz("Během importu došlo k těmto chybám :");
    box.text = list;
    box.readOnly = true;
    ui::Ui().MemoBox(box);
    PumpMessages();
  }
  modified = true;
  MarkRecordModified(task->Complex.get());
  ed.UpdatePageFieldTexts(ed.CurrentPage);
}

}  // namespace qvo
