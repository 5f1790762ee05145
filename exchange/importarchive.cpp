#include "exchange/importarchive.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <map>

#include "common/ask.h"
#include "common/dates.h"
#include "common/failure.h"
#include "common/filewrap.h"
#include "common/mru.h"
#include "common/scramble.h"
#include "common/sectfile.h"
#include "common/workbudget.h"
#include "platform/textname.h"
#include "db/recordlayer.h"
#include "exchange/exchfields.h"
#include "exchange/identindex.h"
#include "exchange/taskreplace.h"
#include "lang/itemaccess.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"
#include "platform/unzip.h"
#include "tasks/fieldaccess.h"
#include "tasks/formplaces.h"
#include "tasks/record.h"
#include "tasks/taskrec.h"

namespace qvo {

namespace {

constexpr size_t kValueCapacity = 4096;

// The record of the section in hand that is being converted (from 0), for
// the messages.
int32_t ConvertingRecord = 0;

// One record of a section: the line it begins on and its fields.
struct TSectionRecord {
  int32_t line = 0;
  std::vector<std::string> fields;
};

// The bytes one field as read holds beyond its slot in the record: its text
// where it does not fit in the string itself.
uint64_t FieldTextBytes(const std::string& v) {
  return v.capacity() > std::string().capacity() ? v.capacity() + 1 : 0;
}

// The bytes the records converted so far in this import hold.
uint64_t ImportHeldBytes = 0;

// The records of the section in hand up to its end or a record without
// fields (which ends its data). Past the bound of the bytes held none is
// kept.
void ReadRecords(TSectionFile& f, std::vector<TSectionRecord>& out, bool& dataEnded, uint64_t& held) {
  dataEnded = false;
  const uint16_t level = f.level;
  while (ErrorText.empty()) {
    TSectionRecord r;
    r.line = f.Line();
    // Each field is charged as it is read, its slot before the record's list
    // grows: a record of very many short fields packs to almost nothing, and
    // must meet the bound before it is held whole.
    bool refused = !HoldConvertedBytes(held, sizeof r);
    while (!refused) {
      std::string value;
      int kind = 0;
      f.ReadSectionField(value, kValueCapacity, kind);
      // A data section holds records only: a section inside it is damage,
      // not more data.
      if (ErrorText.empty() && f.level > level) SetErrorTextCz("Datová sekce obsahuje vnořenou sekci !");
      if (!ErrorText.empty() || kind == kFieldRecordEnd) break;
      if (kind == kFieldEmpty) value.clear();
      value.shrink_to_fit();
      const size_t slots = r.fields.capacity();
      const size_t grown = r.fields.size() < slots ? slots : std::max<size_t>(1, 2 * slots);
      if (!HoldConvertedBytes(held, (grown - slots) * sizeof(std::string) + FieldTextBytes(value))) {
        refused = true;
        break;
      }
      r.fields.reserve(grown);
      r.fields.push_back(std::move(value));
    }
    if (refused) {
      out.clear();  // the section is refused whole
      return;
    }
    if (!ErrorText.empty()) return;
    if (r.fields.empty()) {
      dataEnded = true;
      return;
    }
    out.push_back(std::move(r));
    if (f.sectionEnded) return;
    f.NextSectionRecord();
  }
}

bool IsInFlag(char c) { return c == '0' || c == '1' || c == '2' || c == '9'; }

const TFieldDescr* Field(int t) {
  const TTaskRec* task = CurrentTask;
  if (!task || !task->FieldTable || t < 1 || t > task->FieldTable->Count()) return nullptr;
  return &task->FieldTable->Fields[size_t(t - 1)];
}

bool NotFillable(int t) {
  TTaskRec* task = CurrentTask;
  if (!task->Complex || !task->Complex->IsTk3()) return false;
  const std::vector<uint8_t>* mask = GetIN2Mask(task);
  return mask && In2MaskBit(*mask, t);
}

// Whether the record's value of field T holds something.
bool HoldsValue(int t) {
  const TFieldDescr& d = *Field(t);
  const uint8_t* v = CurrentTask->Complex->Buffer + d.Offset;
  switch (d.Type) {
    case 'B': return v[0] != ' ' && v[0] != 0;
    case 'C': return std::any_of(v, v + d.Length, [](uint8_t b) { return b != ' '; });
    // The readers store an empty date as kNoDate; day 0 counts as empty too.
    case 'D': return platform::LeGetI32(v) != 0 && platform::LeGetI32(v) != kNoDate;
    case 'I': return platform::LeGetI32(v) != 0;
    case 'O': return platform::DoubleFromBytes(v) != 0;
    case 'P': return platform::CompToInt64(v) != 0;
    case 'R': return platform::Real48ToDouble(v) != 0;
    case 'S': return platform::SingleFromBytes(v) != 0;
    case 'X': return platform::ExtendedToLongDouble(v) != 0;
    // A type the task layer does not know: its files are damaged.
    default: RaiseInternalError(5320);
  }
}

std::string FieldHead(int t) {
  return CurrentTask->Name + ": (pole " + Field(t)->Name + ") ";
}

std::string FormatINConflict(int t, char c) {
  const TFieldDescr& d = *Field(t);
  int kind = 0;
  const std::string value = FieldValueToText(CurrentTask->Complex->Buffer + d.Offset, d.Type, d.Length, d.Decimals,
                                             TValueTextMode::Whole, kind);
  return CurrentTask->Name + ", rec." + std::to_string(ConvertingRecord + 1) + ": " +
         Cz("Nelze importovat příznak IN") + c + Cz(" k nevyplnitelnému poli č.") + std::to_string(t) + "=" + value;
}

// Names of the entries of Folder (code page 1250), "." and ".." left out.
std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = ::opendir(platform::PathToOs(folder).c_str());
  if (!d) return names;
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(platform::PathFromOs(n));
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Empties the work folder of its regular files, or makes it. The folder is
// the program's own, but the file window starts beside it: an archive chosen
// from inside it would be emptied away before it is read, so it is refused
// before anything is touched. False with ErrorText.
bool PrepareWorkFolder(const std::string& folder, const std::string& archive) {
  const std::string os = platform::PathToOs(folder);
  struct stat st;
  struct stat chosen;
  const bool known = ::stat(platform::PathToOs(archive).c_str(), &chosen) == 0;
  if (known && ::lstat(os.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    for (const std::string& name : ListFolder(folder)) {
      struct stat entry;
      if (::lstat(platform::PathToOs(folder + "/" + name).c_str(), &entry) == 0 && S_ISREG(entry.st_mode) &&
          entry.st_dev == chosen.st_dev && entry.st_ino == chosen.st_ino) {
        SetErrorText(NamedText(NamedText(Cz("Soubor "), archive, Cz(" leží v pomocném adresáři pro import ")),
                               folder, Cz(", přesuňte jej jinam a import opakujte !")));
        return false;
      }
    }
  if (::lstat(os.c_str(), &st) != 0) {
    if (!platform::MakeDirOs(os, 0700)) {
      SetErrorText(NamedText(Cz("Pomocný adresář pro import "), folder, Cz(" nebylo možno založit !")));
      return false;
    }
    return true;
  }
  // Only a real folder is ours to empty: a link could point anywhere.
  if (!S_ISDIR(st.st_mode)) {
    SetErrorText(NamedText(Cz("Pomocný adresář pro import "), folder, Cz(" nebylo možno založit !")));
    return false;
  }
  platform::RemoveStaleStaging(folder);
  for (const std::string& name : ListFolder(folder)) {
    const std::string path = folder + "/" + name;
    if (::lstat(platform::PathToOs(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (!platform::UnlinkOs(platform::PathToOs(path))) {
      SetErrorText(NamedText(Cz("Soubor "), path, Cz(" nebylo možno smazat, import neproveden !")));
      return false;
    }
  }
  return true;
}

TMruList& ArchiveList() {
  static TMruList list;
  return list;
}

// A section read, reported once the tasks hold its records: its count (when
// it has a task), then its error. A damaged section header is an entry
// without a task.
struct TImportedSection {
  std::string name;
  int32_t count = 0;
  uint16_t taskNo = 0;
  std::string error;
};

}  // namespace

bool CheckImportValueRule(int t, std::string_view text, std::string& message) {
  message.clear();
  const TFieldDescr* d = Field(t);
  if (!d) return false;
  if (NotFillable(t) && !IsEmptyFieldText(text, d->Type)) {
    std::string v(text);
    TrimBlanks(v);
    message = FieldHead(t) + std::to_string(t) +
              Cz(". pole je nevyplnitelné. Nelze importovat nenulovou hodnotu=") + v;
    return false;
  }
  return DataErrorText.empty();
}

bool CheckImportINRule(int t, char c, bool& filled, std::string& message) {
  filled = false;
  message.clear();
  if (!IsInFlag(c) || !Field(t)) return false;
  const bool notFillable = NotFillable(t);
  if (c == '0' || c == '9') {
    if (notFillable)
      message = FieldHead(t) + Cz("Nelze importovat vyplněné pole do nevyplnitelného pole č.") + std::to_string(t);
  } else if (HoldsValue(t)) {
    filled = true;
    message = FormatINConflict(t, c);
  } else if (c == '1' && notFillable) {
    message = FieldHead(t) + Cz("Nelze importovat IN1 do nevyplnitelného pole č.") + std::to_string(t);
  }
  return message.empty() && DataErrorText.empty();
}

std::string ImportSectionTask(const TSectionPath& path) {
  if (path.count < 4 || path.parts[size_t(path.count - 1)] != "0") return "";
  std::string task = path.parts[2];
  for (int32_t i = 3; i < path.count - 1; ++i) task += "." + path.parts[size_t(i)];
  return task;
}

bool PrepareImportTask(std::string_view sectionTaskName) {
  const std::string name = Cp1250UpperStr(sectionTaskName.substr(0, 17));
  uint16_t no = 0;
  for (uint16_t n = 1; n <= ActiveTaskCount() && !no; ++n)
    if (Cp1250UpperStr(ActiveTask(n)->Name) == name) no = n;
  if (!no) {
    ShowErrorBox(Cz("Pro sekci ") + name + Cz(" neexistuje odpovídající úloha !"));
    return false;
  }
  // A task of the statement set, or one without a data complex of its own
  // (a code list kept as a dBASE table): nothing to import into.
  if (ActiveTask(no)->InTaskSet || !TaskHasDataComplex(no)) {
    ShowErrorBox(Cz("Do úlohy ") + name + Cz(" nelze importovat !"));
    return false;
  }
  if (!SwitchToActiveTask(no)) {
    ShowErrorBox(Cz("Úlohu ") + name + Cz(" nelze učinit aktivní (") + ErrorText + ") !");
    ErrorText.clear();
    return false;
  }
  BuildExchangeFieldList();
  GoBottom(CurrentTask->Complex.get());
  if (!DataErrorText.empty()) {
    ShowErrorBox(Cz("Úlohu ") + name + Cz(" nelze připravit k importu (Primární soubor : ") + DataErrorText + ") !");
    DataErrorText.clear();
    FreeExchangeFieldList();
    return false;
  }
  return true;
}

void ImportSectionRecords(TSectionFile& f, bool& dataEnded, int32_t& count, std::vector<std::string>& records) {
  // A record the section stops on is dropped whole: nothing of it may stay
  // pending for the next move to post. The task is left on its last stored
  // record, as it was made ready.
  bool started = false;
  struct Done {
    bool& started;
    ~Done() {
      ConvertingRecord = 0;
      if (!started || !CurrentTask || !CurrentTask->Complex) return;
      TDataComplex* c = CurrentTask->Complex.get();
      // An internal error on its way out: no move here, the next one drops
      // the record.
      if (std::uncaught_exceptions() > 0) {
        c->State = kRecDropChanges;
        return;
      }
      if (ErrorText.empty()) return;
      StartConvertedRecord();
      c->State = kRecDropChanges;
      GoBottom(c);
      MoveDataErrorText();
    }
  } done{started};
  ErrorText.clear();
  count = 0;
  records.clear();
  auto& list = ExchangeFields();
  const size_t n = list.Entries.size();
  std::vector<TSectionRecord> recs;
  // What this section holds as read comes on top of the records converted
  // before it.
  uint64_t held = ImportHeldBytes;
  ReadRecords(f, recs, dataEnded, held);
  // The reading stopped on a record: the records read whole before it are
  // taken all the same, then the section reports the stop.
  std::string stop;
  if (!ErrorText.empty()) {
    if (recs.empty()) return;
    stop = ErrorText;
    ErrorText.clear();
  }
  struct Stop {
    std::string& text;
    ~Stop() {
      if (ErrorText.empty()) ErrorText = text;
    }
  } reportStop{stop};
  // The layout of the first record: the task name, n values, then no IN
  // fields or one for every value.
  if (recs.empty()) {
    SetErrorTextCz("Datová\u00A0sekce je prázdná\u00A0 !");
    return;
  }
  const std::vector<std::string>& first = recs.front().fields;
  const size_t inCount = first.size() > n + 1 ? first.size() - (n + 1) : 0;
  for (size_t i = n + 1; i < first.size() && i < 2 * n + 1; ++i)
    if (first[i].size() != 1 || !IsInFlag(first[i][0])) {
      SetErrorTextCz("Předpokládané IN-pole nemá očekávaný obsah !");
      return;
    }
  if (first.size() < n + 1 || (inCount != 0 && inCount != n)) {
    SetErrorTextCz("Nesouhlasí počet IN-polí importovaného souboru !");
    return;
  }
  // Column k + 1 goes into DB field k when the field may be imported.
  std::vector<int> target(n + 1, 0);
  bool any = false;
  for (size_t k = 1; k <= n; ++k)
    if (k - 1 < list.Rights.size() && (list.Rights[k - 1] & 8)) {
      target[k] = int(k);
      any = true;
    }
  if (!any) {
    SetErrorTextCz("Není povolen import do žádného pole.");
    return;
  }
  const bool tk3 = CurrentTask->Complex->IsTk3();
  for (const TSectionRecord& r : recs) {
    ConvertingRecord = count;
    StartConvertedRecord();
    started = true;
    if (r.fields.size() < n + 1 + (tk3 ? inCount : 0)) {
      f.SetLine(r.line);
      f.ReportTextError(true);
      return;
    }
    for (size_t j = 1; j <= n; ++j) {
      const int t = target[j];
      if (!t) continue;
      const std::string& text = r.fields[j];
      std::string message;
      if (!CheckImportValueRule(t, text, message)) {
        if (MoveDataErrorText()) return;
        ShowErrorBox(message);
        continue;
      }
      TExchangeField& e = list.Entries[size_t(t - 1)];
      if (e.typeLetter == 'B' && text.empty()) {
        // An empty B text is no value, as the export writes both the blank
        // and the zero byte a new statement leaves: a byte without a value
        // stays as it is, so that an export and its import change no byte.
        if (e.valueAddress[0] != 0) e.valueAddress[0] = ' ';
      } else {
        ImportFieldValue(e, text, count + 1, t);
      }
      if (!ErrorText.empty()) return;
      SelectVlozkaByField(CurrentTask, t, Field(t));
      if (MoveDataErrorText()) return;
    }
    if (tk3 && inCount == 0) {
      for (size_t j = 1; j <= n; ++j) {
        if (!target[j]) continue;
        bool filled = false;
        std::string message;
        if (CheckImportINRule(target[j], '0', filled, message)) {
          SetValIN(target[j], '0');
        } else {
          if (!MoveDataErrorText()) SetErrorText(message);
          return;
        }
      }
    } else if (tk3) {
      for (size_t i = 1; i <= n; ++i) {
        char c = 0;
        if (!ReadInFlag(r.fields[n + i], i, c)) return;
        const int t = target[i];
        if (!t) continue;
        bool filled = false;
        std::string message;
        bool take = CheckImportINRule(t, c, filled, message);
        if (MoveDataErrorText()) return;
        // An IN2 without a value is allowed by the rule, so it is looked at
        // whatever the rule said: a field the form does not show keeps IN1.
        if (c == '2' && !filled && GetValIN(t) == '1' && !IsFieldPlaced(t)) continue;
        if (!take && c == '1' && filled) {
          c = '0';
          take = true;
        }
        if (take)
          SetValIN(t, c);
        else
          ShowErrorBox(message);
      }
    }
    // The mark of imported records.
    uint8_t* address = nullptr;
    int32_t index = 0;
    uint8_t decimals = 0, length = 0;
    char type = 0;
    GetFieldByName(CurrentTask, "ZQVO", address, index, decimals, length, type);
    if (address && DataErrorText.empty()) {
      address[0] = 'A';
      SetValIN(index, '0');
    }
    DataErrorText.clear();
    std::string image = TakeConvertedRecord();
    const uint64_t bytes = ConvertedRecordBytes(image);
    if (!HoldConvertedBytes(held, bytes)) {
      // Too much to hold: the section is refused whole, its task keeps its
      // records.
      for (const std::string& taken : records) ImportHeldBytes -= ConvertedRecordBytes(taken);
      records.clear();
      count = 0;
      return;
    }
    ImportHeldBytes += bytes;
    records.push_back(std::move(image));
    ++count;
  }
}

void ImportArchiveFile(const std::string& archive) {
  ErrorText.clear();
  DataErrorText.clear();
  const uint16_t current = CurrentTaskNo;
  const std::string folder = UserFolder + "__IMPORT";
  std::vector<TConvertedTask> converted;
  std::vector<TImportedSection> imported;
  ImportHeldBytes = 0;
  bool stored = true;
  bool failed = false;  // an error box was shown: the import did not go through whole
  if (PrepareWorkFolder(folder, archive)) {
    LoadImportCodeTable(7);
    platform::ExtractOptions options;
    options.password = BuildScrambleKey(255);
    options.baseNames = true;
    options.maxTotal = platform::kImportArchiveCap;
    platform::ExtractResult r = platform::ExtractArchive(archive, folder, options);
    // Exports are packed with the key cut to 32 characters: a longer key
    // would never open the program's own archives.
    std::string shortKey = BuildScrambleKey(32);
    if (r.code == platform::kUnzipBadPassword && shortKey != options.password) {
      options.password = shortKey;
      r = platform::ExtractArchive(archive, folder, options);
    }
    platform::WipePassword(options.password);
    platform::WipePassword(shortKey);
    if (r.code == platform::kUnzipDamaged && !r.member.empty()) {
      // A member refused (a name leaving the folder, two names that would be
      // one file): named as the archive reader names it.
      SetErrorText(platform::MemberFailureText(archive, r.member, platform::UnzipErrorText(r.code)));
    } else if (r.code != platform::kUnzipOk) {
      char text[64];
      std::snprintf(text, sizeof text, "%d", r.code);
      SetErrorText(NamedText(Cz("Soubor "), archive, Cz(" : Chyba rozbalení dat č. ") + text + " !"));
    }
    std::vector<std::string> files;
    if (ErrorText.empty()) files = ListFolder(folder);
    try {
      for (const std::string& name : files) {
        const std::string path = folder + "/" + name;
        if (!platform::FileExists(path)) continue;
        TSectionFile f(path, nullptr);
        // The sections may come from a backup, whose texts carry their line
        // breaks and zero bytes as "^r", "^n" and "^0"; an export escapes
        // every caret of its texts, so these read alike from both.
        f.breakEscapes = true;
        f.OpenBufFile(kBufModeReadOnly);
        if (!ErrorText.empty()) {
          ShowErrorBox(ErrorText);
          ErrorText.clear();
          failed = true;
          continue;
        }
        bool found = false;
        // Every data section, then those of the period "0": the task's name
        // between them may hold dots of its own.
        const std::string pattern = "ALL.DATA.*";
        const std::string notFound = Cz("Sekce ") + pattern + Cz(" nenalezena !");
        for (;;) {
          // Each section switches the task and reads its records: its work is
          // bounded on its own, as the number of sections is by the file's size.
          FileWorkScope work(archive);
          f.FindSection(pattern);
          if (!ErrorText.empty()) {
            // A damaged section header ends the file's sections: it is told
            // once, not taken for the file's end.
            if (ErrorText != notFound) {
              imported.push_back({"", 0, 0, ErrorText});
              failed = true;
              found = true;
            }
            ErrorText.clear();
            break;
          }
          const std::string task = ImportSectionTask(f.sectionPaths[size_t(f.level - 1)]);
          if (task.empty()) continue;
          found = true;
          if (!PrepareImportTask(task)) {
            failed = true;
            continue;
          }
          bool ended = false;
          int32_t count = 0;
          std::vector<std::string> records;
          ImportSectionRecords(f, ended, count, records);
          FreeExchangeFieldList();
          const bool stopped = !ErrorText.empty();
          std::string error;
          if (stopped) {
            error = Cz("Chyba importu sekce (") + ErrorText + ") !";
            ErrorText.clear();
            failed = true;
          }
          // A section that stopped on a record still gives its task the
          // records read whole before it; one that stopped before any leaves
          // the task as it was. A later section of the same task replaces an
          // earlier one.
          if (!stopped || !records.empty()) {
            auto it = std::find_if(converted.begin(), converted.end(),
                                   [](const TConvertedTask& c) { return c.taskNo == CurrentTaskNo; });
            if (it == converted.end()) it = converted.insert(converted.end(), TConvertedTask{CurrentTaskNo, {}});
            it->records = std::move(records);
          }
          imported.push_back({Cp1250UpperStr(task.substr(0, 17)), count, CurrentTaskNo, error});
          if (stopped) break;
        }
        if (!found) {
          ShowErrorBox(NamedText(Cz("Soubor "), path, Cz(" neobsahuje datovou sekci !")));
          failed = true;
        }
        f.DoneSectionFile();
        platform::UnlinkOs(platform::PathToOs(path));
      }
      if (!converted.empty()) {
        SwitchToActiveTask(current);
        ErrorText.clear();
        stored = StoreConvertedTasks(converted);
        // Records the data layer refused were not imported: the section that
        // gave the task its records counts without them.
        for (const TConvertedTask& t : converted) {
          if (t.refused > 0) failed = true;  // each was told by its own box
          for (auto s = imported.rbegin(); s != imported.rend(); ++s)
            if (s->taskNo == t.taskNo && s->count > 0) {
              s->count -= t.refused;
              break;
            }
        }
      }
    } catch (const EInternalError&) {
      FreeExchangeFieldList();
      failed = true;
      ErrorText.clear();
      imported.clear();
    }
  }
  const std::string pending = !ErrorText.empty() ? ErrorText : DataErrorText;
  ErrorText.clear();
  DataErrorText.clear();
  SwitchToActiveTask(current);
  ErrorText.clear();
  DataErrorText.clear();
  if (!stored) {
    // The tasks hold their old records: the import stops here.
    std::string names;
    for (const TImportedSection& s : imported)
      if (s.taskNo) names += (names.empty() ? "" : ",") + s.name;
    ShowErrorBox(Cz("Neúspěšné mazání dat před importem sekce ") + names + "(" + pending + ") !");
    return;
  }
  for (const TImportedSection& s : imported) {
    if (s.taskNo)
      ShowInfoWaitKey(Cz("... ze sekce ") + s.name + Cz(" importováno ") + std::to_string(s.count) + Cz(" vět !"),
                      "\r");
    if (!s.error.empty()) ShowErrorBox(s.error);
  }
  if (!pending.empty()) ShowErrorBox(pending);
  ShowInfoWaitKey(pending.empty() && !failed ? Cz("Import dokončen !") : Cz("Import skončil s chybami !"), "\r");
}

void ImportArchiveData() {
  TMruList& list = ArchiveList();
  list.SetCurrent(UserFolder + "*.*");
  bool cancelled = false;
  SelectUsedFile(Cz("Import ze souboru :"), list, true, cancelled);
  if (cancelled) return;
  ImportArchiveFile(list.current());
}

}  // namespace qvo
