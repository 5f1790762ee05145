/*
 * Reads the binary rights files of tasks, applies the text rules that take rights away, and works
 * out a rights byte for each item of a task. NactiSouborOchran loads and checks a file into a
 * TTaskInfo, and ReadRightsRules then clears bits in the loaded group records in memory.
 * ComputeTaskRights goes through the tasks that an item table refers to, loads their files into a
 * scratch record and settles dependencies between items; MayReadWholeIdent queries the result.
 * Failures inside the loader are exceptions, but callers get them as text in the shared ErrorText,
 * which they must test and clear.
 */
#include "tasks/rights.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>

#include "common/ask.h"
#include "common/buftext.h"
#include "common/config.h"
#include "common/failure.h"
#include "common/workbudget.h"
#include "platform/textname.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/lebytes.h"
#include "tasks/fieldaccess.h"
#include "tasks/itemnames.h"
#include "tasks/structure.h"
#include "tasks/taskreg.h"

namespace qvo {

namespace {

constexpr size_t kHeaderSize = 16;
// A name entry is one length byte, 30 bytes of name and a two-byte number: 1 + 30 + 2 = 33.
constexpr size_t kNameEntrySize = 33;
constexpr size_t kMaxRuleGroups = 100;
const std::string kDetail = ".NactiSouborOchran.";

// The path with its folder resolved on disk and its name as given, so that a
// file created here gets the name in the case the system uses.
std::string DiskPath(const std::string& path) {
  const std::string resolved = platform::ResolvePath(path);
  const std::string dir = ExtractDirPart(path);
  if (platform::FileExists(resolved) || dir.empty()) return resolved;
  return AddTrailBackslash(platform::ResolvePath(dir)) + ExtractNamePart(path);
}

// Closes the descriptor when the scope is left, also by an exception. Close() resets fd to -1, so
// the explicit calls in NactiSouborOchran and the destructor do not close it twice.
struct Fd {
  int fd = -1;
  ~Fd() { Close(); }
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Items of these kinds carry kRelationItemBit in their rights byte. In ComputeTaskRights they can
// also be links to a table, as can kind 'S'.
bool IsRelationKind(char k) { return k == 'E' || k == 'N' || k == 'Q' || k == 'R'; }

// Reads exactly Count bytes; else the read failure with its detail.
void ReadExactly(int fd, void* buf, size_t count, const std::string& path, char step) {
  int err = 0;
  // The read gets the current position as an explicit offset, and the position is then moved
  // forward by the bytes read. That is what lets successive calls fetch the header, the names and
  // the group records one after another.
  size_t got = platform::PReadFully(fd, buf, count, ::lseek(fd, 0, SEEK_CUR), err);
  if (got == count) ::lseek(fd, off_t(got), SEEK_CUR);
  if (got != count) {
    SetErrorText(NamedText(Cz("Chyba čtení souboru "), path, ""));
    // This throws, since the error text has just been set. The step character goes into the detail
    // and tells which read fell short.
    RaiseChyba(ErrorText, kDetail + step);
  }
}

}  // namespace

// An empty text means there is nothing to report, and the call returns normally. Otherwise control
// leaves by the exception, and the detail follows the text in angle brackets.
void RaiseChyba(std::string_view text, std::string_view detail) {
  if (text.empty()) return;
  throw EChyba(std::string(text) + " <" + std::string(detail) + ">");
}

// The name is stored with a leading length byte, which is limited to the 32 bytes of the name area
// and to what the record holds. A length byte of 40 in a 38-byte record gives min(40, 32, 37) = 32
// characters.
std::string RightsGroupName(const std::vector<uint8_t>& record) {
  if (record.empty()) return {};
  size_t len = std::min<size_t>({record[0], 32, record.size() - 1});
  return std::string(reinterpret_cast<const char*>(record.data() + 1), len);
}

// Two fields share a byte from offset 35 on, the odd number in the high half. Field 1 is the high
// half of byte 35, field 2 its low half, and field 5 the high half of byte 37. Number 0 and
// numbers beyond the record give 0.
uint8_t FieldNibble(const std::vector<uint8_t>& record, uint16_t fieldNo) {
  if (fieldNo == 0) return 0;
  size_t at = 35 + (fieldNo - 1) / 2;
  if (at >= record.size()) return 0;
  return (fieldNo % 2 == 1) ? uint8_t(record[at] >> 4) : uint8_t(record[at] & 0x0F);
}

// RightsHeader is not touched here; the failure path of NactiSouborOchran clears it separately.
void FreeRights(TTaskInfo& info) {
  info.RightsNames.clear();
  info.RightsGroups.clear();
  info.RightsGroupCount = 0;
}

// An empty name means the task described by info itself: a missing file is created empty, the
// names are sorted and the rules are applied. With a name given, the file is only read and its
// names keep their file order. Success leaves ErrorText empty, also for an empty file, which
// yields no names and no groups, so callers have to look at RightsNames as well.
void NactiSouborOchran(std::string_view name, TTaskInfo& info) {
  const bool own = name.empty();
  std::string path = own ? AddTrailBackslash(TaskBaseDir) + info.Dir + "/" + LowerCp1250(info.Name) + ".tka"
                         : TaskRightsFileOf(name);
  ErrorText.clear();
  info.RightsHeader.fill(0);
  info.RightsGroupCount = 0;
  info.RightsNames.clear();
  info.RightsGroups.clear();
  if (path.empty()) {
    SetErrorText(NamedText(Cz("Úloha "), std::string(name), Cz(" nenalezena.")));
    return;
  }
  if (!LockFileName(path)) return;
  const std::string disk = DiskPath(path);
  Fd file;
  try {
    if (!platform::FileExists(disk)) {
      // A linked task's rights are only read: its missing file counts as
      // empty and nothing is created in its folder.
      if (!own) {
        UnlockFileName(path);
        return;
      }
      // O_EXCL makes the creation fail if the file has appeared since the test above, so existing
      // content is never truncated. The new file is closed and then opened for reading like an
      // existing one, with size 0.
      int fd = ::open(platform::PathToOs(disk).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0) {
        SetFileErrorText(Cz("založení"), path, platform::DosErrorFromErrno(errno, disk));
        RaiseChyba(ErrorText, kDetail + "1");
      }
      ::close(fd);
    }
    file.fd = ::open(platform::PathToOs(disk).c_str(), O_RDONLY);
    if (file.fd < 0) {
      SetFileErrorText(Cz("otevření"), path, platform::DosErrorFromErrno(errno, disk));
      RaiseChyba(ErrorText, kDetail + "2");
    }
    struct stat st {};
    // A failed fstat gives -1, not 0, so it does not pass for an empty file. It goes on to the
    // size comparison, which -1 cannot satisfy.
    const int64_t size = ::fstat(file.fd, &st) == 0 ? int64_t(st.st_size) : -1;
    if (size != 0) {
      uint8_t header[kHeaderSize];
      ReadExactly(file.fd, header, kHeaderSize, path, '4');
      std::copy(header, header + kHeaderSize, info.RightsHeader.begin());
      const uint16_t version = platform::LeGetU16(header + 3);
      const uint16_t groups = platform::LeGetU16(header + 5);
      const uint16_t recLen = platform::LeGetU16(header + 7);
      const uint16_t names = platform::LeGetU16(header + 9);
      // The size must match exactly. With 5 names and 2 groups a record has 35 + 3 = 38 bytes, and
      // the file 16 + 165 + 76 = 257. The sum is taken in 64 bits because two 16-bit factors near
      // their limit exceed 32 bits.
      const int64_t want = int64_t(kHeaderSize) + int64_t(kNameEntrySize) * names + int64_t(recLen) * groups;
      if (std::string_view(reinterpret_cast<const char*>(header), 3) != "TKA" || size != want ||
          names == 0 || recLen != 35 + (names + 1) / 2) {
        SetErrorText(NamedText(Cz("Chybný obsah souboru "), path, ""));
        RaiseChyba(ErrorText, kDetail + "5");
      }
      // The version is compared after the layout, so a file of another version whose sizes differ
      // is reported as bad content.
      if (version != 1) {
        SetErrorText(NamedText(Cz("Nesouhlasí verze souboru "), path, ""));
        RaiseChyba(ErrorText, kDetail + "5");
      }
      std::vector<uint8_t> table(size_t(names) * kNameEntrySize);
      ReadExactly(file.fd, table.data(), table.size(), path, '6');
      info.RightsNames.reserve(names);
      for (size_t i = 0; i < names; ++i) {
        const uint8_t* e = table.data() + i * kNameEntrySize;
        TRightsName n;
        // The length byte is capped at 30, so a name can't run into the number stored at offset
        // 31.
        n.Name.assign(reinterpret_cast<const char*>(e + 1), std::min<size_t>(e[0], 30));
        n.Number = platform::LeGetU16(e + 31);
        info.RightsNames.push_back(std::move(n));
      }
      // Sorting by number is stable, so entries with equal numbers keep their file order. The
      // order matters to lookups by name, where the first entry of a repeated name answers.
      if (own)
        std::stable_sort(info.RightsNames.begin(), info.RightsNames.end(),
                         [](const TRightsName& a, const TRightsName& b) { return a.Number < b.Number; });
      info.RightsGroups.reserve(groups);
      for (size_t g = 0; g < groups; ++g) {
        std::vector<uint8_t> record(recLen, 0);
        ReadExactly(file.fd, record.data(), recLen, path, '8');
        info.RightsGroups.push_back(std::move(record));
        ++info.RightsGroupCount;
      }
    }
    // The file is closed and unlocked before the rules are read; ReadRightsRules takes its own
    // lock on the rules file.
    file.Close();
    UnlockFileName(path);
    if (own && size != 0) ReadRightsRules(path, info);
  } catch (const std::exception& e) {
    // The file is closed and unlocked before the user is asked, so neither is held while the
    // question waits for an answer. Partly read tables are dropped, so the caller does not see
    // half a file.
    file.Close();
    UnlockFileName(path);
    FreeRights(info);
    info.RightsHeader.fill(0);
    // Deletion is offered only for the task's own file, never for a linked one. Nothing is created
    // here: the next call with an empty name finds the file missing and creates it.
    if (!ErrorText.empty() && own && platform::FileExists(disk)) {
      bool cancelled = false;
      const bool yes = AskYesNo(0, 0, ErrorText + Cz(" !  Zrušit "), Cz("Soubor bude zrušen a založen znovu !"),
                                Cz("Soubor bude zachován, ale tvorba úloh bude opuštěna !"), true, cancelled);
      if (yes && !cancelled) {
        ErrorText.clear();
        ::unlink(platform::PathToOs(disk).c_str());
      }
    }
    if (!ErrorText.empty()) {
      const std::string text = ErrorText;
      ErrorText.clear();
      ShowErrorBox(text);
    }
    // ErrorText is set again from the exception even if the user agreed to the deletion, so the
    // caller still learns that this load failed.
    SetErrorText(e.what());
  }
}

// emplace leaves an existing key alone, which is what makes the first entry win; assigning by
// index would let the last one win.
TFieldNumbers FieldNumbersOf(const std::vector<TRightsName>& names) {
  TFieldNumbers numbers;
  numbers.reserve(names.size());
  // The first entry of a name answers, as a search from the start finds it.
  for (const TRightsName& n : names) numbers.emplace(n.Name, n.Number);
  return numbers;
}

// Number 0 asks for a lookup by name, which must match exactly; an unknown group, name or field
// changes nothing. Only the addressed half byte is touched: for field 3 and bits 2 the mask is
// 0xDF on byte 36, for field 4 it is 0xFD on the same byte.
void ClearFieldRight(TTaskInfo& info, size_t groupIndex, uint16_t fieldNo, std::string_view fieldName,
                     uint8_t bits) {
  if (groupIndex >= info.RightsGroups.size()) return;
  if (fieldNo == 0) {
    auto it = std::find_if(info.RightsNames.begin(), info.RightsNames.end(),
                           [&](const TRightsName& n) { return n.Name == fieldName; });
    if (it == info.RightsNames.end()) return;
    fieldNo = it->Number;
  }
  if (fieldNo == 0) return;
  std::vector<uint8_t>& record = info.RightsGroups[groupIndex];
  const size_t at = 35 + (fieldNo - 1) / 2;
  if (at >= record.size()) return;
  record[at] &= (fieldNo % 2 == 1) ? uint8_t(~((bits & 0x0F) << 4)) : uint8_t(~(bits & 0x0F));
}

namespace {

const TByteSet kNameEnd(std::string("\r\n ,;\t", 6));
// Field names also end at ')', which closes their list; the GROUPS list is closed by ';'.
const TByteSet kFieldEnd(std::string("\r\n ,;)\t", 7));

// The bits returned are those to be taken away. They are left unchanged when the word is unknown,
// and the caller then reports it.
bool RightsKeyword(const std::string& kw, uint8_t& bits) {
  if (kw == "NOREAD") bits = kRightRead;
  else if (kw == "NOEXP") bits = kRightExport;
  else if (kw == "NOWRITE") bits = kRightWrite;
  else if (kw == "NOIMP") bits = kRightImport;
  else return false;
  return true;
}

void UnknownElement(const std::string& name) { SetErrorText(Cz("Neznámý element ") + name + " !"); }

// The character is consumed even when it is not the expected one. The fault is already reported on
// return, so callers just leave.
bool Expect(TBufTextFile& f, char c) {
  f.SkipWhiteSpace();
  if (f.Take() == c) return true;
  f.ReportTextError(true);
  return false;
}

enum class TListStep { More, End, Failed };

// After an element of a comma list: a comma asks for more, the closing character ends the list,
// anything else is a fault at that place in the file.
TListStep AfterListElement(TBufTextFile& f, char end) {
  f.SkipWhiteSpace();
  const char c = f.Take();
  if (c == end) return TListStep::End;
  if (c == ',') return TListStep::More;
  f.ReportTextError(true);
  return TListStep::Failed;
}

// The rights file's names, each looked up once: a rules file lists its
// groups and fields by name, and a search through the tables for every name
// made a large pair of files take seconds at every activation and switch.
struct TRightsIndex {
  std::unordered_map<std::string, std::vector<size_t>> groups;  // name -> its records in order
  TFieldNumbers fields;

  // The index remains valid while rules are applied, because they change byte 33 and the bytes
  // from 35 on, and the group name lies before these. Several records with the same name are all
  // kept and all affected.
  explicit TRightsIndex(const TTaskInfo& info) : fields(FieldNumbersOf(info.RightsNames)) {
    for (size_t i = 0; i < info.RightsGroups.size(); ++i) groups[RightsGroupName(info.RightsGroups[i])].push_back(i);
  }
  // The record indexes of the listed groups (those the rights file has).
  std::vector<size_t> Records(const std::vector<std::string>& listed) const {
    // A group listed twice yields its records twice. That is harmless, since clearing a bit again
    // changes nothing.
    std::vector<size_t> out;
    for (const std::string& g : listed)
      if (auto it = groups.find(g); it != groups.end()) out.insert(out.end(), it->second.begin(), it->second.end());
    return out;
  }
};

// Handles GROUPS, GLB and FLD statements in file order. The group list stays in force until the
// next GROUPS or a '*': after "GROUPS=A,B;" the rule "FLD=(NOREAD,NOWRITE)(PRICE)" takes two
// rights on one field from both groups. With no groups listed, GLB and FLD are checked but change
// nothing. A fault ends the parse, and rules already applied stay applied.
void ParseRules(TBufTextFile& f, TTaskInfo& info) {
  const TRightsIndex index(info);
  std::vector<std::string> groups;
  for (;;) {
    f.SkipWhiteSpace();
    if (!ErrorText.empty() || !f.More()) return;
    if (f.Look() == '*') {
      f.Take();
      groups.clear();
      continue;
    }
    if (f.Look() == ';') {  // the optional end of a rule
      f.Take();
      continue;
    }
    std::string key;
    f.ReadLetterName(key);
    if (!ErrorText.empty()) return;
    if (!Expect(f, '=')) return;
    if (key == "GROUPS") {
      groups.clear();
      for (;;) {
        f.SkipWhiteSpace();
        std::string name;
        f.ReadUntilChars(kNameEnd, name);
        if (!ErrorText.empty()) return;
        // Tested before the name is added, so the 100th name is accepted and the 101st is refused.
        if (groups.size() >= kMaxRuleGroups) {
          // Room for 100 names: a further one is refused where it stands.
          std::string text;
          f.FormatTextError(Cz("více než 100 skupin v seznamu GROUPS"), text);
          SetErrorText(text);
          return;
        }
        // The name is cut to 32 characters, the longest RightsGroupName returns, and put in
        // capitals. The comparison with the stored name is exact, so a record is found only if its
        // name is stored in capitals.
        groups.push_back(Cp1250UpperStr(name.substr(0, 32)));
        const TListStep step = AfterListElement(f, ';');
        if (step == TListStep::Failed) return;
        if (step == TListStep::End) break;
      }
    } else if (key == "GLB") {
      const std::vector<size_t> idx = index.Records(groups);
      f.SkipWhiteSpace();
      for (;;) {
        std::string kw;
        f.ReadLetterName(kw);
        if (!ErrorText.empty()) return;
        uint8_t bits = 0;
        // The work is charged before it is done: 3 records and 20 names cost 3 * 21 = 63 steps.
        // When the budget refuses, parsing ends at once.
        if (!TakeWorkSteps(int64_t(idx.size()) * int64_t(info.RightsNames.size() + 1), ErrorText)) return;
        if (kw == "NOAPPEND" || kw == "NODELETE") {
          // These two words act on byte 33, the rights to the task as a whole, which
          // ComputeTaskRights hands on as GroupRights. The other keywords act on the field half
          // bytes.
          const uint8_t mask = kw == "NOAPPEND" ? kTaskMayAppend : kTaskMayDelete;
          for (size_t g : idx)
            if (info.RightsGroups[g].size() > 33) info.RightsGroups[g][33] &= uint8_t(~mask);
        } else if (RightsKeyword(kw, bits)) {
          for (size_t g : idx)
            for (const TRightsName& n : info.RightsNames) ClearFieldRight(info, g, n.Number, "", bits);
        } else {
          UnknownElement(kw);
          return;
        }
        if (f.Look() == ';') {
          f.Take();
          break;
        }
      }
    } else if (key == "FLD") {
      const std::vector<size_t> idx = index.Records(groups);
      if (!Expect(f, '(')) return;
      uint8_t bits = 0;
      for (;;) {
        f.SkipWhiteSpace();
        std::string kw;
        f.ReadLetterName(kw);
        if (!ErrorText.empty()) return;
        uint8_t b = 0;
        if (!RightsKeyword(kw, b)) {
          UnknownElement(kw);
          return;
        }
        // The keywords are gathered into one mask first, so each field named in the second list
        // loses all of them in a single step.
        bits |= b;
        const TListStep step = AfterListElement(f, ')');
        if (step == TListStep::Failed) return;
        if (step == TListStep::End) break;
      }
      if (!Expect(f, '(')) return;
      for (;;) {
        f.SkipWhiteSpace();
        std::string field;
        f.ReadUntilChars(kFieldEnd, field);
        if (!ErrorText.empty()) return;
        // Bytes from 0x80 up are let through as first characters, because accented letters lie
        // there in code page 1250.
        if (field.empty() || !((field[0] >= 'A' && field[0] <= 'Z') || (field[0] >= 'a' && field[0] <= 'z') ||
                               static_cast<unsigned char>(field[0]) >= 0x80)) {
          SetErrorTextCz("Jméno musí začínat písmenem.");
          return;
        }
        // The added 1 charges a field name even when no listed group exists in the rights file.
        if (!TakeWorkSteps(int64_t(idx.size()) + 1, ErrorText)) return;
        // A name the rights file does not have, or one numbered 0, changes nothing.
        if (auto it = index.fields.find(Cp1250UpperStr(field)); it != index.fields.end() && it->second != 0)
          for (size_t g : idx) ClearFieldRight(info, g, it->second, "", bits);
        const TListStep step = AfterListElement(f, ')');
        if (step == TListStep::Failed) return;
        if (step == TListStep::End) break;
      }
    } else {
      UnknownElement(key);
      return;
    }
  }
}

}  // namespace

// The rules file sits beside the rights file under the extension "rgl" and is optional. A fault in
// it is shown if asked for and then cleared from ErrorText, so the caller does not take it for a
// failed load.
void ReadRightsRules(std::string_view path, TTaskInfo& info, bool showFailure) {
  ErrorText.clear();
  const std::string rules = SetFileExt(path, "rgl");
  if (!platform::FileExists(platform::ResolvePath(rules))) return;
  LockFileName(rules);
  {
    // The inner block ends the work scope and destroys the text file object before the lock is
    // released.
    FileWorkScope work(rules);
    TBufTextFile f(rules, nullptr);
    f.OpenBufFile(kBufModeReadOnly);
    if (ErrorText.empty()) ParseRules(f, info);
    f.CloseBufFile();
  }
  UnlockFileName(rules);
  if (!ErrorText.empty()) {
    const std::string text = ErrorText;
    ErrorText.clear();
    if (showFailure) ShowErrorBox(text);
  }
}

void FreeItemRights(TTaskRec* task) {
  if (!task) return;
  task->ItemRights.clear();
  task->ItemNames.clear();
  task->HasItemNames = false;
  task->ItemMap.clear();
  task->HasItemMap = false;
}

// The item table is built first, then each source task's file is handled once for all of its
// items, then rights are passed along the dependencies. Errors come back in ErrorText, where
// RightsOf in the activation code picks them up.
void ComputeTaskRights(TTaskRec* task) {
  if (!task) return;
  FileWorkScope work(TaskRightsFileOf(task->Name));
  FreeItemRights(task);
  const TDescrCounts c = DescrCounts(*task);
  const int count = c.D + c.T + c.S + c.V + c.L;
  task->ItemCount = uint16_t(count);
  task->ItemRights.assign(size_t(count), 15);
  task->GroupRights = 255;
  std::unique_ptr<TItemNameTable> table;
  AllocItemNameTable(table, *task);
  if (table) FillItemNameTable(table.get(), *task);
  // Errors of the item table arrive in DataErrorText and are moved to ErrorText, unless that
  // already holds a text. ItemRights keeps its start values in this case.
  if (!DataErrorText.empty() || !table) {
    if (ErrorText.empty()) ErrorText = DataErrorText;
    DataErrorText.clear();
    return;
  }
  // The loops below index Names, Entries and ItemRights by the same item number, so the counts
  // have to agree.
  if (table->Count != count) InternalErrorHalt(241);
  task->ItemNames = table->Names;
  task->HasItemNames = true;

  // Dependencies (p gives its rights to c), sorted by c, then p.
  std::vector<std::pair<uint16_t, uint16_t>> deps;  // (c, p)
  // Each pair is turned round to put the dependent item first; sorting then brings all sources of
  // one item together. Numbers outside 1 to count are dropped, since they would index past the
  // arrays.
  for (auto [p, dep] : table->Refs)
    if (p >= 1 && p <= count && dep >= 1 && dep <= count) deps.emplace_back(dep, p);
  std::sort(deps.begin(), deps.end());
  // An open item still waits for at least one of its sources, so its own rights are not yet final.
  std::vector<bool> open(size_t(count) + 1, false);
  for (auto [dep, p] : deps) open[dep] = true;

  // An entry without a valid description item gives kind 0, which matches none of the kinds tested
  // below.
  auto kindOf = [&](int i) -> char {
    const uint16_t n = table->Entries[i - 1].Item;
    return n >= 1 && n <= task->Descr.Count() ? task->Descr.Item(n).Kind : 0;
  };
  bool ownSeen = false;
  std::vector<bool> handled(size_t(count) + 1, false);
  TTaskInfo scratch;
  for (int i = 1; i <= count; ++i) {
    if (handled[i]) continue;
    const std::string source = table->Entries[i - 1].TaskName;
    const char kind = kindOf(i);
    // Only a linked task can be a table link: the task's own items always
    // take its own file, whichever kind of item comes first.
    const bool own = Cp1250SameText(source, task->Name);
    bool tableLink = false;
    if (!own && (IsRelationKind(kind) || kind == 'S')) {
      int16_t no = 0;
      TTaskRec* linked = FindActiveTaskByName(source, no);
      tableLink = linked && (linked->DataKind == kDataTkn || linked->DataKind == kDataDbf);
    }
    const bool applies = !tableLink;
    bool groupFound = false;
    size_t group = 0;
    FreeRights(scratch);
    if (applies) {
      // With a task name given, the loader neither creates a file nor applies rules, even for the
      // task's own file. That is why the rules are read separately below.
      NactiSouborOchran(source, scratch);
      const bool usable = ErrorText.empty() && !scratch.RightsNames.empty();
      ErrorText.clear();
      // The task's own rules take rights away here as well; a faulty rules
      // file was shown when the task was activated and is not shown again
      // at every switch.
      if (own && usable) ReadRightsRules(TaskRightsFileOf(source), scratch, false);
      if (usable) {
        for (size_t g = 0; g < scratch.RightsGroups.size(); ++g)
          if (RightsGroupName(scratch.RightsGroups[g]) == PlatformSettings.NetUserGroup) {
            groupFound = true;
            group = g;
            break;
          }
      }
      if (own) {
        ownSeen = true;
        if (groupFound && scratch.RightsGroups[group].size() > 33) task->GroupRights = scratch.RightsGroups[group][33];
      }
    }
    const TFieldNumbers fields = groupFound ? FieldNumbersOf(scratch.RightsNames) : TFieldNumbers();
    // Handles every remaining item of the same source task in one go and marks it, so the file is
    // not read again. Starting at i is enough, because all items before it are already handled.
    for (int k = i; k <= count; ++k) {
      if (handled[k] || !Cp1250SameText(table->Entries[k - 1].TaskName, source)) continue;
      uint8_t& r = task->ItemRights[k - 1];
      if (IsRelationKind(kindOf(k))) r |= kRelationItemBit;
      if (tableLink) {
        r = 255;
      } else if (groupFound) {
        const std::string itemName = table->Names[k - 1].substr(0, 30);
        if (auto it = fields.find(itemName); it != fields.end())
          r |= FieldNibble(scratch.RightsGroups[group], it->second);
        else
          r = 255;
      }
      handled[k] = true;
    }
    FreeRights(scratch);
  }

  // Settle the dependencies in passes; a cycle stays as it is.
  while (!deps.empty()) {
    bool removed = false;
    std::vector<std::pair<uint16_t, uint16_t>> left;
    for (size_t a = 0; a < deps.size();) {
      size_t b = a;
      while (b < deps.size() && deps[b].first == deps[a].first) ++b;
      const uint16_t dep = deps[a].first;
      size_t kept = 0;
      for (size_t j = a; j < b; ++j) {
        const uint16_t p = deps[j].second;
        if (!open[p]) {
          task->ItemRights[dep - 1] &= task->ItemRights[p - 1];
          removed = true;
        } else {
          left.push_back(deps[j]);
          ++kept;
        }
      }
      // The item is closed only when no pair of it was put back, that is, when all its sources
      // have been merged.
      if (kept == 0) open[dep] = false;
      a = b;
    }
    deps.swap(left);
    // A pass that settles nothing means the remaining pairs form a cycle or hang on one, and
    // further passes would repeat for ever.
    if (!removed) break;
  }

  // The AND with a source can remove the relation bit, and the value 255 sets it on any item. It
  // is therefore settled last, from the item's own kind.
  for (int i = 1; i <= count; ++i) {
    if (IsRelationKind(kindOf(i)))
      task->ItemRights[i - 1] |= kRelationItemBit;
    else
      task->ItemRights[i - 1] &= uint8_t(~kRelationItemBit);
  }
  if (!ownSeen && ErrorText.empty()) InternalErrorHalt(243);
}

// The parts of the ident are tried from 1 until GetIdentPart finds no more, and one unreadable
// item is enough for false. Without a task or computed rights the answer is true, so
// ComputeTaskRights has to run first for a meaningful result.
bool MayReadWholeIdent(TTaskRec* task) {
  if (!task || task->ItemRights.empty()) return true;
  for (int i = 1;; ++i) {
    std::string name;
    int32_t offset = 0, field = 0;
    uint8_t decimals = 0, length = 0;
    char type = ' ';
    if (!GetIdentPart(task, i, name, offset, decimals, length, type, field)) return true;
    if (field < 1) continue;
    const uint16_t item = DbFieldToTaskItem(task, uint16_t(field));
    // Parts that lead to no item within ItemRights are skipped and do not restrict reading. Item
    // numbers start at 1, hence the index item - 1 below.
    if (item == 0 || item == 0xFFFF || item > task->ItemRights.size()) continue;
    if (!(task->ItemRights[item - 1] & kRightRead)) return false;
  }
}

}  // namespace qvo
