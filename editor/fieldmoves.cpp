// Which place becomes the current field after a move, how moves cross pages
// and task entries, how the repeated rows of a section are shown one row at
// a time, which places are read-only, and the texts the form shows.
#include <algorithm>

#include "common/chars.h"
#include "common/dates.h"
#include "common/failure.h"
#include "common/strutil.h"
#include "editor/codelist.h"
#include "editor/dataeditor.h"
#include "editor/fieldtext.h"
#include "editor/formlibport.h"
#include "editor/recordsteps.h"
#include "exchange/identindex.h"
#include "platform/lebytes.h"
#include "tasks/editordef.h"
#include "tasks/fieldaccess.h"
#include "tasks/formplaces.h"
#include "tasks/itemvalues.h"
#include "tasks/record.h"
#include "tasks/record_defaults.h"

namespace qvo {

namespace {

TFormFieldPlace Place(int32_t k) { return PlaceAt(CurrentTask, k); }
int32_t PlaceCount() { return CurrentTask ? std::max<int32_t>(0, GetFieldPlaceCount(CurrentTask)) : 0; }

const TFieldDescr* FieldDescr(int m) {
  if (!CurrentTask || !CurrentTask->FieldTable || m < 1 || m > CurrentTask->FieldTable->Count()) return nullptr;
  return &CurrentTask->FieldTable->Fields[size_t(m - 1)];
}

// Whether DB field m of the current record holds a value: a text not all
// blanks, a ticked B, a set date (not the empty one an import stores), a
// number not 0. A new record of data kept without IN flags holds zero
// bytes, blank as well in a text or a B.
bool HoldsValue(int m) {
  const TFieldDescr* d = FieldDescr(m);
  if (!d || !CurrentTask) return false;
  const TRecordBuffer rb = TRecordBuffer::Of(*CurrentTask);
  if (!rb.ValueInside(m)) return false;
  const uint8_t* v = rb.Data() + d->Offset;
  switch (d->Type) {
    case 'B':
    case 'C': {
      const int size = FieldSizeByTypeChecked(d->Type, d->Length);
      return std::any_of(v, v + size, [](uint8_t c) { return c != ' ' && c != 0; });
    }
    case 'D': return !IsEmptyValue(v, d->Type, uint16_t(d->Length)) && platform::LeGetI32(v) != kNoDate;
    case 'I':
    case 'O':
    case 'P':
    case 'R':
    case 'S':
    case 'X': return !IsEmptyValue(v, d->Type, uint16_t(d->Length));
    default: return false;
  }
}

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// Whether two places stand over each other: their horizontal extents share
// more than an edge. The cells of a table touch, and a map's millimetres
// come through floats, so an edge within a hundredth of a millimetre is
// only touching.
bool SharesColumn(const TFormFieldPlace& p, const TFormFieldPlace& c) {
  constexpr float kEdge = 0.01f;
  return std::min(p.Rect[0] + p.Rect[2], c.Rect[0] + c.Rect[2]) - std::max(p.Rect[0], c.Rect[0]) > kEdge;
}

bool Inside(const TFormFieldPlace& p, float x, float y) {
  return x > p.Rect[0] && x < p.Rect[0] + p.Rect[2] && y > p.Rect[1] && y < p.Rect[1] + p.Rect[3];
}

}  // namespace

int TDataEditor::PageOfPlace(int32_t place) {
  if (CurrentEntry < 1 || CurrentEntry > EntryCount()) return 0;
  return Entry(CurrentEntry).FirstPage + Place(place).Page - 1;
}

bool TDataEditor::IsFieldReadOnly(int32_t place) {
  TTaskRec* task = CurrentTask;
  const int m = Place(place).DbField;
  const TFieldDescr* d = FieldDescr(m);
  if (!task || !d) return true;
  // Without a sheet only the CASE field takes input: the value typed there
  // chooses the sheet, which says what the other fields are.
  if (task->HasCase && task->CurSheet == 0) return m != SheetsOf(*task).CaseFieldNo;
  if (IsZItemReadOnly(*task, m) || HasReadOnlyMask(*task, m)) return true;
  const char in = task->Complex ? TK2GetValIN(task->Complex.get(), m) : kInFilled;
  if (in == kInNotApplicable || in == kInByProgram) return true;
  const std::string name = UpperAscii(d->Name);
  if (name != "CISOBD" && name != "ICO") return false;
  // A statement the editor creates gets its identifier typed on the form:
  // until it is written, its identifier fields take input.
  return !(MayCreateDelete && NewRecordMode && task->Complex && IsNewRecord(task->Complex.get()) && Navigator &&
           Navigator->ComponentByName(name) > 0);
}

std::pair<int, int> TDataEditor::FindFieldGroup(int32_t a) {
  if (a < 1 || a > PlaceCount()) return {0, 0};
  const int pg = PageOfPlace(a);
  if (pg < 1 || pg > PageCount()) return {0, 0};
  const TEditorPage& page = Page(pg);
  for (int g = page.FirstGroup; g >= 1 && g < page.FirstGroup + page.GroupCount && g <= GroupCount(); ++g) {
    const TFieldGroup& gr = Group(g);
    if (gr.RowLength <= 0) continue;
    if (a >= gr.FirstField && a < gr.FirstField + gr.RowLength * gr.RowCount)
      return {g, (a - gr.FirstField) / gr.RowLength + 1};
  }
  return {0, 0};
}

bool TDataEditor::InHiddenRow(int32_t k) {
  const auto [g, row] = FindFieldGroup(k);
  return g != 0 && row != std::max(1, Group(g).ShownRow);
}

int32_t TDataEditor::NextEditable(int32_t from, int32_t to, int step, bool shownRows) {
  for (int32_t k = from; step > 0 ? k <= to : k >= to; k += step) {
    if (k < 1 || IsFieldReadOnly(k)) continue;
    if (shownRows && InHiddenRow(k)) continue;
    return k;
  }
  return 0;
}

void TDataEditor::MoveField(TFieldMove& m) {
  PendingMoveKey = 0;
  m.CodeList = false;
  m.PageToShow = 0;
  m.InFlag = m.Value = nullptr;
  const int P = CurrentPage;
  // A page without places has no field to start from; a go-to needs none
  // (the record-entry function may name a field while a cover page shows),
  // and goes to its field's page. Anything else leaves no field.
  if (P < 1 || P > PageCount() || (Page(P).FirstField == 0 && m.Command != kCmdGotoField)) {
    m.Field = 0;
    return;
  }
  const int32_t cur = CurrentField;
  const int32_t n = PlaceCount();
  const int pages = PageCount();
  int32_t o = 0;
  // Another entry's page: the window switches to it and repeats the move.
  auto switchTo = [&](int page, int16_t command) {
    m.PageToShow = page;
    m.Field = kSwitchPageFirst;
    m.Command = command;
    PendingMoveKey = command;
  };
  switch (m.Command) {
    case kCmdNextField:
    case kCmdEnterField: {
      // The rows of a section not on display are passed over: from the
      // shown row's last cell Tab goes on past the section, never round
      // into the same row again.
      o = NextEditable(cur + 1, n, 1, true);
      // One round of the pages at most: a task without an editable place
      // keeps its field.
      for (int step = 1; o == 0 && step <= pages; ++step) {
        const int q = (P - 1 + step) % pages + 1;
        if (Page(q).FirstField == 0) continue;
        if (Page(q).Entry != CurrentEntry) return switchTo(q, m.Command);
        o = NextEditable(Page(q).FirstField, n, 1, true);
      }
      break;
    }
    case kCmdPrevField: {
      o = NextEditable(cur - 1, 1, -1, true);
      for (int step = 1; o == 0 && step <= pages; ++step) {
        const int q = ((P - 1 - step) % pages + pages) % pages + 1;
        if (Page(q).FirstField == 0) continue;
        if (Page(q).Entry != CurrentEntry) return switchTo(q, m.Command);
        o = NextEditable(Page(q).LastField, 1, -1, true);
        break;
      }
      break;
    }
    case kCmdFieldUp:
    case kCmdFieldDown: {
      const bool up = m.Command == kCmdFieldUp;
      const TFormFieldPlace c = Place(cur);
      const int step = up ? -1 : 1;
      // The cells of a section's other rows stand below and above the shown
      // row's but are not on display: the arrow goes on past them.
      auto reachable = [&](int32_t k) { return !IsFieldReadOnly(k) && !InHiddenRow(k); };
      // Positions compare only on one page: the top of a place on the next
      // page says nothing about where it stands against this one.
      auto column = [&](int32_t first, int32_t last, int dir) {
        for (int32_t k = first; dir > 0 ? k <= last : k >= last; k += dir)
          if (SharesColumn(Place(k), c) && reachable(k)) return k;
        return int32_t(0);
      };
      const int32_t edge = up ? Page(P).FirstField : Page(P).LastField;
      if (cur >= Page(P).FirstField && cur <= Page(P).LastField) {
        o = column(cur + step, edge, step);
        for (int32_t k = cur + step; o == 0 && (up ? k >= edge : k <= edge); k += step) {
          const TFormFieldPlace p = Place(k);
          if ((up ? p.Rect[1] < c.Rect[1] : p.Rect[1] > c.Rect[1]) && reachable(k)) o = k;
        }
      }
      // Past the top or the foot of the page the arrow goes on to the page
      // before or after: the nearest place in the same column, else its
      // nearest place at all; another task's page is the window's to show.
      for (int q = P + step; o == 0 && q >= 1 && q <= pages; q += step) {
        if (Page(q).FirstField == 0) continue;
        if (Page(q).Entry != CurrentEntry) return switchTo(q, up ? kCmdPrevField : kCmdNextField);
        const int32_t first = up ? Page(q).LastField : Page(q).FirstField;
        const int32_t last = up ? Page(q).FirstField : Page(q).LastField;
        o = column(first, last, step);
        if (o == 0) o = NextEditable(first, last, step, true);
      }
      if (o == 0) o = cur;
      break;
    }
    case kCmdFirstField:
      o = NextEditable(Page(P).FirstField, Page(P).LastField, 1, true);
      if (o == 0) {
        m.Field = 0;
        return;
      }
      break;
    case kCmdClickedField:
      for (int32_t k = Page(P).FirstField; o == 0 && k <= Page(P).LastField; ++k) {
        if (!Inside(Place(k), m.Left, m.Top) || IsFieldReadOnly(k)) continue;
        const auto [g, row] = FindFieldGroup(k);
        if (g == 0 || row == std::max(1, Group(g).ShownRow)) o = k;
      }
      if (o == 0) {
        m.Field = 0;
        return;
      }
      break;
    case kCmdGotoField: o = m.Field; break;
    default: o = cur; break;
  }
  if (o == 0) o = cur;
  if (o < 1 || o > n) {
    m.Field = 0;
    return;
  }
  // Entering a block of repeated rows lands in the row on display, in the
  // same column.
  const auto [g, row] = FindFieldGroup(o);
  if (g != 0) {
    const auto [cg, crow] = FindFieldGroup(cur);
    if (cg != g || crow != row) {
      TFieldGroup& gr = Group(g);
      if (gr.ShownRow == 0) gr.ShownRow = 1;
      o = gr.FirstField + (o - gr.FirstField) % gr.RowLength + (gr.ShownRow - 1) * gr.RowLength;
    }
  }
  // The place of the row on display may be read-only where the first row's
  // was not (flags of its own): Tab and Shift+Tab go on to the next place
  // that takes input, within the rows on display, over the pages of the task.
  const bool stepping = m.Command == kCmdNextField || m.Command == kCmdEnterField || m.Command == kCmdPrevField;
  // Past the task's last place (first, going back) the move goes on as it
  // does from there: into the next task's page, or round the task's own.
  if (stepping && IsFieldReadOnly(o)) {
    const int step = m.Command == kCmdPrevField ? -1 : 1;
    int32_t k = NextEditable(o + step, step > 0 ? n : 1, step, true);
    const int from = PageOfPlace(o);
    for (int s = 1; k == 0 && s <= pages; ++s) {
      const int q = ((from - 1 + step * s) % pages + pages) % pages + 1;
      if (Page(q).FirstField == 0) continue;
      if (Page(q).Entry != CurrentEntry) return switchTo(q, m.Command);
      k = step > 0 ? NextEditable(Page(q).FirstField, n, 1, true) : NextEditable(Page(q).LastField, 1, -1, true);
    }
    if (k != 0) o = k;
  }
  // A field that is read-only by now (the identifier of a statement just
  // written, say) gets no field editor; it stays the current field, so that
  // the next move goes on from it.
  if (IsFieldReadOnly(o)) {
    m.Field = 0;
    return;
  }
  const int pg = PageOfPlace(o);
  if (pg != P) m.PageToShow = pg;
  EnterField(o, m);
}

void TDataEditor::EnterField(int32_t o, TFieldMove& m) {
  CurrentField = o;
  const TFormFieldPlace p = Place(o);
  const TFieldDescr* d = FieldDescr(p.DbField);
  if (!d) RaiseInternalError(459);
  m.TypeCode = EditorTypeCode(d->Type);
  if (m.TypeCode == 0) RaiseInternalError(456);
  m.Length = d->Length;
  m.Decimals = d->Decimals;
  m.Picture = GetTaskTextItem(*CurrentTask, d->MaskText).substr(0, 255);
  TRecordBuffer rb = TRecordBuffer::Of(*CurrentTask);
  m.Value = rb.ValueInside(p.DbField) ? rb.Data() + d->Offset : nullptr;
  m.InFlag = GetAdrIN(p.DbField);
  if (Callbacks.CodeList) {
    int columns = 0, order = 0;
    bool reverse = false, flag = false;
    std::string caption;
    m.CodeList = Callbacks.CodeList(true, columns, order, reverse, flag, caption);
  }
  m.Left = p.Rect[0];
  m.Top = p.Rect[1];
  m.Width = p.Rect[2];
  m.Height = p.Rect[3];
  // The font size is the place's whole byte; 0 takes the default.
  m.FontSize = uint8_t(p.Small1) > 0 ? uint8_t(p.Small1) : 10;
  m.Field = uint16_t(o);
}

void TDataEditor::SwitchPage(TPageSwitch& s) {
  const int q = s.Page;
  if (q < 1 || q > PageCount()) return;
  if (Page(q).Entry != CurrentEntry) {
    SaveAllEntries(s.Modified);
    s.Modified = false;
    CurrentEntry = Page(q).Entry;
    SelectEditorTask(CurrentEntry);
    s.TaskName = Entry(CurrentEntry).Name.substr(0, 32);
    CurrentField = 0;
    if (PendingMoveKey == kCmdFieldUp || PendingMoveKey == kCmdPrevField)
      CurrentField = Entry(CurrentEntry).FieldBase + 1;
    PendingMoveKey = 0;
  }
  CurrentPage = q;
  s.Turners.clear();
  const TEditorPage& page = Page(q);
  for (int g = page.FirstGroup; g >= 1 && g < page.FirstGroup + page.GroupCount && g <= GroupCount(); ++g) {
    TFieldGroup& gr = Group(g);
    if (gr.ShownRow == 0) gr.ShownRow = 1;
    s.Turners.push_back({true, g, gr.RowCount, gr.TurnerX, gr.TurnerY, gr.Link});
  }
  UpdatePageFieldTexts(CurrentPage);
  s.Width = s.Height = 0;
  if (FormLib().PageSize) FormLib().PageSize(page.FormHandle, page.PageInPart, s.Width, s.Height);
}

void TDataEditor::ChangeGroupRow(int g, int d, int32_t& firstField, int32_t& row) {
  firstField = 0;
  if (CurrentPage > PageCount() || g < 1 || g > GroupCount()) return;
  TFieldGroup& gr = Group(g);
  const int shown = std::max(1, gr.ShownRow);
  if (d < 0) {
    if (shown < 2) return;
    row = shown - 1;
  } else if (d > 0) {
    if (shown >= gr.RowCount) return;
    row = shown + 1;
  } else {
    if (row < 1 || row > gr.RowCount) return;
  }
  gr.ShownRow = row;
  if (gr.Link != 0)
    for (TFieldGroup& other : Groups)
      if (other.Link == gr.Link) other.ShownRow = row;
  const int32_t rowStart = gr.FirstField + gr.RowLength * (row - 1);
  if (d == 0) {
    firstField = rowStart;
  } else {
    firstField = NextEditable(rowStart, rowStart + gr.RowLength - 1, 1);
    if (firstField == 0) row = 0;
  }
  UpdatePageFieldTexts(CurrentPage);
}

std::string TDataEditor::FieldFormText(int32_t i) {
  const TFormFieldPlace p = Place(i);
  const TFieldDescr* d = FieldDescr(p.DbField);
  std::string text;
  const char in = d ? ShownInFlag(p.DbField) : kInMissing;
  if (d && (in == kInFilled || in == kInByProgram)) {
    TRecordBuffer rb = TRecordBuffer::Of(*CurrentTask);
    if (rb.ValueInside(p.DbField)) {
      std::string picture;
      if (d->Type == 'D') picture = GetTaskTextItem(*CurrentTask, d->MaskText);
      if (!picture.empty() && picture[0] == '!') picture.erase(0, 1);
      text = FormValueText(rb.Data() + d->Offset, d->Type, d->Length, d->Decimals, picture);
    }
  } else if (in == kInNotApplicable) {
    text = "X";
  }
  for (char& c : text) c = char(InputCharTable[uint8_t(c)]);
  return text;
}

void TDataEditor::WriteFieldText(int32_t i, int pageNo) {
  if (pageNo < 1 || pageNo > PageCount()) return;
  const TFormFieldPlace p = Place(i);
  const std::string text = FieldFormText(i);
  const TEditorPage& page = Page(pageNo);
  if (!FormLib().WriteFieldText) return;
  // The texts its code value links to go into the legend columns of the
  // field's row.
  const bool withLegend = LegendLookupText(CurrentTask, i, Legend, kLegendSize);
  const TFieldTextKey key{page.FormHandle, page.PageInPart, p.Object, p.Row, p.Column};
  TFieldTextSlot& slot = FieldTextSlots[key];
  if (TextsAside) TextsAside->try_emplace(key, slot);
  try {
    const int32_t r = FormLib().WriteFieldText(page.FormHandle, page.PageInPart, p.Object, p.Row, p.Column, text,
                                               withLegend ? &Legend : nullptr, &slot.Table, &slot.Number);
    if (r == 0) {
      slot.Written = true;
      slot.Text = text;
      slot.Legend = withLegend ? Legend : std::string();
    }
  } catch (const std::exception& e) {
    SetErrorText(e.what());
  }
}

void TDataEditor::SetTextsAside() { TextsAside.emplace(); }

namespace {

// The legend's columns, each with an empty text: the count byte, then per
// column its number, its length and its text.
std::string BlankLegend(const std::string& legend) {
  if (legend.empty()) return legend;
  std::string out(1, '\0');
  size_t at = 1;
  for (int i = 0; i < uint8_t(legend[0]) && at + 2 <= legend.size(); ++i) {
    out += legend[at];
    out += '\0';
    out[0] = char(uint8_t(out[0]) + 1);
    at += 2 + uint8_t(legend[at + 1]);
  }
  return out;
}

}  // namespace

void TDataEditor::GiveTextsBack() {
  if (!TextsAside) return;
  const std::map<TFieldTextKey, TFieldTextSlot> aside = std::move(*TextsAside);
  TextsAside.reset();
  if (!FormLib().WriteFieldText) return;
  for (const auto& [key, was] : aside) {
    const auto it = FieldTextSlots.find(key);
    if (it == FieldTextSlots.end()) continue;  // its form was opened afresh since
    TFieldTextSlot& slot = it->second;
    if (slot.Written == was.Written && slot.Text == was.Text && slot.Legend == was.Legend) continue;
    if (!slot.Written) continue;  // nothing of the field's was taken
    // A field never written showed the form's blank; legend columns written
    // meanwhile are emptied where the field had no legend of its own.
    const std::string text = was.Written ? was.Text : std::string();
    const std::string legend = was.Written && !was.Legend.empty() ? was.Legend : BlankLegend(slot.Legend);
    const auto [form, page, object, row, column] = key;
    try {
      const int32_t r = FormLib().WriteFieldText(form, page, object, row, column, text,
                                                 legend.empty() ? nullptr : &legend, &slot.Table, &slot.Number);
      if (r == 0) {
        slot.Text = text;
        slot.Legend = was.Written ? was.Legend : std::string();
      }
    } catch (const std::exception& e) {
      SetErrorText(e.what());
    }
  }
}

bool TDataEditor::GroupRowHoldsValue(int g, int row) {
  const TFieldGroup& gr = Group(g);
  const int32_t rowStart = gr.FirstField + gr.RowLength * (row - 1);
  // Data kept without IN flags tell a filled row by its values alone: every
  // field of such data shows as filled, the blank ones too.
  const bool tk3 = CurrentTask && TRecordBuffer::Of(*CurrentTask).Tk3();
  for (int32_t r = rowStart; r < rowStart + gr.RowLength; ++r) {
    const int m = Place(r).DbField;
    const char in = ShownInFlag(m);
    const bool filled = tk3 ? in == kInFilled || in == kInByProgram : HoldsValue(m);
    if (filled && !IsFieldReadOnly(r)) return true;
  }
  return false;
}

bool TDataEditor::UpdatePageFieldTexts(int p) {
  bool rowsEmpty = true;
  if (p == 0) p = CurrentPage;
  if (p < 1 || p > PageCount()) return rowsEmpty;
  const TEditorPage& page = Page(p);
  if (page.FirstField == 0 || page.LastField == 0) return rowsEmpty;
  int32_t k = page.FirstField;
  for (int g = page.FirstGroup; g >= 1 && g < page.FirstGroup + page.GroupCount && g <= GroupCount(); ++g) {
    const TFieldGroup& gr = Group(g);
    for (; k < gr.FirstField; ++k) WriteFieldText(k, p);
    const int32_t rowStart = gr.FirstField + gr.RowLength * (std::max(1, gr.ShownRow) - 1);
    for (int32_t r = rowStart; r < rowStart + gr.RowLength; ++r) WriteFieldText(r, p);
    if (GroupRowHoldsValue(g, std::max(1, gr.ShownRow))) rowsEmpty = false;
    k = std::max(k, gr.FirstField + gr.RowLength * gr.RowCount);
  }
  for (; k <= page.LastField; ++k) WriteFieldText(k, p);
  return rowsEmpty;
}

}  // namespace qvo
