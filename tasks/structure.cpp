/*
 * Works out how a task's record is laid out and steps through its description. LoadTaskStructure
 * lets DetermineTaskStructure choose the source: a found description, a .tkd file or a dBASE-style
 * table. For a found description it leaves a table of zero descriptors, which LoadDescription
 * later fills by walking the items. WalkTaskDescription runs the cycles and keeps their counters
 * in the item bindings, where ItemName picks them up as name prefixes, so a name inside a cycle
 * depends on the walk's position. Failures travel through the shared TaskAbort and DataErrorText,
 * which callers test after each step.
 */
#include "tasks/structure.h"

#include <algorithm>
#include <cstdint>

#include "common/failure.h"
#include "common/workbudget.h"
#include "db/dbftable.h"
#include "db/opencomplex.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "tasks/module.h"

namespace qvo {

// Both hooks may be empty; they are tested before each call because calling an empty std::function
// throws.
std::function<std::string(const TTaskRec&, uint16_t)> TaskFieldTextHook;
std::function<bool(TTaskRec&, bool)> FindRecordDescriptionHook;

namespace {

// The class decides the range a counter character cycles through; kOther takes in the blanks that
// pad a counter on the left.
enum CharClass { kOther, kDigit, kUpper, kLower };

CharClass ClassOf(char c) {
  if (c >= '0' && c <= '9') return kDigit;
  if (c >= 'A' && c <= 'Z') return kUpper;
  if (c >= 'a' && c <= 'z') return kLower;
  return kOther;
}
// kOther would fall through to the lower-case limits, so callers rule it out first.
char Lowest(CharClass k) { return k == kDigit ? '0' : k == kUpper ? 'A' : 'a'; }
char Highest(CharClass k) { return k == kDigit ? '9' : k == kUpper ? 'Z' : 'z'; }

// Adds one from the right with a carry, each character staying in its own class: "A9" gives "B0",
// "Az" gives "Ba", " 9" gives "10". With no blank to grow into, "99" wraps to "00".
void StepUp(std::string& s) {
  int i = int(s.size()) - 1;
  while (i >= 0) {
    CharClass k = ClassOf(s[i]);
    if (k == kOther) break;  // a leading blank
    if (s[i] != Highest(k)) {
      ++s[i];
      return;
    }
    s[i] = Lowest(k);
    --i;
  }
  // Every counter character wrapped: a blank in front of a digit grows the
  // counter by one digit; otherwise the lowest value stays.
  if (i >= 0 && s[i] == ' ' && ClassOf(s[i + 1]) == kDigit) s[i] = '1';
}

// The mirror of StepUp, borrowing to the left: "B0" gives "A9". When the borrow runs into the
// leading blanks, they are all filled with nines, so "  0" becomes "999".
void StepDown(std::string& s) {
  int i = int(s.size()) - 1;
  while (i >= 0) {
    CharClass k = ClassOf(s[i]);
    if (k == kOther) break;
    if (s[i] != Lowest(k)) {
      --s[i];
      return;
    }
    s[i] = Highest(k);
    --i;
  }
  if (i >= 0 && s[i] == ' ') {
    for (int j = 0; j <= i; ++j) s[j] = '9';
  }
}

std::string Upper(std::string_view s) { return Cp1250UpperStr(s); }

// Item numbers start at 1. Null for a number outside the description or not yet given a binding,
// so each caller decides whether that is skipped or fatal.
TItemBinding* CounterBinding(TTaskRec& task, uint16_t item) {
  if (item < 1 || item > task.Descr.Count() || task.Descr.Bindings.size() < item) return nullptr;
  return &task.Descr.Binding(item);
}

// Counter value and repetition of every binding, held on the caller's stack so that nested walks
// each keep their own copy.
struct TCounterSnapshot {
  std::vector<std::pair<std::string, int16_t>> values;
};

TCounterSnapshot Snapshot(TTaskRec& task) {
  TCounterSnapshot s;
  for (auto& b : task.Descr.Bindings) s.values.emplace_back(b.CounterValue, b.Repetition);
  return s;
}

// Goes by position and stops at the shorter list, so a binding list that changed size in between
// is not overrun.
void Restore(TTaskRec& task, const TCounterSnapshot& s) {
  for (size_t i = 0; i < s.values.size() && i < task.Descr.Bindings.size(); ++i) {
    task.Descr.Bindings[i].CounterValue = s.values[i].first;
    task.Descr.Bindings[i].Repetition = s.values[i].second;
  }
}

std::string CutTo(std::string s, size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

}  // namespace

// The text is cut to maxLen before counting, so a longer source loses its right end, the part that
// counts fastest. The whole text is checked before the first step: a refused one comes back
// unchanged apart from the cut.
std::string StrInc(std::string_view source, int steps, size_t maxLen) {
  std::string dest(source.substr(0, std::min(source.size(), maxLen)));
  size_t first = 0;
  while (first < dest.size() && dest[first] == ' ') ++first;
  for (size_t i = first; i < dest.size(); ++i) {
    if (ClassOf(dest[i]) == kOther) {
      ShowErrorBox(Cz("Chyba v StrInc - nepřípustný znak v řetězci ") + dest);
      return dest;
    }
  }
  // Nothing to count in an empty or all-blank text; going on would let StepUp and StepDown work on
  // blanks alone.
  if (first == dest.size()) return dest;
  int n = steps < 0 ? -steps : steps;
  for (int i = 0; i < n; ++i) {
    if (steps > 0)
      StepUp(dest);
    else
      StepDown(dest);
  }
  return dest;
}

void TWalkCallbacks::Set(std::string_view kinds, const TWalkCallback& cb) {
  for (char k : kinds) {
    switch (k) {
      case 'D': OnD = cb; break;
      case 'I': OnI = cb; break;
      case 'V': OnV = cb; break;
      case 'S': OnS = cb; break;
      case 'Q': OnQ = cb; break;
      case 'N': OnN = cb; break;
      case 'E': OnE = cb; break;
      case 'R': OnR = cb; break;
      case 'M': OnM = cb; break;
      default: break;
    }
  }
}

void EmptyWalkCallback(TTaskRec&, uint16_t) {}

// Puts each counter one step before its start value, because the walk steps it up on entering the
// cycle: a start of "01" is held as "00" and the first pass sees "01".
void ResetCounters(TTaskRec& task) {
  for (const TCounterEntry& c : task.Descr.Counters) {
    TItemBinding* b = CounterBinding(task, c.Item);
    if (!b) continue;
    b->CounterValue = StrInc(task.Descr.RecStr(c.Item, itemoff::kCStart, 12), -1);
    b->Repetition = 0;
  }
}

// Keeps the values in the counter table itself, which has room for one set: a second save before
// RestoreCounters replaces the first. An entry that does not name a C item halts the program.
void SaveCounters(TTaskRec& task) {
  for (TCounterEntry& c : task.Descr.Counters) {
    TItemBinding* b = CounterBinding(task, c.Item);
    if (!b || task.Descr.Item(c.Item).Kind != 'C') InternalErrorHalt(5147);
    c.SavedValue = b->CounterValue;
    c.SavedRepetition = b->Repetition;
  }
}

// Relies on an earlier SaveCounters, whose values it copies back without checking that a save took
// place.
void RestoreCounters(TTaskRec& task) {
  for (const TCounterEntry& c : task.Descr.Counters) {
    TItemBinding* b = CounterBinding(task, c.Item);
    if (!b || task.Descr.Item(c.Item).Kind != 'C') InternalErrorHalt(5146);
    b->CounterValue = c.SavedValue;
    b->Repetition = c.SavedRepetition;
  }
}

// Items are visited in order, and a ')' sends the position back to its C item while repetitions
// remain. A callback ends the walk by setting WalkStop, which is cleared again on return, or
// TaskAbort, which stays set for the caller. Counters and position are put back on either way out.
void WalkTaskDescription(TTaskRec& task, const TWalkCallbacks& cb) {
  TTaskDescription& d = task.Descr;
  if (!d.Complete()) InternalErrorHalt(5050);
  WalkStop = 0;
  // The counters are kept here rather than in the counter table, so that a
  // callback may walk the description again.
  TCounterSnapshot saved = Snapshot(task);
  ResetCounters(task);
  uint16_t savedPos = d.Pos;
  // Every visit is charged to the work under way (or to this walk's own
  // bound): the module's counts bound only the visits to data, relation, S
  // and V items, and cycles around other items multiply their repetitions
  // into a walk of minutes.
  FileWorkScope work(TaskLibraryPath(task));
  d.Pos = 1;
  while (WalkStop == 0 && d.Pos <= d.Count()) {
    if (!TakeWorkSteps(1)) {
      TaskAbort = 1;
      break;
    }
    const uint16_t n = d.Pos;
    const TDescrItem& it = d.Item(n);
    const TWalkCallback* call = nullptr;
    switch (it.Kind) {
      case ')': {
        uint16_t c = it.Parent;
        // The closing item must point back to an earlier C item; a forward or foreign parent would
        // send the walk to an arbitrary place.
        if (c < 1 || c >= n || d.Item(c).Kind != 'C') InternalErrorHalt(5004);
        TItemBinding& b = d.Binding(c);
        if (b.Repetition < d.RecSWord(c, itemoff::kCRepetitions)) {
          // One before the C item, as the common step at the end of the loop adds one and lands on
          // it, which counts the next pass.
          d.Pos = uint16_t(c - 1);
        } else {
          // The cycle is finished: its counter goes back to before the start so that an enclosing
          // cycle can run it afresh. With start "01" and 3 repetitions the body sees "01", "02"
          // and "03", then the counter rests at "00".
          b.Repetition = 0;
          b.CounterValue = StrInc(d.RecStr(c, itemoff::kCStart, 12), -1);
        }
        break;
      }
      case '*':
      case 'G':
      case 'T':
      case 'X': break;
      case 'C': {
        TItemBinding& b = d.Binding(n);
        // Counted on entry and tested only at the ')', so the body runs once even when the
        // repetition count is 0.
        ++b.Repetition;
        b.CounterValue = StrInc(b.CounterValue, 1);
        break;
      }
      case 'D': call = &cb.OnD; break;
      case 'I': call = &cb.OnI; break;
      case 'V': call = &cb.OnV; break;
      case 'S': call = &cb.OnS; break;
      case 'Q': call = &cb.OnQ; break;
      case 'N': call = &cb.OnN; break;
      case 'E': call = &cb.OnE; break;
      case 'R': call = &cb.OnR; break;
      case 'M': call = &cb.OnM; break;
      default: InternalErrorHalt(5004);
    }
    if (call && *call) (*call)(task, n);
    // The last item ends the walk here: at the largest item count the
    // 16-bit position would wrap to the first item again.
    if (TaskAbort || d.Pos >= d.Count()) break;
    d.Pos = uint16_t(d.Pos + 1);
  }
  WalkStop = 0;
  d.Pos = savedPos;
  Restore(task, saved);
}

// Prefixes are added from the innermost cycle outwards, so the outermost counter ends up first:
// item "X" in a cycle at "2" inside one at "A" is named "A2X". An item number out of range gives
// an empty name.
std::string ItemName(const TTaskRec& task, uint16_t item, bool useAlias) {
  const TTaskDescription& d = task.Descr;
  if (item < 1 || item > d.Count()) return {};
  std::string name;
  const char kind = d.Item(item).Kind;
  if (kind == 'V') {
    name = d.RecStr(item, itemoff::kVName);
  } else {
    if (useAlias) name = d.RecStr(item, itemoff::kAlias, 30);
    if (name.empty()) name = d.RecStr(item, itemoff::kName);
  }
  name = Upper(name);
  uint16_t p = d.Item(item).Parent;
  // Enclosing items come before the item, which also ends a crafted loop.
  while (p >= 1 && p < item && d.Item(p).Kind == 'C') {
    item = p;
    // A cycle without a binding adds no prefix, but the climb to its parents goes on.
    std::string value = p <= d.Bindings.size() ? d.Binding(p).CounterValue : std::string();
    name = Upper(value) + name;
    p = d.Item(p).Parent;
  }
  return name;
}

// The counts are stored in the first item's record, so an empty description has nowhere to read
// them from and gives zeros.
TDescrCounts DescrCounts(const TTaskRec& task) {
  TDescrCounts c;
  if (task.Descr.Count() == 0) return c;
  c.S = task.Descr.RecWord(1, itemoff::kCountS);
  c.V = task.Descr.RecWord(1, itemoff::kCountV);
  c.L = task.Descr.RecWord(1, itemoff::kCountL);
  c.D = task.Descr.RecWord(1, itemoff::kCountD);
  c.T = task.Descr.RecWord(1, itemoff::kCountT);
  return c;
}

// Gives LoadDescription a table of the size it insists on. Picture is 0 here, while a filled
// descriptor carries a blank or a character.
void MakeZeroFieldTable(TTaskRec& task) {
  task.FieldTable = std::make_unique<TDbFieldTable>();
  task.FieldTable->Fields.resize(DescrCounts(task).D);
  for (auto& f : task.FieldTable->Fields) f.Picture = 0;
  // The complex only borrows the table the task owns; replacing the table frees the old one, so
  // this pointer has to follow.
  if (task.Complex) task.Complex->Fields = task.FieldTable.get();
}

namespace {
// A text already set names the actual cause and is kept; this general one only fills the gap.
void SetStructureFailure(const TTaskRec& task) {
  if (DataErrorText.empty())
    SetDataErrorText(CutTo(Cz("Chyba při generování tabulky polí primárního souboru úlohy ") + task.Name, 76));
}
}  // namespace

// Needs a field table already sized to the first item's D count, as MakeZeroFieldTable leaves it,
// and halts otherwise. Does nothing once the state is 2 or more or while the description is
// incomplete. On a refusal TaskAbort and an error text are set, and the table keeps its earlier
// descriptors.
void LoadDescription(TTaskRec& task, bool upperNames) {
  if (!task.FieldTable) InternalErrorHalt(5064);
  if (task.State >= 2 || !task.Descr.Complete()) return;
  const TDescrCounts counts = DescrCounts(task);
  if (task.FieldTable->Fields.size() != counts.D) InternalErrorHalt(5152);
  // A description without a data item (an empty cycle, relation items
  // alone) comes from the module: the task has no record to work on.
  if (counts.D == 0) {
    TaskAbort = 1;
    SetStructureFailure(task);
    return;
  }

  // Descriptors are made aside and take the table's place only when every
  // item was accepted, so a refusal leaves no half-built table.
  std::vector<TFieldDescr> made(counts.D);
  // Values are laid out one after another from offset 4: with sizes 10 and 8 the fields start at 4
  // and 14 and the values end at 22. The sum is 64-bit so that many large fields cannot overflow
  // it.
  int64_t offset = 4;
  size_t n = 0;
  TWalkCallbacks cb;
  // Runs once per pass of a cycle, so one item inside a cycle of 3 makes three descriptors, told
  // apart by the counter prefix in their names.
  cb.Set("DIM", [&](TTaskRec& t, uint16_t item) {
    const TTaskDescription& d = t.Descr;
    std::string name = ItemName(t, item, false);
    if (name.size() > kFieldNameMax) {
      ShowErrorBox(Cz("Příliš dlouhé (generované ?) jméno pole ") + name + ".");
      TaskAbort = 1;
      return;
    }
    // The cycles may produce more fields than the first item declares; the surplus is refused
    // before it is written past the vector. Too few are caught after the walk.
    if (n >= made.size()) {
      ShowErrorBox(Cz("Chyba při založení deskriptoru pole podle popisu."));
      TaskAbort = 1;
      return;
    }
    const char type = char(d.RecByte(item, itemoff::kType));
    const uint16_t length = d.RecWord(item, itemoff::kLength);
    const int size = FieldSizeByType(type, length);
    // Without upperNames an unknown type of size 0 is let through and takes no room, so the next
    // field gets the same offset; a C field must have a size either way.
    if (size == 0 && (upperNames || type == 'C')) {
      // Content of the module, not a broken invariant: refuse the task.
      SetDataErrorText(Cz("Nepřípustný typ pole '") + std::string(1, type ? type : '?') +
                       Cz("' v popisu věty (") + name + ")");
      TaskAbort = 1;
      return;
    }
    // The descriptor keeps the length in one byte, where 256 would turn into 0.
    if (type == 'C' && length > 255) {
      SetDataErrorText(Cz("Nepřípustná délka pole v popisu věty (") + name + ")");
      TaskAbort = 1;
      return;
    }
    TFieldDescr& f = made[n++];
    f.Name = name;
    f.Type = type;
    f.Offset = int32_t(offset);
    f.Length = uint8_t(length);
    f.Decimals = d.RecByte(item, itemoff::kDecimals);
    f.Picture = ' ';
    f.FieldText = d.RecWord(item, itemoff::kFieldText);
    f.MaskText = d.RecWord(item, itemoff::kMaskText);
    if (type == 'C' && TaskFieldTextHook) {
      std::string text = TaskFieldTextHook(t, f.FieldText);
      // The picture is the character after the first '(' or, without a parenthesis, the first
      // character: "abc(9)" gives '9' and "X" gives 'X'. A '(' at the very end leaves the blank.
      size_t paren = text.find('(');
      if (paren != std::string::npos && paren + 1 < text.size())
        f.Picture = text[paren + 1];
      else if (paren == std::string::npos && !text.empty())
        f.Picture = text[0];
    }
    f.Flags = 0;
    offset += size;
  });
  WalkTaskDescription(task, cb);
  if (TaskAbort) {
    SetStructureFailure(task);
    return;
  }
  if (n != made.size()) {
    ShowErrorBox(Cz("Chyba při založení deskriptoru pole podle popisu."));
    TaskAbort = 1;
    SetStructureFailure(task);
    return;
  }
  // Only the contents are exchanged; the table object stays, so the complex's pointer to it
  // remains valid.
  task.FieldTable->Fields = std::move(made);
  task.State = kTaskStructSsd;
  if (task.DataKind >= 1 && task.DataKind <= 3) {
    // Without a .tk2 file each field adds one flag byte behind the values: two fields ending at 22
    // make a record of 24.
    if (!platform::FileExists(platform::ResolvePath(TaskDataFile(task, "tk2"))))
      offset += counts.D;
  }
  task.RecordLength = int32_t(std::max<int64_t>(offset, 21));
}

// The bindings are raw pointers into the record and relation buffers, so both need their final
// size first, and a later reallocation calls for binding again. When an item is refused, those
// before it are already bound but the load flag stays unset.
bool BindItemAddresses(TTaskRec& task) {
  TTaskDescription& d = task.Descr;
  if (!d.Complete()) InternalErrorHalt(5247);
  auto bad = [&](uint16_t n) {
    SetDataErrorText(Cz("Hodnota položky popisu věty leží mimo buffer (úloha ") + task.Name +
                     Cz(", položka ") + std::to_string(n) + ")");
    return false;
  };
  // Works in 64 bits, so an offset near the 32-bit limit plus the size cannot wrap round and pass
  // as small.
  auto inside = [](int64_t off, int64_t size, size_t len) { return off >= 0 && off + size <= int64_t(len); };
  // A 32-bit counter, because a 16-bit one would wrap at 65535 items and never end the loop.
  for (uint32_t n = 1; n <= d.Count(); ++n) {
    const char k = d.Item(n).Kind;
    TItemBinding& b = d.Binding(n);
    if (k == 'D' || k == 'I' || k == 'M' || k == 'E' || k == 'N' || k == 'Q' || k == 'R') {
      const bool rec = (k == 'D' || k == 'I' || k == 'M');
      auto& buf = rec ? task.RecordBuffer : task.RelBuffer;
      const int64_t off = d.RecLong(n, itemoff::kValueOffset);
      const int size = FieldSizeByType(char(d.RecByte(n, itemoff::kType)), d.RecWord(n, itemoff::kLength));
      if (!inside(off, size, buf.size())) return bad(n);
      b.Value = buf.data() + off;
    } else if (k == 'V') {
      b.VPartValues.assign(itemoff::kVParts, nullptr);
      for (int j = 1; j <= itemoff::kVParts; ++j) {
        const int base = itemoff::VPart(j);
        const uint16_t item = d.RecWord(n, base + itemoff::kVPartItem);
        const int32_t rawAddr = d.RecLong(n, base + 6);
        const std::string text = d.RecStr(n, base + itemoff::kVPartText, 23);
        // The first wholly empty part ends the list; parts behind it stay null.
        if (item == 0 && rawAddr == 0 && text.empty()) break;
        if (item == 0) {
          const TDescrItem& it = d.Item(n);
          // A part without an item is constant text and points straight into the description
          // block, so that block must outlive the binding. Block numbers start at 1.
          b.VPartValues[j - 1] = d.Blocks[it.Block - 1].data() + it.Offset + base + itemoff::kVPartText;
          continue;
        }
        if (item > d.Count()) continue;
        const char pk = d.Item(item).Kind;
        // The offset is the part's own, while type and length come from the item it names.
        const int64_t off = d.RecLong(n, base + itemoff::kVPartOffset);
        const int size = FieldSizeByType(char(d.RecByte(item, itemoff::kType)), d.RecWord(item, itemoff::kLength));
        if (pk == 'D' || pk == 'I' || pk == 'M') {
          if (!inside(off, size, task.RecordBuffer.size())) return bad(n);
          b.VPartValues[j - 1] = task.RecordBuffer.data() + off;
        } else if (pk == 'E' || pk == 'N' || pk == 'Q' || pk == 'R') {
          if (!inside(off, size, task.RelBuffer.size())) return bad(n);
          b.VPartValues[j - 1] = task.RelBuffer.data() + off;
        }
      }
    }
  }
  task.LoadFlags[0] = 1;
  return true;
}

// Tries .tkn first and .dbf second. If neither opens, the task is left as it was and DataErrorText
// is whatever the second attempt set.
void ReadDbfStructure(TTaskRec& task, const std::string& basePath) {
  TDbfTable table;
  table.Init(basePath + ".tkn");
  table.Open(1);
  uint8_t kind = kDataTkn;
  if (!table.IsOpen()) {
    // A failed .tkn is no error while a .dbf may still open, so its text must not survive.
    DataErrorText.clear();
    table.Init(basePath + ".dbf");
    table.Open(1);
    kind = kDataDbf;
  }
  if (!table.IsOpen()) return;
  task.DataKind = kind;
  auto fields = std::make_unique<TDbFieldTable>();
  for (const TDbfField& df : table.Fields) {
    // M fields get no descriptor, yet the others keep the offsets of the file and the record
    // length still covers the skipped bytes.
    if (df.Type == 'M') continue;
    TFieldDescr f;
    // Other programs write names in lower case too; the task keeps them in
    // capitals, as a record description's names are, so that lookups by
    // name and the lists programs see agree with the complexes' fields.
    f.Name = Cp1250UpperStr(df.Name);
    f.Type = df.Type;
    f.Offset = df.Offset;
    f.Length = df.Length;
    f.Decimals = df.Decimals;
    f.Picture = ' ';
    fields->Fields.push_back(f);
  }
  task.RecordLength = table.RecordLength;
  table.Close();
  task.FieldTable = std::move(fields);
  if (task.Complex) task.Complex->Fields = task.FieldTable.get();
}

void StopActivation(std::string_view) { TaskAbort = 1; }

// Leaves a task that already has a field table alone. The hook goes first, and its error or abort
// ends the search before any file is looked at.
void DetermineTaskStructure(TTaskRec& task, bool tkFlag) {
  if (task.FieldTable) return;
  bool found = false;
  if (FindRecordDescriptionHook) {
    found = FindRecordDescriptionHook(task, tkFlag);
    if (!DataErrorText.empty() || TaskAbort) return;
  }
  if (tkFlag && found) {
    // Only the description is known at this point; the missing field table tells LoadTaskStructure
    // to make the empty one.
    task.State = kTaskInitialized;
    return;
  }
  const std::string base = TaskPeriodBase(task);
  auto exists = [](const std::string& p) { return platform::FileExists(platform::ResolvePath(p)); };
  if (tkFlag) {
    if (!exists(base + ".tk2") && !exists(base + ".tk3")) {
      task.DataKind = kDataNone;
      StopActivation(base);
      return;
    }
    if (exists(base + ".tkd")) {
      // The .tkd supplies the keys as well as the fields, so a key table already present means the
      // task was set up twice.
      if (task.KeyTable) InternalErrorHalt(5198);
      uint8_t old = 0;
      int32_t crcs[2] = {0, 0};
      ReadComplexDescription(base + ".tkd", task.KeyTable, task.FieldTable, 1, old, crcs);
      if (!DataErrorText.empty()) return;
      // The record is as the description lays it out: the values, then one
      // IN flag per field unless the data are a .tk2.
      task.RecordLength = task.FieldTable ? int32_t(std::clamp<int64_t>(
                                                ExpectedRecordLength(*task.FieldTable, !exists(base + ".tk2")), 21,
                                                INT32_MAX))
                                          : 21;
      task.DataKind = kDataTkdOnly;
      task.State = kTaskStructTkd;
      return;
    }
    task.DataKind = kDataNone;
    SetDataErrorText(base + (exists(base + ".tk2") ? "tk2" : "tk3") + Cz("- chybí .TKD i popis .SSD."));
    return;
  }
  if ((!exists(base + ".tkn") && !exists(base + ".dbf")) || task.FieldTable) {
    task.DataKind = kDataNone;
    StopActivation(base);
    return;
  }
  ReadDbfStructure(task, base);
  if (DataErrorText.empty()) task.State = kTaskStructTosk1;
}

// The outcome is read from DataErrorText and TaskAbort: on either, no empty table is made.
void LoadTaskStructure(TTaskRec& task, bool tkFlag) {
  if (task.State == kTaskInitialized || !task.FieldTable) {
    DetermineTaskStructure(task, tkFlag);
    // A stop without a text (no record description and no data either) is
    // told too: the activation ends here and the user must learn why.
    if (TaskAbort && DataErrorText.empty()) SetStructureFailure(task);
    if (!DataErrorText.empty()) return;
  }
  if (task.State <= kTaskInitialized && !task.FieldTable && !TaskAbort) MakeZeroFieldTable(task);
}

}  // namespace qvo
