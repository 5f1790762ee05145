#include "formlib/document.h"

#include <algorithm>
#include <map>

#include "formlib/deklar.h"
#include "formlib/extension.h"
#include "formlib/oddil.h"

namespace qvo::formlib {

// --- Display settings ---------------------------------------------------------------------

namespace {

struct WordKey {
  const char* key;
  uint16_t TDisplaySettings::*member;
};
const WordKey kWordKeys[] = {
    {"HorPosun", &TDisplaySettings::HorPosun}, {"HorNataz", &TDisplaySettings::HorNataz},
    {"LevPosun", &TDisplaySettings::LevPosun}, {"LevNataz", &TDisplaySettings::LevNataz},
    {"PraPosun", &TDisplaySettings::PraPosun}, {"PraNataz", &TDisplaySettings::PraNataz},
    {"DolPosun", &TDisplaySettings::DolPosun}, {"DolNataz", &TDisplaySettings::DolNataz},
};

}  // namespace

int ReadDisplaySettings(TBufFil& f, TDisplaySettings& s) {
  std::string key;
  f.SkipBlanks();
  while (f.HasData() && f.Peek() != '*') {
    int r = f.GetKey(key, 80);
    if (r == 2) r = f.ReportError(Cz("chybná proměnná"));
    if (r) return r;
    if (key == "Zobrazen") {
      r = f.GetWord(s.Zobrazen);
    } else if (key == "Hustota") {
      r = f.GetFloat(s.Hustota);
    } else {
      const WordKey* w = nullptr;
      for (const WordKey& k : kWordKeys)
        if (key == k.key) w = &k;
      if (!w) return f.ReportError(Cz("neznámé jméno proměnné ") + key);
      r = f.GetWord(s.*(w->member));
    }
    if (r) return r;
    f.SkipBlanks();
  }
  if (f.HasData()) f.GetChar();
  f.SkipBlanks();
  return 0;
}

int WriteDisplaySettings(TBufFil& f, const TDisplaySettings& s, int& err) {
  f.PutLine("    Zobrazen=" + std::to_string(s.Zobrazen), err);
  f.PutText("    Hustota=", err);
  f.PutFloat(s.Hustota, 4, err);
  f.PutLine("", err);
  for (const WordKey& k : kWordKeys) f.PutLine(std::string("    ") + k.key + "=" + std::to_string(s.*(k.member)), err);
  f.PutLine("    *", err);
  return err;
}

// --- Page ---------------------------------------------------------------------------------

TVykSetPage::TVykSetPage() = default;

TVykSetPage::~TVykSetPage() {
  // Objects marked 8 belong to another object, which destroys them.
  for (TMyListNode* n = objects.First(); n;) {
    TMyListNode* next = TMyList::Next(n);
    auto* o = static_cast<TVykObjekt*>(n);
    if (!(o->EdFlg & 8)) {
      // Owners on other pages may be gone already: no veto is asked at the end.
      objects.Remove(o);
      delete o;
    }
    n = next;
  }
  for (TMyListNode* n = rulers.First(); n;) {
    TMyListNode* next = TMyList::Next(n);
    rulers.Remove(n);
    delete n;
    n = next;
  }
  for (TMyListNode* n = areas.First(); n;) {
    TMyListNode* next = TMyList::Next(n);
    areas.Remove(n);
    delete n;
    n = next;
  }
}

void TVykSetPage::InsertObject(TVykObjekt* object) {
  if (!object) return;
  object->InsertInto(&objects);
  Arrange();
}

void TVykSetPage::RemoveObject(TVykObjekt* object) {
  if (object) object->RemoveFrom(&objects);
}

void TVykSetPage::RegisterStyles() {
  ForEach([](TVykObjekt* o) { o->RegisterStyle(); });
}

bool TVykSetPage::IsEmpty() const { return !objects.First() && !areas.First() && !rulers.First(); }

namespace {

void SortList(TMyList& list) {
  std::vector<TVykObjekt*> scratch;
  for (TMyListNode* n = list.First(); n; n = TMyList::Next(n)) scratch.push_back(static_cast<TVykObjekt*>(n));
  if (scratch.size() < 2) return;
  std::stable_sort(scratch.begin(), scratch.end(), [](const TVykObjekt* a, const TVykObjekt* b) {
    if (a->YOrg != b->YOrg) return a->YOrg < b->YOrg;
    return a->XOrg < b->XOrg;
  });
  for (TVykObjekt* o : scratch) list.Remove(o);
  for (TVykObjekt* o : scratch) list.Append(o);
}

}  // namespace

void TVykSetPage::Arrange() {
  SortList(objects);
  SortList(rulers);
}

void TVykSetPage::ComputeExtent() {
  contentHeight = 0;
  contentWidth = 0;
  ForEach([&](TVykObjekt* o) {
    contentHeight = std::max(contentHeight, o->YOrg + o->YLen);
    contentWidth = std::max(contentWidth, o->XOrg + o->XLen);
  });
}

int TVykSetPage::ReadObjects(TBufFil& f, int32_t vfieldValue, int& err) {
  if (err) return err;
  f.SkipBlanks();
  while (!err && f.HasData() && f.Peek() != '*') {
    std::unique_ptr<TVykObjekt> o;
    CreateObjectByKeyword(f, o, painter, &format, fieldTable, vfieldValue, 0, err);
    if (err) break;
    if (o->TypeLetter == 'U') o.release()->InsertInto(&rulers);
    else o.release()->InsertInto(&objects);
  }
  if (err) return err;
  if (f.HasData()) f.GetChar();
  f.SkipBlanks();
  ComputeExtent();
  return 0;
}

int TVykSetPage::WriteObjects(TBufFil& f, int& err) {
  for (TMyListNode* n = rulers.First(); n && !err; n = TMyList::Next(n)) {
    static_cast<TVykObjekt*>(n)->WriteBlock(f, err, false);
    f.PutLine("", err);
  }
  for (TMyListNode* n = objects.First(); n && !err; n = TMyList::Next(n)) {
    static_cast<TVykObjekt*>(n)->WriteBlock(f, err, false);
    f.PutLine("", err);
  }
  f.PutLine("  *", err);
  return err;
}

// --- Document -----------------------------------------------------------------------------

void TVykSetDoc::Clear() {
  for (int32_t i = 0; i < count; ++i) pages[size_t(i)].reset();
  count = 0;
}

bool TVykSetDoc::AddPage(int32_t index) {
  if (index < 0 || index >= kMaxPages) return false;
  auto page = std::make_unique<TVykSetPage>();
  page->kind = kind;
  page->painter = painter;
  page->format.PageNo = index + 1;
  page->format.Height = defaults.Height;
  page->format.Width = defaults.Width;
  if (index > 0 && pages[size_t(index - 1)]) page->Priloha = pages[size_t(index - 1)]->Priloha;
  pages[size_t(index)] = std::move(page);
  if (index >= count) count = index + 1;
  return true;
}

TVykSetPage* TVykSetDoc::EnsurePage(int32_t index) {
  if (index < 0 || index >= kMaxPages) return nullptr;
  if (!pages[size_t(index)]) AddPage(index);
  if (index >= count) count = index + 1;
  return pages[size_t(index)].get();
}

void TVykSetDoc::AddObject(TVykObjekt* object, int32_t index) {
  TVykSetPage* page = EnsurePage(index);
  if (!page || !object) return;
  page->InsertObject(object);
  if (statement) {
    statement->RegisterObjectNotes(object);
    page->Arrange();
    statement->SortNotes();
  }
}

void TVykSetDoc::AddArea(TVykObjekt* object, int32_t index) {
  TVykSetPage* page = EnsurePage(index);
  if (!page || !object) return;
  page->areas.Append(object);
  page->Arrange();
}

void TVykSetDoc::AddRuler(TVykObjekt* object, int32_t index) {
  TVykSetPage* page = EnsurePage(index);
  if (!page || !object) return;
  page->rulers.Append(object);
  page->Arrange();
}

void TVykSetDoc::ObjectsInRect(Selection& selection, int32_t index) const {
  selection.objects.clear();
  TVykSetPage* page = Page(index);
  if (!page) return;
  page->ForEach([&](TVykObjekt* o) {
    if (o->Owner) return;
    RectMm r{o->XOrg, o->YOrg, o->XOrg + o->XLen, o->YOrg + o->YLen};
    if (RectsOverlap(r, selection.rect)) selection.objects.push_back(o);
  });
}

RectMm TVykSetDoc::BoundingRect(const Selection& selection) {
  if (selection.objects.empty()) return selection.rect;
  RectMm r{10000.0f, 10000.0f, 0, 0};
  for (const TVykObjekt* o : selection.objects) {
    RectMm b = o->GetBounds();
    r.left = std::min(r.left, b.left);
    r.top = std::min(r.top, b.top);
    r.right = std::max(r.right, b.right);
    r.bottom = std::max(r.bottom, b.bottom);
  }
  return r;
}

// --- Factory ------------------------------------------------------------------------------

namespace {

struct Kind {
  ObjectCreator create;
  ObjectBlockReader read;
};

std::map<std::string, Kind>& Kinds() {
  static std::map<std::string, Kind> kinds = {
      {"TEXT", {[](TVykKresli*, void*, int32_t) { return std::make_unique<TVykText>(); }, nullptr}},
      {"BITMAP", {[](TVykKresli*, void*, int32_t) { return std::make_unique<TVykBitmap>(); }, nullptr}},
      {"CARA", {[](TVykKresli*, void*, int32_t) { return std::make_unique<TVykLinka>(); }, nullptr}},
      {"ODDIL",
       {[](TVykKresli*, void*, int32_t) { return std::make_unique<TVykOddil>(); },
        [](TVykObjekt& o, TBufFil& f, int32_t, int& err) { return static_cast<TVykOddil&>(o).ReadBlock(f, err); }}},
      {"EXTENZE",
       {[](TVykKresli*, void*, int32_t) { return std::make_unique<TVykExtenze>(); },
        [](TVykObjekt& o, TBufFil& f, int32_t, int& err) { return static_cast<TVykExtenze&>(o).ReadBlock(f, err); }}},
      {"EXTODD",
       {[](TVykKresli*, void*, int32_t) { return std::make_unique<TVykExtOdd>(); },
        [](TVykObjekt& o, TBufFil& f, int32_t, int& err) { return static_cast<TVykExtOdd&>(o).ReadBlock(f, err); }}},
      {"EXTVOD",
       {[](TVykKresli*, void*, int32_t) { return std::make_unique<TVykExtVod>(); },
        [](TVykObjekt& o, TBufFil& f, int32_t, int& err) { return static_cast<TVykExtVod&>(o).ReadBlock(f, err); }}},
  };
  return kinds;
}

}  // namespace

void RegisterObjectKind(const std::string& keyword, ObjectCreator create, ObjectBlockReader read) {
  Kinds()[keyword] = {std::move(create), std::move(read)};
}

int CreateObjectByKeyword(TBufFil& f, std::unique_ptr<TVykObjekt>& object, TVykKresli* painter,
                          TPageFormat* format, void* fieldTable, int32_t vfieldValue, int32_t mode, int& err) {
  if (err) return err;
  f.SkipBlanks();
  std::string keyword;
  int r = f.GetName(keyword, 16);
  if (r == 2) r = f.ReportError(Cz("chybný typ objektu"));
  if (r) return err = r;
  f.SkipBlanks();
  if ((err = f.Expect("(")) != 0) return err;
  f.SkipBlanks();
  auto it = Kinds().find(keyword);
  if (it == Kinds().end()) return err = f.ReportError(Cz("chybný typ objektu"));
  object = it->second.create(painter, fieldTable, vfieldValue);
  if (!object) {
    SetLibError(Cz("Málo paměti !"));
    return err = 1;
  }
  object->Painter = painter;
  object->PageFormat = format;
  if (it->second.read) it->second.read(*object, f, mode, err);
  else object->ReadKeys(f, err);
  if (err) return err;
  f.SkipBlanks();
  return 0;
}

}  // namespace qvo::formlib
