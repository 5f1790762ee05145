// The explanatory notes of a statement: collected while objects are added,
// ordered with their holders, and laid out into the holders just before a
// holder is drawn.
#include <algorithm>
#include <optional>

#include "formlib/deklar.h"

#include "platform/textname.h"
#include "formlib/oddil.h"
#include "formlib/statement.h"
#include "formlib/vodil.h"

namespace qvo::formlib {

namespace {

constexpr size_t kMaxReferences = 79;
constexpr size_t kMaxNoteName = 8;
constexpr size_t kMaxListItem = 255;

bool BareName(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
         name.find(':') == std::string_view::npos && name.find("..") == std::string_view::npos;
}

// The items of a comma-separated list; empty items name nothing and are
// skipped, overlong ones are cut.
std::vector<std::string> ListItems(const char* list) {
  std::vector<std::string> items;
  if (!list) return items;
  std::string_view s(list);
  size_t p = 0;
  while (p <= s.size()) {
    size_t e = s.find(',', p);
    if (e == std::string_view::npos) e = s.size();
    std::string item(StripBlanks(s.substr(p, e - p)));
    if (item.size() > kMaxListItem) item.resize(kMaxListItem);
    if (!item.empty()) items.push_back(item);
    p = e + 1;
  }
  return items;
}

int FolderOfKind(char kind) {
  switch (kind) {
    case 0: return kFolderVykObj;
    case 'G': return kFolderVodObj;
    case 'O': return kFolderOddObj;
    default: FatalError(769);
  }
}

}  // namespace

int TVykaz::RegisterNote(char kind, uint8_t index, TVykObjekt* owner, const std::string& name,
                         const std::string& reference, const std::string* ownText, bool brk) {
  if ((name.empty()) == (ownText == nullptr)) FatalError(767);
  if (ownText && ownText->empty()) return 0;
  for (NoteEntry& n : notes) {
    if (n.kind != kind || n.index != index) continue;
    if (!name.empty() ? n.name != name.substr(0, kMaxNoteName) || n.name.empty() : (!n.name.empty() || n.owner != owner))
      continue;
    ++n.refCount;
    if (reference.empty()) return 0;
    // A section met again (each page part of a long sheet section) is named once.
    for (const std::string& had : ListItems(n.references.c_str()))
      if (had == reference) return 0;
    std::string joined = n.references.empty() ? reference : n.references + "," + reference;
    if (joined.size() > kMaxReferences) {
      ErrorBox(Cz("Příliš mnoho odkazů na vysvětlivku ") + reference + " !");
      return 1;
    }
    n.references = joined;
    // The reference line a holder shows has changed.
    ResetNoteLayout();
    return 0;
  }
  NoteEntry e;
  int result = 0;
  if (!name.empty()) {
    int folder = FolderOfKind(kind);
    if (!BareName(name)) {
      RefuseFileName(name);
      ShowLibError();
      result = 1;
    } else {
      std::string path = FolderPath(folder) + name + ".xpl";
      TBufFil f;
      result = f.Open('R', path);
      if (!result) result = f.GetLongText(e.text);
      f.Close();
      if (result) {
        e.text.clear();
        if (LibError().empty()) SetLibError(NamedText(Cz("Chyba struktury souboru "), path, ""));
        ShowLibError();
      }
    }
  } else {
    e.text = *ownText;
  }
  e.kind = kind;
  e.index = index;
  e.refCount = 1;
  e.owner = owner;
  e.name = name.substr(0, kMaxNoteName);
  e.references = reference.substr(0, kMaxReferences);
  e.brk = brk;
  notes.push_back(std::move(e));
  ResetNoteLayout();
  return result;
}

void TVykaz::CollectNotes(TVykObjekt* section) {
  if (section) {
    std::string reference = section->NoteRefName;
    if (section->TypeLetter == 'O') reference += static_cast<TVykOddil*>(section)->MutOdd;
    char kind = section->TypeLetter;
    if (!section->NoteText.empty()) RegisterNote(kind, 0, section, "", reference, &section->NoteText);
    for (const std::string& item : ListItems(section->NoteNameList))
      RegisterNote(kind, 0, section, item, reference, nullptr);
    return;
  }
  if (!noteText.empty()) RegisterNote(0, 0, nullptr, "", "", &noteText);
  for (const std::string& item : ListItems(DtGloVys.c_str())) RegisterNote(0, 0, nullptr, item, "", nullptr);
  for (size_t i = 0; i < multiTexts.size() && i < 255; ++i)
    if (!multiTexts[i].text.empty())
      RegisterNote(0, uint8_t(i + 1), nullptr, "", "", &multiTexts[i].text, multiTexts[i].brk);
}

void TVykaz::RegisterObjectNotes(TVykObjekt* object) {
  if (!object) return;
  switch (object->TypeLetter) {
    case 'G': {
      auto* g = static_cast<TVykVodil*>(object);
      bool names = g->NoteNameList && *g->NoteNameList;
      if (g->NoteText.empty() && !names) return;
      g->NoteRefName = g->Ident.substr(0, 8);
      CollectNotes(g);
      return;
    }
    case 'O': {
      auto* o = static_cast<TVykOddil*>(object);
      if (o->NoteText.empty() && o->GloVys.empty()) return;
      o->NoteRefName = o->Ident.substr(0, 8);
      const TMutace* m = o->SelectedMutation();
      if (!m) o->NoteNameList = o->GloVys.c_str();
      else if (!m->VysvGlob.empty()) o->NoteNameList = m->VysvGlob.c_str();
      else if (m->VysvOZdroj != 0) o->NoteNameList = o->GloVys.c_str();
      else o->NoteNameList = nullptr;
      CollectNotes(o);
      return;
    }
    case 'X': {
      auto* t = static_cast<TVykText*>(object);
      if (t->HasText != 0 || t->Link != 0) return;
      if (std::find(holders.begin(), holders.end(), t) != holders.end()) return;
      auto after = [&](const TVykText* h) {
        int32_t ph = PageOf(h), pt = PageOf(t);
        if (ph != pt) return ph > pt;
        if (h->YOrg != t->YOrg) return h->YOrg > t->YOrg;
        return h->XOrg > t->XOrg;
      };
      // The holders before the new one keep their layout: a holder's flow
      // depends only on those before it.
      const auto at = holders.insert(std::find_if(holders.begin(), holders.end(), after), t);
      ResetNoteLayout(size_t(at - holders.begin()));
      return;
    }
    default:
      return;  // lines, pictures, rulers, v-fields, tables and extensions carry no notes
  }
}

void TVykaz::SortNotes() {
  bool sorted = false;
  if (notes.size() >= 2) {
    auto less = [&](const NoteEntry& a, const NoteEntry& b) {
      if (a.kind != 0 && b.kind != 0) {
        int32_t pa = PageOf(a.owner), pb = PageOf(b.owner);
        if (pa != pb) return pa < pb;
        float ya = a.owner ? a.owner->YOrg : 0, yb = b.owner ? b.owner->YOrg : 0;
        if (ya != yb) return ya < yb;
        float xa = a.owner ? a.owner->XOrg : 0, xb = b.owner ? b.owner->XOrg : 0;
        if (xa != xb) return xa < xb;
        if (a.owner == b.owner) return a.name < b.name;
        return false;
      }
      if (a.kind != b.kind) return static_cast<unsigned char>(a.kind) < static_cast<unsigned char>(b.kind);
      if (a.index != b.index) return a.index < b.index;
      return a.name < b.name;
    };
    // Sorted already (as after most objects added), the order stands and
    // what was laid out stays laid out.
    if (!std::is_sorted(notes.begin(), notes.end(), less)) {
      std::stable_sort(notes.begin(), notes.end(), less);
      sorted = true;
    }
  }
  if (holders.size() >= 2) {
    auto before = [&](const TVykText* a, const TVykText* b) {
      int32_t pa = PageOf(a), pb = PageOf(b);
      if (pa != pb) return pa < pb;
      if (a->YOrg != b->YOrg) return a->YOrg < b->YOrg;
      return a->XOrg < b->XOrg;
    };
    if (!std::is_sorted(holders.begin(), holders.end(), before)) {
      std::stable_sort(holders.begin(), holders.end(), before);
      sorted = true;
    }
  }
  CheckNoteOrder();
  if (sorted) ResetNoteLayout();
}

void TVykaz::CheckNoteOrder() {
  if (hasNoteOrder) {
    bool fits = noteOrder.size() == notes.size();
    // An order naming no note, or one note twice (and so another never),
    // cannot be followed: the identity replaces it.
    std::vector<bool> named(notes.size(), false);
    for (int32_t v : noteOrder) {
      if (v < 0 || v >= int32_t(notes.size()) || named[size_t(v)]) {
        fits = false;
        break;
      }
      named[size_t(v)] = true;
    }
    if (!fits) hasNoteOrder = false;
  }
  if (!hasNoteOrder) {
    noteOrder.resize(notes.size());
    for (size_t i = 0; i < notes.size(); ++i) noteOrder[i] = int32_t(i);
    hasNoteOrder = true;
  }
}

void TVykaz::ResetNoteLayout(size_t from) {
  for (size_t i = from; i < holders.size(); ++i) {
    TVykText* h = holders[i];
    h->flowStart = -1;
    h->flowPosition = -1;
    h->flowState = FontState();
  }
}

void TVykaz::LayoutNotesUpTo(TVykObjekt* object) {
  if (!object || object->TypeLetter != 'X') return;
  auto* target = static_cast<TVykText*>(object);
  if (target->flowPosition >= 0) return;
  if (std::find(holders.begin(), holders.end(), target) == holders.end()) return;
  int32_t placed = 0;
  FontState state;
  int more = 0;
  size_t i = 0;
  for (; i < holders.size(); ++i) {
    TVykText* h = holders[i];
    h->flowStart = placed;
    h->Overflow = 0;
    if (i > 0) state = holders[i - 1]->flowState;
    more = 0;
    if (h->flowPosition < 0) LayoutNotes(h, i > 0 ? holders[i - 1]->flowEnd : 0, more, state);
    placed += std::max(h->flowPosition, 0);
    if (h == target) break;
  }
  // The notes did not fit into the last holder.
  if (i + 1 >= holders.size() && more && !holders.empty()) holders.back()->Overflow = 1;
}

int32_t TVykaz::LayoutNotes(TVykText* holder, int32_t previousEnd, int& more, FontState& state) {
  if (!holder->OwnText.empty()) return -1;
  if (holder->flowStart < 0) FatalError(867);
  if (holder->flowPosition >= 0) return holder->flowPosition;
  if (!painter) return -1;
  TVykKresli& p = *painter;
  p.SetTabStep(20);
  holder->Lines.clear();
  p.SelectStyle(holder->Styl);
  float h = p.currentFont >= 0 ? p.fonts[size_t(p.currentFont)].lineHeight : 0;
  // A copy: selecting styles may add to the painter's table.
  std::optional<TextStyle> style;
  int32_t si = p.FindStyle(holder->Styl);
  // An unknown name gives an index past the table.
  if (si >= 0 && size_t(si) < p.styles.size()) style = p.styles[size_t(si)];
  float available = holder->YLen - 1.0f;
  holder->flowPosition = 0;
  holder->flowEnd = 0;
  if (state.valid && state.font >= 0) p.FontByIndex(state.font);
  bool locked = DtVysLocked && holder->LockedLin > 0;
  auto finish = [&]() {
    if (style && style->VCENTR && !holder->Lines.empty()) {
      const TextLine& last = holder->Lines.back();
      float shift = (available - (last.top - 0.5f + last.height)) * 0.5f;
      for (TextLine& l : holder->Lines) l.top += shift;
    }
    p.SetTabStep(0);
    holder->flowState = state;
    return holder->flowPosition;
  };

  // The note the flow start falls into.
  size_t k = 0;
  int32_t sum = 0, offset = 0;
  for (; k < noteOrder.size(); ++k) {
    int32_t len = int32_t(notes[size_t(noteOrder[k])].text.size());
    if (sum + len > holder->flowStart) break;
    sum += len;
  }
  if (k >= noteOrder.size()) return finish();
  offset = holder->flowStart - sum;

  // The next note after k that has a text: one without (its file was
  // missing) lays out as nothing.
  auto nextWithText = [&](size_t from) {
    size_t n = from + 1;
    while (n < noteOrder.size() && notes[size_t(noteOrder[n])].text.empty()) ++n;
    return n;
  };
  float y = 0.5f, used = 0;
  for (;;) {
    NoteEntry* note = &notes[size_t(noteOrder[k])];
    if (offset >= int32_t(note->text.size())) {
      const size_t next = nextWithText(k);
      if (note->brk) {
        // What follows the break waits for the next holder; with none left it overflows.
        more = next < noteOrder.size() ? 1 : 0;
        break;
      }
      if (next >= noteOrder.size()) {
        more = 0;
        break;
      }
      k = next;
      note = &notes[size_t(noteOrder[k])];
      offset = 0;
    }
    if (offset == 0) {
      state = FontState();
      p.SelectStyle(holder->Styl);
    }
    if (offset == 0 && note->kind != 0) {
      // With line counting a holder takes entries while they are below
      // LockedLin - 1 (the fit test below): the reference line, its empty
      // entry and one line of text must all be among them.
      bool room = locked ? holder->LockedLin - 1 - int32_t(holder->Lines.size()) >= 3 : available - used >= 3 * h;
      if (!room) {
        more = 1;
        break;
      }
      TextLine ref;
      ref.start = -1;
      ref.length = int32_t(note->references.size());
      ref.references = note->references;
      ref.top = y;
      ref.height = h;
      holder->Lines.push_back(ref);
      TextLine empty;
      empty.start = 0;
      empty.top = y + h;
      holder->Lines.push_back(empty);
      y += 2 * h;
      used += 2 * h;
    }
    bool first = offset == 0 || (holder->Lines.empty() ? previousEnd != 0 : holder->flowEnd != 0);
    float indent = style ? style->HODSAZ + (first ? style->HODSZ1 : style->HODSZD) : 0;
    float width = holder->XLen - 1.0f - indent;
    // The state a line is drawn with starts from the font in force.
    p.InitFontState(state);
    FontState before = state;
    std::string line;
    int32_t next = 0;
    bool ended = false;
    int32_t rest = int32_t(note->text.size()) - offset;
    p.BreakLine(line, next, ended, width, 0, note->text.data() + offset, rest, 0, state);
    float lineHeight = state.lineHeight > 0 ? state.lineHeight : h;
    bool fits = locked ? int32_t(holder->Lines.size()) < holder->LockedLin - 1 : used + lineHeight <= available;
    // A line that takes nothing can never be placed: it ends the holder too.
    if (!fits || next <= 0) {
      state = before;
      more = 1;
      break;
    }
    holder->flowEnd = ended ? 1 : 0;
    TextLine l;
    l.start = offset;
    l.length = next;
    l.text = note->text.substr(size_t(offset), size_t(next));
    l.top = y;
    l.first = first;
    bool goesOn = offset + next < int32_t(note->text.size());
    l.last = !(goesOn && !ended);
    l.state = before;
    l.height = lineHeight;
    holder->Lines.push_back(std::move(l));
    offset += next;
    holder->flowPosition += next;
    y += lineHeight;
    used += lineHeight;
    more = offset < int32_t(note->text.size()) ? 1 : 0;
  }
  return finish();
}

}  // namespace qvo::formlib
