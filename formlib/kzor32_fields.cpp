// The field exports of kzor32.h: a value text written into a field of a
// classic section, an extension, a table or a free section, how a field is
// placed (section, row, column, legends) for the foreign system, the local
// help of a point, and the worksheet script.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formlib/buffil.h"
#include "formlib/deklar.h"
#include "formlib/expxls.h"
#include "formlib/extension.h"
#include "formlib/formtable.h"
#include "formlib/kzor32.h"
#include "formlib/oddil.h"
#include "formlib/vodil.h"
#include "formlib/vpole.h"
#include "formlib/ziparch.h"

namespace qvo::formlib {

TVykObjekt* FindPageObject(TVykaz& statement, int32_t page, int32_t objectCode) {
  TVykSetPage* p = statement.doc.Page(page - 1);
  if (!p) return nullptr;
  // Object numbers 0 and 1 both mean the first object.
  const int32_t number = objectCode / 64;
  TMyListNode* n = p->objects.First();
  for (int32_t steps = 0; n && steps + 1 < number; ++steps) n = TMyList::Next(n);
  return static_cast<TVykObjekt*>(n);
}

namespace {

// The section an object stands for: a classic or free section itself, or
// the section an extension continues; null for anything else.
TVykObjekt* SectionOf(TVykObjekt* o) {
  switch (o->TypeLetter) {
    case 'O':
    case 'G': return o;
    case 'F': return static_cast<TVykExtOdd*>(o)->LinkedSection;
    case 'H': return static_cast<TVykExtVod*>(o)->LinkedSection;
    case 'E': {
      auto* e = static_cast<TVykExtenze*>(o);
      return e->Section ? e->Section : e->Owner;
    }
    default: return nullptr;
  }
}

TVykOddil* ClassicSectionOf(TVykObjekt* o) {
  TVykObjekt* s = SectionOf(o);
  return s && s->TypeLetter == 'O' ? static_cast<TVykOddil*>(s) : nullptr;
}

TVykVodil* FreeSectionOf(TVykObjekt* o) {
  TVykObjekt* s = SectionOf(o);
  return s && s->TypeLetter == 'G' ? static_cast<TVykVodil*>(s) : nullptr;
}

// The field of Grid at (Row, Column), 0 outside the grid or for a field the
// field table does not hold.
uint32_t FieldOf(const TVykTable& grid, const TVykPole* fields, int32_t row, int32_t column) {
  if (!fields || !grid.InGrid(row, column)) return 0;
  uint32_t field = grid.GetField(row, column);
  return field >= 1 && int64_t(field) <= fields->FieldCount() ? field : 0;
}

// Where a lookup put the text: the field table (handed out as the token of
// the in/out argument) and its field.
struct Placed {
  TVykPole* fields = nullptr;
  int32_t field = 0;
};

int32_t WriteTableCell(TVykTable& table, int32_t row, int32_t column, const std::string& text, Placed& placed) {
  if (!table.InGrid(row, column)) return 6;
  uint32_t field = FieldOf(table, table.Pole, row, column);
  if (!field) return 9;
  table.Pole->SetText(int32_t(field), text);
  placed = {table.Pole, int32_t(field)};
  return 0;
}

int32_t WriteClassic(TVykOddil& s, int32_t page, int32_t objectCode, int32_t row, int32_t column,
                     const std::string& text, const uint8_t* extra, Placed& placed) {
  placed.fields = s.Fields;
  if (!s.Hlava.InGrid(row, column)) return 6;
  uint32_t field = FieldOf(s.Hlava, s.Fields, row, column);
  if (!field) {
    char box[200];
    std::snprintf(box, sizeof box, "ZapisTextPoleKzor: w=%u, CisloStr=%i, CisloObj=%i, Id1=%i, Id2=%i, Col=%u, Lin=%u",
                  s.Hlava.InGrid(row, column) ? s.Hlava.GetField(row, column) : 0u, page, objectCode / 64, row,
                  column, unsigned(s.Hlava.Col), unsigned(s.Hlava.Lin));
    ErrorBox(box);
    return 9;
  }
  placed.field = int32_t(field);
  s.Fields->SetText(int32_t(field), text);
  if (!extra) return 0;
  const int32_t legendColumns = s.LBlok.Col, bodyColumns = s.Hlava.Col;
  const uint8_t* p = extra + 1;
  for (int i = 0; i < extra[0]; ++i) {
    const int32_t c = p[0], length = p[1];
    std::string value(reinterpret_cast<const char*>(p + 2), size_t(length));
    p += 2 + length;
    uint32_t f = 0;
    if (c == 0) continue;
    if (c <= legendColumns) f = FieldOf(s.LBlok, s.Fields, row, c - 1);
    else if (c <= legendColumns + bodyColumns) f = FieldOf(s.Hlava, s.Fields, row, c - legendColumns - 1);
    // Columns beyond the grids and cells outside them are passed over.
    if (f) s.Fields->SetText(int32_t(f), value);
  }
  return 0;
}

int32_t WriteFree(TVykVodil& v, int32_t sub, int32_t row, int32_t column, const std::string& text, Placed& placed) {
  TVykSetPage* page = v.InnerPage();
  if (!page) return 7;
  for (TMyListNode* n = page->objects.First(); n; n = TMyList::Next(n)) {
    auto* o = static_cast<TVykObjekt*>(n);
    if ((o->TypeLetter != 'V' && o->TypeLetter != 'T') || o->FieldSeqNo != sub) continue;
    if (o->TypeLetter == 'T') return WriteTableCell(*static_cast<TVykTable*>(o), row, column, text, placed);
    auto* vp = static_cast<TVykVpole*>(o);
    if (row < 0 || row >= vp->OdpPoc() || !vp->OdpLeg[size_t(row)]) return 5;
    vp->OdpLeg[size_t(row)]->SetOwnText(text.c_str(), int32_t(text.size()));
    return 0;
  }
  return 7;
}

int32_t WriteField(FormSlot& slot, int32_t page, int32_t objectCode, int32_t row, int32_t column,
                   const std::string& text, const uint8_t* extra, Placed& placed) {
  if (CheckPage(slot, page)) return 4;
  TVykObjekt* o = FindPageObject(*slot.statement, page, objectCode);
  if (!o) return 4;
  switch (o->TypeLetter) {
    case 'O':
    case 'F':
    case 'E':
      if (TVykOddil* s = ClassicSectionOf(o)) return WriteClassic(*s, page, objectCode, row, column, text, extra, placed);
      if (o->TypeLetter != 'E') return 0;
      [[fallthrough]];
    case 'G':
    case 'H':
      if (TVykVodil* v = FreeSectionOf(o)) return WriteFree(*v, objectCode % 64, row, column, text, placed);
      return 0;
    case 'T': return WriteTableCell(*static_cast<TVykTable*>(o), row, column, text, placed);
    default: return 8;
  }
}

// Copies Text into a caller's buffer of Size bytes, cut at Size - 1.
void Out(char* buffer, size_t size, const std::string& text) {
  if (!buffer) return;
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

// A legend of the cells of Grid at Cells: their stored texts as plain text,
// ", " before each cell after the first (also before one passed over as
// shown already), at most 255 characters.
std::string Legend(const TVykTable& grid, TVykPole* fields, const std::vector<std::pair<int32_t, int32_t>>& cells) {
  std::string legend;
  for (const auto& [row, column] : cells) {
    if (!legend.empty()) legend += ", ";
    uint32_t f = FieldOf(grid, fields, row, column);
    if (!f || fields->GetMark(int32_t(f))) continue;
    legend += StripMarks(fields->GetText(int32_t(f)), 65535);
    fields->SetMark(int32_t(f), 1);
  }
  return legend.substr(0, KZOR_INFO_SIZE - 1);
}

struct Info {
  std::string kind, section, rowText, columnText, rowLegend, columnLegend;
};

int32_t ClassicInfo(TVykOddil& s, int32_t row, int32_t column, Info& info) {
  TVykPole* fields = s.Fields;
  info.section = s.Ident;
  if (uint32_t f = FieldOf(s.Hlava, fields, row, s.Predsl)) info.rowText = fields->GetText(int32_t(f));
  if (uint32_t f = FieldOf(s.Hlava, fields, 0, column)) info.columnText = fields->GetText(int32_t(f));
  if (!fields) return 0;
  fields->ClearMarks(0);
  std::vector<std::pair<int32_t, int32_t>> cells;
  for (int32_t c = 0; c < s.LBlok.Col; ++c) cells.push_back({row, c});
  info.rowLegend = Legend(s.LBlok, fields, cells);
  cells.clear();
  for (int32_t r = 0; r < s.HBlok.Lin; ++r) cells.push_back({r, column});
  info.columnLegend = Legend(s.HBlok, fields, cells);
  return 0;
}

int32_t FreeInfo(TVykVodil& v, int32_t row, int32_t column, Info& info) {
  TVykSetPage* page = v.InnerPage();
  TMyListNode* n = page ? page->objects.First() : nullptr;
  for (int32_t position = 1; n && position < row; ++position) n = TMyList::Next(n);
  // A row id outside the list (0 and below too) names no v-field.
  if (!n || row < 1) return 3;
  auto* o = static_cast<TVykObjekt*>(n);
  if (o->TypeLetter != 'V') return 3;
  auto* vp = static_cast<TVykVpole*>(o);
  info.section = v.Ident;
  char number[16];
  std::snprintf(number, sizeof number, "%02i", row - 1);
  info.rowText = number;
  if (column >= 0 && column < vp->OdpPoc() && vp->OdpLeg[size_t(column)]) {
    bool cells = false;
    std::string text = vp->OdpLeg[size_t(column)]->GetShownText(cells).substr(0, 2047);
    info.rowLegend = StripMarks(text, 65535).substr(0, KZOR_INFO_SIZE - 1);
  }
  return 0;
}

int32_t FieldInfo(FormSlot& slot, int32_t page, int32_t objectCode, int32_t row, int32_t column, Info& info) {
  if (CheckPage(slot, page)) return 2;
  TVykObjekt* o = FindPageObject(*slot.statement, page, objectCode);
  if (!o) return 2;
  info.kind = std::string(1, o->TypeLetter);
  switch (o->TypeLetter) {
    case 'E':
    case 'F':
    case 'O':
      if (TVykOddil* s = ClassicSectionOf(o)) return ClassicInfo(*s, row, column, info);
      return 0;
    case 'T': return 0;
    case 'G': return FreeInfo(*static_cast<TVykVodil*>(o), row, column, info);
    default: return 4;
  }
}

// --- Local help -----------------------------------------------------------------

// Notes and explanations are collected into this much text each.
constexpr size_t kCollection = 16000;

void AppendBounded(std::string& to, const std::string& text, size_t limit) {
  if (to.size() < limit) to.append(text, 0, limit - to.size());
}

// The named explanation of a section: the entry of the list with the name,
// the first one for an empty or unknown name, none for an empty list.
std::string NamedExplanation(const std::vector<TSectionExplanation>& list, const std::string& name) {
  if (list.empty()) return {};
  if (!name.empty())
    for (const TSectionExplanation& e : list)
      if (e.Ident == name) return e.Text;
  return list.front().Text;
}

// A classic section showing a variant takes the variant's own explanation;
// without one, the named explanation only when the variant falls back to it.
std::string ClassicExplanation(const TVykOddil& s) {
  if (const TMutace* m = s.SelectedMutation()) {
    if (!m->VysvLok.empty()) return m->VysvLok;
    if (!m->VysvOZdroj) return {};
  }
  return NamedExplanation(s.Explanations, s.VysOdd);
}

struct Help {
  std::string title, text;
};

std::string SectionTitle(const std::string& name) { return Cz("Nápověda k oddílu ") + name; }

void ClassicHelp(TVykOddil& s, float x, float y, Help& help) {
  help.title = SectionTitle(s.Ident);
  // The point in the section's own millimetres.
  const float px = (x - s.XOrg) / (s.ScaleX != 0 ? s.ScaleX : 1.0f);
  const float py = (y - s.YOrg) / (s.ScaleY != 0 ? s.ScaleY : 1.0f);
  std::string notes, explanations, label;
  if (TVykPole* fields = s.Fields) {
    fields->ClearMarks(0);
    const TMutace* m = s.SelectedMutation();
    const bool fallback = m && m->VysvPZdroj;
    // Each field once, however many cells share it.
    auto collect = [&](uint32_t f) {
      if (!f || int64_t(f) > fields->FieldCount() || fields->GetMark(int32_t(f))) return;
      for (int k = 1; k <= 5 && *fields->GetFieldNote(int32_t(f), k); ++k) {
        std::string n;
        fields->GetFieldNoteVariant(n, int32_t(kCollection), int32_t(f), k, s.MutOdd, fallback);
        n = StripMarks(n, int32_t(kCollection));
        if (!n.empty()) AppendBounded(notes, n + "\r\n", kCollection - 1);
      }
      std::string v;
      fields->GetVysvVariant(v, int32_t(kCollection), int32_t(f), s.MutOdd, fallback);
      v = StripMarks(v, int32_t(kCollection));
      if (!v.empty()) AppendBounded(explanations, v + "\r\n", kCollection - 1);
      fields->SetMark(int32_t(f), 1);
    };
    int32_t row = -1, column = -1;
    if (s.HBlok.FieldAt(px, py, row, column), row >= 0 && column >= 0) {
      collect(FieldOf(s.HBlok, fields, row, column));
    } else if ((s.LBlok.FieldAt(px, py, row, column), row >= 0 && column >= 0) ||
               (s.Hlava.FieldAt(px, py, row, column), row >= 0 && column >= 0)) {
      if (uint32_t f = FieldOf(s.Hlava, fields, row, s.Predsl)) label = fields->GetText(int32_t(f));
      for (int32_t c = 0; c < s.LBlok.Col; ++c) collect(FieldOf(s.LBlok, fields, row, c));
      for (int32_t c = 0; c < s.Hlava.Col; ++c) collect(FieldOf(s.Hlava, fields, row, c));
    }
  }
  if (!notes.empty()) help.text += Cz("Poznámka k řádku ") + label + " :\r\n" + notes;
  if (!explanations.empty()) help.text += Cz("Vysvětlivka k řádku ") + label + " :\r\n" + explanations;
  const std::string own = StripMarks(ClassicExplanation(s), 1 << 30);
  if (!own.empty()) {
    if (!help.text.empty()) help.text += "\r\n";
    help.text += Cz("Vysvětlivka k oddílu:") + "\r\n" + own;
  }
}

// 0 with the help of the first classic or free section at (X, Y) on the
// page, 4 when there is none.
int32_t LocalHelp(FormSlot& slot, int32_t page, float x, float y, Help& help) {
  if (CheckPage(slot, page)) return 4;
  TVykSetPage* p = slot.statement->doc.Page(page - 1);
  for (TMyListNode* n = p->objects.First(); n; n = TMyList::Next(n)) {
    auto* o = static_cast<TVykObjekt*>(n);
    if (o->TypeLetter != 'O' && o->TypeLetter != 'G') continue;
    if (x < o->XOrg || x > o->XOrg + o->XLen || y < o->YOrg || y > o->YOrg + o->YLen) continue;
    if (o->TypeLetter == 'O') {
      ClassicHelp(*static_cast<TVykOddil*>(o), x, y, help);
    } else {
      auto* v = static_cast<TVykVodil*>(o);
      help.title = SectionTitle(v->Ident);
      help.text = StripMarks(NamedExplanation(v->Explanations, v->VysOdd), 1 << 30);
    }
    return 0;
  }
  return 4;
}

}  // namespace

}  // namespace qvo::formlib

using namespace qvo::formlib;

extern "C" {

int32_t ZapisTextPoleKzor(int32_t handle, int32_t page, int32_t objectCode, int32_t rowId, int32_t columnId,
                          const char* text, const uint8_t* extraTexts, void** fieldTable, int32_t* fieldNumber) {
  return GuardedExport("Výjimka KZOR32 při zápisu textu pole do pozadí (ZapisTextPoleKzor)", 337, [&]() -> int32_t {
    ClearLibError();
    FormSlot* slot;
    if (int32_t r = FindForm(handle, slot)) return r;
    std::string value = text ? text : "";
    // The fast path takes only a field table this form handed out, and a
    // field it holds; anything else is looked up.
    if (fieldTable && *fieldTable && fieldNumber) {
      auto* fields = static_cast<TVykPole*>(*fieldTable);
      if (slot->fieldTokens.count(fields) && *fieldNumber >= 1 && *fieldNumber <= fields->FieldCount()) {
        fields->SetText(*fieldNumber, value);
        return 0;
      }
    }
    Placed placed;
    int32_t r;
    try {
      r = WriteField(*slot, page, objectCode, rowId, columnId, value, extraTexts, placed);
    } catch (...) {
      return 338;
    }
    if (placed.fields) {
      slot->fieldTokens.insert(placed.fields);
      if (fieldTable) *fieldTable = placed.fields;
      if (fieldNumber && placed.field) *fieldNumber = placed.field;
    }
    return r;
  });
}

int32_t ZiskejInfoPoleKzor(int32_t handle, int32_t page, int32_t objectCode, int32_t rowId, int32_t columnId,
                           char* kind, char* section, char* rowText, char* columnText, char* rowLegend,
                           char* columnLegend) {
  return GuardedExport("Výjimka KZOR32 při získání informací k poli (%s) !", 339, [&]() -> int32_t {
    ClearLibError();
    Info info;
    auto give = [&] {
      Out(kind, KZOR_KIND_SIZE, info.kind);
      Out(section, KZOR_INFO_SIZE, info.section);
      Out(rowText, KZOR_INFO_SIZE, info.rowText);
      Out(columnText, KZOR_INFO_SIZE, info.columnText);
      Out(rowLegend, KZOR_INFO_SIZE, info.rowLegend);
      Out(columnLegend, KZOR_INFO_SIZE, info.columnLegend);
    };
    give();
    FormSlot* slot;
    if (int32_t r = FindForm(handle, slot)) return r;
    int32_t r = FieldInfo(*slot, page, objectCode, rowId, columnId, info);
    give();
    return r;
  });
}

int32_t ZiskejLokalniNapoveduKzor(int32_t handle, char* title, char* text, int32_t page, float x, float y) {
  return GuardedExport("Výjimka KZOR32 při získání lokální nápovědy (%s) !", 338, [&]() -> int32_t {
    ClearLibError();
    Help help;
    auto give = [&] {
      Out(title, KZOR_HELP_TITLE_SIZE, help.title);
      Out(text, KZOR_HELP_TEXT_SIZE, help.text);
    };
    give();
    FormSlot* slot;
    if (int32_t r = FindForm(handle, slot)) return r;
    int32_t r = LocalHelp(*slot, page, x, y, help);
    give();
    return r;
  });
}

int32_t ExportujVykazDoXls(int32_t handle, const char* scriptFile, KzorXlsCallback callback) {
  // The archive is set aside while the script is written: it comes back
  // whatever happens, also when the caller's callback throws.
  TZipArch* archive = CurrentArchive();
  return GuardedExport(
      "Výjimka KZOR32 při exportu do XLS (%s) !", 340,
      [&]() -> int32_t {
        ClearLibError();
        FormSlot* slot;
        if (int32_t r = FindForm(handle, slot)) return r;
        // Field texts are read after each callback returns: the callback may
        // write them through ZapisTextPoleKzor.
        return WriteWorksheetScript(scriptFile ? scriptFile : "", *slot->statement, [callback](int32_t p, int32_t i) {
          if (callback) callback(p, i);
        });
      },
      [archive] { SetCurrentArchive(archive); });
}

}  // extern "C"
