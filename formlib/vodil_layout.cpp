// A free section's layout: contents coordinates, natural size and scales,
// drawing into its rectangle, the overflow extension and the extension
// parts, and mutations that remove marked areas and close their gaps.
#include <algorithm>

#include "formlib/deklar.h"
#include "formlib/extension.h"
#include "formlib/readbudget.h"
#include "formlib/table.h"
#include "formlib/vodil.h"
#include "formlib/vpole.h"

namespace qvo::formlib {

void TVykVodil::NormalizeOrigin() {
  TVykSetPage* page = InnerPage();
  if (!page) return;
  OriginX = OriginY = 10000.0f;
  page->ForEach([&](TVykObjekt* o) {
    OriginX = std::min(OriginX, o->XOrg);
    OriginY = std::min(OriginY, o->YOrg);
  });
  // Contents without objects keep their coordinates.
  if (!page->objects.First()) OriginX = OriginY = 0;
  page->ForEach([&](TVykObjekt* o) {
    o->XOrg -= OriginX;
    o->YOrg -= OriginY;
    if (o->TypeLetter == 'T') o->GeometryChanged();
  });
  for (TVodArea& a : Areas) {
    a.Rect.left -= OriginX, a.Rect.right -= OriginX;
    a.Rect.top -= OriginY, a.Rect.bottom -= OriginY;
  }
}

void TVykVodil::RestoreOrigin() {
  TVykSetPage* page = InnerPage();
  if (!page) return;
  page->ForEach([&](TVykObjekt* o) {
    o->XOrg += OriginX;
    o->YOrg += OriginY;
    if (o->TypeLetter == 'T') o->GeometryChanged();
  });
  for (TVodArea& a : Areas) {
    a.Rect.left += OriginX, a.Rect.right += OriginX;
    a.Rect.top += OriginY, a.Rect.bottom += OriginY;
  }
}

void TVykVodil::MeasureNaturalSize() {
  SirkaOdd = VyskaOdd = 0;
  TVykSetPage* page = InnerPage();
  if (!page) return;
  float minX = 10000.0f, minY = 10000.0f;
  int32_t count = 0;
  page->ForEach([&](TVykObjekt* o) {
    ++count;
    SirkaOdd = std::max(SirkaOdd, o->XOrg + o->XLen);
    float bottom = o->YOrg + o->YLen;
    // A table's notes stand below it.
    if (o->TypeLetter == 'T') bottom += static_cast<TVykTable*>(o)->NotesHeight();
    VyskaOdd = std::max(VyskaOdd, bottom);
    minX = std::min(minX, o->XOrg);
    minY = std::min(minY, o->YOrg);
  });
  if (count > 0) {
    SirkaOdd -= minX;
    VyskaOdd -= minY;
  }
}

void TVykVodil::Recompute() {
  // A side without a natural size (or a cut at 0) gives no scale: 1.
  ScaleX = SirkaOdd != 0 ? XLen / SirkaOdd : 1.0f;
  const float height = Extension ? SplitOffset : VyskaOdd;
  ScaleY = height != 0 ? YLen / height : 1.0f;
}

void TVykVodil::DrawObjects(bool extension) {
  TVykSetPage* page = InnerPage();
  if (!page) return;
  // Marks inside the contents only when the painter asks for them there too.
  const int32_t marks = Painter->editMarks;
  Painter->editMarks = marks && Painter->sectionMarks;
  page->ForEach([&](TVykObjekt* o) {
    if ((o->InExtension != 0) == extension) o->Draw();
  });
  Painter->editMarks = marks;
}

void TVykVodil::Draw() {
  // Parts shown by extension objects: the rectangle itself shows nothing.
  if (ExtParJsouExt || !Painter || !Painter->Device()) return;
  TVykKresli& p = *Painter;
  TVykObjekt::Draw();
  if (p.editMarks) {
    const int32_t font = p.currentFont;
    const uint32_t colour = p.textColour;
    if (!p.styles.empty()) p.SelectStyle(p.styles[0].NAME);
    p.textColour = 0x404040;
    p.TextOutMm(std::max(0.0f, XOrg - 4.0f) + p.offsetX, YOrg + 1.0f + p.offsetY, Inline ? "H" : "O");
    p.textColour = colour;
    if (font >= 0) p.FontByIndex(font);
  }
  // Contents that the rectangle would shrink below a thousandth or enlarge
  // beyond the zoom range (or a rectangle of no or negative size) cannot be
  // drawn at a sane scale: the rectangle stays empty.
  if (!p.ZoomDrawable(ScaleX, ScaleY)) return;
  // A contents point (x, y) goes to (XOrg + x ScaleX, YOrg + y ScaleY): the
  // zoom scales the painter's origin too, which the offset takes back.
  TransformState saved;
  p.BeginTransform(saved, ScaleX, ScaleY, 0, 0);
  const float zx = saved.scaled ? p.ScaleX() / saved.scaleX : 1.0f;
  const float zy = saved.scaled ? p.ScaleY() / saved.scaleY : 1.0f;
  const float ox = p.DevToMmX(p.OriginX()), oy = p.DevToMmY(p.OriginY());
  p.offsetX = (ox + saved.offsetX + XOrg) / zx - ox;
  p.offsetY = (oy + saved.offsetY + YOrg) / zy - oy;
  DrawObjects(false);
  p.EndTransform(saved);
}

void TVykVodil::DrawAllObjects() {
  if (TVykSetPage* page = InnerPage()) page->ForEach([](TVykObjekt* o) { o->Draw(); });
}

int TVykVodil::SplitForExtension(const TPageFormat& format) {
  TVykSetPage* page = InnerPage();
  if (!page) return 0;
  page->ForEach([](TVykObjekt* o) { o->InExtension = 0; });
  ScaleX = ScaleY = 1.0f;
  float limit;
  if (!Extension) {
    ownExtension = std::make_unique<TVykExtenze>(format.LeftMrg, format.UpMrg, SirkaOdd, VyskaOdd, Painter, this);
    Extension = ownExtension.get();
    limit = (format.Height - format.LoMrg) - YOrg;
  } else {
    limit = YLen + 0.01f;
  }
  float mainBottom = 0, extTop = 10000.0f, extBottom = 0;
  bool overflows = false;
  page->ForEach([&](TVykObjekt* o) {
    const float bottom = o->YOrg + o->YLen;
    if (bottom <= limit) {
      mainBottom = std::max(mainBottom, bottom);
    } else {
      extTop = std::min(extTop, o->YOrg);
      extBottom = std::max(extBottom, bottom);
      o->InExtension = 1;
      overflows = true;
    }
  });
  YLen = mainBottom;
  SplitOffset = mainBottom;
  // With nothing below the cut the extension has nothing to show: no height.
  Extension->YLen = overflows ? extBottom - extTop : 0.0f;
  Extension->SplitOffset = overflows ? extTop : 0.0f;
  return 0;
}

void TVykVodil::DrawExtensionPart() {
  if (!Extension || !Painter || !Painter->Device()) return;
  // With nothing below the cut the extension shows nothing, not even its frame.
  bool any = false;
  if (TVykSetPage* page = InnerPage()) page->ForEach([&](TVykObjekt* o) { any = any || o->InExtension != 0; });
  if (!any) return;
  Extension->TVykObjekt::Draw();
  TransformState saved;
  Painter->BeginTransform(saved, 1.0f, 1.0f, Extension->XOrg, Extension->YOrg - Extension->SplitOffset);
  DrawObjects(true);
  Painter->EndTransform(saved);
}

void TVykVodil::PartBounds(bool noDrawing, int32_t k, int32_t& count, RectMm& rect) {
  count = 0;
  rect = {100000.0f, 100000.0f, 0, 0};
  TVykSetPage* page = InnerPage();
  if (!page || k < 0 || size_t(k) >= PartBreaks.size()) return;
  const float lower = k == 0 ? 0.0f : PartBreaks[size_t(k - 1)], upper = PartBreaks[size_t(k)];
  // Every band of the section goes over all its objects: bands times
  // objects are charged to the page drawn.
  if (!TakeSteps(page->objects.Count())) return;
  page->ForEach([&](TVykObjekt* o) {
    const float bottom = o->YOrg + o->YLen;
    if (bottom < lower || bottom >= upper) return;
    ++count;
    o->PartIndex = k;
    rect.left = std::min(rect.left, o->XOrg);
    rect.top = std::min(rect.top, o->YOrg);
    rect.right = std::max(rect.right, o->XOrg + o->XLen);
    rect.bottom = std::max(rect.bottom, bottom);
    if (!noDrawing) o->Draw();
  });
}

namespace {
// Whether Letter is one of the words of a SeznMut list.
bool ListsMutation(const std::string& list, const std::string& letter) {
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && (list[i] == ' ' || list[i] == ',')) ++i;
    size_t end = i;
    while (end < list.size() && list[end] != ' ' && list[end] != ',') ++end;
    if (end > i && list.compare(i, end - i, letter) == 0) return true;
    i = end;
  }
  return false;
}
}  // namespace

int TVykVodil::ApplyMutation() {
  TVykSetPage* page = InnerPage();
  if (!page) return 0;
  int32_t seq = 0, fieldSeq = 0;
  page->ForEach([&](TVykObjekt* o) {
    o->SeqNo = ++seq;
    o->FieldSeqNo = o->TypeLetter == 'T' || o->TypeLetter == 'V' ? ++fieldSeq : 0;
    o->RemovedByMutation = false;
    o->MutationShift = 0;
  });
  if (MutOdd.empty() || Areas.empty()) return 0;
  // Each area removed goes over every object a few times, to find its
  // objects and close its gap; each object removed once more, as the first
  // one marked is sought from the top again.
  const int64_t objects = seq;
  for (TVodArea& a : Areas) {
    if (!ListsMutation(a.SeznMut, MutOdd)) continue;
    if (!TakeSteps(4 * objects)) return 1;
    TVykSetDoc::Selection selection;
    selection.rect = a.Rect;
    PageSet.ObjectsInRect(selection, 0);
    a.AreaObjects = selection.objects;
    // A v-field answers for itself with all its legends meanwhile.
    PageSet.groupFlag = 1;
    a.AreaBounds = TVykSetDoc::BoundingRect(selection);
    PageSet.groupFlag = 0;
    for (TVykObjekt* o : a.AreaObjects) {
      o->RemovedByMutation = true;
      if (o->TypeLetter != 'V') continue;
      auto* v = static_cast<TVykVpole*>(o);
      for (TVykText* t : v->TxtLeg)
        if (t) t->RemovedByMutation = true;
      if (v->KodLeg) v->KodLeg->RemovedByMutation = true;
      for (size_t i = 1; i < v->OdpLeg.size(); ++i)
        if (v->OdpLeg[i]) v->OdpLeg[i]->RemovedByMutation = true;
      if (v->CisLeg) v->CisLeg->RemovedByMutation = true;
    }
  }
  // The gaps close from the top down, each area after the removed one just
  // above it, whatever order the file lists the areas in: in the file's
  // order an area listed after one lower down kept its gap open.
  std::vector<int32_t> removed;
  for (size_t k = 0; k < Areas.size(); ++k)
    if (ListsMutation(Areas[k].SeznMut, MutOdd)) removed.push_back(int32_t(k));
  std::stable_sort(removed.begin(), removed.end(), [&](int32_t a, int32_t b) {
    return Areas[size_t(a)].AreaBounds.top < Areas[size_t(b)].AreaBounds.top;
  });
  for (size_t i = 0; i < removed.size(); ++i) CloseAreaGap(removed[i], i > 0 ? removed[i - 1] : -1);
  for (TVodArea& a : Areas) a.AreaObjects.clear();
  for (;;) {
    TVykObjekt* marked = nullptr;
    page->ForEach([&](TVykObjekt* o) {
      if (!marked && o->RemovedByMutation) marked = o;
    });
    if (!marked) break;
    if (!TakeSteps(objects)) return 1;
    if (marked == IdentText) IdentText = nullptr;
    if (marked == NazevText) NazevText = nullptr;
    if (marked == RokText) RokText = nullptr;
    // A legend leaves its v-field; a v-field takes its parts along.
    page->RemoveObject(marked);
    delete marked;
  }
  page->ForEach([](TVykObjekt* o) { o->YOrg -= o->MutationShift; });
  // The notes of the fields leave the lists and those of the v-fields left
  // come back as the form had them: a note it keeps out stays out.
  std::vector<int32_t> listed(size_t(FieldTable.NoteCount()) + 1, 0);
  for (int32_t n = 1; n <= FieldTable.NoteCount(); ++n) listed[size_t(n)] = FieldTable.Note(n).ListValue;
  for (TPoleItem& item : FieldTable.fields)
    for (uint32_t n : item.Pozn)
      if (n != 0 && n <= uint32_t(FieldTable.NoteCount())) FieldTable.Note(int32_t(n)).ListValue = 1;
  page->ForEach([&](TVykObjekt* o) {
    if (o->TypeLetter != 'V') return;
    for (TVykText* t : static_cast<TVykVpole*>(o)->TxtLeg) {
      if (!t || t->FieldNo < 1 || t->FieldNo > FieldTable.FieldCount()) continue;
      for (uint32_t n : FieldTable.Field(t->FieldNo).Pozn) {
        if (n == 0) break;
        if (n <= uint32_t(FieldTable.NoteCount())) FieldTable.Note(int32_t(n)).ListValue = listed[n];
      }
    }
  });
  IdentSuffix = StrLower(MutOdd);
  Ident += IdentSuffix;
  if (IdentText) IdentText->SetOwnText(Ident.c_str(), int32_t(Ident.size()));
  RenumberNotes();
  MeasureNaturalSize();
  return 0;
}

void TVykVodil::CloseAreaGap(int32_t k, int32_t above) {
  TVykSetPage* page = InnerPage();
  if (!page || k < 0 || size_t(k) >= Areas.size()) return;
  const float top = Areas[size_t(k)].AreaBounds.top;
  if (above >= 0 && size_t(above) < Areas.size()) {
    const float previous = Areas[size_t(above)].AreaBounds.bottom;
    int32_t between = 0;
    page->ForEach([&](TVykObjekt* o) {
      if (!o->RemovedByMutation && o->YOrg >= previous && o->YOrg + o->YLen <= top) ++between;
    });
    if (between == 0) return;
  }
  float straddle = -1.0f, nextTop = 10001.0f;
  page->ForEach([&](TVykObjekt* o) {
    if (o->RemovedByMutation) return;
    if (o->YOrg < top && top < o->YOrg + o->YLen) straddle = std::max(straddle, o->YOrg + o->YLen);
    if (o->YOrg >= top) nextTop = std::min(nextTop, o->YOrg);
  });
  if (nextTop > 10000.0f) return;
  const float gap = std::max(0.0f, (nextTop - top) - std::max(0.0f, straddle - top));
  page->ForEach([&](TVykObjekt* o) {
    if (!o->RemovedByMutation && o->YOrg >= top) o->MutationShift += gap;
  });
}

}  // namespace qvo::formlib
