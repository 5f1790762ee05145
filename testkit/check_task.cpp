/*
 * Sets up a complete task on disk and runs it in the real engine, so that checks work on genuine
 * records. Write turns the field list into the definition, the rights and the library; Activate
 * resets the program's global state, starts the engine and installs the tasks; Add and Commit then
 * store records, and Deactivate takes it all down. The field list also drives the record offsets,
 * which have to agree with the module description that Write produces. The engine and the current
 * task are global to the process, so one activation has to end before the next begins.
 */
#include "testkit/check_task.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "common/dates.h"
#include "common/failure.h"
#include "db/descr.h"
#include "db/engine.h"
#include "db/fieldtext.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/realcodec.h"
#include "tasks/activate.h"
#include "tasks/attach.h"
#include "tasks/fieldaccess.h"
#include "tasks/formplaces.h"
#include "tasks/record_port.h"
#include "tasks/reset.h"
#include "tasks/taskdef.h"
#include "tasks/taskdescr.h"
#include "tasks/taskrec.h"
#include "tasks/taskreg.h"
#include "testkit/process.h"
#include "testkit/tlb_builder.h"
#include "testkit/tsk_builder.h"
#include "testkit/tsk_reader.h"

namespace qvo::testkit {

namespace {
// Tells which entries take room in the record: cycle brackets, relation items and composite values
// do not. The rights file and the offset walk share this test.
bool IsRecordField(const CheckField& f) { return f.type != '(' && f.type != ')' && f.linked.empty() && f.kind != 'V'; }
}  // namespace

void CheckTask::Write(const std::string& base) {
  const std::string folder = base + Folder();
  ::mkdir(folder.c_str(), 0755);
  // The folder is made one level deep, so Base must already exist; a task folder that is already
  // there is used again.
  TskWriter tsk;
  const std::string named = library.empty() ? name + ".tlb" : library;
  tsk.Caption(caption.empty() ? "Kontrolovaná úloha " + name : caption);
  if (!mail.empty()) tsk.Quoted('A', mail);
  // With the defaults, item D reads "k.tlb,k" and item F "k". The subtasks' items P name the same
  // library, followed by the subtask's name.
  tsk.Item('D', named + "," + name).Item('F', dataItem.empty() ? name : dataItem);
  for (const std::string& copy : copies)
    WriteWholeFile(folder + "/" + copy + ".tsk", TskWriter().Caption("Kopie " + copy).Bytes());
  // A folder that item F names below the task's is made with it.
  if (const size_t slash = dataItem.find_last_of("\\/"); slash != std::string::npos) {
    std::string sub = dataItem.substr(0, slash);
    std::replace(sub.begin(), sub.end(), '\\', '/');
    std::filesystem::create_directories(folder + "/" + sub);
  }
  if (!formArchive.empty() || periodsPerYear != 0)
    tsk.Version("1.0", formArchive, formFile, std::to_string(periodsPerYear));
  // Adds one further subtask, its own items between the caption and item P, in the order in which
  // they are listed.
  auto subtask = [&](const CheckSubtask& s) {
    tsk.Subtask(s.kind, s.name).Caption(s.caption.empty() ? "Podúloha " + s.name : s.caption);
    if (!s.itemO.empty()) tsk.Item('O', s.itemO);
    for (const auto& [letter, value] : s.items) tsk.Item(letter, value);
    tsk.Item('P', named + "," + s.name);
  };
  for (const CheckSubtask& s : subtasksBefore) subtask(s);
  tsk.Subtask('K', programName).Caption("Kontrola").Item('O', "Y").Item('P', named + "," + programName);
  for (const CheckSubtask& s : subtasksAfter) subtask(s);
  WriteWholeFile(folder + "/" + name + ".tsk", tsk.Bytes());
  TkaBuilder rights;
  for (const auto& f : fields)
    if (IsRecordField(f)) rights.Field(f.name);
  WriteWholeFile(folder + "/" + name + ".tka", rights.Bytes());
  // A copy is filled, so the task's own module stays as the caller set it and a second Write does
  // not add the texts and patches twice.
  TaskModuleBuilder m = module;
  // Item numbers first, so that a relation item may take its key from a
  // field after it.
  std::map<std::string, uint16_t> items;
  // The linked tasks in the order the fields first name them.
  std::vector<std::string> linkedTasks;
  for (const auto& f : fields)
    if (!f.codeList.empty() && std::find(linkedTasks.begin(), linkedTasks.end(), f.codeList) == linkedTasks.end())
      linkedTasks.push_back(f.codeList);
  auto le16 = [](size_t v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
  // Adds every field to the description B and notes its item number. It runs twice: the first
  // pass, on a copy, only collects the numbers; the second builds the real description, where a
  // reference to a later field already finds its number. Both passes must add the same items in
  // the same order, or those numbers would be wrong.
  auto describe = [&](TaskBuilder& b, bool patches) {
    for (const auto& f : fields) {
      if (f.type == '(')
        b.Cycle(f.name, f.length, f.decimals == 2 ? 2 : 1);
      else if (f.type == ')')
        b.End();
      else if (f.kind == 'V') {
        std::vector<VPartSpec> parts = f.parts;
        // In the first pass a field not yet reached gives 0 here; the second pass has its real
        // number.
        for (const std::string& named : f.partFields) parts.push_back({items[named], ""});
        b.Composite(f.name, parts);
      }
      else if (!f.linked.empty())
        b.Relation(f.kind == 'D' ? 'R' : f.kind, f.name, f.linked, f.codeList, f.type, f.length, f.decimals,
                   items[f.relationKey]);
      else
        b.Field(f.name, f.type, f.length, f.decimals, f.kind, f.alias, f.flags);
      // The number is taken before a selection window is added, because the window is an item of
      // its own, read below as Sel.
      items[f.name] = b.LastItem();
      if (patches && !f.mask.empty()) {
        m.texts.push_back(f.mask);
        // Texts are numbered from 1, so the size after the push is the new text's number.
        m.recordPatches.push_back({items[f.name], itemoff::kMaskText, le16(m.texts.size())});
      }
      if (f.codeList.empty()) continue;
      const auto filter = f.codeFilter.empty() ? items.end() : items.find(f.codeFilter);
      if (!f.linked.empty()) {
        if (!patches) continue;
        // The key's prefix item (offset 168 of a relation's record).
        if (filter != items.end()) m.recordPatches.push_back({items[f.name], 168, le16(filter->second)});
        const size_t link = size_t(std::find(linkedTasks.begin(), linkedTasks.end(), f.codeList) - linkedTasks.begin());
        // Linked tasks are numbered from 1 and only those after the first are patched: the second
        // in the list, at index 1, is written as 2.
        if (link > 0) m.recordPatches.push_back({items[f.name], itemoff::kLinkTask, le16(link + 1)});
        if (f.linkedField) m.recordPatches.push_back({items[f.name], 20, le16(f.linkedField)});
        // The fetch mode byte of a relation item's record.
        if (f.fetchMode) m.recordPatches.push_back({items[f.name], 165, std::string(1, char(f.fetchMode))});
        if (!f.legendOf.empty()) {
          // The legend's flags word, the item whose cells it labels, its
          // group and letter.
          m.recordPatches.push_back({items[f.name], itemoff::kRelLegendFlags, le16(1)});
          // Here an unknown field name throws, unlike the lookups with brackets, which would
          // quietly give 0. The field may stand after the legend, as the first pass has numbered
          // it.
          m.recordPatches.push_back({items[f.name], itemoff::kRelLegendSource, le16(items.at(f.legendOf))});
          m.recordPatches.push_back(
              {items[f.name], itemoff::kRelLegendGroup, std::string{char(f.legendGroup), char(f.legendLetter)}});
        }
        if (!f.indexFile.empty()) {
          // Reading by number is switched off and the index file's name is stored with a length
          // byte before it, so the name may have at most 255 characters.
          m.recordPatches.push_back({items[f.name], itemoff::kIndexByNumber, std::string(1, '\0')});
          m.recordPatches.push_back(
              {items[f.name], itemoff::kIndexName, std::string(1, char(f.indexFile.size())) + f.indexFile});
        }
        continue;
      }
      // A filter item of 0 means that the rows are not filtered.
      b.Select(f.codeColumns, f.codeList, filter == items.end() ? 0 : filter->second);
      if (!patches) continue;
      const uint16_t sel = b.LastItem();
      if (!f.indexFile.empty()) {
        // A table's index files by name.
        const std::string text = f.textIndexFile.empty() ? f.indexFile : f.textIndexFile;
        m.recordPatches.push_back({sel, itemoff::kSByNumber, std::string(1, '\0')});
        m.recordPatches.push_back({sel, itemoff::kSIndex1, std::string(1, char(f.indexFile.size())) + f.indexFile});
        m.recordPatches.push_back({sel, itemoff::kSIndex2, std::string(1, char(text.size())) + text});
        continue;
      }
      // The second index, by text, is named by its number as the first is.
      m.recordPatches.push_back({sel, itemoff::kSIndex2, std::string("\x01" "2", 2)});
      m.recordPatches.push_back({sel, itemoff::kSIndex2No, std::string(1, '\x02')});
    }
  };
  TaskBuilder numbering = m.description;
  describe(numbering, false);
  describe(m.description, true);
  // The builder's own linked tasks are replaced only when a field names one; otherwise the
  // caller's tables stay.
  if (!linkedTasks.empty()) {
    m.linkedTable.clear();
    m.linkedList.clear();
    m.identItems.clear();
  }
  for (size_t i = 0; i < linkedTasks.size(); ++i) {
    // A dBASE table (read through an index file) has no period.
    bool table = false;
    // One field with an index file is enough to make the whole linked task a table.
    for (const auto& f : fields) table |= f.codeList == linkedTasks[i] && !f.indexFile.empty();
    // A task installed without a period links its code lists without one.
    m.linkedTable.push_back(table ? ModuleLinkedTask{linkedTasks[i], -32768, 0}
                                  : ModuleLinkedTask{linkedTasks[i], period.empty() ? -32768 : 0, 1});
    m.linkedList.push_back(uint16_t(i + 1));
  }
  // The linked tasks' description identifications, then their form maps'.
  for (const std::string& linked : linkedTasks) {
    // A task without a given identification keeps zeros; if it is listed twice, the later entry
    // counts.
    std::array<int32_t, 2> stamp{};
    for (const auto& [n, s] : linkedDescriptions)
      if (n == linked) stamp = s;
    m.identItems.push_back(stamp);
  }
  // The form maps get zeros, one pair per linked task, so two linked tasks make four items in all.
  for (size_t i = 0; i < linkedTasks.size(); ++i) m.identItems.push_back({0, 0});
  // The link to itself is used only when no field names a code list, as those links fill the same
  // tables.
  if (linksItself && linkedTasks.empty()) {
    m.linkedTable = {period.empty() ? ModuleLinkedTask{name, -32768, 0} : ModuleLinkedTask{name, 0, 1}};
    m.linkedList = {1};
  }
  // Activate creates the TK2 file with this same length, so the module and the file agree.
  if (tk2) m.recordLength = Tk2RecordLength();
  m.moduleName = name;
  m.translationPeriod = period;
  TlbBuilder lib;
  lib.Add(4, 9, m.MemberName(period), m.Member(9));
  lib.Add(4, 8, m.MemberName(period), m.Member(8));
  // Programs are stored under period and name, "0712.kontrola" by default, and without a program
  // the library holds only the modules.
  if (!program.empty()) lib.Add(2, 1, period + "." + programName, std::string(program.begin(), program.end()));
  for (const auto& [n, bytes] : extraPrograms) lib.Add(2, 1, period + "." + n, std::string(bytes.begin(), bytes.end()));
  lib.Write(folder + "/" + name + ".tlb");
  if (library.empty()) return;
  // The shared library holds the members of every task written naming it,
  // this task's as written last.
  std::string shared = library;
  std::replace(shared.begin(), shared.end(), '\\', '/');
  // The path is made canonical so that tasks in different folders which name the same library by
  // ".." share one key; the file itself need not exist yet.
  shared = std::filesystem::weakly_canonical(folder + "/" + shared).string();
  // The list lasts as long as the process and is not read back from the file, so it knows only the
  // members written by earlier calls in this run.
  static std::map<std::string, std::vector<TlbMember>> written;
  std::vector<TlbMember>& members = written[shared];
  if (!std::filesystem::exists(shared)) members.clear();  // a folder written afresh
  // A member with the same type, kind and name is replaced in its place, so writing a task again
  // does not double it.
  for (const TlbMember& m : lib.Members()) {
    const auto same = std::find_if(members.begin(), members.end(), [&](const TlbMember& o) {
      return TlbBuilder::Key(o.type, o.kind, o.name) == TlbBuilder::Key(m.type, m.kind, m.name);
    });
    if (same != members.end()) *same = m;
    else members.push_back(m);
  }
  TlbBuilder all;
  for (const TlbMember& m : members) all.Add(m);
  std::filesystem::create_directories(std::filesystem::path(shared).parent_path());
  all.Write(shared);
}

bool CheckTask::Activate(const std::string& base, const CheckTask* also) {
  return Activate(base, also ? std::vector<const CheckTask*>{also} : std::vector<const CheckTask*>{});
}

bool CheckTask::Activate(const std::string& base, const std::vector<const CheckTask*>& also) {
  // Global state is reset before the engine starts, and the ports are emptied before
  // InstallRecordTaskPort sets up the record port. A false return after the engine's start leaves
  // it running, so Deactivate is still needed then.
  ResetFailureState();
  ResetTaskState();
  ResetTaskRegister();
  ResetComplexState();
  ResetRecordLayerState();
  ResetOpenComplexState();
  RecordTaskPort() = TRecordTaskPort();
  OpenComplexPort() = TOpenComplexPort();
  BTResetEngineState();
  if (BTInitEngine(false, 200) <= 0) return false;
  BTSetFlushOnMark(false);
  InstallRecordTaskPort();
  ResetActivationState();
  ValidityDate.clear();
  TaskAbort = 0;
  UseSourceReaderForDefinitions();
  // Base is a path of the file system; the program keeps its paths in code
  // page 1250.
  const std::string folder = platform::PathFromOs(base);
  TaskBaseDir = folder;
  UserFolder = folder;
  BuildTaskRegister();
  // A TK2 complex is there before the activation, which then keeps it.
  std::vector<const CheckTask*> tasks = {this};
  tasks.insert(tasks.end(), also.begin(), also.end());
  for (const CheckTask* t : tasks) {
    if (!t || !t->tk2) continue;
    std::string item = t->dataItem.empty() ? t->name : t->dataItem;
    std::replace(item.begin(), item.end(), '\\', '/');
    // With the defaults this gives "k/k0712" below the base, to which .tk2 is added for the data
    // and .tkx for the keys.
    const std::string data = folder + t->Folder() + "/" + item + t->period;
    if (platform::FileExists(data + ".tk2")) continue;
    std::vector<TBTKeyDescr> keys;
    for (const ModuleKey& k : t->module.keys) keys.push_back({k.length, k.duplicates != 0});
    BTCreateFileBlock(data + ".tk2;" + data + ".tkx", t->Tk2RecordLength(), int(keys.size()), keys.data());
  }
  std::vector<std::string> list;
  for (const CheckTask* t : tasks)
    if (t) list.push_back(t->name + "." + t->period);
  const uint8_t r = InstallTaskList(&list);
  // Success needs the installer's 1 and also a current task with an open complex, since Add and
  // Commit work on that complex.
  if (r != 1 || !CurrentTask || !CurrentTask->Complex) {
    std::fprintf(stderr, "check task not installed (%d, abort %d): %s / %s\n", int(r), int(TaskAbort),
                 Cp1250ToUtf8(ErrorText).c_str(), Cp1250ToUtf8(DataErrorText).c_str());
    return false;
  }
  return true;
}

// Starts a record, converts each text by its field's type and posts the record at the end. A
// failure on the way returns before the post, so the record is begun but not stored.
bool CheckTask::Add(TDataComplex* c, const std::vector<std::pair<std::string, std::string>>& values) {
  if (!NewRecord(c)) return false;
  for (const auto& [field, text] : values) {
    const int32_t m = FindComplexField(c, field);
    if (m <= 0) return false;
    const auto& f = c->Fields->Fields[size_t(m - 1)];
    // A number's Length is its digit count, not its size.
    const int size = FieldSizeByType(f.Type, f.Length);
    // Blanks pad a short text. The buffer has at least 4 bytes because the integer and date
    // branches always copy 4.
    std::vector<uint8_t> b(size_t(std::max(size, 4)), ' ');
    if (f.Type == 'X') {
      // At the extended's own precision, as a typed or imported value is
      // stored (a default's conversion goes through a double).
      long double v = 0;
      const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
      // The whole text must be a number: "12a" and an empty text fail, and so does a leading plus
      // sign, which from_chars does not take.
      if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
      platform::LongDoubleToExtended(v, b.data());
    } else if (f.Type == 'O' || f.Type == 'P' || f.Type == 'R' || f.Type == 'S') {
      if (!TextToValue(f.Type, text, b.data(), size)) return false;
    } else if (f.Type == 'I') {
      // A text without a number throws here and does not make Add return false.
      const int32_t v = std::stoi(text);
      std::memcpy(b.data(), &v, 4);
    } else if (f.Type == 'D') {
      // "dd.mm.yyyy"; an empty text is no date.
      int32_t v = 0;
      // "05.03.2007" is cut at positions 0, 3 and 6. A text of any other length counts as no date
      // and stores 0.
      if (text.size() == 10)
        v = DateToDayNum(std::stoi(text.substr(0, 2)), std::stoi(text.substr(3, 2)), std::stoi(text.substr(6, 4)));
      std::memcpy(b.data(), &v, 4);
    } else {
      const std::string t = Cz(text);
      // A longer text is cut to the field's size: "ABC" in a field of 8 is followed by 5 blanks,
      // and 10 bytes lose the last 2.
      std::memcpy(b.data(), t.data(), std::min(t.size(), size_t(std::max(size, 0))));
    }
    if (!PutComplexFieldValue(c, m, b.data())) return false;
  }
  // An error text left behind counts as a failure even when the post itself reports success.
  return PostRecord(c) && DataErrorText.empty();
}

bool CheckTask::Commit(TDataComplex* c) { return CommitComplex(c) && DataErrorText.empty(); }

void CheckTask::Deactivate() {
  // Tasks are uninstalled while the ports and the engine still work. After a failed activation
  // there may be no current task, and the rest is still taken down.
  if (CurrentTask) UninstallTasks(true, true);
  ResetActivationState();
  RecordTaskPort() = TRecordTaskPort();
  OpenComplexPort() = TOpenComplexPort();
  ResetOpenComplexState();
  BTExitEngine();
  BTResetEngineState();
  ResetTaskState();
  ResetTaskRegister();
  TaskBaseDir.clear();
}

namespace {
// Walks the record fields in their order with their offsets; Visit returns
// true to stop. The offset past the last field.
template <class Visit>
int32_t WalkRecord(const std::vector<CheckField>& fields, Visit visit) {
  // A cycle's fields are in the record once per repetition.
  int32_t at = 4;
  // The last element is the product of all open cycles, so a cycle of 3 inside one of 2 counts its
  // fields 6 times. The 1 at the bottom is never removed, so a stray ')' has no effect.
  std::vector<int> repeat = {1};
  for (const CheckField& f : fields) {
    if (f.type == '(') {
      repeat.push_back(repeat.back() * std::max(f.length, 1));
    } else if (f.type == ')' && repeat.size() > 1) {
      repeat.pop_back();
    } else if (IsRecordField(f)) {
      if (visit(f, at)) return at;
      // All repetitions of a field lie together, and Visit is given the offset of the first. A
      // text of 8, then a cycle of 3 with a text of 2, start at 4 and 12, and the next field at
      // 18.
      at += repeat.back() * (f.type == 'C' ? f.length : FieldSizeByType(f.type, f.length));
    }
  }
  return at;
}
}  // namespace

int32_t CheckTask::OffsetOf(const std::string& name) const {
  bool found = false;
  // The visitor notes the match and stops the walk with the same value, so At is then the field's
  // own offset and not the record's end. Of several fields with one name the first counts.
  const int32_t at = WalkRecord(fields, [&](const CheckField& f, int32_t) { return found = f.name == name; });
  return found ? at : -1;
}

int32_t CheckTask::Tk2RecordLength() const {
  // The length is never below 21: a single text of 8 ends at 12 and still gives 21.
  return std::max(WalkRecord(fields, [](const CheckField&, int32_t) { return false; }), 21);
}

int32_t CheckTask::Offset(int n) const {
  int32_t at = 4;
  // Adds up the sizes of the N - 1 fields before, so field 1 is at 4. Every entry is counted,
  // relation items and composite values too; with those in the list, OffsetOf is the one to use.
  for (int i = 0; i + 1 < n; ++i) {
    const CheckField& f = fields[size_t(i)];
    at += f.type == 'C' ? f.length : FieldSizeByType(f.type, f.length);
  }
  return at;
}

}  // namespace qvo::testkit
