#include "editor/keysearch.h"

#include <algorithm>
#include <cstring>

#include "common/ask.h"
#include "common/chars.h"
#include "common/dates.h"
#include "common/filewrap.h"
#include "common/failure.h"
#include "common/helpline.h"
#include "common/strutil.h"
#include "db/descr.h"
#include "db/keybytes.h"
#include "db/recordlayer.h"
#include "db/reindex.h"
#include "exchange/exchfields.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"
#include "platform/uiport.h"
#include "tasks/fieldaccess.h"
#include "tasks/module.h"
#include "tasks/taskdef.h"
#include "tasks/taskrec.h"

namespace qvo {

namespace {

constexpr size_t kEntryTextMax = 32;
constexpr size_t kChoiceLineMax = 73;
constexpr int kChoiceLinesMax = 20;

TKeyEntryState g_state;

std::string Trim(std::string_view t) {
  size_t a = 0, b = t.size();
  while (a < b && uint8_t(t[a]) <= 32) ++a;
  while (b > a && uint8_t(t[b - 1]) <= 32) --b;
  return std::string(t.substr(a, b - a));
}

bool ReadNumber(std::string_view t, int& v) {
  const std::string s = Trim(t);
  if (s.empty() || s.size() > 5) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  v = std::stoi(s);
  return true;
}

TDataComplex* PrimaryComplex(TTaskRec* task) { return task && task->Complex ? task->Complex.get() : nullptr; }

std::string CurrentDefinition(TDataComplex* c) {
  if (!c || !c->Keys || c->KeyNo < 1 || c->KeyNo > c->Keys->Count) return {};
  return c->Keys->Keys[size_t(c->KeyNo - 1)].Description;
}

}  // namespace

TKeyEntryState& KeyEntryState() { return g_state; }

bool ParseIndexDefinition(TTaskRec* task, std::string_view definition, std::vector<TKeyPart>& parts) {
  parts.clear();
  TDataComplex* c = PrimaryComplex(task);
  if (!c || !c->Fields || CurrentDefinition(c).empty()) return true;
  size_t start = 0;
  bool ended = false;
  while (!ended && start <= definition.size()) {
    // A ';' ends the definition; whatever follows it is not a part.
    size_t plus = definition.find_first_of("+;", start);
    if (plus == std::string_view::npos) plus = definition.size();
    std::string part = Trim(definition.substr(start, plus - start));
    if (plus == definition.size() || definition[plus] == ';') ended = true;
    start = plus + 1;
    TKeyPart k;
    if (!part.empty() && (part.back() == '/' || part.back() == '\\')) {
      k.Descending = part.back() == '\\';
      part.pop_back();
      part = Trim(part);
    }
    if (part.empty()) continue;
    const size_t lt = part.find('<');
    int subStart = 0, subLength = 0;
    if (lt != std::string::npos) {
      // The closing '>' may be left out, as the stored key descriptions do.
      size_t gt = part.find('>', lt);
      if (gt == std::string::npos) gt = part.size();
      const size_t comma = part.find(',', lt);
      if (comma == std::string::npos || comma > gt ||
          !ReadNumber(part.substr(lt + 1, comma - lt - 1), subStart) ||
          !ReadNumber(part.substr(comma + 1, gt - comma - 1), subLength) || subStart < 1 || subLength < 1) {
        SetDataErrorTextCz("Chybné zadání podřetězce v definici indexu.");
        return false;
      }
      k.Substring = true;
      part = Trim(part.substr(0, lt));
    }
    k.Name = Cp1250UpperStr(part);
    k.FieldNo = FindComplexField(c, k.Name);
    if (k.FieldNo < 1) {
      SetDataErrorText(Cz("Pole ") + k.Name + Cz(" z definice indexu neex. v primárním souboru."));
      return false;
    }
    const TFieldDescr& f = c->Fields->Fields[size_t(k.FieldNo - 1)];
    k.Type = f.Type;
    k.Offset = f.Offset;
    k.FieldLength = f.Length;
    k.KeyLength = uint8_t(FieldSizeByType(f.Type, f.Length));
    if (k.Substring && f.Type == 'C') {
      // The substring stays inside the field.
      k.Start = uint16_t(std::min<int>(subStart, std::max<int>(f.Length, 1)));
      k.KeyLength = uint8_t(std::min<int>(subLength, f.Length - k.Start + 1));
      k.SubMask = std::string(std::min<size_t>(k.KeyLength, kSearchKeyMax), 'X');
    }
    k.Value.assign(k.KeyLength, k.Type == 'C' ? ' ' : '\0');
    if (k.Name == "NEPLATIPO" && c->ValidityTest) {
      std::string key;
      int length = 0;
      BuildNeplatipoKey(c, ValidityDate, key, length);
      if (length > 0) k.Value = key.substr(0, size_t(length));
    }
    parts.push_back(k);
  }
  return true;
}

namespace {

// The validity date as the key-entry dialog takes the part's type: a date
// through the row's picture, a text field (seven or eight characters) as it
// holds the date.
std::string ValidityProposal(char type, const std::string& mask) {
  const std::string date = ValidityDate.substr(0, std::min<size_t>(7, ValidityDate.size()));
  if (date.size() < 7) return {};
  const std::string century = date[0] == '1' ? "20" : "19";
  if (type == 'D') {
    const std::string full = century + date.substr(1);
    const int32_t day = DateToDayNum(std::atoi(full.substr(6, 2).c_str()), std::atoi(full.substr(4, 2).c_str()),
                                     std::atoi(full.substr(0, 4).c_str()));
    if (day < 0) return {};
    // The picture's own '/' stays: the dialog takes the text as its
    // picture shows it, and the search reads it back through the same one.
    const std::string picture = mask.empty() ? "dd.mm.yyyy" : mask;
    std::string text = DayNumToStr(picture, day);
    for (size_t i = 0; i < text.size() && i < picture.size(); ++i)
      if (picture[i] == '/') text[i] = '/';
    return text;
  }
  return date;
}

}  // namespace

int ValidityPartLength(TTaskRec* task) {
  TDataComplex* c = PrimaryComplex(task);
  if (!c || !IsValidityKey(c, c->KeyNo) || g_state.Parts.empty() || g_state.Parts.back().Name != "NEPLATIPO")
    return 0;
  return g_state.Parts.back().KeyLength;
}

bool PrepareKeyEntry(TTaskRec* task, int& partCount) {
  TDataComplex* c = PrimaryComplex(task);
  partCount = 0;
  if (!c) return false;
  // Made afresh at every call: a complex of another task can lie where the
  // one of the last call lay, with an index of the same number but other
  // fields, and a validity part proposes today's validity date.
  g_state = TKeyEntryState();
  std::string def = Trim(CurrentDefinition(c));
  if (!def.empty() && def.back() != ';') def += ";";
  if (!ParseIndexDefinition(task, def, g_state.Parts)) {
    SetErrorText(DataErrorText);
    DataErrorText.clear();
    g_state = TKeyEntryState();
    return false;
  }
  for (const TKeyPart& p : g_state.Parts) {
    TKeyEntryRow r;
    r.Type = p.Type;
    r.Name = p.Name.substr(0, kEntryTextMax);
    if (p.Type == 'C' && p.Substring) {
      r.Mask = p.SubMask;
    } else {
      const TFieldDescr& f = c->Fields->Fields[size_t(p.FieldNo - 1)];
      r.Mask = TaskTextItem(*task, f.MaskText);
      if (!r.Mask.empty() && r.Mask[0] == '!') r.Mask.erase(0, 1);
      if (std::string("OPSX").find(p.Type) != std::string::npos && !r.Mask.empty() && r.Mask.back() == '.')
        r.Mask.pop_back();
    }
    r.Mask = r.Mask.substr(0, kEntryTextMax);
    if (p.Name == "NEPLATIPO") r.Proposed = ValidityProposal(p.Type, r.Mask).substr(0, kEntryTextMax);
    g_state.Rows.push_back(r);
  }
  partCount = int(g_state.Parts.size());
  return true;
}

bool BuildSearchKey(TTaskRec* task, const std::vector<std::string>& values, std::string& key) {
  key.clear();
  TDataComplex* c = PrimaryComplex(task);
  if (!c) return false;
  const std::vector<TKeyPart>& parts = g_state.Parts;
  // The typed values go into a scratch record, from which the key is made
  // exactly as the index makes it.
  std::vector<uint8_t> record(size_t(std::max<int32_t>(c->RecordLength(), 0)), 0);
  TKeyTable table;
  table.Count = 1;
  TKeyDescr& d = table.Keys[0];
  for (size_t i = 0; i < parts.size(); ++i) {
    const TKeyPart& p = parts[i];
    const std::string text = i < values.size() ? values[i] : std::string();
    const int size = FieldSizeByType(p.Type, p.FieldLength);
    if (p.Offset < 0 || size_t(p.Offset) + size_t(size) > record.size()) RaiseInternalError(5409);
    uint8_t* at = record.data() + p.Offset;
    switch (p.Type) {
      case 'B': at[0] = text.empty() ? uint8_t(' ') : uint8_t(text[0]); break;
      case 'C': {
        std::string v = text.substr(0, p.KeyLength);
        TranslateBytes(v, OutputCharTable.data());
        v.resize(p.KeyLength, ' ');
        std::memcpy(at + p.Start - 1, v.data(), v.size());
        break;
      }
      case 'D': case 'I': case 'O': case 'P': case 'R': case 'S': case 'X': {
        // A date comes as typed through its row's picture; what the picture
        // does not read (a whole date, eight digits) goes the common way.
        if (p.Type == 'D' && i < g_state.Rows.size()) {
          const std::string& mask = g_state.Rows[i].Mask;
          const int32_t day = StrToDayNum(mask.empty() ? "dd.mm.yyyy" : mask, text);
          if (day != kNoDate) {
            platform::LePutI32(at, day);
            break;
          }
        }
        std::string t = text;
        if (p.Type == 'O') std::replace(t.begin(), t.end(), ',', '.');
        if (!ConvertFieldText(t, at, p.Type, p.FieldLength, true, false).empty()) {
          ShowErrorBox(Cz("Složkou č.") + std::to_string(i + 1) + Cz(" klíče akt.říd.indexu musí být číslo ") + p.Name);
          return false;
        }
        break;
      }
      default: RaiseInternalError(5409);
    }
    TKeyComponent k;
    k.FieldOffset = p.Offset;
    k.Width = p.KeyLength;
    k.Type = p.Type;
    k.Substring = p.Substring;
    k.Start = p.Start;
    k.Descending = p.Descending;
    d.Components.push_back(k);
  }
  key = KeyValueFromRecord(table, record.data(), int32_t(record.size()), 1);
  if (key.size() > kSearchKeyMax) key.resize(kSearchKeyMax);
  return true;
}

bool SearchByKey(TTaskRec* task, const std::vector<std::string>& values, int validityLength) {
  TDataComplex* c = PrimaryComplex(task);
  std::string key;
  if (!c || !BuildSearchKey(task, values, key)) return false;
  const bool dated = IsValidityKey(c, c->KeyNo) && validityLength > 0 && size_t(validityLength) <= key.size();
  // With validity dating the key before the validity part is searched, and
  // its records are walked to the first one whose validity part is not below
  // the wanted one (an empty one, valid without end, included): a search by
  // the whole key would pass that record over whenever the date lies
  // between two validity dates.
  const size_t head = dated ? key.size() - size_t(validityLength) : key.size();
  SeekKey(c, key.substr(0, head));
  if (!DataErrorText.empty()) return false;
  if (dated) {
    const std::string wanted = key.substr(head);
    // A date part without a date (0, or the empty marker -1) has no end.
    const int32_t none[2] = {0, kNoDate};
    const std::string open[2] = {ValueKeyBytes(&none[0], kKeyInt32), ValueKeyBytes(&none[1], kKeyInt32)};
    for (;;) {
      const std::string k = CurrentKeyValue(c);
      if (c->AtEnd || k.compare(0, head, key, 0, head) != 0) break;
      const std::string v = k.substr(head, size_t(validityLength));
      if (v >= wanted || v.find_first_not_of(' ') == std::string::npos || (validityLength == 4 && (v == open[0] || v == open[1]))) break;
      GoNext(c);
      if (!DataErrorText.empty()) return false;
    }
  }
  const bool found = !c->AtEnd && CurrentKeyValue(c).compare(0, head, key, 0, head) == 0 && (dated || !c->Inexact);
  if (!found) {
    ShowInfoWaitKey(Cz("Nenalezeno - zobrazí se věta s nejbližším vyšším klíčem (nebo poslední)."), "\r");
    if (c->AtEnd) GoBottom(c);
  }
  return found;
}

int ChooseMainIndex(TTaskRec* task) {
  TDataComplex* c = PrimaryComplex(task);
  if (!c) return 255;
  const int count = c->Keys ? c->Keys->Count : 0;
  if (count == 0) {
    ShowErrorBox(Cz("K primárnímu souboru není definován index. Stiskněte <Esc>"));
    return 255;
  }
  ui::PickRequest r;
  r.caption = Cz(" Hlavní index: ");
  r.items.push_back((Cz("  -bez indexu-  Indexy udržovány, ale sekv.přístup k primárnímu DB-komplexu"))
                        .substr(0, kChoiceLineMax));
  for (int n = 1; n <= count && n < kChoiceLinesMax; ++n) {
    std::string line = std::string(n == c->KeyNo ? "*" : " ") + (n < 10 ? " " : "") + std::to_string(n) + " " +
                       c->Keys->Keys[size_t(n - 1)].Description;
    r.items.push_back(line.substr(0, kChoiceLineMax));
  }
  r.initial = c->KeyNo <= count ? c->KeyNo : 0;
  const int choice = ui::Ui().Pick(r);
  if (choice < 0) return 255;
  SelectKeyAfterWrite(c, choice);
  return choice;
}

void RebuildIndexes(TTaskRec* task, bool withChoice) {
  TDataComplex* c = PrimaryComplex(task);
  if (!c) return;
  const uint8_t keyNo = c->KeyNo;
  const std::string former = GetHelpLine();
  SetHelpLine(Cz("Provádí se obnova všech indexů v multiindexovém souboru"));
  const bool ok = ReIndex(c, "");
  SetHelpLine(former);
  if (!ok) return;
  if (withChoice && ChooseMainIndex(task) != 255) return;
  SelectKeyAfterWrite(c, keyNo);
}

}  // namespace qvo
