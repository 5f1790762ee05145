#include "exchange/formmaps.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>

#include "common/failure.h"
#include "common/paths.h"
#include "common/settings_keys.h"
#include "platform/textname.h"
#include "db/recordlayer.h"
#include "exchange/identindex.h"
#include "formlib/kzor32.h"
#include "lang/preproc.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "shell/qvoparam.h"
#include "tasks/activate.h"
#include "tasks/formplaces.h"
#include "tasks/record.h"
#include "tasks/taskrec.h"

namespace qvo {

std::string FormBaseFolder() { return UserFolder; }

namespace {

constexpr int kEditorMapItems = 10;

bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }

// Characters From..To (1-based) of Name are digits.
bool DigitsAt(const std::string& name, size_t from, size_t to) {
  if (to > name.size()) return false;
  for (size_t i = from; i <= to; ++i)
    if (name[i - 1] < '0' || name[i - 1] > '9') return false;
  return true;
}

bool StartsWith(const std::string& s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }

std::string UpperName(std::string_view name) { return Cp1250UpperStr(std::string(name)); }

// The form file name without its extension, upper case.
std::string FormName(std::string_view file) {
  std::string n(file);
  const size_t slash = n.find_last_of("/\\");
  const size_t dot = n.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) n.resize(dot);
  return UpperName(n).substr(0, 32);
}

void PutPlaceName(std::vector<uint8_t>& names, int k, const std::string& name) {
  uint8_t* p = names.data() + size_t(k - 1) * kPlaceNameSize;
  const size_t n = std::min<size_t>(name.size(), kPlaceNameSize - 1);
  std::memset(p, 0, kPlaceNameSize);
  p[0] = uint8_t(n);
  std::memcpy(p + 1, name.data(), n);
}

// The CASE value that chose the current sheet, as the message shows it.
std::string CaseValueText(TTaskRec* task) {
  if (!task->Complex) return {};
  char type = 0;
  int32_t number = 0;
  uint8_t decimals = 0, length = 0;
  const uint8_t* a = FieldInfoByName(task->Complex.get(), task->CaseField, type, number, decimals, length);
  if (!a) return {};
  if (type != 'C') return std::string(1, type) + ":typ ?!";
  std::string v(reinterpret_cast<const char*>(a), length);
  while (!v.empty() && v.back() == ' ') v.pop_back();
  return v;
}

}  // namespace

void ListEditorTasks(uint8_t mode, std::vector<TFormTaskEntry>& list) {
  list.clear();
  list.reserve(ActiveTaskCount());
  if (mode == kEditorModeRecords || mode == kEditorModeRecords3) {
    if (!CurrentTask) return;
    TFormTaskEntry e;
    e.TaskNo = CurrentTaskNo;
    e.Name = CurrentTask->Name;
    list.push_back(e);
    return;
  }
  for (int n = 1; n <= ActiveTaskCount(); ++n) {
    TTaskRec* t = ActiveTask(n);
    if (!t || t->FormArchive.empty()) continue;
    TFormTaskEntry e;
    e.TaskNo = n;
    e.Name = FormName(t->FormFile);
    t->State = kTaskMaximized;
    list.push_back(e);
  }
}

int ActivateListedTask(const std::vector<TFormTaskEntry>& list, int i) {
  if (i < 1 || size_t(i) > list.size()) return 0;
  const int n = list[size_t(i - 1)].TaskNo;
  TTaskRec* t = ActiveTask(n);
  if (!t) return 0;
  if (t->State == kTaskMaximized)
    SwitchToMaximizedTask(n);
  else
    ChangeCurrentTask(n);
  if (!DataErrorText.empty() || TaskAbort) {
    SetErrorText(DataErrorText);
    DataErrorText.clear();
    return 0;
  }
  return 1;
}

bool NormalizePlaceName(std::string& name) {
  const size_t L = name.size();
  if (L <= 8) return false;
  const std::string before = name;
  enum { None, OA, OAA, VA, LKind } kind = None;
  if (StartsWith(name, "OA") && DigitsAt(name, 3, 5))
    kind = OA;
  else if (StartsWith(name, "OAA") && DigitsAt(name, 4, 6))
    kind = OAA;
  else if (StartsWith(name, "VA") && DigitsAt(name, 3, 5))
    kind = VA;
  else if (StartsWith(name, "L") && DigitsAt(name, 2, 3) && name.find("OA") == 3 && DigitsAt(name, 6, 8))
    kind = LKind;
  if (kind == OA || kind == OAA || kind == LKind) {
    if (name[L - 3] == 'S' && name[L - 6] == 'R' && IsUpperLetter(name[L - 7])) name.erase(L - 7, 1);
  } else if (kind == VA) {
    if (IsUpperLetter(name[L - 4])) name.erase(L - 4, 1);
  }
  return name != before;
}

namespace {

// A part name from the respondent data becomes a map file name and an
// archive member: it stays a bare name.
bool SafePartName(const std::string& name) {
  return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find("..") == std::string::npos;
}

std::vector<std::string> PartNames(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string word = list.substr(start, comma - start);
    while (!word.empty() && word.front() == ' ') word.erase(0, 1);
    while (!word.empty() && word.back() == ' ') word.pop_back();
    if (!word.empty()) out.push_back(word);
    start = comma + 1;
  }
  return out;
}

// The respondent's list of form parts when the statement consists of
// several parts; empty otherwise.
std::string MultiPartList() {
  if (!QvoParam || QvoParam->JeIndDist == 0) return {};
  for (const TQvoRespondent& r : QvoParam->Respondents)
    if (r.Ico == QvoParam->CurrentIco) return r.Vykazy;
  return {};
}

// The form library itself unless another opener was put in.
int32_t OpenPart(int32_t& handle, KzorWindow* window, const std::string& archive, const std::string& part,
                 int32_t& pages) {
  handle = 0;
  pages = 0;
  if (FormPartOpener()) return FormPartOpener()(handle, window, archive, part, pages);
  // Preset outputs that the program never reads back.
  int32_t reserved1 = 0, reserved2 = 0;
  const std::string program = ProgramFolder + "qvo32";
  return OtevriPozadiKzor(&handle, window, archive.c_str(), FormBaseFolder().c_str(), part.c_str(),
                          &pages, &reserved1, &reserved2, 0, program.c_str());
}

// The places, legends and levels of the current sheet or base record.
void ForgetPlaces(TTaskRec* task) {
  SetFieldPlaceCount(task, 0);
  SetLegendCount(task, 0);
  SetLegendColumnCount(task, 0);
  SetLegendColumns(task, {});
  SetPlaceLevels(task, {});
  SetLegends(task, {});
  // The sheet's map is read again, so it has none of its own until then.
  if (task->HasCase && task->CurSheet >= 1 && task->CurSheet <= SheetsOf(*task).Sheets.size())
    SheetsOf(*task).Sheets[size_t(task->CurSheet - 1)].OwnFormMap = 0;
}

void MoveDataError() {
  if (ErrorText.empty()) SetErrorText(DataErrorText);
  DataErrorText.clear();
}


}  // namespace

TFormPartOpener& FormPartOpener() {
  static TFormPartOpener opener;
  return opener;
}

bool OpenStatementForms(uint8_t mode, KzorWindow* window, int32_t& totalPages, bool formless,
                        std::vector<TFormTaskEntry>& list) {
  totalPages = 0;
  if (mode == kEditorModeRecords || mode == kEditorModeRecords3 || formless) {
    if (list.empty()) list.emplace_back();
    TFormTaskEntry& e = list[0];
    e.FormHandle = 0;
    e.FirstPage = 1;
    e.PageCount = 1;
    e.HasEditable = 1;
    if (CurrentTask) e.Name = CurrentTask->Name;
    // The statement's own forms come with its identifier; the other tasks
    // of its set have theirs as usual, after its page.
    if (mode == kEditorModeRecords || mode == kEditorModeRecords3 || list.size() < 2) return true;
    totalPages = e.PageCount;
    const bool ok = OpenEntryForms(window, totalPages, list, 2);
    totalPages -= e.PageCount;
    return ok;
  }
  return OpenEntryForms(window, totalPages, list, 1);
}

bool OpenEntryForms(KzorWindow* window, int32_t& totalPages, std::vector<TFormTaskEntry>& list, size_t from) {
  const int remembered = CurrentTaskNo;
  bool ok = true;
  for (size_t i = from; i <= list.size(); ++i) {
    TFormTaskEntry& e = list[i - 1];
    if (!SwitchToActiveTask(e.TaskNo) || !CurrentTask) {
      ok = false;
      break;
    }
    TTaskRec* task = CurrentTask;
    const std::string parts = MultiPartList();
    e.Name = FormName(task->FormFile);
    e.FirstPage = totalPages + 1;
    if (!parts.empty()) {
      e.FormHandle = 0;
      e.PageCount = 0;
      e.PartCount = 0;
      // The respondent's archive, whatever the case its name was written in.
      const std::string archive = platform::ResolvePath(QvoParam->CurrentIco + ".z01", UserFolder);
      const std::vector<std::string> names = PartNames(parts);
      // The parts' maps are read anew at every opening: the places of an
      // earlier one (the editor reopened on the same task) would double.
      ForgetPlaces(task);
      for (size_t n = 1; n <= names.size() && ok; ++n) {
        const std::string& part = names[n - 1];
        if (!SafePartName(part)) {
          SetErrorText(Cz("Název části výkazu '") + part + Cz("' nesmí obsahovat '/', '\\' ani '..' !"));
          ok = false;
          break;
        }
        int32_t handle = 0, pages = 0;
        const int32_t r = OpenPart(handle, window, archive, part, pages);
        if (r != 0) {
          SetErrorText(Cz("Chyba otevření výkazu ") + part + Cz(" č.") + std::to_string(r) + " !");
          ok = false;
          break;
        }
        if (n > size_t(kMaxFormParts)) {
          SetErrorText(Cz("Překročen max.počet částí výkazu (") + std::to_string(kMaxFormParts) + ") !");
          ok = false;
          break;
        }
        e.Parts[n - 1] = {handle, pages};
        e.PartCount = uint32_t(n);
        std::string map = part;
        const size_t dot = map.rfind('.');
        if (dot != std::string::npos) map.resize(dot);
        map.erase(std::remove(map.begin(), map.end(), '-'), map.end());
        ReadFormMap(task, UserFolder + map + ".wpo", e.PageCount, n > 1);
        if (!ErrorText.empty() || !DataErrorText.empty()) {
          MoveDataError();
          ok = false;
          break;
        }
        e.PageCount += pages;
        totalPages += pages;
      }
      if (!ok) break;
      AllocPlaceLevels(task, GetPlaceCapacity(task));
      if (DataErrorText.empty()) BuildLegendTables(task);
      if (!DataErrorText.empty() || TaskAbort) {
        MoveDataError();
        ok = false;
        break;
      }
    } else {
      const std::string archive = platform::ResolvePath(task->FormArchive, UserFolder);
      std::string file = task->FormFile;
      const size_t dot = file.find('.');
      if (dot != std::string::npos && dot + 1 < file.size() && (file[dot + 1] == 'L' || file[dot + 1] == 'l'))
        file[dot + 1] = 'v';
      int32_t handle = 0, pages = 0;
      const int32_t r = OpenPart(handle, window, archive, file, pages);
      if (r != 0) {
        SetErrorText(Cz("Chyba otevření výkazu ") + e.Name + Cz(" č.") + std::to_string(r) + " !");
        ok = false;
        break;
      }
      e.FormHandle = uint32_t(handle);
      e.PageCount = pages;
      totalPages += pages;
    }
  }
  if (remembered >= 1) SwitchToActiveTask(remembered);
  return ok;
}

void ReadFormMap(TTaskRec* task, std::string_view mapNameIn, int pageOffset, bool laterPart) {
  if (!task || mapNameIn.empty()) return;
  std::string mapName(mapNameIn);
  const size_t slash = mapName.find_last_of("/\\");
  const size_t dot = mapName.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) mapName += ".wpo";
  const std::string full = MergePath(task->TaskDir, mapName);
  if (!platform::FileExists(platform::ResolvePath(full))) {  // converts the name itself
    SetDataErrorText(NamedText(Cz("Chybí soubor "), full, ""));
    return;
  }
  const int fieldCount = task->FieldTable ? task->FieldTable->Count() : 0;
  if (!TakeOwnFormMap(task, int16_t(std::min(fieldCount, 32767))) && !laterPart) {
    SetDataErrorText(Cz("Více než jeden soubor WPO pro CASE(") + CaseValueText(task) + ")");
    return;
  }
  // A record without a sheet has no map to read into (the base record's
  // that the editor shows it is only lent).
  if (task->HasCase && task->CurSheet == 0) return;
  AllocFieldTables(task);
  std::vector<uint8_t>* names = GetPlaceNames(task);
  std::vector<uint8_t>* places = GetFieldPlaces(task);
  if (!names || !places) return;
  int capacity = std::min<int>(GetPlaceCapacity(task), int(names->size() / kPlaceNameSize));
  capacity = std::min<int>(capacity, int(places->size() / kPlaceSize));
  int count = std::max<int>(GetFieldPlaceCount(task), 0);
  {
    TSourceReader r;
    r.InitSourceReader(full, false, kSrcDirectives);
    r.SetBufScrambleKey(ModuleTextKey());
    r.OpenBufFile(kBufModeReadOnly);
    if (!ErrorText.empty()) {
      SetDataErrorText(ErrorText);
      ErrorText.clear();
      r.DoneSourceReader();
      return;
    }
    std::string heading;
    if (r.More()) r.ReadTextLine(heading);
    TFormPlaceEntry e;
    while (count < capacity && ErrorText.empty() && ReadFormPlaceEntry(r, e, kEditorMapItems)) {
      const int page = e.Place.Page + pageOffset;
      // Page numbers are 16-bit in the place table.
      if (page > 32767 || page < -32768) {
        r.ReportTextError(true);
        break;
      }
      e.Place.Page = int16_t(page);
      e.Place.KeyedRows = 0;
      ++count;
      PutPlaceName(*names, count, e.Name);
      e.Place.Encode(places->data() + size_t(count - 1) * kPlaceSize);
    }
    r.DoneSourceReader();
  }
  if (count > 0) SetFieldPlaceCount(task, int16_t(count));
  // The grouping starts by clearing ErrorText: a read error is seen first.
  if (!ErrorText.empty()) return;
  if (task->FormPlaceCount > 1) {
    SortFieldPlaces(task);
    GroupLegendPlaces(task);
  }
  if (!ErrorText.empty()) return;
  count = std::max<int>(GetFieldPlaceCount(task), 0);
  // Names upper case, every place unbound.
  for (int k = 1; k <= count; ++k) {
    PutPlaceName(*names, k, UpperName(PlaceNameAt(task, k)));
    TFormFieldPlace p = PlaceAt(task, k);
    p.DbField = 0;
    p.Encode(places->data() + size_t(k - 1) * kPlaceSize);
  }
  // Each field binds the first place of its name; a place that differs is
  // tried once more under its normalized name. The places are looked up by
  // name, so that a map of many places binds in n log n: for each field the
  // first place either by its name or, while unbound, by its normalized one.
  std::map<std::string, std::set<int>> byName, byNormalized;
  std::vector<std::string> normalizedOf(size_t(count) + 1);
  for (int k = 1; k <= count; ++k) {
    const std::string pname = PlaceNameAt(task, k);
    byName[pname].insert(k);
    std::string normalized = pname;
    if (NormalizePlaceName(normalized)) {
      normalizedOf[size_t(k)] = normalized;
      byNormalized[normalized].insert(k);
    }
  }
  auto first = [](const std::map<std::string, std::set<int>>& index, const std::string& name) {
    const auto it = index.find(name);
    return it == index.end() || it->second.empty() ? INT32_MAX : *it->second.begin();
  };
  for (int m = 1; m <= fieldCount; ++m) {
    const std::string fname = UpperName(task->FieldTable->Fields[size_t(m - 1)].Name).substr(0, 30);
    const int exact = first(byName, fname), normal = first(byNormalized, fname);
    const int k = std::min(exact, normal);
    if (k == INT32_MAX) continue;
    TFormFieldPlace p = PlaceAt(task, k);
    if (k != exact) {
      // Matched under its normalized name: the place takes that name.
      const std::string old = PlaceNameAt(task, k);
      byName[old].erase(k);
      PutPlaceName(*names, k, normalizedOf[size_t(k)]);
      byName[PlaceNameAt(task, k)].insert(k);
    }
    if (p.DbField == 0) {
      p.DbField = uint16_t(m);
      p.Encode(places->data() + size_t(k - 1) * kPlaceSize);
      // A bound place is no longer tried under its normalized name.
      if (!normalizedOf[size_t(k)].empty()) byNormalized[normalizedOf[size_t(k)]].erase(k);
    }
  }
  for (int k = 1; k <= count; ++k) {
    if (PlaceAt(task, k).DbField != 0) continue;
    SetErrorText(NamedText(Cz("V souboru "), full, Cz(" je a v SSD chybí pole ") + PlaceNameAt(task, k) + " !"));
    return;
  }
}

}  // namespace qvo
