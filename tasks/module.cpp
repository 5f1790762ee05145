/*
 * Finds, checks and loads the compiled modules of tasks, stored as members of a task's .tlb
 * library. A check reads the member and lets ModuleIsCurrent compare it with what the task knows;
 * LoadTaskModule runs that check first, then frees the old parts and has ReadTaskModule unpack the
 * blocks into the task. Both paths walk the member front to back through TModuleBlockReader, so
 * blocks must be asked for in stored order. Kind 8 is the full module and kind 9 the reduced one.
 * Failures show in the return value and in the globals DataErrorText, ErrorText and TaskAbort.
 */
#include "tasks/module.h"

#include <algorithm>
#include <cstring>

#include "common/condsym.h"
#include "common/crc.h"
#include "common/failure.h"
#include "common/workbudget.h"
#include "common/helpline.h"
#include "platform/textname.h"
#include "db/libfile.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/lebytes.h"
#include "tasks/attach.h"
#include "tasks/editordef.h"
#include "tasks/itemnames.h"
#include "tasks/langport.h"
#include "tasks/links.h"
#include "tasks/record.h"
#include "tasks/reset.h"
#include "tasks/rights.h"
#include "tasks/structure.h"
#include "tasks/taskdef.h"
#include "tasks/taskperiod.h"
#include "tasks/taskreg.h"

namespace qvo {

using platform::LeGetI32;
using platform::LeGetU16;

namespace {

// Largest buffers a module may ask for; anything above is damage.
constexpr int64_t kMaxModuleBuffer = 64 * 1024 * 1024;

// The text limits are one above the longest text the decoder keeps, which leaves room for the
// length byte: 18 for a module name of 17, 9 for a period of 8, 31 for a field name of 30. Record
// and relation buffer lengths share the ceiling that ReadModuleBlocks enforces, so the two must be
// changed together.
constexpr KeySpec kMemberKeys[] = {
    {.scope = "", .key = "full", .kind = KeyKind::Bool, .limit = 1},
    {.scope = "", .key = "idents", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "", .key = "symbols", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "", .key = "stamps", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "", .key = "name", .kind = KeyKind::Text, .limit = 18},
    {.scope = "", .key = "validity", .kind = KeyKind::Text, .limit = 9},
    {.scope = "", .key = "translation", .kind = KeyKind::Text, .limit = 9},
    {.scope = "", .key = "identdef", .kind = KeyKind::Text, .limit = 60},
    {.scope = "", .key = "casefield", .kind = KeyKind::Text, .limit = 31},
    {.scope = "", .key = "recordlength", .kind = KeyKind::Long, .limit = kMaxModuleBuffer},
    {.scope = "", .key = "relbuffer", .kind = KeyKind::Long, .limit = kMaxModuleBuffer},
    {.scope = "", .key = "linked", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "linked", .key = "name", .kind = KeyKind::Text, .limit = 18},
    {.scope = "linked", .key = "offset", .kind = KeyKind::Long, .limit = 0},
    {.scope = "linked", .key = "flag", .kind = KeyKind::Byte, .limit = 255},
    {.scope = "", .key = "linkedlist", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "linkedlist", .key = "entry", .kind = KeyKind::Word, .limit = 65535},
    {.scope = "", .key = "fields", .kind = KeyKind::Count, .limit = 65534, .widest = true},
    {.scope = "fields", .key = "flags", .kind = KeyKind::Word, .limit = 65535},
    {.scope = "", .key = "texts", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "texts", .key = "text", .kind = KeyKind::Text, .limit = 256},
    {.scope = "", .key = "labels", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "labels", .key = "element", .kind = KeyKind::Word, .limit = 65535},
    {.scope = "", .key = "editorcmds", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "", .key = "editortexts", .kind = KeyKind::Count, .limit = kMaxModuleBuffer},
    {.scope = "", .key = "linktable", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "linktable", .key = "text", .kind = KeyKind::Text, .limit = 256},
    {.scope = "", .key = "linkfields", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "linkfields", .key = "name", .kind = KeyKind::Text, .limit = 31},
    {.scope = "linkfields", .key = "link", .kind = KeyKind::Word, .limit = 65535},
    {.scope = "", .key = "linkdeps", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "linkdeps", .key = "item", .kind = KeyKind::Word, .limit = 65535},
    {.scope = "linkdeps", .key = "length", .kind = KeyKind::Word, .limit = 65535},
    {.scope = "", .key = "keys", .kind = KeyKind::Count, .limit = kKeyTableSize},
    {.scope = "keys", .key = "description", .kind = KeyKind::Text, .limit = int64_t(kKeyDescriptionMax) + 1},
    {.scope = "keys", .key = "length", .kind = KeyKind::Byte, .limit = 255},
    {.scope = "keys", .key = "duplicates", .kind = KeyKind::Byte, .limit = 255},
    {.scope = "", .key = "in2mask", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "", .key = "mask2", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "", .key = "zitems", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "", .key = "basetables", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "", .key = "formplaces", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "", .key = "legendcolumns", .kind = KeyKind::Count, .limit = 65535, .widest = true},
    {.scope = "", .key = "sheets", .kind = KeyKind::Count, .limit = 65535, .widest = true},
};

// Reads a length byte followed by the characters. A length above max is cut, so a damaged length
// byte of 200 with max 17 yields 17 characters and the read stays within max + 1 bytes, which the
// caller must provide.
std::string ShortStr(const uint8_t* p, size_t max) {
  size_t n = std::min<size_t>(p[0], max);
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}

// Folds by code page 1250, so accented Czech letters are lowered too; member names and linked task
// names are compared in this form.
std::string LowerText(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = char(Cp1250Lower(uint8_t(c)));
  return r;
}

// The size test settles unequal lengths before two folded copies are made.
bool SameFolded(std::string_view a, std::string_view b) {
  return a.size() == b.size() && Cp1250UpperStr(a) == Cp1250UpperStr(b);
}

void SetDamaged(const std::string& path) { SetDataErrorText(NamedText(Cz("Poškozená TLB-knihovna "), path, "")); }

// A zero type byte is refused before the letter search, as are letters outside this set;
// ValidZItems and ModuleContentSound rely on it for types that come from the file.
bool ValidType(char t) { return t && std::string_view("BCDIOPRSX").find(t) != std::string_view::npos; }

// Values of these kinds lie in the task's RelBuffer, those of the data kinds below in the record;
// ModuleContentSound picks the buffer length by this split.
bool IsRelationKind(char k) { return k == 'E' || k == 'N' || k == 'Q' || k == 'R'; }
bool IsDataKind(char k) { return k == 'D' || k == 'I' || k == 'M'; }

// Packs the numbers as little-endian byte pairs, the form IndexDefs and IndexDefs2 keep them in:
// 258 becomes the bytes 2 and 1.
std::vector<uint8_t> Words(const std::vector<uint16_t>& w) {
  std::vector<uint8_t> out(w.size() * 2);
  for (size_t i = 0; i < w.size(); ++i) platform::LePutU16(out.data() + 2 * i, w[i]);
  return out;
}

// Frees what a module test keeps only while it runs.
void FreeModuleWork(TTaskRec& task) {
  task.ModuleSymbols.clear();
  task.ModuleSymbolCount = 0;
  task.ModuleSources.clear();
  task.ModuleSourceCount = 0;
  // A header left behind would make TaskHoldsModuleParts answer true, and ReadModuleBlocks halts
  // the program on that answer.
  task.ModuleHeader.clear();
}

}  // namespace

// One instance for the whole process, built at the first call. A service left unset selects the
// built-in way, as ReadModuleBlocks does for BuildEditorDefinition.
TModuleTaskServices& ModuleTaskServices() {
  static TModuleTaskServices services;
  return services;
}

// Picks the fields out of the packed header by fixed byte offsets and checks none of the values;
// that is left to ModuleIsCurrent and ReadModuleBlocks. The last byte read is p[266], so at least
// 267 bytes must be there. A short string takes its maximum plus one: ModuleName starts at 9 with
// 17 characters, hence the next field at 9 + 18 = 27.
TModuleHeader TModuleHeader::Decode(const uint8_t* p) {
  TModuleHeader h;
  h.SsdText = LeGetI32(p + 0);
  h.SsdTextLen = LeGetI32(p + 4);
  h.Kind = p[8];
  h.ModuleName = ShortStr(p + 9, 17);
  h.SsdStart = LeGetI32(p + 27);
  h.SsdLength = LeGetI32(p + 31);
  h.ValidityPeriod = ShortStr(p + 35, 8);
  h.TranslationPeriod = ShortStr(p + 44, 8);
  h.ProgramSection = LeGetU16(p + 53);
  h.OptionWord = LeGetI32(p + 55);
  h.LinkOptA = p[59];
  h.LinkOptB = p[60];
  h.RunOptionA = int16_t(LeGetU16(p + 61));
  h.RunOptionB = int16_t(LeGetU16(p + 63));
  h.RefreshAll = p[65];
  h.RecordLength = LeGetI32(p + 66);
  h.MaskFlags = {p[70], p[71], p[72]};
  h.SyncLetter = char(p[73]);
  h.SyncIndexNo = p[74];
  h.IdentDef = ShortStr(p + 75, 59);
  h.HasCase = p[135];
  h.CaseFieldNo = LeGetU16(p + 136);
  h.CaseFieldName = ShortStr(p + 138, 30);
  h.CaseFlag = p[169];
  h.CaseItemNo = LeGetU16(p + 170);
  h.CaseCapacity = LeGetI32(p + 172);
  h.CaseUsed = LeGetI32(p + 176);
  h.CaseCount = LeGetU16(p + 180);
  h.CaseContentsSize = LeGetI32(p + 176);
  h.LinkedEntries = LeGetU16(p + 190);
  h.LinkedCount = LeGetU16(p + 192);
  h.DescrCount = LeGetU16(p + 194);
  h.DescrFileCount = LeGetU16(p + 196);
  h.TextEntries = LeGetU16(p + 198);
  h.TextSize = LeGetI32(p + 204);
  h.LabelCount = LeGetU16(p + 208);
  h.LabelSize = LeGetI32(p + 214);
  h.LabelMode = p[218];
  h.LinkCount = LeGetU16(p + 219);
  h.LinkFieldCount = LeGetU16(p + 221);
  h.LinkDepCount = LeGetU16(p + 223);
  h.CounterCount = LeGetU16(p + 225);
  h.In2MaskLen = LeGetU16(p + 227);
  h.Mask2Len = LeGetU16(p + 229);
  h.ZCount = LeGetU16(p + 231);
  h.BaseTableCount = LeGetU16(p + 233);
  h.SheetCount = LeGetU16(p + 235);
  h.KeyCount = LeGetU16(p + 237);
  h.RelBufferLen = LeGetI32(p + 239);
  h.OwnFormMap = p[243];
  h.FormMapStamp = {LeGetI32(p + 244), LeGetI32(p + 248)};
  h.FormPlaceCount = LeGetU16(p + 252);
  h.FormLegendColumnCount = LeGetU16(p + 254);
  h.EditorCmdCount = LeGetU16(p + 256);
  h.EditorTextsSize = LeGetI32(p + 262);
  h.IdentFlag = p[266];
  return h;
}

// Delivers the next block of n entries of s bytes after checking its CRC. The first failure sets
// damaged_, after which each further call fails, so a caller can chain reads with || and test
// once. On failure out is empty.
bool TModuleBlockReader::Next(uint64_t n, uint64_t s, std::vector<uint8_t>& out) {
  out.clear();
  if (damaged_) return false;
  // Dividing the limit instead of multiplying n by s keeps the test free of overflow. With s = 12
  // the largest n accepted is 67108864 / 12 = 5592405.
  if (s != 0 && n > uint64_t(kMaxModuleBuffer) / s) {
    damaged_ = true;
    return false;
  }
  const uint64_t bytes = n * s;
  // An empty block has no bytes and no CRC in the member, so the position stays and the read
  // succeeds. Callers can therefore ask for optional parts with a zero count.
  if (bytes == 0) return true;
  // The 2 extra bytes are the CRC behind the contents. The position moves only by lengths that
  // passed this test, so the unsigned subtraction cannot wrap.
  if (bytes + 2 > data_.size() - pos_) {
    damaged_ = true;
    return false;
  }
  const uint8_t* p = data_.data() + pos_;
  if (Crc16Buf(p, size_t(bytes)) != LeGetU16(p + bytes)) {
    damaged_ = true;
    return false;
  }
  // The position moves only after the CRC has matched; a block of 10 bytes moves it by 12.
  out.assign(p, p + bytes);
  pos_ += size_t(bytes) + 2;
  return true;
}

std::span<const KeySpec> ModuleMemberKeys() { return kMemberKeys; }

// Drops one leading underscore from the task name, so "_abc" and "abc" share the library abc.tlb.
// TaskDir is joined as it stands and must already end with its separator.
std::string TaskLibraryPath(const TTaskRec& task) {
  std::string name = task.Name;
  if (!name.empty() && name[0] == '_') name.erase(0, 1);
  return task.TaskDir + name + ".tlb";
}

// The member name joins period and lowered module name with a dot: period P and module ABC give
// "P.abc", and a task without a period gives ".abc".
std::string ModuleMemberName(const TTaskRec& task) { return task.Period + "." + LowerText(task.ModuleName); }

// Opens the library, selects the member by type, kind and name and reads it whole. On false, data
// is empty; DataErrorText is set only when reportErrors asks for it, which lets searches try a
// library quietly.
bool ReadLibraryMember(const std::string& libraryPath, uint8_t memberType, uint8_t kind,
                       std::string_view name, std::vector<uint8_t>& data, bool reportErrors) {
  data.clear();
  const std::string resolved = platform::ResolvePath(libraryPath);
  if (!platform::FileExists(resolved)) {
    if (reportErrors) SetDataErrorText(NamedText(Cz("Knihovna "), libraryPath, Cz(" neexistuje.")));
    return false;
  }
  TLibFile lib;
  LibInit(lib, resolved);
  uint8_t code = OpenLibraryFile(lib);
  int32_t size = 0;
  if (code == kLibOk) code = LibSelectMember(lib, memberType, kind, name, size);
  // A member cannot be longer than the library that holds it. The test stands before the resize so
  // that a damaged size does not lead to a huge allocation.
  if (code == kLibOk && (size < 0 || int64_t(size) > lib.FileLength)) code = kLibReadError;
  if (code == kLibOk) {
    data.resize(size_t(size));
    int32_t got = 0;
    while (code == kLibOk && got < size) {
      int32_t count = 0;
      code = LibReadMember(lib, data.data() + got, size - got, count);
      // A read that delivers nothing would otherwise repeat forever. Leaving the loop here keeps
      // got below size, which the next test turns into a read error.
      if (count <= 0) break;
      got += count;
    }
    if (code == kLibOk && got != size) code = kLibReadError;
  }
  if (code != kLibOk) {
    if (reportErrors) SetDataErrorText(LibraryErrorText(lib, code));
    data.clear();
  }
  // Reached after success and after each failure since the open, so the library does not stay
  // open.
  LibClose(lib);
  return code == kLibOk;
}

namespace {

// Compares the stored symbol states with a table prepared for the task as
// the preprocessor would prepare it.
bool SymbolsMatch(TTaskRec& task, const std::vector<uint8_t>& block) {
  std::vector<TCondSymbol> stored;
  // Steps through the block in whole stored entries; one entry that cannot be parsed makes the
  // comparison fail.
  for (size_t i = 0; i + TCondSymbol::kDiskSize <= block.size(); i += TCondSymbol::kDiskSize) {
    TCondSymbol s;
    if (!s.Parse(std::string_view(reinterpret_cast<const char*>(block.data() + i), TCondSymbol::kDiskSize)))
      return false;
    stored.push_back(s);
  }
  if (LangPort().ModuleSymbolsMatch) {
    // The language side works on the global current task, so the checked task is put in its place
    // for the call and the former one restored before returning.
    TTaskRec* saved = CurrentTask;
    SetCurrentTask(&task);
    const bool match = LangPort().ModuleSymbolsMatch(stored);
    SetCurrentTask(saved);
    // A match counts only when preparing the table left no ErrorText. ModuleIsCurrent clears that
    // text after a mismatch.
    return match && ErrorText.empty();
  }
  // Without the language only the configuration's symbols are known.
  TCondSymbolTable table = ConfigCondSymbols();
  return CondSymbolsMatch(table, stored);
}

std::string ShiftedPeriod(std::string_view base, int n) {
  std::string result;
  ShiftPeriod(base, n, result);
  return result;
}

TTaskRec* LinkedActiveTask(std::string_view name, std::string_view period, uint16_t& no, bool& created,
                           std::string& dataPeriod) {
  // GetActiveTask reports through its reference arguments: made tells whether the task was newly
  // created, which obliges LinkedTasksCurrent to set it up, and no receives its number among the
  // active tasks.
  uint8_t made = 0;
  TTaskRec* t = nullptr;
  GetActiveTask(name, period, dataPeriod, made, t, no);
  created = made != 0;
  return t;
}

bool FileThere(const std::string& p) { return platform::FileExists(platform::ResolvePath(p)); }

// Kind 8: the linked tasks, their identifications compared with the stored
// ones.
bool LinkedTasksCurrent(TTaskRec& task, TModuleBlockReader& r, const TModuleHeader& h,
                        const std::vector<uint8_t>& ident, bool& reset) {
  // Works in three passes: check the list numbers, make each linked task active with its
  // identification known, then compare the identifications with those the module stored. Setting
  // reset tells ModuleIsCurrent to forget the task's own stamp as well.
  std::vector<uint8_t> table, list;
  if (!r.Next(h.LinkedEntries, modblk::kLinked, table) || !r.Next(h.LinkedCount, modblk::kList, list))
    return false;
  const uint16_t n = h.LinkedCount;
  std::vector<uint16_t> numbers(n, 0), entries(n, 0);
  for (uint16_t i = 0; i < n; ++i) {
    const uint16_t e = LeGetU16(list.data() + 2 * i);
    // List numbers are 1-based and come from the file. They are all checked before the next loop
    // uses them to index the table and activate tasks.
    if (e < 1 || e > h.LinkedEntries) return false;
    entries[i] = e;
  }
  std::vector<TTaskRec*> linked(n, nullptr);
  for (uint16_t i = 0; i < n; ++i) {
    const uint8_t* entry = table.data() + size_t(entries[i] - 1) * kLinkedTaskEntrySize;
    const std::string name = LowerText(ShortStr(entry, 17));
    const int32_t offset = LeGetI32(entry + 18);
    std::string period;
    if (offset == kNoPeriodLink) {
      // This link names no period, yet a period is now in force although the module was translated
      // without one; the difference is only noted in a load flag and the check goes on.
      if (h.TranslationPeriod.empty() && !CurrentPeriod.empty()) task.LoadFlags[4] = 1;
    } else {
      // A missing flag byte comes from the file: the module is not current.
      if (entry[22] == 0) return false;
      // Translated with a period but now run without one: the offset has nothing to count from.
      // The user text names the translation period, and LoadTaskModule keeps it in place of its
      // general message.
      if (!h.TranslationPeriod.empty() && CurrentPeriod.empty()) {
        SetDataErrorText(Cz("Překlad úlohy proběhl s obdobím ") + h.TranslationPeriod +
                         Cz(" a nyní je instalována bez období."));
        reset = true;
        return false;
      }
      // The stored offset is relative to the shift base, so the same module links to different
      // periods as the base moves.
      period = ShiftedPeriod(PeriodShiftBase(), offset);
      if (!DataErrorText.empty()) return false;
    }
    uint16_t no = 0;
    bool created = false;
    std::string dataPeriod;
    TTaskRec* t = LinkedActiveTask(name, period, no, created, dataPeriod);
    if (!t || !DataErrorText.empty()) return false;
    linked[i] = t;
    numbers[i] = no;
    bool hasData = false;
    // The task under check already has its own identification and is not searched again when it
    // links to itself.
    if (t != &task) {
      hasData = FileThere(dataPeriod + ".tk2") || FileThere(dataPeriod + ".tk3");
      if (!hasData && !created) {
        // Its identification must be known: from its texts or its library.
        if (!LocateSsdText(*t)) {
          if (TaskAbort) return false;
          // A failed search in the text is no error yet, since the library is the second source.
          // The result of that check is not tested here; what it leaves in the task counts in the
          // comparison below.
          DataErrorText.clear();
          CheckLinkedTaskModule(*t, 7);
        }
        if (TaskAbort) return false;
      }
    }
    if (created) {
      // A task that was just created knows little more than its name, so it is set up from the
      // register before its structure can be loaded.
      if (!SetUpTaskFromRegister(*t)) return false;
      t->DataPath = t->DataSpec;
      // Period and offset are set to those of this link before TaskDataFile and LoadTaskStructure
      // use the task. BindLinkedTaskEntries later finds the task by name and PeriodOffset.
      t->Period = period;
      t->PeriodOffset = offset;
      hasData = FileThere(TaskDataFile(*t, "tk2")) || FileThere(TaskDataFile(*t, "tk3"));
      LoadTaskStructure(*t, hasData);
      if (!DataErrorText.empty() || TaskAbort) return false;
      if (t->Descr.Complete()) {
        if (t->State != kTaskInitialized) return false;
        LoadDescription(*t, true);
        if (!DataErrorText.empty() || TaskAbort) return false;
      }
    }
  }
  // The identifications the linked tasks have now.
  std::vector<uint8_t> built(size_t(n) * 2 * modblk::kIdent, 0);
  // The n description identifications come first, then the n form map stamps, 8 bytes each. With n
  // = 3, task 1 (0-based) has its description at byte 8 and its form map at byte 8 * (3 + 1) = 32.
  for (uint16_t i = 0; i < n; ++i) {
    platform::LePutI32(built.data() + 8 * i, linked[i]->SsdText);
    platform::LePutI32(built.data() + 8 * i + 4, linked[i]->SsdTextLen);
    platform::LePutI32(built.data() + 8 * (n + i), linked[i]->FormMapStamp[0]);
    platform::LePutI32(built.data() + 8 * (n + i) + 4, linked[i]->FormMapStamp[1]);
  }
  // With a different number of stored identifications a pairwise comparison has no meaning; the
  // module then counts as not current, without a message and without touching reset.
  if (ident.size() == built.size()) {
    if (ident == built) {
      // Remembers the links in list order: IndexDefs holds the 1-based entries of the module's
      // table, IndexDefs2 the matching active task numbers. ModuleIsCurrent empties both when a
      // full module is not current.
      task.IndexDefCount = int16_t(n);
      std::vector<uint16_t> listWords(entries.begin(), entries.end());
      task.IndexDefs = Words(listWords);
      task.IndexDefs2 = Words(numbers);
      return true;
    }
    for (size_t i = 0; i < size_t(2 * n); ++i) {
      if (std::memcmp(ident.data() + 8 * i, built.data() + 8 * i, 8) == 0) continue;
      // Both halves of the list lead to the same task through the remainder: with n = 3, items 1
      // and 4 both belong to linked[1]. A task that differs in both halves is reported twice.
      const TTaskRec* t = linked[i % n];
      std::string text = NamedText(Cz("TLB-modul \"") + t->ModuleName + Cz("\" v knihovně "),
                                   t->TaskDir + t->Name + ".tlb", Cz(" není aktuální"));
      ShowErrorBox(text);
    }
    reset = true;
  }
  return false;
}

}  // namespace

// Positions set to kNoSsdPosition switch off the place and length tests of ModuleIsCurrent, so the
// next check is not held to a description that proved outdated. FormMapStamp stays as it is.
void ResetModuleStamp(TTaskRec& task) {
  task.SsdStart = kNoSsdPosition;
  task.SsdEnd = kNoSsdPosition;
  task.SsdText = 0;
  task.SsdTextLen = 0;
}

namespace {

// A linked task's reduced module read in a currency check brings the task's
// identifications: the items of the task's own entry among the module's
// linked tasks (Own, 0-based; the description's, then n further the form
// map's). The items of another linked task are that task's, and a module
// that does not link the task brings none. A zero item identifies nothing
// and leaves what the task knows.
void TakeLinkedIdentification(TTaskRec& task, const std::vector<uint8_t>& ident, uint16_t n, int own) {
  const size_t items = ident.size() / modblk::kIdent;
  // Covers the module that does not list the task (own is -1) and a block too short for the item,
  // before the pointer below is formed.
  if (n == 0 || own < 0 || own >= n || items <= size_t(own)) return;
  const uint8_t* text = ident.data() + size_t(own) * modblk::kIdent;
  const int32_t crc = LeGetI32(text), textLen = LeGetI32(text + 4);
  if (crc != 0 || textLen != 0) {
    task.SsdText = crc;
    task.SsdTextLen = textLen;
  }
  // The form map item lies n places behind the description's. With n = 3 and own = 1 it is item 4,
  // so at least 5 items must be there; a shorter block still brings the description's.
  if (items < size_t(n) + size_t(own) + 1) return;
  const uint8_t* map = ident.data() + (size_t(n) + size_t(own)) * modblk::kIdent;
  if (LeGetI32(map) != 0 || LeGetI32(map + 4) != 0) task.FormMapStamp = {LeGetI32(map), LeGetI32(map + 4)};
}

// The task's own entry among the module's linked tasks (0-based, -1 none):
// its name, of its own period.
int OwnLinkedEntry(const TTaskRec& task, const std::vector<uint8_t>& table, const std::vector<uint8_t>& list,
                   const TModuleHeader& h) {
  // Returns the position in the list, not the entry number in the table, because the
  // identifications follow the list order.
  for (uint16_t i = 0; i < h.LinkedCount; ++i) {
    const uint16_t e = LeGetU16(list.data() + 2 * i);
    // A number outside the table cannot be the task's own entry and is passed over; this search
    // judges only which entry fits.
    if (e < 1 || e > h.LinkedEntries) continue;
    const uint8_t* entry = table.data() + size_t(e - 1) * kLinkedTaskEntrySize;
    const int32_t offset = LeGetI32(entry + 18);
    if (LowerText(ShortStr(entry, 17)) == LowerText(task.Name) && (offset == 0 || offset == kNoPeriodLink))
      return int(i);
  }
  return -1;
}

}  // namespace

bool ModuleIsCurrent(TTaskRec& task, const std::vector<uint8_t>& member, int kind,
                     const std::string& libraryPath, bool linkedCheck) {
  (void)libraryPath;
  // Tests run from the member's start, and a break leads to the shared end, where the stamp is
  // reset if needed and the work data freed. The task's stamp, module work fields and index
  // definitions may change even when the answer is false.
  TModuleBlockReader r(member);
  std::vector<uint8_t> b1, ident, header;
  bool current = false;
  // Set until the member is known to fit the description, symbols and sources.
  bool reset = true;
  do {
    // The first block holds five words: the value 70, the header size, and the counts of
    // identifications, symbols and source stamps. The counts are needed to read the next three
    // blocks.
    if (!r.Next(1, 10, b1) || LeGetU16(b1.data()) != 70 || LeGetU16(b1.data() + 2) != kModuleHeaderSize)
      break;
    const uint16_t identCount = LeGetU16(b1.data() + 4);
    const uint16_t symCount = LeGetU16(b1.data() + 6);
    const uint16_t stampCount = LeGetU16(b1.data() + 8);
    if (!r.Next(identCount, modblk::kIdent, ident) || !r.Next(symCount, modblk::kSymbol, task.ModuleSymbols) ||
        !r.Next(stampCount, modblk::kStamp, task.ModuleSources))
      break;
    task.ModuleSymbolCount = int16_t(symCount);
    task.ModuleSourceCount = int16_t(stampCount);
    // A mismatch means another module is needed, not that something failed, so an ErrorText from
    // the comparison must not reach the caller.
    if (symCount > 0 && !SymbolsMatch(task, task.ModuleSymbols)) {
      ErrorText.clear();
      break;
    }
    // Source stamps are compared only when the description was found in the task's text, which
    // SsdFromText records, and when the language part has installed the test.
    if (task.SsdFromText && stampCount > 0 && LangPort().SourcesChanged &&
        LangPort().SourcesChanged(task.ModuleSources, task.TaskDir))
      break;
    if (!r.Next(1, kModuleHeaderSize, header)) break;
    task.ModuleHeader = header;
    const TModuleHeader h = TModuleHeader::Decode(header.data());
    if (h.Kind != kind) break;
    // A position the task does not know yet excludes nothing. The length test works on the
    // difference: start 100 and end 350 fit an SsdLength of 250, taken in 64 bits so that it
    // cannot overflow.
    if (task.SsdStart != kNoSsdPosition && h.SsdStart != task.SsdStart) break;
    if (task.SsdEnd != kNoSsdPosition && int64_t(task.SsdEnd) - task.SsdStart != h.SsdLength) break;
    // A zero record length on either side means unknown and matches whatever the other says.
    if (task.RecordLength != 0 && h.RecordLength != 0 && task.RecordLength != h.RecordLength) break;
    // From here on a failure concerns identifications or linked tasks, so the task's own stamp
    // survives it unless LinkedTasksCurrent asks for the reset.
    reset = false;
    if (kind == 9) {
      // Kept because TakeLinkedIdentification may overwrite them before it is known whether the
      // module fits.
      const int32_t text = task.SsdText, textLen = task.SsdTextLen;
      const std::array<int32_t, 2> formMap = task.FormMapStamp;
      if (linkedCheck) {
        std::vector<uint8_t> table, list;
        const int own = r.Next(h.LinkedEntries, modblk::kLinked, table) && r.Next(h.LinkedCount, modblk::kList, list)
                            ? OwnLinkedEntry(task, table, list, h)
                            : -1;
        TakeLinkedIdentification(task, ident, h.LinkedCount, own);
      }
      // In a linked check the header is compared with the identification just taken from the same
      // module; otherwise with what the task knew before.
      current = h.SsdText == task.SsdText && h.SsdTextLen == task.SsdTextLen;
      // A module that does not fit leaves the task as it knew itself.
      if (!current) {
        task.SsdText = text;
        task.SsdTextLen = textLen;
        task.FormMapStamp = formMap;
      }
      break;
    }
    current = LinkedTasksCurrent(task, r, h, ident, reset);
  } while (false);
  // Runs after the loop so that each early exit, a damaged block included, ends with a cleared
  // stamp.
  if (reset && !current) ResetModuleStamp(task);
  FreeModuleWork(task);
  if (kind == 8 && !current) {
    // Links recorded by an earlier successful check must not outlive a failed one.
    task.IndexDefs.clear();
    task.IndexDefs2.clear();
    task.IndexDefCount = 0;
  }
  return current;
}

namespace {

// The quiet search: a missing library, a missing member and a member that is too short all give
// false without an error text, so callers decide what the absence means.
bool SearchModule(TTaskRec& task, const std::string& libraryPath, int kind, uint8_t memberType,
                  bool linkedCheck = false) {
  if (!FileThere(libraryPath)) return false;
  std::vector<uint8_t> member;
  if (!ReadLibraryMember(libraryPath, memberType, uint8_t(kind), ModuleMemberName(task), member, false))
    return false;
  if (member.size() < size_t(kModuleMinMemberSize)) return false;
  return ModuleIsCurrent(task, member, kind, libraryPath, linkedCheck);
}

}  // namespace

void FindTaskModule(TTaskRec& task, std::string& libraryPath, bool& notUsable, std::string_view,
                    int askedKind, uint8_t memberType) {
  // Starts from an empty DataErrorText, so whatever is there afterwards comes from this search.
  // Asked kind 6 looks for the full module (8), other values for the reduced one (9).
  DataErrorText.clear();
  libraryPath = TaskLibraryPath(task);
  notUsable = !SearchModule(task, libraryPath, askedKind == 6 ? 8 : 9, memberType);
  if (!ErrorText.empty() && !IsShownText(ErrorText)) {
    // One text can be handed back. An ErrorText not yet shown takes the place of DataErrorText, so
    // an older data error is shown to the user first instead of being lost.
    if (!DataErrorText.empty()) ShowErrorBox(DataErrorText);
    DataErrorText = ErrorText;
  }
  ErrorText.clear();
}

bool CheckLinkedTaskModule(TTaskRec& task, int askedKind) {
  std::string path = TaskLibraryPath(task);
  // A linked task that has no directory yet is looked for in the directory of the first active
  // task, by the same naming as TaskLibraryPath.
  if (task.TaskDir.empty() && ActiveTask(1)) {
    std::string name = task.Name;
    if (!name.empty() && name[0] == '_') name.erase(0, 1);
    path = ActiveTask(1)->TaskDir + name + ".tlb";
  }
  // The final true lets the module itself supply the task's identification, for a task whose text
  // could not be found.
  return SearchModule(task, path, askedKind == 6 ? 8 : 9, kModuleMemberType, true);
}

namespace {

// Reads one block of counted entries followed by one contents block per
// entry (entry layout: pointer, int32 set on read, int32 size).
bool ReadValueBlocks(TModuleBlockReader& r, uint16_t count, std::vector<std::vector<uint8_t>>& out) {
  std::vector<uint8_t> entries;
  if (!r.Next(count, modblk::kValueBlock, entries)) return false;
  out.assign(count, {});
  for (uint16_t i = 0; i < count; ++i) {
    // The size is the last 4 bytes of a 12-byte entry; for i = 2 it stands at byte 32. It is
    // checked before the cast to unsigned, and a size of 0 leaves an empty vector because Next
    // reads nothing for it.
    const int32_t size = LeGetI32(entries.data() + 12 * i + 8);
    if (size < 0 || size > kMaxModuleBuffer) return false;
    if (!r.Next(1, uint64_t(size), out[i])) return false;
  }
  return true;
}

// The CASE value vector's contents must be a run of whole items.
bool ValidVectContents(const std::vector<uint8_t>& data, uint16_t count) {
  // Walks from length byte to length byte. The contents 2 A B 1 C with count 2 move pos from 0 to
  // 3 to 5 and pass; a zero length or an item running past the end fails.
  size_t pos = 0;
  for (uint16_t i = 0; i < count; ++i) {
    if (pos + 2 > data.size() || data[pos] == 0) return false;
    pos += size_t(data[pos]) + 1;
    if (pos > data.size()) return false;
  }
  return true;
}

// Checks that each Z item has a known type, names an existing field and base table (both 1-based),
// and lies inside that table: offset 10 with size 4 needs at least 14 bytes. A fieldCount of 0
// lifts the upper bound on the field number.
bool ValidZItems(const std::vector<uint8_t>& z, uint16_t count,
                 const std::vector<std::vector<uint8_t>>& tables, uint16_t fieldCount) {
  if (z.size() != size_t(count) * kZItemSize) return false;
  for (uint16_t i = 0; i < count; ++i) {
    const TZItem item = DecodeZItem(z.data() + size_t(i) * kZItemSize);
    if (!ValidType(item.Type)) return false;
    if (item.Field < 1 || (fieldCount && item.Field > fieldCount)) return false;
    if (item.BaseTable < 1 || item.BaseTable > tables.size()) return false;
    const int size = FieldSizeByType(item.Type, item.Length);
    if (item.Offset < 0 || int64_t(item.Offset) + size > int64_t(tables[item.BaseTable - 1].size())) return false;
  }
  return true;
}

// What a stored sheet entry says about the blocks that follow it: which are present, and how many
// entries each has.
struct TSheetParts {
  std::array<uint8_t, 3> Flags{};
  uint16_t In2Len = 0, Mask2Len = 0, ZCount = 0, BaseCount = 0;
  uint8_t OwnFormMap = 0;
  std::array<int32_t, 2> Stamp{};
  uint16_t LegendColumns = 0, Places = 0, Legends = 0;
};

// Reads from fixed offsets up to byte 63 and leaves out the bytes between them. The counts are not
// judged here; the reads that use them fail when they do not fit the member.
TSheetParts DecodeSheet(const uint8_t* p) {
  TSheetParts s;
  s.Flags = {p[0], p[1], p[2]};
  s.In2Len = LeGetU16(p + 7);
  s.Mask2Len = LeGetU16(p + 13);
  s.ZCount = LeGetU16(p + 19);
  s.BaseCount = LeGetU16(p + 25);
  s.OwnFormMap = p[27];
  s.Stamp = {LeGetI32(p + 28), LeGetI32(p + 32)};
  s.LegendColumns = LeGetU16(p + 56);
  s.Places = LeGetU16(p + 60);
  s.Legends = LeGetU16(p + 62);
  return s;
}

// Checks what the run time would otherwise have to trust: entries that name
// items, buffers and offsets.
bool ModuleContentSound(const TTaskRec& task, const TModuleHeader& h) {
  // Called after the last block is read, because the checks cross several tables: items against
  // buffers, dependent values against items, link fields against links. Item numbers are 1-based
  // throughout.
  const TTaskDescription& d = task.Descr;
  if (!ItemNameCountsAgree(task)) return false;
  const int64_t recLen = task.RecordLength;
  const int64_t relLen = int64_t(task.RelBuffer.size());
  for (uint32_t n = 1; n <= d.Count(); ++n) {
    const char k = d.Item(n).Kind;
    if (IsRelationKind(k) || IsDataKind(k)) {
      // Every value must lie inside its buffer.
      const int64_t off = d.RecLong(n, itemoff::kValueOffset);
      // The size follows from type and length together, as the stored length need not be the
      // number of bytes held. With a buffer of 100 bytes, offset 96 and size 4 pass while offset
      // 97 fails.
      const int size = FieldSizeByType(char(d.RecByte(n, itemoff::kType)), d.RecWord(n, itemoff::kLength));
      const int64_t len = IsRelationKind(k) ? relLen : recLen;
      if (off < 0 || off + size > len) return false;
    }
    if (IsRelationKind(k)) {
      if (!ValidType(char(d.RecByte(n, itemoff::kType)))) return false;
      // Zero passes in both places; only numbers beyond the last item are refused.
      if (d.RecWord(n, itemoff::kKeyItem) > d.Count() || d.RecWord(n, 168) > d.Count()) return false;
    }
  }
  for (uint16_t i = 0; i < h.LinkDepCount; ++i) {
    const uint8_t* e = task.LinkDeps.data() + size_t(i) * modblk::kLinkDep;
    const uint16_t item = LeGetU16(e);
    const char type = char(e[2]);
    const uint8_t source = e[3];
    // The source place is the sum of two stored parts, added in 64 bits: 100 and 20 with length 8
    // need a buffer of at least 128 bytes.
    const int64_t srcOff = int64_t(LeGetI32(e + 4)) + LeGetU16(e + 8);
    const int64_t dstOff = LeGetI32(e + 12);
    const int64_t len = LeGetU16(e + 16);
    if (item < 1 || item > d.Count() || !ValidType(type) || source == 0) return false;
    // The target must lie in the record whatever the source is; the next two tests pick the
    // source's buffer, the record for 1 and the relation buffer for 2.
    if (dstOff < 0 || dstOff + len > recLen) return false;
    if (source == 1 && (srcOff < 0 || srcOff + len > recLen)) return false;
    if (source == 2 && (srcOff < 0 || srcOff + len > relLen)) return false;
  }
  if (h.LinkDepCount > 0) {
    // Every item that says dependent values follow it must have some. The
    // items that have some are marked once: searching the whole table for
    // each item took seconds for a module of many items and many values.
    std::vector<bool> hasDeps(size_t(d.Count()) + 1, false);
    for (uint16_t i = 0; i < h.LinkDepCount; ++i)
      hasDeps[LeGetU16(task.LinkDeps.data() + size_t(i) * modblk::kLinkDep)] = true;  // checked above
    for (uint32_t n = 1; n <= d.Count(); ++n) {
      const char k = d.Item(n).Kind;
      if (!(IsDataKind(k) || IsRelationKind(k))) continue;
      // Bit 4 of the flags announces dependent values; items without it need no entry in the
      // table.
      if (!(d.RecWord(n, itemoff::kFlags) & 4)) continue;
      if (!hasDeps[n]) return false;
    }
  }
  for (uint16_t i = 0; i < h.LinkFieldCount; ++i) {
    const uint8_t* e = task.LinkFields.data() + size_t(i) * modblk::kLinkField;
    // The name field holds 30 characters at most, so a greater length byte would reach into the
    // link number at offset 31.
    if (e[0] > 30) return false;
    const uint16_t link = LeGetU16(e + 31);
    if (link < 1 || link > h.LinkCount) return false;
  }
  for (uint16_t i = 0; i < h.TextEntries; ++i) {
    const uint8_t* e = task.TextTable.data() + size_t(i) * modblk::kTextEntry;
    const int64_t off = LeGetI32(e);
    if (off < 0 || off + e[4] > int64_t(task.TextBuffer.size())) return false;
  }
  return true;
}

// Relation and S items of a full module name an entry of the linked-task
// table; each is bound to the active task of that name and period offset,
// so a link to the task's own other period reaches that period's task.
bool BindLinkedTaskEntries(TTaskRec& task, const std::vector<uint8_t>& table, uint16_t entries) {
  // Expects the linked tasks to be active already, which the check by LinkedTasksCurrent brings
  // about. The first active task with the entry's name and period offset is stored as the item's
  // LinkTaskNo; none found fails the whole read.
  TTaskDescription& d = task.Descr;
  for (uint32_t n = 1; n <= d.Count(); ++n) {
    const char k = d.Item(n).Kind;
    if (!IsRelationKind(k) && k != 'S') continue;
    // S items keep their entry number at another place in the item than relation items do.
    const uint16_t e = d.RecWord(n, k == 'S' ? itemoff::kSLinkTask : itemoff::kLinkTask);
    if (e < 1 || e > entries) return false;
    const uint8_t* entry = table.data() + size_t(e - 1) * kLinkedTaskEntrySize;
    const std::string name = LowerText(ShortStr(entry, 17));
    const int32_t offset = LeGetI32(entry + 18);
    uint16_t found = 0;
    for (uint32_t i = 1; i <= ActiveTaskCount() && !found; ++i) {
      const TTaskRec* t = ActiveTask(i);
      // The name alone is not enough: the same task may be active in two periods, and only the
      // offset tells them apart.
      if (t && t->Name == name && t->PeriodOffset == offset) found = i;
    }
    if (!found) return false;
    d.Binding(n).LinkTaskNo = found;
  }
  return true;
}

void SetMaskTextsFromItems(TTaskRec& task) {
  if (!task.FieldTable) return;
  size_t i = 0;
  TWalkCallbacks cb;
  cb.Set("DIM", [&](TTaskRec& t, uint16_t n) {
    if (i >= t.FieldTable->Fields.size()) return;
    TFieldDescr& f = t.FieldTable->Fields[i++];
    const uint16_t mask = t.Descr.RecWord(n, itemoff::kMaskText);
    // An item without a mask text leaves the field's present one.
    if (mask) f.MaskText = mask;
    const uint16_t flags = t.Descr.RecWord(n, itemoff::kFlags);
    if (flags & 0x10) f.Flags = 1;
    // Tested last, so it wins when both bits are set: flags 0x90 give Flags 2, not 1.
    if (flags & 0x80) f.Flags = 2;
  });
  WalkTaskDescription(task, cb);
}

// Tells whether parts of an earlier module are still in the task. For the reduced kind, Z items,
// base tables and sheets count too; a full module may be read beside them, as both kinds can share
// the sheets.
bool TaskHoldsModuleParts(const TTaskRec& t, int kind) {
  if (t.Descr.Count() || !t.Descr.Blocks.empty() || !t.LinkTable.empty() || !t.TextTable.empty() ||
      !t.LabelTable.empty() || !t.EditorCmds.empty() || !t.EditorTexts.empty() || !t.LinkFields.empty() ||
      !t.LinkDeps.empty() || !t.Descr.Counters.empty() || !t.In2Mask.empty() || !t.Mask2.empty() ||
      !t.ModuleHeader.empty() || !t.FormFieldNames.empty() || !t.FormPlaces.empty())
    return true;
  if (kind == 9 && (!t.ZItems.empty() || !SheetsOf(t).BaseTables.empty() || !SheetsOf(t).Sheets.empty()))
    return true;
  return false;
}

// The body of ReadTaskModule on the member's data. False: damaged (the
// caller sets the text) unless DataErrorText is already set.
bool ReadModuleBlocks(TTaskRec& task, const std::vector<uint8_t>& member, int kind) {
  // Reads the blocks in their stored order and copies them into the task as it goes, so a false
  // may leave the task half filled; ReadTaskModule then frees the parts.
  TModuleBlockReader r(member);
  std::vector<uint8_t> b1, ident, symbols, stamps, header;
  if (!r.Next(1, 10, b1) || LeGetU16(b1.data()) != 70 || LeGetU16(b1.data() + 2) != kModuleHeaderSize)
    return false;
  if (!r.Next(LeGetU16(b1.data() + 4), modblk::kIdent, ident) ||
      !r.Next(LeGetU16(b1.data() + 6), modblk::kSymbol, symbols) ||
      !r.Next(LeGetU16(b1.data() + 8), modblk::kStamp, stamps) || !r.Next(1, kModuleHeaderSize, header))
    return false;
  // The caller has to run FreeModuleParts before reading, as LoadTaskModule does. Leftovers are an
  // error of the program, unlike damage in the file, and stop it.
  if (TaskHoldsModuleParts(task, kind)) InternalErrorHalt(5225);
  const TModuleHeader h = TModuleHeader::Decode(header.data());
  // What follows comes from the file: a mismatch is damage, not a broken
  // invariant of the program.
  if (h.Kind != kind) return false;
  // Names must agree apart from letter case, and a module without a name is refused for a task
  // that has one. A task without a name takes the module's in upper case.
  if (!task.ModuleName.empty() && !h.ModuleName.empty() && !SameFolded(h.ModuleName, task.ModuleName))
    return false;
  if (!task.ModuleName.empty() && h.ModuleName.empty()) return false;
  if (task.ModuleName.empty()) task.ModuleName = Cp1250UpperStr(h.ModuleName);
  // The option and the relation buffer go together: a module has both or neither.
  if ((h.LinkOptB != 0) != (h.RelBufferLen != 0)) return false;
  // Sizes are stored signed. Negative ones are refused here before they are cast to unsigned for
  // the reads and the buffer below; upper limits of the text, label and editor sizes are enforced
  // by Next.
  if (h.RelBufferLen < 0 || h.RelBufferLen > kMaxModuleBuffer || h.RecordLength < 0 ||
      h.RecordLength > kMaxModuleBuffer || h.TextSize < 0 || h.LabelSize < 0 || h.EditorTextsSize < 0)
    return false;
  if (h.RecordLength != 0 && task.RecordLength != 0 && h.RecordLength != task.RecordLength) return false;
  if (h.KeyCount > kKeyTableSize) return false;

  task.SsdText = h.SsdText;
  task.SsdTextLen = h.SsdTextLen;
  task.SsdStart = h.SsdStart;
  // Gives back the end from start and length, the reverse of the length test in ModuleIsCurrent:
  // start 100 with length 250 ends at 350.
  task.SsdEnd = int32_t(int64_t(h.SsdStart) + h.SsdLength);
  task.ValidityPeriod = h.ValidityPeriod;
  task.ProgramSection = int16_t(h.ProgramSection);
  task.OptionWord = h.OptionWord;
  task.LinkOptA = h.LinkOptA;
  task.LinkOptB = h.LinkOptB;
  task.RunOptionA = h.RunOptionA;
  task.RunOptionB = h.RunOptionB;
  task.RefreshAll = h.RefreshAll;
  // A header without a record length must not erase the one the task already has.
  if (h.RecordLength != 0) task.RecordLength = h.RecordLength;
  task.MaskFlags = h.MaskFlags;
  task.SyncLetter = h.SyncLetter;
  task.SyncIndexNo = h.SyncIndexNo;
  task.IdentDef = h.IdentDef;
  task.IdentFlag = h.IdentFlag;
  // Starts zero-filled; relation fetches supply the values later. Its size must be set before
  // ModuleContentSound, which measures relation offsets against it.
  task.RelBuffer.assign(size_t(h.RelBufferLen), 0);
  task.LabelMode = h.LabelMode;
  task.EditorTextsSize = h.EditorTextsSize;
  if (h.OwnFormMap) {
    task.OwnFormMap = 1;
    task.FormPlaceCapacity = int16_t(h.FormPlaceCount);
    task.FormPlaceCount = int16_t(h.FormPlaceCount);
    task.FormLegendColumnCount = h.FormLegendColumnCount;
    task.FormMapStamp = h.FormMapStamp;
  }
  TTaskSheets& sheets = SheetsOf(task);
  const bool hasSheets = h.SheetCount > 0;
  // CASE data is taken over from the reduced module only. The full one also holds sheet blocks,
  // but they are mainly read to get past them.
  if (hasSheets && kind == 9) {
    task.HasCase = 1;
    sheets.CaseFieldNo = h.CaseFieldNo;
    sheets.CaseFieldName = h.CaseFieldName;
    sheets.CaseFlag = h.CaseFlag;
    sheets.CaseItemNo = h.CaseItemNo;
    task.CaseField = h.CaseFieldName;
    if (h.CaseUsed <= 0 || h.CaseCapacity != h.CaseUsed || h.CaseUsed > kVectListMaxBytes) return false;
    task.SheetCount = h.SheetCount;
  }

  // Blocks 6 to 28.
  std::vector<uint8_t> linkedTable, linkedList, items, keys;
  if (!r.Next(h.LinkedEntries, modblk::kLinked, linkedTable) || !r.Next(h.LinkedCount, modblk::kList, linkedList) ||
      !r.Next(h.DescrCount, modblk::kItem, items))
    return false;
  TTaskDescription& d = task.Descr;
  // Items are unpacked field by field, at bytes 0, 1, 3 and 5 of the entry, because the stored
  // layout is packed.
  d.Items.resize(h.DescrCount);
  for (uint16_t i = 0; i < h.DescrCount; ++i) {
    const uint8_t* p = items.data() + size_t(i) * modblk::kItem;
    d.Items[i] = TDescrItem{char(p[0]), LeGetU16(p + 1), LeGetU16(p + 3), LeGetI32(p + 5)};
  }
  if (!ReadValueBlocks(r, h.DescrFileCount, d.Blocks)) return false;
  // Block numbers are 1-based and can be checked only now that both the items and their blocks
  // have been read.
  for (const TDescrItem& it : d.Items)
    if (it.Block < 1 || it.Block > d.Blocks.size() || it.Offset < 0) return false;
  // The tables for texts and labels are each followed by their contents as one block of the size
  // given in the header.
  if (!r.Next(h.TextEntries, modblk::kTextEntry, task.TextTable) || !r.Next(1, uint64_t(h.TextSize), task.TextBuffer) ||
      !r.Next(h.LabelCount, modblk::kLabel, task.LabelTable) || !r.Next(1, uint64_t(h.LabelSize), task.LabelBuffer) ||
      !r.Next(h.EditorCmdCount, modblk::kEditorCmd, task.EditorCmds) ||
      !r.Next(1, uint64_t(h.EditorTextsSize), task.EditorTexts) ||
      !r.Next(h.LinkCount, modblk::kFieldText, task.LinkTable) ||
      !r.Next(h.LinkFieldCount, modblk::kLinkField, task.LinkFields) ||
      !r.Next(h.LinkDepCount, modblk::kLinkDep, task.LinkDeps))
    return false;
  task.EditorCmdCount = h.EditorCmdCount;
  task.LinkCount = h.LinkCount;
  task.LinkFieldCount = int16_t(h.LinkFieldCount);
  task.LinkDepCount = h.LinkDepCount;
  std::vector<uint8_t> counters;
  if (!r.Next(h.CounterCount, modblk::kCounter, counters)) return false;
  d.Counters.resize(h.CounterCount);
  for (uint16_t i = 0; i < h.CounterCount; ++i) {
    const uint8_t* p = counters.data() + size_t(i) * modblk::kCounter;
    d.Counters[i].SavedValue = ShortStr(p + 26, 12);
    d.Counters[i].SavedRepetition = int16_t(LeGetU16(p + 39));
    d.Counters[i].Item = LeGetU16(p + 43);
  }
  // The text of a failed validation is dropped so that ReadTaskModule reports a damaged library
  // instead.
  if (!d.Validate(task.Name)) {
    DataErrorText.clear();
    return false;
  }
  // Prepared once the items have been validated; BindLinkedTaskEntries writes the numbers of the
  // linked tasks into these bindings.
  d.PrepareBindings();
  if (!r.Next(h.KeyCount, modblk::kKey, keys)) return false;
  {
    TKeyTable fresh;
    fresh.Count = h.KeyCount;
    for (uint16_t k = 0; k < h.KeyCount; ++k) {
      const uint8_t* p = keys.data() + size_t(k) * modblk::kKey;
      fresh.Keys[k].Description = ShortStr(p, kKeyDescriptionMax);
      fresh.Keys[k].KeyLength = p[60];
      fresh.Keys[k].Duplicates = p[61];
    }
    // The first module read supplies the key table. A later one is compared with it and leaves it
    // unchanged, so whoever already uses the table keeps a valid one.
    if (!task.KeyTable) {
      task.KeyTable = std::make_unique<TKeyTable>(fresh);
    } else {
      // Two members of one library must agree on the keys.
      if (task.KeyTable->Count != fresh.Count) return false;
      for (uint16_t k = 0; k < fresh.Count; ++k) {
        const TKeyDescr& a = task.KeyTable->Keys[k];
        const TKeyDescr& b = fresh.Keys[k];
        if (a.Description != b.Description || a.KeyLength != b.KeyLength || a.Duplicates != b.Duplicates)
          return false;
      }
    }
  }
  // The flags decide whether a mask block is present at all; asking for one without its flag would
  // take the following block for it.
  if (h.MaskFlags[0] && !r.Next(1, h.In2MaskLen, task.In2Mask)) return false;
  if (h.MaskFlags[1] && !r.Next(1, h.Mask2Len, task.Mask2)) return false;
  // Counted from the items just loaded; the Z items of the task and of its sheets are checked
  // against it.
  const uint16_t fieldCount = DescrCounts(task).D;
  if (kind == 9) {
    if (!r.Next(h.ZCount, modblk::kZItem, task.ZItems)) return false;
    task.ZCount = h.ZCount;
    if (!ReadValueBlocks(r, h.BaseTableCount, sheets.BaseTables)) return false;
    task.BaseTableCount = h.BaseTableCount;
    if (!ValidZItems(task.ZItems, task.ZCount, sheets.BaseTables, fieldCount)) return false;
  }
  if (h.OwnFormMap) {
    // Names, places and levels are parallel tables, so one count serves all three.
    if (!r.Next(h.FormPlaceCount, modblk::kFormName, task.FormFieldNames) ||
        !r.Next(h.FormPlaceCount, modblk::kFormPlace, task.FormPlaces) ||
        !r.Next(h.FormPlaceCount, modblk::kFormLevel, task.FormLevels) ||
        !r.Next(h.FormLegendColumnCount, modblk::kLegendColumn, task.FormLegendColumns))
      return false;
  }

  // Blocks 29 and 30: the CASE values and the insert sheets with their parts.
  if (hasSheets) {
    std::vector<uint8_t> caseValues, table;
    if (!r.Next(1, uint64_t(std::max<int32_t>(h.CaseContentsSize, 0)), caseValues)) return false;
    if (!r.Next(h.SheetCount, modblk::kSheet, table)) return false;
    if (kind == 9) {
      if (!ValidVectContents(caseValues, h.CaseCount)) return false;
      sheets.CaseValues.capacity = int32_t(caseValues.size());
      sheets.CaseValues.used = int32_t(caseValues.size());
      sheets.CaseValues.count = h.CaseCount;
      sheets.CaseValues.data = caseValues;
      sheets.CaseValues.cacheIndex = 0;
      // Made before the loop, which then fills the sheets in place.
      sheets.Sheets.assign(h.SheetCount, TTaskVlozka());
    }
    for (uint16_t i = 0; i < h.SheetCount; ++i) {
      const TSheetParts s = DecodeSheet(table.data() + size_t(i) * modblk::kSheet);
      TTaskVlozka scratch;
      // The full module fills sheets that a reduced one has already set up. Where there are none
      // its blocks go to a scratch sheet, because they must be read to keep the position right.
      TTaskVlozka& v = i < sheets.Sheets.size() ? sheets.Sheets[i] : scratch;
      v.MaskFlags[0] = s.Flags[0];
      v.MaskFlags[1] = s.Flags[1];
      if (kind == 9) v.MaskFlags[2] = s.Flags[2];
      v.OwnFormMap = s.OwnFormMap;
      v.FormMapStamp = s.Stamp;
      v.FormLegendColumnCount = s.LegendColumns;
      v.FormPlaceCapacity = int16_t(s.Places);
      v.FormPlaceCount = int16_t(s.Places);
      v.FormLegendCount = kind == 9 ? s.Legends : v.FormLegendCount;
      if (s.Flags[0] && !r.Next(1, s.In2Len, v.In2Mask)) return false;
      if (s.Flags[1] && !r.Next(1, s.Mask2Len, v.Mask2)) return false;
      if (kind == 9) {
        if (!r.Next(s.ZCount, modblk::kZItem, v.ZItems)) return false;
        v.ZCount = s.ZCount;
        if (!ReadValueBlocks(r, s.BaseCount, v.BaseTables)) return false;
        if (!ValidZItems(v.ZItems, v.ZCount, v.BaseTables, fieldCount)) return false;
      }
      if (s.OwnFormMap) {
        if (!r.Next(s.Places, modblk::kFormName, v.FormFieldNames) ||
            !r.Next(s.Places, modblk::kFormPlace, v.FormPlaces) ||
            !r.Next(s.Places, modblk::kFormLevel, v.FormLevels) ||
            !r.Next(s.LegendColumns, modblk::kLegendColumn, v.FormLegendColumns))
          return false;
      }
    }
  }
  if (!ModuleContentSound(task, h)) return false;
  task.State = kTaskLoaded;
  if (kind == 8 && h.LinkedEntries > 0) {
    if (!BindLinkedTaskEntries(task, linkedTable, h.LinkedEntries)) return false;
    // Kept because relation and S items refer to this table by entry number.
    task.LinkedTaskTable = linkedTable;
    SetMaskTextsFromItems(task);
  }
  // Every full module gets its editor definition, with or without linked
  // tasks: the statement editor walks it for any task it shows.
  if (kind == 8 && !WalkStop && !TaskAbort) {
    // An installed service replaces the built-in builder. Only a failure of the built-in one
    // refuses the module at this point.
    if (ModuleTaskServices().BuildEditorDefinition)
      ModuleTaskServices().BuildEditorDefinition(task);
    else if (!BuildFullEditorDefinition(task))
      return false;
  }
  return true;
}

}  // namespace

bool ReadTaskModule(TTaskRec& task, const std::string& libraryPath, uint8_t memberType, int kind) {
  FileWorkScope work(libraryPath);
  std::vector<uint8_t> member;
  if (!ReadLibraryMember(libraryPath, memberType, uint8_t(kind), ModuleMemberName(task), member, true))
    return false;
  // The damage text is set only if nothing more exact was reported while reading.
  const bool ok = ReadModuleBlocks(task, member, kind);
  FreeModuleWork(task);
  if (!ok) {
    if (DataErrorText.empty()) SetDamaged(libraryPath);
    // Nothing half-read may stay in the task.
    FreeModuleParts(task, kind);
    return false;
  }
  return true;
}

// Brings the task a usable module: the full one for a primary or maximized task, the reduced one
// otherwise. With load false it only searches and sets states, and reads no blocks into the task.
bool LoadTaskModule(TTaskRec& task, uint16_t taskNo, bool primary, bool load) {
  (void)taskNo;
  if (task.DataKind >= 3) return false;
  if (task.DataKind == 2) {
    // A module that already fits the wished role is not read again.
    if ((primary && task.State == kTaskActive) || (task.State == kTaskMaximized && task.Maximized) ||
        (!primary && (task.State == kTaskActiveAside || task.State == kTaskReduced)))
      return true;
  }
  if (task.DataKind == 0) task.DataKind = 2;
  const uint8_t oldState = task.State;
  int asked = (primary || task.State == kTaskMaximized) ? 6 : 7;
  std::string path;
  bool notUsable = true;
  FindTaskModule(task, path, notUsable, task.ModuleName, asked, kModuleMemberType);
  if (notUsable || (asked == 7 && task.NoLibReduced) || (asked == 6 && task.NoLibFull)) {
    // A reason found by the search (a period that cannot be followed) is
    // kept: it says more than the general text.
    if (DataErrorText.empty())
      SetDataErrorText(NamedText("", path,
                                 Cz(" - tato knihovna (nebo některá z podřízených knihoven) neobsahuje "
                                    "použitelný modul pro aktivaci.")));
    return false;
  }
  if (load) {
    // Asked kinds 6 and 7 become module kinds 8 and 9. The old parts go first, since
    // ReadModuleBlocks halts when it finds them.
    const int kind = asked + 2;
    FreeModuleParts(task, kind);
    if (!ReadTaskModule(task, path, kModuleMemberType, kind)) {
      // The former module went with the refused read: a state that says a
      // module is in place would let the next load skip reading one.
      if (task.State == kTaskLoaded || task.State == kTaskActive || task.State == kTaskActiveAside ||
          task.State == kTaskReduced || task.State == kTaskMaximized)
        task.State = kTaskStructSsd;
      return false;
    }
  }
  // Masks can be given only once both the field table and the module's link fields are there.
  if (task.FieldTable && !task.LinkFields.empty() && task.LinkFieldCount != 0) BindLinkFields(task);
  // Reading has set the state to kTaskLoaded, so a task that was maximized gets its former state
  // back instead of an active one.
  if (oldState == kTaskMaximized && task.State == kTaskLoaded) {
    task.State = kTaskMaximized;
  } else if (task.State != kTaskMaximized) {
    if (primary)
      task.State = kTaskActive;
    else if (task.FieldTable && task.KeyTable)
      task.State = kTaskActiveAside;
  }
  return true;
}

bool SetUpTaskFromRegister(TTaskRec& task) {
  if (TaskRegister.empty()) {
    SetDataErrorTextCz("Žádná úloha není k dispozici.");
    return false;
  }
  // Register numbers are 1-based, so 0 can stand for not found.
  int regNo = 0;
  for (size_t i = 0; i < TaskRegister.size() && !regNo; ++i)
    if (TaskRegister[i].Name == task.Name) regNo = int(i + 1);
  if (!regNo) {
    std::string text = Cz("Úloha ") + task.Name;
    if (text.size() > 23) text.resize(23);
    SetDataErrorText(text + Cz(" nebyla nalezena."));
    return false;
  }
  ReadTaskInfo(regNo, true);
  if (!ErrorText.empty()) {
    // A text the user has already seen is not set again; TaskAbort tells the callers to stop. A
    // text not yet shown is passed on as a data error.
    if (!IsShownText(ErrorText)) SetDataErrorText(ErrorText);
    else TaskAbort = 1;
    ErrorText.clear();
    return false;
  }
  // A copy, since the call below receives the task itself along with its period.
  const std::string period = task.Period;
  SetUpTaskFromInfo(&task, int16_t(regNo), period);
  ResetTaskForActivation(&task);
  return DataErrorText.empty();
}

void ActivateTask(TTaskRec* task, int16_t registerWord, uint8_t& busy, uint8_t loadFlag, bool newlyCreated,
                  uint8_t reduceFlag, char syncLetter, uint8_t syncIndexNo) {
  (void)registerWord;
  if (!task || task->State > 1) return;
  // Only state 1 gets past these two tests: a higher state is already set up and returns at once,
  // while 0 halts the program.
  if (task->State == 0) InternalErrorHalt(5181);
  FileWorkScope work(TaskLibraryPath(*task));
  const std::string savedHelp = GetHelpLine();
  std::string line = Cz("Probíhá čtení informací o úloze ") + task->Name;
  if (line.size() > 49) line.resize(49);
  SetHelpLine(line + "...");
  busy = 1;
  // Exits from here on go through this so that the former help line comes back.
  auto end = [&] { SetHelpLine(savedHelp); };
  // On this exit busy stays 1, while later failures leave it 0; the caller can tell by it that the
  // register setup failed.
  if (!SetUpTaskFromRegister(*task)) return end();
  busy = 0;
  if (newlyCreated) {
    if (task->Period.empty()) {
      // Without a period there is no distance to count, so the marker that links without a period
      // carry is stored. BindLinkedTaskEntries compares this value.
      task->PeriodOffset = kNoPeriodLink;
    } else {
      task->PeriodOffset = PeriodDistance(task->Period, PeriodShiftBase());
    }
  }
  LoadTaskStructure(*task, loadFlag != 0);
  if (!DataErrorText.empty() || TaskAbort) return end();
  if (task->Descr.Complete() && !task->Descr.Blocks.empty()) {
    if (task->State != kTaskInitialized) InternalErrorHalt(5182);
    LoadDescription(*task, true);
    if (!DataErrorText.empty() || TaskAbort) return end();
  }
  if (reduceFlag || task->ReduceAllowed) task->MayReduce = 1;
  task->SyncLetter = syncLetter;
  task->SyncIndexNo = syncIndexNo;
  end();
}

// Tries three sources in turn: another active task of the same name, the task's text, then its
// library. With tkFlag the reduced module is loaded as well.
bool FindRecordDescription(TTaskRec& task, bool tkFlag) {
  const std::string savedHelp = GetHelpLine();
  bool found = false;
  for (uint32_t i = 1; i <= ActiveTaskCount() && !found; ++i) {
    const TTaskRec* o = ActiveTask(i);
    if (!o || o == &task || o->Name != task.Name) continue;
    // The other task helps only if its description is fully known: both positions set, in order,
    // and an identification that is not zero.
    if (o->SsdStart != kNoSsdPosition && o->SsdEnd != kNoSsdPosition && o->SsdStart < o->SsdEnd &&
        o->SsdText != 0 && o->SsdTextLen > 0) {
      task.SsdStart = o->SsdStart;
      task.SsdEnd = o->SsdEnd;
      task.SsdText = o->SsdText;
      task.SsdTextLen = o->SsdTextLen;
      found = true;
    }
  }
  if (!found) {
    std::string line = Cz("Zjišťuje se struktura věty pro úlohu ") + task.Name;
    if (line.size() > 54) line.resize(54);
    SetHelpLine(line + "...");
    found = LocateSsdText(task);
    // Set only after an actual search in the text, so a description copied from another task
    // leaves the flag alone; ModuleIsCurrent compares source stamps by it.
    task.SsdFromText = found ? 1 : 0;
    // The library is tried only if the text search ended without an error; a real error must reach
    // the user.
    if (!found && DataErrorText.empty() && !TaskAbort) found = CheckLinkedTaskModule(task, 7);
    // Only a search that had something to search in has failed; a task
    // whose text and library do not exist takes its structure from its data
    // (a .tkd or a dBASE table).
    const bool searched = (!task.LibraryPath.empty() && FileThere(task.LibraryPath)) ||
                          FileThere(TaskLibraryPath(task));
    if (!found && searched && DataErrorText.empty() && !TaskAbort) {
      SetDataErrorText(Cz("Neúspěšné hledání knihovního modulu ") + task.ModuleName + Cz(" s obdobím '") +
                       task.Period + NamedText(Cz("' v knihovně "), task.Name + ".ssd/.tlb", ""));
    }
  }
  SetHelpLine(savedHelp);
  if (!found || !DataErrorText.empty() || TaskAbort) return false;
  if (tkFlag) {
    const uint16_t no = FindActiveTaskNo(&task);
    if (!LoadTaskModule(task, no, false, true)) {
      // LoadTaskModule owes a reason when it fails. A failure without a text or an abort is a
      // broken invariant.
      if (DataErrorText.empty() && !TaskAbort) InternalErrorHalt(5257);
      return false;
    }
  }
  return true;
}

// Looks up text n, counted from 1. Zero, a number beyond the table and a text reaching past the
// buffer give an empty string; offset 40 with length 5 needs a buffer of 45 bytes.
std::string TaskTextItem(const TTaskRec& task, uint16_t n) {
  if (n == 0 || size_t(n) * modblk::kTextEntry > task.TextTable.size()) return {};
  const uint8_t* e = task.TextTable.data() + size_t(n - 1) * modblk::kTextEntry;
  const int64_t off = LeGetI32(e);
  const size_t len = e[4];
  if (off < 0 || off + int64_t(len) > int64_t(task.TextBuffer.size())) return {};
  return std::string(reinterpret_cast<const char*>(task.TextBuffer.data() + off), len);
}

// Here the text lies in the entry itself, as a length byte at offset 4 and its characters. Numbers
// are 1-based, and one outside the table gives an empty string.
std::string TaskFieldText(const TTaskRec& task, uint16_t n) {
  if (n == 0 || size_t(n) * modblk::kFieldText > task.LinkTable.size()) return {};
  const uint8_t* e = task.LinkTable.data() + size_t(n - 1) * modblk::kFieldText;
  return ShortStr(e + 4, 255);
}

}  // namespace qvo
