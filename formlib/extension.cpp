// Continuations of sections: the E, F and H objects.
#include "formlib/extension.h"

#include "formlib/deklar.h"
#include "formlib/vodil.h"

namespace qvo::formlib {

namespace {
// The object's own keys up to the star, then the star, ")" and blanks.
// Value(key, r) reads a key's value into r and is false for a key it does
// not know, which fails with its name and UnknownSuffix.
template <class Fn>
int ReadOwnKeys(TBufFil& f, int& err, int32_t keySize, const std::string& unknownSuffix, Fn&& value) {
  return ReadObjectKeysToEnd(
      f, err,
      [&](const std::string& key) {
        int r = 0;
        if (value(key, r)) return r;
        SetLibError(Cz("Neznámá proměnná '") + key + "' " + unknownSuffix);
        return 1;
      },
      keySize);
}
}  // namespace

// --- E ------------------------------------------------------------------------------------

TVykExtenze::TVykExtenze(float x, float y, float w, float h, TVykKresli* painter, TVykObjekt* section)
    : TVykObjekt('E', x, y, w, h, 0, painter, nullptr), Section(section) {
  ExtLines.painter = painter;
  SplitOffset = 0;
}

int TVykExtenze::ReadKeys(TBufFil& f, int& err) {
  if (err) return err;
  TypeLetter = 'E';
  if (TVykObjekt::ReadKeys(f, err)) return err;
  return ReadOwnKeys(f, err, 256, Cz("při čtení extenze !"), [&](const std::string& key, int& r) {
    if (key == "VcetneHB") r = f.GetBool(VcetneHB);
    else if (key == "VertRez") r = f.GetBool(VertRez);
    else return 0;
    return 1;
  });
}
int TVykExtenze::ReadBlock(TBufFil& f, int& err) { return ReadKeys(f, err); }

int TVykExtenze::WriteBlock(TBufFil& f, int& err, bool) {
  if (err) return err;
  TVykObjekt::WriteBlock(f, err, false);
  f.PutLine(std::string("VcetneHB=") + (VcetneHB ? "1" : "0"), err);
  f.PutLine(std::string("VertRez=") + (VertRez ? "1" : "0"), err);
  f.PutLine("  *", err);
  return f.PutLine(")", err);
}

void TVykExtenze::Draw() {
  if (!Section || !Painter || !Painter->Device()) return;
  if (Section->TypeLetter == 'G') {
    static_cast<TVykVodil*>(Section)->DrawExtensionPart();
    return;
  }
  if (Section->TypeLetter != 'O') FatalError(563);
  auto* o = static_cast<TVykOddil*>(Section);
  TVykObjekt::Draw();
  TransformState saved;
  Painter->BeginTransform(saved, 1.0f, 1.0f, XOrg, YOrg);
  Painter->SelectStyle(o->HlStyl);
  if (!VertRez) {
    const float shift = HeaderHeight - SplitOffset;
    if (ExtLines.entries.empty()) {
      // Only notes continue here.
      Painter->shiftY = 0;
      float y = 0;
      int32_t count = 0;
      o->FieldNotes(y, false, 10000.0f, o->RowSplitLimit, 10000, count, 0);
    } else {
      if (o->Fields) o->Fields->ClearMarks(0);
      int32_t counter = 0;
      // The rows that did not fit (page part 1), drawn below the repeated headings.
      Painter->shiftY = shift;
      if (o->LBlok.XLen > 0) {
        Painter->SelectStyle(o->LrStyl.empty() ? o->HlStyl : o->LrStyl);
        o->LBlok.DrawCells(counter, 1, 1, o->MutOdd, true);
      }
      Painter->SelectStyle(o->HlStyl);
      o->DrawGridTexts(1, 1);
      if (VcetneHB) {
        // The headings from the continuation's top: the title, the heading
        // block and the column numbers, without the free section in front.
        const float headings = HeaderHeight - (o->Hlava.HorD.size() > 1 ? o->Hlava.HorD[1] : 0);
        Painter->shiftY = headings;
        o->DrawTitle(Cz(" - pokračování"));
        if (o->HBlok.YLen > 0) {
          Painter->SelectStyle(o->LsStyl.empty() ? o->HlStyl : o->LsStyl);
          o->HBlok.DrawCells(counter, 1, 2, o->MutOdd, true);
        }
        // The legend's and the grid's row 0 (the column numbers) stand above the rows.
        Painter->SelectStyle(o->HlStyl);
        o->Hlava.DrawCells(counter, 2, 2, o->MutOdd, true);
        if (o->LBlok.XLen > 0) o->LBlok.DrawCells(counter, 2, 2, o->MutOdd, true);
      }
      Painter->shiftY = shift;
      float y = o->ContentBottom();
      int32_t count = 0;
      o->FieldNotes(y, false, 10000.0f, o->RowSplitLimit, 10000, count, 0);
    }
  } else {
    if (o->Fields) {
      o->Fields->ClearMarks(0);
      o->Fields->ResetNoteNumbers();
    }
    int32_t counter = 0;
    // What both pages show (page part 2): the legends, the designation
    // columns and the headings over them, in their own places.
    Painter->shiftX = 0;
    const float L = size_t(o->Predsl + 1) < o->Hlava.ColX.size() ? o->Hlava.ColX[size_t(o->Predsl + 1)] : 0;
    if (o->LBlok.XLen > 0) {
      Painter->SelectStyle(o->LrStyl.empty() ? o->HlStyl : o->LrStyl);
      o->LBlok.DrawCells(counter, 2, 2, o->MutOdd, true);
    }
    Painter->SelectStyle(o->LsStyl.empty() ? o->HlStyl : o->LsStyl);
    o->HBlok.DrawCellsClipped(counter, 2, 2, o->MutOdd, true, 0, -1, XLen, -1);
    Painter->SelectStyle(o->HlStyl);
    o->Hlava.DrawCells(counter, 2, 2, o->MutOdd, true);
    o->DrawTitle(Cz(" - pokračování"));
    // The columns from the split on (page part 1), moved left to the data columns' start.
    // The lines were moved by the split itself, not its whole millimetres.
    Painter->shiftX = -(SplitX - L);
    Painter->SelectStyle(o->LsStyl.empty() ? o->HlStyl : o->LsStyl);
    o->HBlok.DrawCellsClipped(counter, 1, 1, o->MutOdd, true, SplitX, -1, 10000.0f, -1);
    Painter->SelectStyle(o->HlStyl);
    o->DrawGridTexts(1, 1);
    Painter->shiftX = 0;
    float y = o->ContentBottom();
    int32_t count = 0;
    // The notes of the fields continued here (their kind was set by the split).
    o->FieldNotes(y, false, 10000.0f, 0, 10000, count, 2);
  }
  Painter->SelectStyle(o->HlStyl);
  Painter->shiftX = Painter->shiftY = 0;
  ExtLines.painter = Painter;
  ExtLines.DrawAll();
  Painter->EndTransform(saved);
}

// --- F and H -----------------------------------------------------------------------------

int TVykExtPart::WriteBlock(TBufFil& f, int& err, bool) {
  if (err) return err;
  TVykObjekt::WriteBlock(f, err, false);
  f.PutText("DtSymbol=", err);
  f.PutString(DtSymbol, 9, err);
  f.PutLine("", err);
  f.PutIntLine("Index=", Index, err);
  f.PutLine("  *", err);
  return f.PutLine(")", err);
}

int TVykExtPart::ReadKeys(TBufFil& f, int& err) {
  if (err) return err;
  TypeLetter = letter_;
  if (TVykObjekt::ReadKeys(f, err)) return err;
  return ReadOwnKeys(f, err, 40, Cz(readFailure_), [&](const std::string& key, int& r) {
    if (key == "DtSymbol") r = f.GetString(DtSymbol, 9);
    else if (key == "Index") r = f.GetInt(Index);
    else return 0;
    return 1;
  });
}

bool TVykExtOdd::Valid() const {
  return Index >= 0 && LinkedSection && size_t(Index) < LinkedSection->Parts.size() &&
         LinkedSection->Parts[size_t(Index)];
}

void TVykExtOdd::Draw() {
  if (Valid()) LinkedSection->Parts[size_t(Index)]->Draw();
}

void TVykExtOdd::MoveBy(float dx, float dy) {
  if (!Valid()) return;
  TVykObjekt::MoveBy(dx, dy);
  LinkedSection->Parts[size_t(Index)]->MoveBy(dx, dy);
}

void TVykExtOdd::FitToRect(const RectMm&, const RectMm&) {
  WarnBox(Cz("Chyba !"), Cz("Není možno změnit velikost extenze klas.odd. (ponovu) !"));
}

bool TVykExtVod::Valid() const {
  return Index >= 0 && LinkedSection && size_t(Index) < LinkedSection->PartBreaks.size();
}

// The part's objects at full size, the top left corner of their bounds on
// the object's own origin.
void TVykExtVod::Draw() {
  if (!Valid() || !Painter || !Painter->Device()) return;
  TVykObjekt::Draw();
  int32_t count = 0;
  RectMm r;
  LinkedSection->PartBounds(true, Index, count, r);
  TransformState saved;
  Painter->BeginTransform(saved, 1.0f, 1.0f, XOrg - r.left, YOrg - r.top);
  LinkedSection->PartBounds(false, Index, count, r);
  Painter->EndTransform(saved);
}

void TVykExtVod::MoveBy(float dx, float dy) {
  if (Valid()) TVykObjekt::MoveBy(dx, dy);
}

void TVykExtVod::FitToRect(const RectMm&, const RectMm&) {
  WarnBox(Cz("Chyba !"), Cz("Není možno změnit velikost extenze volného odd. (ponovu) !"));
}

}  // namespace qvo::formlib
