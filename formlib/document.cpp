#include "formlib/document.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "formlib/deklar.h"
#include "formlib/extension.h"
#include "formlib/keytable.h"
#include "formlib/oddil.h"
#include "formlib/pole.h"
#include "formlib/readbudget.h"
#include "formlib/ruler.h"
#include "formlib/table.h"
#include "formlib/vodil.h"
#include "formlib/vpole.h"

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

std::span<const KeySpec> DisplaySettingsKeys() {
  static const std::vector<KeySpec> keys = [] {
    std::vector<KeySpec> out = {{"", "Zobrazen", KeyKind::Word, 0}, {"", "Hustota", KeyKind::Float, 0}};
    for (const WordKey& k : kWordKeys) out.push_back({"", k.key, KeyKind::Word, 0});
    return out;
  }();
  return keys;
}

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
  // Every object leaves the list first: an owner destroys the objects it
  // owns, which may stand anywhere in the list. Objects marked 8 that have
  // an owner are its to destroy; no veto is asked at the end.
  std::vector<TVykObjekt*> own;
  while (TMyListNode* n = objects.First()) {
    auto* o = static_cast<TVykObjekt*>(n);
    objects.Remove(o);
    o->next = o->prev = nullptr;
    if (!(o->EdFlg & 8) || !o->Owner) own.push_back(o);
  }
  for (TVykObjekt* o : own) delete o;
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

int TVykSetPage::InsertObject(TVykObjekt* object) {
  if (!object) return 0;
  object->InsertInto(&objects);
  return Arrange();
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

int TVykSetPage::Arrange() {
  SortList(objects);
  SortList(rulers);
  NumberFieldNotes(nullptr);
  return SnapToRulers();
}

void TVykSetPage::NumberFieldNotes(TVykText* holder) {
  if (kind != 0 || !fieldTable) return;
  if (!holder)
    for (TMyListNode* n = objects.First(); n && !holder; n = TMyList::Next(n)) {
      auto* o = static_cast<TVykObjekt*>(n);
      if (o->TypeLetter == 'X' && static_cast<TVykText*>(o)->HasText == 0) holder = static_cast<TVykText*>(o);
    }
  if (!holder) return;
  holder->SetOwnText("", 0);
  TVykPole& table = *fieldTable;
  if (table.NoteCount() == 0) return;
  table.ResetNoteNumbers();
  std::vector<TFieldShower*> shown;
  ForEach([&](TVykObjekt* o) {
    if (o->TypeLetter != 'V') return;
    auto* v = dynamic_cast<TFieldShower*>(o);
    if (!v) return;
    shown.push_back(v);
    for (int32_t field : v->ShownFields()) {
      if (field < 1 || field > table.FieldCount()) continue;
      const TPoleItem& item = table.Field(field);
      for (uint32_t ref : item.Pozn) {
        if (ref == 0) break;
        if (ref > uint32_t(table.NoteCount())) continue;
        TPoznItem& note = table.notes[size_t(ref - 1)];
        if (note.Number == 0) note.Number = ++table.noteCounter;
      }
    }
  });
  std::string text = table.NoteListText();
  for (TFieldShower* v : shown) v->RefreshFieldTexts();
  holder->EdFlg = 5;
  holder->SetOwnText(text.c_str(), int32_t(text.size()));
}

int TVykSetPage::SnapToRulers() {
  if (!objects.First() || !rulers.First()) return 0;
  // A file gives the rulers, their stops, the free sections and their
  // objects: the stops each section lists and each object meets (all of
  // them where they stand at one place) are charged to the work under way.
  bool refused = false;
  // Both lists are sorted by place from the top: the stops in force at an
  // object are those of the rulers above it, each ruler taking away the
  // stops of those before it in its span. One sweep down the page serves
  // every object (rulers times objects would not).
  std::multimap<float, const TTabStop*> live;
  TMyListNode* nextRuler = rulers.First();
  for (TMyListNode* n = objects.First(); n; n = TMyList::Next(n)) {
    auto* g = static_cast<TVykObjekt*>(n);
    if (g->TypeLetter != 'G') continue;
    auto* owner = dynamic_cast<TInnerPageOwner*>(g);
    TVykSetPage* inner = owner ? owner->InnerPage() : nullptr;
    if (!inner) continue;
    for (; nextRuler; nextRuler = TMyList::Next(nextRuler)) {
      auto* ruler = static_cast<TVykObjekt*>(nextRuler);
      if (ruler->YOrg > g->YOrg) break;
      auto* rs = dynamic_cast<TRulerStops*>(ruler);
      if (!rs || !rs->RulerActive()) continue;
      if (!TakeSteps(1 + int64_t(rs->RulerStops().size()))) return 1;
      const float left = ruler->XOrg, right = ruler->XOrg + ruler->XLen;
      live.erase(live.lower_bound(left), live.upper_bound(right));
      for (const TTabStop& t : rs->RulerStops())
        if (t.Poloha <= ruler->XLen && (t.ZaklUrObj || t.NizsUrObj)) live.emplace(left + t.Poloha, &t);
    }
    struct Stop {
      float at;
      const TTabStop* stop;
    };
    // The stops that move inner objects, in order, and how far from a stop
    // an edge it takes may lie: an object meets only the stops near its
    // edges, found by place instead of trying every stop on every object.
    if (!TakeSteps(1 + int64_t(live.size()))) return 1;
    std::vector<Stop> stops;
    stops.reserve(live.size());
    float reachBefore = 0, reachAfter = 0;
    auto reaches = [](const TTabStop::Edge& e) { return e.kind == 1 || e.kind == 2; };
    for (const auto& [at, stop] : live) {
      if (!stop->NizsUrObj) continue;
      stops.push_back({at, stop});
      for (const TTabStop::Edge* e : {&stop->LevOk, &stop->PraOk})
        if (reaches(*e)) {
          reachBefore = std::max(reachBefore, e->before);
          reachAfter = std::max(reachAfter, e->after);
        }
    }
    // Past this margin no rounding of the edges' tests can take a stop in.
    const float margin = 0.01f + 1e-5f * (std::fabs(format.Width) + std::fabs(g->XOrg));
    auto near = [&](size_t from, float edge) {
      const float low = edge - reachAfter - margin, high = edge + reachBefore + margin;
      auto it = std::lower_bound(stops.begin() + long(from), stops.end(), low,
                                 [](const Stop& s, float v) { return s.at < v; });
      return it != stops.end() && it->at <= high ? size_t(it - stops.begin()) : stops.size();
    };
    const float scale = owner->InnerScaleX() > 0 ? owner->InnerScaleX() : 1.0f;
    inner->ForEach([&](TVykObjekt* o) {
      if (refused || !TakeSteps(1)) {
        refused = true;
        return;
      }
      const float wasX = o->XOrg, wasW = o->XLen;
      bool laidOut = false;
      // Each stop met calls the object's geometry: a table lays out its
      // cells and the frames of its areas again, a drawn line whose width
      // the stop changed moves all its points.
      int64_t visit = 1;
      if (const auto* t = dynamic_cast<const TVykTable*>(o))
        visit += int64_t(t->Lin) * t->Col + int64_t(t->Obla.size()) * (2 + t->Lin + t->Col);
      else if (const auto* l = dynamic_cast<const TVykLinka*>(o))
        visit += int64_t(l->Points.size());
      o->KeepOrRestoreX();
      o->XOrg = o->XOrg * scale + g->XOrg;
      o->XLen = o->XLen * scale;
      // The first stop always (its geometry call may normalise the object);
      // after it only the stops near the object's edges: at any other the
      // object stays as it is, and a second geometry call on an unchanged
      // object changes nothing.
      for (size_t k = 0; k < stops.size();
           k = std::min(near(k + 1, o->XOrg), near(k + 1, o->XOrg + o->XLen))) {
        // Past the bound the object stays where the stops met so far put it.
        if (!TakeSteps(visit)) {
          refused = true;
          break;
        }
        const Stop& s = stops[k];
        const TTabStop& t = *s.stop;
        float x = o->XOrg, w = o->XLen;
        // Only the two kinds a stop has (1 move, 2 stretch) are applied.
        if ((t.LevOk.kind == 1 || t.LevOk.kind == 2) && s.at - t.LevOk.before <= x && x <= s.at + t.LevOk.after) {
          if (t.LevOk.kind == 2) w += x - s.at;
          x = s.at;
        }
        if ((t.PraOk.kind == 1 || t.PraOk.kind == 2) && s.at - t.PraOk.before <= x + w && x + w <= s.at + t.PraOk.after) {
          float d = s.at - (x + w);
          if (t.PraOk.kind == 1) x += d;
          else w += d;
        }
        // Only a candidate of some width inside the printable area is taken.
        if (w >= 4.0f && x >= format.LeftMrg && x + w <= format.Width - format.RightMrg &&
            o->YOrg >= format.UpMrg && o->YOrg + o->YLen <= format.Height - format.LoMrg) {
          o->XOrg = x;
          o->XLen = w;
        }
        o->GeometryChanged();
        laidOut = true;
      }
      o->XOrg = (o->XOrg - g->XOrg) / scale;
      o->XLen = o->XLen / scale;
      // What was laid out on the page (a table's columns) follows the object
      // back into the contents.
      if (laidOut || o->XOrg != wasX || o->XLen != wasW) o->GeometryChanged();
    });
    if (refused) return 1;
  }
  return 0;
}


void TVykSetPage::ComputeExtent() {
  contentHeight = 0;
  contentWidth = 0;
  ForEach([&](TVykObjekt* o) {
    contentHeight = std::max(contentHeight, o->YOrg + o->YLen);
    contentWidth = std::max(contentWidth, o->XOrg + o->XLen);
  });
}

int TVykSetPage::ReadObjects(TBufFil& f, int32_t* groupFlag, int& err) {
  if (err) return err;
  f.SkipBlanks();
  while (!err && f.HasData() && f.Peek() != '*') {
    std::unique_ptr<TVykObjekt> o;
    CreateObjectByKeyword(f, o, painter, &format, fieldTable, groupFlag, 0, err);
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

int TVykSetDoc::AddObject(TVykObjekt* object, int32_t index) {
  TVykSetPage* page = EnsurePage(index);
  if (!page || !object) return 0;
  int r = page->InsertObject(object);
  if (statement) {
    statement->RegisterObjectNotes(object);
    if (!r) r = page->Arrange();
    statement->SortNotes();
  }
  return r;
}

void TVykSetDoc::AppendObject(TVykObjekt* object, int32_t index) {
  TVykSetPage* page = EnsurePage(index);
  if (!page || !object) return;
  object->InsertInto(&page->objects);
  if (statement) statement->RegisterObjectNotes(object);
}

void TVykSetDoc::AppendRuler(TVykObjekt* object, int32_t index) {
  TVykSetPage* page = EnsurePage(index);
  if (!page || !object) return;
  page->rulers.Append(object);
}

int TVykSetDoc::AddArea(TVykObjekt* object, int32_t index) {
  TVykSetPage* page = EnsurePage(index);
  if (!page || !object) return 0;
  page->areas.Append(object);
  return page->Arrange();
}

int TVykSetDoc::AddRuler(TVykObjekt* object, int32_t index) {
  TVykSetPage* page = EnsurePage(index);
  if (!page || !object) return 0;
  page->rulers.Append(object);
  return page->Arrange();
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
      {"TEXT", {[](TVykKresli*, TVykPole*, int32_t*) { return std::make_unique<TVykText>(); }, nullptr}},
      {"BITMAP", {[](TVykKresli*, TVykPole*, int32_t*) { return std::make_unique<TVykBitmap>(); }, nullptr}},
      {"CARA", {[](TVykKresli*, TVykPole*, int32_t*) { return std::make_unique<TVykLinka>(); }, nullptr}},
      {"TABLE", {[](TVykKresli*, TVykPole*, int32_t*) { return std::make_unique<TLBlok>(); }, nullptr}},
      {"RULER", {[](TVykKresli*, TVykPole*, int32_t*) { return std::make_unique<TVykRuler>(); }, nullptr}},
      {"ODDIL",
       {[](TVykKresli*, TVykPole*, int32_t*) { return std::make_unique<TVykOddil>(); },
        [](TVykObjekt& o, TBufFil& f, int32_t, int& err) { return static_cast<TVykOddil&>(o).ReadBlock(f, err); }}},
      {"EXTENZE",
       {[](TVykKresli*, TVykPole*, int32_t*) { return std::make_unique<TVykExtenze>(); },
        [](TVykObjekt& o, TBufFil& f, int32_t, int& err) { return static_cast<TVykExtenze&>(o).ReadBlock(f, err); }}},
      {"EXTODD",
       {[](TVykKresli*, TVykPole*, int32_t*) { return std::make_unique<TVykExtOdd>(); },
        [](TVykObjekt& o, TBufFil& f, int32_t, int& err) { return static_cast<TVykExtOdd&>(o).ReadBlock(f, err); }}},
      // A v-field numbers its parts in the free section's field table and
      // groups with them by the page set's flag.
      {"VPOLE",
       {[](TVykKresli*, TVykPole* table, int32_t* groupFlag) -> std::unique_ptr<TVykObjekt> {
          auto v = std::make_unique<TVykVpole>();
          v->FieldTable = table;
          v->GroupFlag = groupFlag;
          return v;
        },
        nullptr}},
      {"VODIL",
       {[](TVykKresli* painter, TVykPole*, int32_t*) -> std::unique_ptr<TVykObjekt> {
          return std::make_unique<TVykVodil>(painter);
        },
        nullptr}},
      {"EXTVOD",
       {[](TVykKresli*, TVykPole*, int32_t*) { return std::make_unique<TVykExtVod>(); },
        [](TVykObjekt& o, TBufFil& f, int32_t, int& err) { return static_cast<TVykExtVod&>(o).ReadBlock(f, err); }}},
  };
  return kinds;
}

}  // namespace

void RegisterObjectKind(const std::string& keyword, ObjectCreator create, ObjectBlockReader read) {
  Kinds()[keyword] = {std::move(create), std::move(read)};
}

int CreateObjectByKeyword(TBufFil& f, std::unique_ptr<TVykObjekt>& object, TVykKresli* painter,
                          TPageFormat* format, TVykPole* fieldTable, int32_t* groupFlag, int32_t mode, int& err) {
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
  // Objects count against the bound of the form's read: a placement may
  // read a file of many objects again and again.
  if (!TakeReadBudget(1, ReadBudgetScope::kObjectBytes)) return err = f.ReportError(LibError());
  object = it->second.create(painter, fieldTable, groupFlag);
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
