#include "tasks/statrecords.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "common/chars.h"
#include "common/dates.h"
#include "common/failure.h"
#include "db/recordlayer.h"
#include "platform/cp1250.h"
#include "tasks/fieldaccess.h"
#include "tasks/record.h"
#include "tasks/record_defaults.h"
#include "tasks/module.h"

namespace qvo {

TRespondentLookup RespondentLookup;

namespace {

constexpr size_t kKeyMax = 40;

// Parts up to the last non-empty one (none: 0).
size_t UsedParts(const std::vector<std::string>& parts) {
  size_t n = parts.size();
  while (n > 0 && parts[n - 1].empty()) --n;
  return n;
}

std::string SortKey(std::string_view part) { return MakeSortKey(part, true); }

// "19" or "20" for a period yymm; a year that is no number keeps "20".
std::string PeriodCentury(const std::string& period) {
  const bool digits = period.size() >= 2 && std::isdigit(uint8_t(period[0])) && std::isdigit(uint8_t(period[1]));
  if (!digits) return "20";
  return ExpandTwoDigitYear((period[0] - '0') * 10 + (period[1] - '0')) < 2000 ? "19" : "20";
}

std::vector<std::string> IdentComponents(const std::string& def) {
  std::vector<std::string> out;
  const std::string up = Cp1250UpperStr(def);
  size_t start = 0;
  while (start <= up.size()) {
    size_t plus = up.find('+', start);
    if (plus == std::string::npos) plus = up.size();
    std::string c = up.substr(start, plus - start);
    c.erase(std::remove_if(c.begin(), c.end(), [](char ch) { return uint8_t(ch) < 33; }), c.end());
    out.push_back(c);
    start = plus + 1;
  }
  return out;
}

// A slot of generated values: the field and the value's characters.
struct TSlot {
  int32_t Field = 0;
  std::string Value;
  bool Zero = false;  // a field of another type: zero bytes
};

// The value bytes of a field from a text: the characters up to its size,
// padded with blanks for C fields; zero bytes for other types.
std::vector<uint8_t> FieldBytes(const TFieldDescr& f, const std::string& text, bool zero) {
  const int size = FieldSizeByType(f.Type, f.Length);
  std::vector<uint8_t> b(size_t(std::max(size, 0)), f.Type == 'C' && !zero ? ' ' : 0);
  if (!zero && f.Type == 'C') std::memcpy(b.data(), text.data(), std::min(text.size(), b.size()));
  return b;
}

bool PutSlot(TDataComplex* c, const TSlot& s) {
  if (!c || !c->Fields || s.Field < 1 || s.Field > c->Fields->Count()) return false;
  const TFieldDescr& f = c->Fields->Fields[size_t(s.Field - 1)];
  const std::vector<uint8_t> b = FieldBytes(f, s.Value, s.Zero || f.Type != 'C');
  return PutComplexFieldValue(c, s.Field, b.data());
}

// The respondent-code field: the first of IKKD, IKV, IKV2, IKF there is.
int32_t RespondentField(TTaskRec* t, std::string& name) {
  for (const char* n : {"IKKD", "IKV", "IKV2", "IKF"}) {
    const int32_t m = FindComplexField(t->Complex.get(), n);
    if (m >= 1) {
      name = n;
      return m;
    }
  }
  return -1;
}

// The mask text of the first data item outside cycles named Name.
std::string RespondentMaskText(TTaskRec* t, const std::string& name) {
  const TTaskDescription& d = t->Descr;
  for (uint32_t n = 1; n <= d.Count(); ++n) {
    const char k = d.Item(n).Kind;
    if ((k != 'D' && k != 'I') || d.Item(n).Parent != 0) continue;
    if (Cp1250UpperStr(d.RecStr(n, itemoff::kName, 30)) != name) continue;
    std::string text = TaskTextItem(*t, d.RecWord(n, itemoff::kMaskText));
    if (text.size() > 1 && text[0] == '!') text.erase(0, 1);
    return text;
  }
  return {};
}

int32_t CreateRecordWithValues(TTaskRec* t, const std::vector<TSlot>& slots) {
  TDataComplex* c = t->Complex.get();
  if (!NewRecord(c) || !DataErrorText.empty()) return -1;
  for (size_t i = 0; i < slots.size(); ++i) {
    const TSlot& s = slots[i];
    if (s.Field < 1) break;
    std::string v = s.Value;
    if (!v.empty() && v[0] == '!') v.erase(0, 1);
    if (v.empty() && !s.Zero) continue;
    if (TK2GetValIN(c, s.Field) == kInNotApplicable) continue;
    TSlot stored = s;
    stored.Value = v;
    PutSlot(c, stored);
  }
  MarkRecordModified(c);
  if (CommitComplex(c)) return DataErrorText.empty() ? c->RecNo : -1;
  // A write the data layer refused (a duplicate or empty identifier told to
  // the user, data that may only be read with its text kept for the caller)
  // made no statement: the caller counts nothing, the record is dropped
  // rather than written later, and the complex is back on the stored record
  // it still points at, so that nothing reads as a new record waiting to be
  // written.
  if (c->State != kRecClean) {
    c->State = kRecClean;
    c->EditMark = 0;
    const std::string refusal = std::exchange(DataErrorText, std::string());
    if (!c->AtEnd && c->RecNo > 0) GotoRec(c, c->RecNo);
    if (!refusal.empty()) DataErrorText = refusal;
  }
  return -1;
}

// The primary task's identifier parts as task T keeps them: the primary's
// own unchanged; for another task of the set, in the order of T's own
// components, each the primary's part of that name, OBDOBI in the length
// of T's field (a 6-character field gets the century), each part at the
// width of T's own field, which the record holds it in. A component the
// primary has not is told (with Tell) and stays empty. Finding, matching
// and creating a statement's record all go through this, so that a record
// created is the one found. TooLong, when given, gets the number of the
// first part whose characters beyond T's field are not all blanks (0 when
// none): cut to the field, it would be another statement's part.
std::vector<std::string> TaskIdentParts(TTaskRec* t, const std::vector<std::string>& parts, bool tell,
                                        size_t* tooLong = nullptr) {
  if (tooLong) *tooLong = 0;
  const size_t n = UsedParts(parts);
  TTaskRec* p = ActiveTask(1);
  if (t == p || !p) return std::vector<std::string>(parts.begin(), parts.begin() + std::ptrdiff_t(n));
  std::vector<std::string> out;
  const std::vector<std::string> pc = IdentComponents(p->IdentDef);
  for (const std::string& c : IdentComponents(t->IdentDef)) {
    out.emplace_back();
    if (c.empty()) continue;
    const auto it = std::find(pc.begin(), pc.end(), c);
    if (it == pc.end()) {
      if (tell)
        ShowErrorCancelBox(Cz("Nelze najít složku identifikátoru úlohy typu ZEZAVAV v identifikátoru hlavní úlohy "
                              "QVO. Reklamujte u autora aplikace!"));
      continue;
    }
    const size_t j = size_t(it - pc.begin());
    const std::string part = j < n ? parts[j] : std::string();
    if (c != "OBDOBI") {
      out.back() = part;
      continue;
    }
    char type = 0;
    int32_t index = -1, offset = 0;
    uint8_t decimals = 0, length = 0;
    GetDbFieldInfoByName(t, "OBDOBI", type, index, offset, decimals, length);
    // The century as two-digit years of dates get it: 9912 is 199912.
    if (part.size() == 4 && length == 6)
      out.back() = PeriodCentury(part) + part;
    else if (part.size() == 6 && length == 4)
      out.back() = part.substr(2, 4);
    else
      out.back() = part;
  }
  out.resize(UsedParts(out));
  for (size_t i = 0; i < out.size(); ++i) {
    std::string name;
    int32_t offset = 0, index = 0;
    uint8_t decimals = 0, length = 0;
    char type = 0;
    if (GetIdentPart(t, int(i + 1), name, offset, decimals, length, type, index) && type == 'C') {
      if (tooLong && *tooLong == 0 && out[i].find_first_not_of(' ', length) != std::string::npos) *tooLong = i + 1;
      out[i].resize(length, ' ');
    }
  }
  return out;
}

}  // namespace

int32_t FindStatementRecord(TTaskRec* t, const std::vector<std::string>& parts) {
  if (!t || !t->Complex) return -1;
  size_t tooLong = 0;
  const std::vector<std::string> own = TaskIdentParts(t, parts, true, &tooLong);
  if (tooLong) return -1;
  std::string key;
  for (const std::string& part : own) key += SortKey(part);
  key = key.substr(0, kKeyMax);
  SeekKey(t->Complex.get(), key);
  if (DataErrorText.empty() && !t->Complex->Inexact) return t->Complex->RecNo;
  return -1;
}

std::vector<std::string> CurrentStatementParts(TTaskRec* t) {
  std::vector<std::string> out;
  if (!t || !t->Complex) return out;
  for (int i = 1; i <= 100; ++i) {
    std::string name;
    int32_t offset = 0, index = 0, number = 0;
    uint8_t decimals = 0, length = 0;
    char type = 0;
    if (!GetIdentPart(t, i, name, offset, decimals, length, type, index) || type != 'C') break;
    const uint8_t* v = FieldInfoByName(t->Complex.get(), name, type, number, decimals, length);
    if (!v || type != 'C') break;
    out.emplace_back(reinterpret_cast<const char*>(v), length);
  }
  return out;
}

bool PutStatementIdent(TTaskRec* t, const std::vector<std::string>& parts) {
  if (!t || !t->Complex) return false;
  size_t tooLong = 0;
  const std::vector<std::string> own = TaskIdentParts(t, parts, false, &tooLong);
  if (tooLong) return false;
  TDataComplex* c = t->Complex.get();
  const uint8_t state = c->State, editMark = c->EditMark;
  bool put = true;
  for (size_t i = 1; i <= own.size() && put; ++i) {
    std::string name;
    int32_t offset = 0, index = 0;
    uint8_t decimals = 0, length = 0;
    char type = 0;
    if (!GetIdentPart(t, int(i), name, offset, decimals, length, type, index)) break;
    const int32_t m = FindComplexField(c, name);
    put = m >= 1 && PutSlot(c, {m, own[i - 1]});
  }
  c->State = state;
  c->EditMark = editMark;
  return put;
}

bool IdentMatchesRecord(TTaskRec* t, const std::vector<std::string>& parts) {
  if (!t) return false;
  // A missing component was told by the search before.
  size_t tooLong = 0;
  const std::vector<std::string> own = TaskIdentParts(t, parts, false, &tooLong);
  if (tooLong) return false;
  std::string a;
  for (const std::string& part : own) a += part;
  a = a.substr(0, kKeyMax);
  std::string b;
  for (int i = 1; i <= 100; ++i) {
    std::string name;
    int32_t offset = 0, index = 0;
    uint8_t decimals = 0, length = 0;
    char type = 0;
    if (!GetIdentPart(t, i, name, offset, decimals, length, type, index) || type != 'C') break;
    if (offset < 0 || size_t(offset) + length > t->RecordBuffer.size()) break;
    b.append(reinterpret_cast<const char*>(t->RecordBuffer.data() + offset), length);
  }
  b = b.substr(0, kKeyMax);
  return a == b;
}

int32_t GenerateStatementRecords(TTaskRec* t, const std::vector<std::string>& parts,
                                 const std::vector<std::pair<int32_t, std::string>>& extra) {
  if (!t) return -1;
  size_t tooLong = 0;
  const std::vector<std::string> own = TaskIdentParts(t, parts, true, &tooLong);
  if (tooLong) {
    // Cut to the field, the record would be found for another statement.
    std::string name;
    int32_t offset = 0, index = 0;
    uint8_t decimals = 0, length = 0;
    char type = 0;
    GetIdentPart(t, int(tooLong), name, offset, decimals, length, type, index);
    SetErrorText(Cz("Složka identifikátoru ") + name + Cz(" je delší než její pole v úloze ") + t->Name + " (" +
                 std::to_string(length) + Cz(" zn.), větu tam nelze vytvořit."));
    return -1;
  }
  const size_t k = own.size();
  if (k == 0) {
    SetErrorTextCz("Nebyla zadána žádná složka identifikátoru.");
    return -1;
  }
  if (k > 4) {
    SetErrorText(Cz("Úloha v QVO této verze smí mít max. ") + "4" + Cz("-složkový identifikátor (zde ") +
                 std::to_string(k) + " sl.)");
    return -1;
  }
  std::vector<TSlot> slots;
  for (size_t i = 1; i <= k; ++i) {
    std::string name;
    int32_t offset = 0, index = 0;
    uint8_t decimals = 0, length = 0;
    char type = 0;
    if (!GetIdentPart(t, int(i), name, offset, decimals, length, type, index)) {
      SetErrorText(Cz("Úloha má ") + std::to_string(k) + Cz("-složkový identifikátor a ") + std::to_string(i) +
                   Cz(". složka nebyla nalezena"));
      return -1;
    }
    if (type != 'C') {
      SetErrorText(Cz("Úloha v QVO této verze smí mít pouze znakové (C) složky identifikátoru (") + std::to_string(i) +
                   Cz(". je však typu ") + std::string(1, type) + ")");
      return -1;
    }
    const int32_t m = FindComplexField(t->Complex.get(), name);
    if (m < 1) {
      SetErrorText(Cz("V úloze ") + t->Name + Cz(" není pole ") + name + Cz(". Interní chyba !"));
      return -1;
    }
    slots.push_back({m, own[i - 1]});
  }
  std::string rname;
  const int32_t r = RespondentField(t, rname);
  if (r < 1) {
    SetDataErrorText(Cz("V uloze ") + t->Name + "." + t->Period +
                     Cz(" nelze vygenerovat věty (chybí tam pole IKKD, IKV, IKV2 nebo IKF)"));
    return -1;
  }
  {
    const TFieldDescr& f = t->Complex->Fields->Fields[size_t(r - 1)];
    const std::string v = !t->VersionCode.empty() ? t->VersionCode : RespondentMaskText(t, rname);
    slots.push_back({r, v, f.Type != 'C'});
  }
  const int32_t ok = FindComplexField(t->Complex.get(), "KONTROLYOK");
  if (ok >= 1) slots.push_back({ok, "N"});
  for (const auto& [field, value] : extra) slots.push_back({field, value});
  return CreateRecordWithValues(t, slots);
}

namespace {

struct TYearFields {
  int32_t Respondent = -1, Obdobi = -1, Kontroly = -1, Ico = -1, Komentar = -1, Cisobd = -1;
  std::string RespondentValue, KontrolyValue, IcoValue, ObdobiValue, CisobdValue;
};

// False when the statement before could not be written (a text, or a
// refusal told to the user): the year stops there.
bool CreateGeneratedRecord(TTaskRec* t, const TYearFields& f) {
  TDataComplex* c = t->Complex.get();
  if (!NewRecord(c) || !DataErrorText.empty()) return false;
  for (int32_t m : {f.Respondent, f.Obdobi, f.Kontroly, f.Komentar, f.Cisobd})
    if (m >= 1) TK2SetValIN(c, m, kInMissing, false);
  const std::pair<int32_t, const std::string*> values[] = {{f.Respondent, &f.RespondentValue},
                                                           {f.Obdobi, &f.ObdobiValue},
                                                           {f.Kontroly, &f.KontrolyValue},
                                                           {f.Ico, &f.IcoValue},
                                                           {f.Cisobd, &f.CisobdValue}};
  for (const auto& v : values)
    if (v.first >= 1) PutSlot(c, {v.first, *v.second, false});
  MarkRecordModified(c);
  return true;
}

}  // namespace

void GenerateYearStatements(TTaskRec* t, std::string_view yearIn, std::string_view icoIn) {
  if (!t || !t->Complex) return;
  const std::string ico(icoIn.substr(0, 8));
  std::string year(yearIn.substr(0, 4));
  std::string code4, codeText;
  if (!RespondentLookup || !RespondentLookup(ico, code4, codeText)) InternalErrorHalt(5455);
  code4 = code4.substr(0, 4);
  codeText = codeText.substr(0, 32);
  while (year.size() < 4) year.insert(0, "0");
  const std::string yy = year.substr(2, 2);
  TDataComplex* c = t->Complex.get();
  SelectKeyAfterWrite(c, 1);
  SeekKey(c, SortKey(yy + "12" + ico + code4).substr(0, kKeyMax));
  if (!DataErrorText.empty() || !c->Inexact) return;

  TYearFields f;
  std::string rname;
  f.Respondent = RespondentField(t, rname);
  if (f.Respondent < 1) {
    SetDataErrorText(Cz("V uloze ") + t->Name + "." + t->Period +
                     " nelze vygenerovat vety (chybi tam pole IKKD, IKV nebo IKF)");
    return;
  }
  f.RespondentValue = !codeText.empty() ? codeText
                      : !t->VersionCode.empty() ? t->VersionCode
                                                : RespondentMaskText(t, rname);
  auto field = [&](const char* name) { return FindComplexField(c, name); };
  auto descr = [&](int32_t m) -> const TFieldDescr& { return c->Fields->Fields[size_t(m - 1)]; };
  f.Kontroly = field("KONTROLYOK");
  if (f.Kontroly >= 1 && descr(f.Kontroly).Type == 'C') f.KontrolyValue = "N";
  f.Ico = field("ICO");
  if (f.Ico >= 1 && descr(f.Ico).Type == 'C') f.IcoValue = ico;
  f.Komentar = field("CHKOMENT");
  f.Obdobi = field("OBDOBI");
  f.Cisobd = field("CISOBD");
  static const char* const kMonths[] = {"leden", "únor",  "březen", "duben",    "květen",   "červen",
                                        "červenec", "srpen", "září",  "říjen", "listopad", "prosinec"};
  const int per = t->PeriodsPerYear;
  for (int v = 1; v <= per; ++v) {
    std::string month;
    if (per == 1)
      month = "12";
    else if (per == 2)
      month = v == 1 ? "06" : "12";
    else if (per == 4)
      month = std::string(v < 4 ? "0" : "") + std::to_string(3 * v);
    else
      month = (v < 10 ? "0" : "") + std::to_string(v);
    if (f.Obdobi >= 1) {
      const TFieldDescr& d = descr(f.Obdobi);
      if (d.Type != 'C')
        f.ObdobiValue.clear();
      else if (d.Length == 4)
        f.ObdobiValue = yy + month;
      else if (d.Length == 6)
        f.ObdobiValue = year + month;
      else
        f.ObdobiValue = std::string(d.Length, '0');
    }
    std::string label;
    if (per == 1)
      label = Cz("rok ") + year;
    else if (per == 12)
      label = Cz(kMonths[v - 1]);
    else
      label = std::to_string(v) + ".";
    f.CisobdValue = label.substr(0, 32);
    if (!CreateGeneratedRecord(t, f)) return;
  }
  // The last statement of the year: a refusal is told or left in
  // DataErrorText, as for the others.
  if (!PostRecord(c)) return;
}

}  // namespace qvo
