// Tables of fields: the iteration over their fields, the page parts that a
// split gives them, and the drawing of their cells (texts, character boxes,
// check boxes, tint).
#include <algorithm>
#include <cctype>
#include <cstring>

#include "formlib/table.h"

#include "formlib/readbudget.h"

namespace qvo::formlib {

namespace {
// Slack in mm for comparing boundaries with a split position, since both come from float sums and
// scalings that need not agree to the last bit.
constexpr float kEps = 1e-3f;
constexpr size_t kDisplayLimit = 5091;

// An empty name means that no style is selected; RestoreStyle then goes back by the font number
// instead.
std::string CurrentStyleName(const TVykKresli& p) {
  return p.currentStyle >= 0 && size_t(p.currentStyle) < p.styles.size() ? p.styles[size_t(p.currentStyle)].NAME
                                                                         : std::string();
}

// Back to the style (or, without one, the font) in force before.
void RestoreStyle(TVykKresli& p, const std::string& style, int32_t font) {
  if (!style.empty()) p.SelectStyle(style);
  else if (font >= 0) p.FontByIndex(font);
}
}  // namespace

// Finds the whole rectangle of the field under a cell by walking to its edges: left, up, right,
// down. If field 5 covers rows 1 to 2 and columns 1 to 3, cell (2,2) leads to c1=1, r1=1, c2=3,
// r2=2. This relies on merged fields being rectangles. Empty cells (number 0) are not joined, each
// one stands alone.
RectMm TVykTable::FieldRect(int32_t row, int32_t col, uint32_t* field, bool inset) const {
  if (!InGrid(row, col) || HorD.empty() || ColX.empty()) {
    // A table of no rows or columns has no cells.
    if (field) *field = 0;
    return {0, 0, 0, 0};
  }
  const uint32_t f = CellField(row, col);
  if (field) *field = f;
  int32_t c1 = col, r1 = row, c2 = col, r2 = row;
  if (f != 0) {
    while (c1 > 0 && CellField(row, c1 - 1) == f) --c1;
    while (r1 > 0 && CellField(r1 - 1, c1) == f) --r1;
    while (c2 + 1 < Col && CellField(r1, c2 + 1) == f) ++c2;
    while (r2 + 1 < Lin && CellField(r2 + 1, c1) == f) ++r2;
  }
  // HorD holds one boundary more than there are rows, so r2 + 1 is valid; ColX holds left edges
  // alone, so the right one comes from ColRight.
  RectMm r{ColX[size_t(c1)], HorD[size_t(r1)], ColRight(c2), HorD[size_t(r2) + 1]};
  // Either a fixed 0.25 mm on each side or the field's own margins, not both.
  if (inset) {
    r.left += 0.25f, r.top += 0.25f, r.right -= 0.25f, r.bottom -= 0.25f;
  } else if (Pole && f != 0 && int32_t(f) <= Pole->FieldCount()) {
    const TPoleItem& fi = Pole->Field(int32_t(f));
    r.left += fi.OkrajL, r.top += fi.OkrajH, r.right -= fi.OkrajP, r.bottom -= fi.OkrajD;
  }
  return r;
}

// Starts one column before the first cell, because NextField steps before it looks. The position
// is kept in the table itself, so two iterations over the same table cannot run at once.
uint32_t TVykTable::FirstField(RectMm& rect) {
  iterRow_ = 0;
  iterCol_ = -1;
  return NextField(rect);
}

// Goes through the cells row by row and returns 0 at the end. A merged field is given once only if
// the caller marks it, as DrawCell does; an unmarked one comes back from each of its cells.
uint32_t TVykTable::NextField(RectMm& rect) {
  if (!Pole || Matx.empty()) return 0;
  for (;;) {
    if (++iterCol_ >= Col) {
      iterCol_ = 0;
      ++iterRow_;
    }
    if (iterRow_ >= Lin) return 0;
    const uint32_t f = CellField(iterRow_, iterCol_);
    if (f == 0 || int32_t(f) > Pole->FieldCount() || Pole->GetMark(int32_t(f))) continue;
    rect = FieldRect(iterRow_, iterCol_, nullptr, false);
    return f;
  }
}

// A table that shares another's Pole leaves marks, counter and note numbers alone, so they carry
// on from where the owner has brought them.
void TVykTable::ResetMarks(int32_t& counter) {
  if (!OwnsPole || !Pole) return;
  Pole->ClearMarks(0);
  counter = 0;
  Pole->ResetNoteNumbers();
}

// A field goes by its top edge, margin included: with y=100, one from 95 to 110 gets 0 although it
// crosses the line, and one starting at 99.9995 gets 1 thanks to kEps.
void TVykTable::MarkPartBelow(float y) {
  ForEachField([&](int32_t r, int32_t c, uint32_t f) {
    Pole->Field(int32_t(f)).Placement = FieldRect(r, c, nullptr, false).top >= y - kEps ? 1 : 0;
  });
}

// Only fields lying wholly between y1 and y2 take the value; the others keep the Placement they
// had, so several ranges can be marked one after another.
void TVykTable::MarkPartRange(float y1, float y2, uint8_t value) {
  ForEachField([&](int32_t r, int32_t c, uint32_t f) {
    const RectMm rc = FieldRect(r, c, nullptr, false);
    if (rc.top >= y1 - kEps && rc.bottom <= y2 + kEps) Pole->Field(int32_t(f)).Placement = value;
  });
}

// A tick is a lone X in either case, blanks around it aside. With strict at least one such blank
// is required: " x" counts, "X" does not.
bool TVykTable::IsTicked(uint32_t field, const std::string& mutation, bool fallback, bool strict) const {
  if (!Pole || field == 0 || int32_t(field) > Pole->FieldCount()) return false;
  std::string t;
  Pole->GetTextVariant(t, 256, int32_t(field), mutation, fallback);
  const size_t b = t.find_first_not_of(' ');
  std::string trimmed = b == std::string::npos ? std::string() : t.substr(b, t.find_last_not_of(' ') - b + 1);
  const bool padded = trimmed.size() != t.size();
  // The cast matters: toupper is undefined for the negative values a plain char can have.
  for (char& ch : trimmed) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return trimmed == "X" && (!strict || padded);
}

// Finds one box width and height that suit the whole table: the smallest pitch of the columns with
// masks and the lowest row. Row 0 and column 0 are left out. The four arguments are only stored
// here and do not limit the result.
void TVykTable::MeasureBoxes(float maxWidth, bool uniformWidth, float maxHeight, bool uniformHeight) {
  BoxMaxW = maxWidth, BoxUniW = uniformWidth, BoxMaxH = maxHeight, BoxUniH = uniformHeight;
  float pitch = 1000, height = 1000;
  if (Pole && !Matx.empty()) {
    const std::string before = Painter ? CurrentStyleName(*Painter) : std::string();
    const int32_t font = Painter ? Painter->currentFont : -1;
    for (int32_t c = 1; c < Col; ++c) {
      // The largest count, number of separators and separator width are taken over the column
      // separately, even from different rows, so the pitch leaves room for the worst mix.
      int n = 0;
      size_t marks = 0;
      float widest = 0;
      bool any = false;
      for (int32_t r = 1; r < Lin; ++r) {
        const uint32_t f = CellField(r, c);
        if (f == 0 || int32_t(f) > Pole->FieldCount()) continue;
        const TDeleni* d = Pole->Field(int32_t(f)).Deleni.get();
        if (!d || !d->maskMode) continue;
        any = true;
        n = std::max(n, int(d->count));
        // The mask's separators take room of their own beside the boxes.
        size_t count = 0;
        // Widths depend on the style in force, so the mask's own style is selected before its
        // separators are measured.
        if (Painter) Painter->SelectStyle(d->maskStyle.empty() ? std::string("STANDARD") : d->maskStyle);
        for (unsigned char ch : d->mask)
          if (!std::isalnum(ch) || ch >= 128) {
            ++count;
            if (Painter) widest = std::max(widest, Painter->CharWidthMm(ch));
          }
        marks = std::max(marks, count);
      }
      if (!any || n == 0) continue;
      // A column 50 mm wide with 8 boxes and 2 separators 1 mm wide gives (50 - 2 * (1 + 1)) / 8 =
      // 5.75 mm.
      const float w = ColRight(c) - ColX[size_t(c)];
      pitch = std::min(pitch, (w - float(marks) * (widest + 1.0f)) / float(n));
    }
    for (int32_t r = 1; r < Lin; ++r) height = std::min(height, HorD[size_t(r) + 1] - HorD[size_t(r)]);
    if (Painter) RestoreStyle(*Painter, before, font);
  }
  // The starting value of 1000 still standing means that nothing was measured, which is stored as
  // -1.
  BoxPitch = pitch > 999 ? -1 : pitch;
  BoxHeight = height > 999 ? -1 : height;
}

// Draws one field in the given rectangle, in table coordinates; the painter's offset and shift are
// added here. It goes one of three ways: a check box, single characters in boxes, or a wrapped
// text. A field number outside the field table draws nothing.
void TVykTable::DrawCell(float x1, float y1, float x2, float y2, uint32_t field, int32_t row, int32_t col,
                         bool assign, const std::string& mutation, bool fallback, bool check, bool erase) {
  if (!Painter || !Pole || field == 0 || int32_t(field) > Pole->FieldCount()) return;
  TVykKresli& p = *Painter;
  // Set before the early return for check boxes, so that NextField passes over the field's other
  // cells in either case.
  Pole->SetMark(int32_t(field), 1);
  TPoleItem& fi = Pole->Field(int32_t(field));
  std::string text = Pole->DisplayTextWithNotes(int32_t(field), assign, mutation, fallback);
  if (text.size() > kDisplayLimit) text.resize(kDisplayLimit);
  if (text.empty() && GenTisk && GenTisk->Generates() && fi.Kontr) {
    // A generated print table shows the check's texts in an empty checked cell.
    text = "(" + fi.Kontr->Form.substr(0, kDisplayLimit) + ")(";
    // The part before can already be 5091 + 3 characters long; the inner min keeps the unsigned
    // difference at 0 instead of letting it wrap round.
    text += fi.Kontr->Ukec.substr(0, kDisplayLimit - std::min(kDisplayLimit, text.size())) + ")";
  }
  const TCharPole* ch = Pole->GetCharP(int32_t(field));
  const bool plain = !check && !(ch && ch->Typ == "B");
  const float ox = p.offsetX + p.shiftX, oy = p.offsetY + p.shiftY;
  // A field holding X with a blank beside it skips the box and is drawn as text below.
  if (!plain && !IsTicked(field, mutation, fallback, true)) {
    // A check box: a white square, framed, crossed when the field has a text.
    float bx = x1, by = y1, bw = x2 - x1, bh = y2 - y1;
    CheckBoxSquare(bx, by, bw, bh);
    bx += ox, by += oy;
    // LinWi counts hundredths of a millimetre: 20 gives t=0.2, and the white then reaches 0.5 +
    // 0.1 mm beyond the square on each side, clearing the frame line too.
    const float t = 0.01f * float(uint8_t(LinWi));
    p.FillRectMm(Qt::white, bx - 0.5f - t / 2, by - 0.5f - t / 2, bx + bw + 0.5f + t / 2, by + bh + 0.5f + t / 2);
    p.DrawFrame(uint8_t(LinWi), "", bx, by, bw, bh);
    if (!text.empty()) {
      const int before = p.SelectedPen();
      p.SelectPen(p.GetPenColour(50, 'H', nullptr, 0));
      p.DrawLine(bx, by, bx + bw, by + bh);
      p.DrawLine(bx, by + bh, bx + bw, by);
      p.SelectPen(before);
    }
    return;
  }
  const std::string before = CurrentStyleName(p);
  const int32_t font = p.currentFont;
  if (!fi.Styl().empty()) p.SelectStyle(fi.Styl());
  const TDeleni* d = fi.Deleni.get();
  // The tint wins over the white, so a tinted cell is not erased first.
  if (p.tintBrush.isValid() && fi.Podb) p.FillRectMm(p.tintBrush, x1 + ox, y1 + oy, x2 + ox, y2 + oy);
  else if (erase) p.FillRectMm(Qt::white, x1 + ox, y1 + oy, x2 + ox, y2 + oy);
  if (d && d->count > 0 && !d->maskMode) {
    // One character per box across the cell's column, right-aligned.
    const int n = d->count;
    // The boxes are laid over the cell's own column and row and not over x1 to y2, so margins and
    // clipping do not move them. A column from 20 to 60 with 8 boxes gives w=5 and separators at
    // 25, 30 and so on up to 55.
    const float left = ColX[size_t(col)], w = (ColRight(col) - left) / float(n);
    const float top = HorD[size_t(row)], bottom = HorD[size_t(row) + 1];
    // The height is a percentage of the row, 0 standing for 100; the separators stand on the row's
    // bottom line.
    const float h = (bottom - top) * float(d->height ? d->height : 100) / 100.0f;
    TVykCary own(&p, uint8_t(LinWi), LinTy);
    TVykCary& set = Cary ? *Cary : own;
    TVykKresli* setPainter = set.painter;
    // The line set may belong to another painter; it is lent to this one for the loop and given
    // back after it.
    set.painter = &p;
    int old = 0;
    const int pen = p.SelectedPen();
    // Up to 254 separators a cell, each the cell's height: counted as lines
    // drawn on the page, so that a table of many such cells is bounded. The
    // first draw of a page collects them all into the line set and pays for
    // them all; a sheet the page is drawn on again holds them collected
    // already and draws and pays only for those that fall on it (the others
    // would not show).
    int from = 1, to = n - 1;
    const bool collect = !p.RepeatedSheet();
    p.SeparatorRun(left, w, bottom - h, bottom, from, to);
    for (int k = from; k <= to; ++k) {
      const TVykCary::Entry e{'V', left + float(k) * w, bottom - h, h, d->lineWidth, d->lineType};
      if (TVykCary* adding = collect ? SeparatorSet() : nullptr)
        adding->Add(0, e.kind, e.x, e.y, e.length, e.width ? e.width : adding->defaultWidth, e.type);
      set.DrawEntry(e, old);
    }
    p.SelectPen(pen);
    set.painter = setPainter;
    const int m = int(text.size());
    // With 8 boxes the text "123" starts in box 5 and fills 5, 6 and 7, counted from 0; a text
    // longer than the boxes starts at the first.
    const int first = m > n ? 0 : n - m;
    for (int i = 0; i < m; ++i) {
      const float bx = left + float(first + i) * w;
      p.DrawTextCentred(bx + ox, top + oy, bx + w + ox, bottom + oy, std::string(1, text[size_t(i)]));
    }
  } else if (!text.empty()) {
    // A text that starts with two backslashes may run on past its cell.
    const float right = text.compare(0, 2, "\\\\") == 0 ? x2 + 50.0f : x2;
    text.push_back('\0');
    p.DrawTextBox(text.data(), int32_t(text.size() - 1), 0, x1 + 0.2f + ox, y1 + 0.2f + oy, right - 0.2f + ox,
                  y2 - 0.2f + oy, false, 0);
  }
  if (!fi.Styl().empty()) RestoreStyle(p, before, font);
}

// Draws the fields whose Placement is partA or partB, starting from fresh marks. A negative clipX1
// means no clipping, and the two nameless limits for y are ignored: cells are cut at the sides
// alone.
void TVykTable::DrawCellsClipped(int32_t& counter, int partA, int partB, const std::string& mutation, bool fallback,
                                 float clipX1, float, float clipX2, float) {
  if (XLen == 0 || !Painter || !Pole) return;
  ResetMarks(counter);
  TVykKresli& p = *Painter;
  const std::string style = CurrentStyleName(p);
  const int32_t font = p.currentFont;
  const bool clipped = clipX1 >= 0;
  const CaryMergeScope merging = SeparatorMerge();
  RectMm r;
  for (uint32_t f = FirstField(r); f; f = NextField(r)) {
    const TPoleItem& fi = Pole->Field(int32_t(f));
    // A field passed over here stays unmarked and so turns up again at its other cells, where it
    // is passed over again.
    if (fi.Placement != partA && fi.Placement != partB) continue;
    if (clipped) {
      r.left = std::max(r.left, clipX1);
      r.right = std::min(r.right, clipX2);
      if (r.right <= r.left) continue;
    }
    // Within the loop iterRow_ and iterCol_ are the cell NextField stopped at. The background is
    // whitened only for fields with a character record, and only when drawing is not clipped.
    DrawCell(r.left, r.top, r.right, r.bottom, f, iterRow_, iterCol_, true, mutation, fallback, false,
             !clipped && Pole->GetCharP(int32_t(f)) != nullptr);
    RestoreStyle(p, style, font);
  }
}

void TVykTable::DrawCells(int32_t& counter, int partA, int partB, const std::string& mutation, bool fallback) {
  DrawCellsClipped(counter, partA, partB, mutation, fallback, -1, -1, -1, -1);
}

void TVykTable::DrawTable(const std::string& context, bool flag) {
  if (!Painter || !Painter->Device()) return;
  TVykKresli& p = *Painter;
  // The outer frame comes from the line set; the object's own frame only
  // while frames are shown. The flag itself stays as it was read.
  const int32_t frame = Frame;
  Frame = 0;
  TVykObjekt::Draw();
  Frame = frame;
  const std::string style = CurrentStyleName(p);
  const int32_t font = p.currentFont;
  p.SelectStyle(Styl);
  int32_t counter = 0;
  // Parts 0 and 2 are drawn, so fields that MarkPartBelow has given 1 are left for another part.
  DrawCells(counter, 0, 2, context, flag);
  // The lines come after the cells, otherwise the cells' tint and white would cover them.
  if (Cary) {
    Cary->painter = &p;
    Cary->DrawAll();
  }
  // The notes are placed from x=0, so the table's left edge goes into the offset for this one
  // call; y already holds the absolute bottom of the table.
  p.offsetX += XOrg;
  if (!StylPo.empty()) p.SelectStyle(StylPo);
  float y = YOrg + YLen;
  DrawNotes(y, XLen, 0);
  p.offsetX -= XOrg;
  RestoreStyle(p, style, font);
}

void TVykTable::DrawNotes(float& y, float width, int flag) {
  if (!OwnsPole || !Pole) return;
  Pole->ClearMarks(0);
  int32_t count = 0;
  // Flag: only measured (the height the notes need).
  Pole->DrawNoteList(y, width, flag != 0, 10000.0f, 0, 10000, count, std::string(), false, 0);
}

// Runs the drawing of the notes from y=0 in measuring mode; the y it ends at is the height. The
// styles are selected in the order DrawTable uses, so that both work with the same font.
float TVykTable::NotesHeight() {
  if (!Painter || !OwnsPole || !Pole) return 0;
  TVykKresli& p = *Painter;
  const std::string style = CurrentStyleName(p);
  const int32_t font = p.currentFont;
  p.SelectStyle(Styl);
  if (!StylPo.empty()) p.SelectStyle(StylPo);
  float y = 0;
  DrawNotes(y, XLen, 1);
  RestoreStyle(p, style, font);
  return y;
}

// Separators are collected only while the page is not shifted. With a shift the result is null,
// and DrawCell then draws them without adding them.
TVykCary* TVykTable::SeparatorSet() const {
  return Painter && Painter->shiftX == 0 && Painter->shiftY == 0 ? Cary : nullptr;
}

// For callers that go through the cells themselves. The caller keeps currentStyle between calls,
// so the style is switched only when it changes; a cell that is not ticked takes the alternative
// style if one is given. The mark set by DrawCell makes the further cells of a merged field return
// early.
void TVykTable::DrawOneCell(int32_t row, int32_t col, int partA, int partB, std::string& currentStyle,
                            const std::string& normal, const std::string& alternative, const std::string& mutation,
                            bool fallback, bool check, bool erase) {
  if (!Painter || !Pole || !InGrid(row, col)) return;
  const uint32_t f = CellField(row, col);
  if (f == 0) return;
  // A cell naming a field beyond the table ends in a fatal error here, where the other drawing
  // methods pass over it.
  if (int32_t(f) > Pole->FieldCount()) FatalError(6489);
  const TPoleItem& fi = Pole->Field(int32_t(f));
  if (fi.Mark || (fi.Placement != partA && fi.Placement != partB)) return;
  const RectMm r = FieldRect(row, col, nullptr, false);
  const bool ticked = IsTicked(f, mutation, fallback, check);
  const std::string& style = !alternative.empty() && !ticked ? alternative : normal;
  if (style != currentStyle) {
    Painter->SelectStyle(style);
    currentStyle = style;
  }
  DrawCell(r.left, r.top, r.right, r.bottom, f, row, col, true, mutation, fallback, check, erase && !ticked);
}

}  // namespace qvo::formlib
