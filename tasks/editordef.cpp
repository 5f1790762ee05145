/*
 * Builds the element list of a task's data editor and hands it out one element at a time. The walk
 * over the task description gives the DB fields and text items, then the module's commands insert
 * further elements or move existing ones. The result lies in two parallel byte tables of the task,
 * names and items, which NextEditorDefItem reads by a number from 1. The order is
 * FreeEditorDefinition, BuildEditorDefinition, ApplyEditorCommands, and BuildFullEditorDefinition
 * keeps it. BuildIdentText stands apart: it makes its own walk and joins selected values of the
 * current buffers into one text.
 */
#include "tasks/editordef.h"

#include <algorithm>
#include <cstdio>

#include "common/failure.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"
#include "tasks/fieldaccess.h"
#include "tasks/itemvalues.h"
#include "tasks/module.h"
#include "tasks/record.h"
#include "tasks/structure.h"

namespace qvo {

using namespace platform;

namespace {

// The length byte is capped at Max, so a damaged length cannot read past the field.
std::string GetShort(const uint8_t* p, size_t max) {
  const size_t n = std::min<size_t>(p[0], max);
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}

// Needs Max + 1 bytes at P. Bytes behind the text keep their old content, so callers start from a
// zeroed buffer.
void PutShort(uint8_t* p, std::string_view s, size_t max) {
  const size_t n = std::min(s.size(), max);
  p[0] = uint8_t(n);
  std::copy(s.begin(), s.begin() + n, p + 1);
}

bool IsDataKind(char k) { return k == 'D' || k == 'I' || k == 'M'; }

// One element as it is built before being stored in the two tables.
struct TElement {
  // Bytes 0 to 30 hold the name behind its length byte, byte 31 the element kind.
  std::array<uint8_t, kEditorNameSize> name{};
  // Bytes 0 and 1 hold a number whose meaning depends on the kind: a field number, a row number, a
  // text offset or a plain value. Bytes 2 and 3 carry extras of texts and strings, byte 15 the
  // group break flag.
  std::array<uint8_t, kEditorItemSize> item{};
};

std::vector<TElement> LoadElements(const TTaskRec& t) {
  std::vector<TElement> out(t.EditorItemCount);
  for (size_t i = 0; i < out.size(); ++i) {
    // A table shorter than the element count leaves the remaining elements zeroed instead of being
    // read past its end.
    if ((i + 1) * kEditorNameSize <= t.EditorItemNames.size())
      std::copy_n(t.EditorItemNames.data() + i * kEditorNameSize, kEditorNameSize, out[i].name.data());
    if ((i + 1) * kEditorItemSize <= t.EditorItems.size())
      std::copy_n(t.EditorItems.data() + i * kEditorItemSize, kEditorItemSize, out[i].item.data());
  }
  return out;
}

// Rewrites both tables and the count together, so that one number always addresses the same
// element in each.
void StoreElements(TTaskRec& t, const std::vector<TElement>& els) {
  t.EditorItemNames.assign(els.size() * kEditorNameSize, 0);
  t.EditorItems.assign(els.size() * kEditorItemSize, 0);
  for (size_t i = 0; i < els.size(); ++i) {
    std::copy(els[i].name.begin(), els[i].name.end(), t.EditorItemNames.begin() + i * kEditorNameSize);
    std::copy(els[i].item.begin(), els[i].item.end(), t.EditorItems.begin() + i * kEditorItemSize);
  }
  t.EditorItemCount = uint16_t(els.size());
}

TElement MakeElement(std::string_view name, uint8_t kind) {
  TElement e;
  PutShort(e.name.data(), name, 30);
  e.name[31] = kind;
  return e;
}

std::string ElementName(const TElement& e) { return GetShort(e.name.data(), 30); }

// Element index (0-based) of Name, compared upper-cased; -1 when none.
int FindElement(const std::vector<TElement>& els, std::string_view name) {
  // Stored names hold at most 30 characters, so a longer wanted name is cut the same way before
  // comparing. With duplicate names the first element wins.
  const std::string want = Cp1250UpperStr(name.substr(0, 30));
  for (size_t i = 0; i < els.size(); ++i)
    if (Cp1250UpperStr(ElementName(els[i])) == want) return int(i);
  return -1;
}

// The cycle whose counter decides a group break for Item (0 none).
uint16_t GroupCycle(const TTaskDescription& d, uint16_t item) {
  const uint16_t p = d.Item(item).Parent;
  if (p < 1 || p >= item || d.Item(p).Kind != 'C') return 0;
  const uint8_t kind = d.RecByte(p, itemoff::kCCycleKind), flag = d.RecByte(p, itemoff::kCCycleFlag);
  // The enclosing cycle decides when it is of kind 2 with its flag or of kind 1 without it.
  // Otherwise only the next cycle outward is tried, and it counts only as kind 2 with the flag.
  if ((kind == 2 && flag) || (kind == 1 && !flag)) return p;
  const uint16_t q = d.Item(p).Parent;
  if (q >= 1 && q < p && d.Item(q).Kind == 'C' && d.RecByte(q, itemoff::kCCycleKind) == 2 &&
      d.RecByte(q, itemoff::kCCycleFlag))
    return q;
  return 0;
}

std::string Format(const char* utf8Format, const std::string& a, const std::string& b = {}) {
  std::string f = Cz(utf8Format);
  std::string out;
  int arg = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] == '%' && i + 1 < f.size() && (f[i + 1] == 's' || f[i + 1] == 'd')) {
      // The first placeholder takes A and every later one B, whether written as %s or %d.
      out += arg++ == 0 ? a : b;
      ++i;
    } else {
      out += f[i];
    }
  }
  return out;
}

// A command that cannot be carried out comes from the module: the module is
// refused as damaged rather than the program halted.
bool DamagedModule(const TTaskRec& t) {
  SetErrorText(NamedText(Cz("Poškozená TLB-knihovna "), TaskLibraryPath(t), ""));
  return false;
}

std::string LabelOverride(const TTaskRec& t, int32_t code) {
  // Each entry has 6 bytes: a 16-bit code and a 32-bit offset to a length-prefixed text in
  // LabelBuffer. The first entry with the code decides, and an offset or length outside the buffer
  // gives no label.
  for (size_t i = 0; i + 6 <= t.LabelTable.size(); i += 6) {
    if (LeGetU16(t.LabelTable.data() + i) != uint16_t(code)) continue;
    const int64_t off = LeGetI32(t.LabelTable.data() + i + 2);
    if (off < 0 || off >= int64_t(t.LabelBuffer.size())) return {};
    const size_t len = t.LabelBuffer[size_t(off)];
    if (off + 1 + int64_t(len) > int64_t(t.LabelBuffer.size())) return {};
    return std::string(reinterpret_cast<const char*>(t.LabelBuffer.data() + off + 1), len);
  }
  return {};
}

// A flag that reads as "value present" for the text items.
uint8_t kPresentFlag = uint8_t(kInFilled);

}  // namespace

TEditorCmd TEditorCmd::Decode(const uint8_t* p) {
  TEditorCmd c;
  c.After = GetShort(p, 30);
  c.Name = GetShort(p + 31, 30);
  c.Count = LeGetU16(p + 62);
  c.Kind = p[64];
  // Bytes 67 and 68, between the text offset and TextByte, are not read; Encode leaves them zero.
  c.TextOffset = LeGetU16(p + 65);
  c.TextByte = p[69];
  c.Value = LeGetU16(p + 70);
  c.Str = GetShort(p + 72, 36);
  c.StrByte1 = p[109];
  c.StrByte2 = p[110];
  c.Flag = p[111];
  return c;
}

void TEditorCmd::Encode(uint8_t* p) const {
  // Clearing first gives the unused bytes and the tails of short strings a fixed value.
  std::fill_n(p, kEditorCmdSize, 0);
  PutShort(p, After, 30);
  PutShort(p + 31, Name, 30);
  LePutU16(p + 62, Count);
  p[64] = Kind;
  LePutU16(p + 65, TextOffset);
  p[69] = TextByte;
  LePutU16(p + 70, Value);
  PutShort(p + 72, Str, 36);
  p[109] = StrByte1;
  p[110] = StrByte2;
  p[111] = Flag;
}

// Must run before a rebuild, because BuildEditorDefinition halts on leftover elements and
// ApplyEditorCommands appends to EditorStrs. The commands themselves stay for the next build.
void FreeEditorDefinition(TTaskRec& t) {
  t.EditorItemNames.clear();
  t.EditorItems.clear();
  t.EditorItemCount = 0;
  t.EditorStrs.clear();
  t.EditorStrCount = 0;
  t.EditorTextItems.clear();
  t.EditorTextItemCount = 0;
}

bool BuildEditorDefinition(TTaskRec& t) {
  t.EditorPos = 1;
  // The caller must have a complete description and a field table of matching size; ReadyToBuild
  // tests this beforehand, as here a mismatch halts the program.
  if (t.Descr.Count() == 0 || !t.Descr.Complete()) InternalErrorHalt(5396);
  const TDescrCounts counts = DescrCounts(t);
  const int D = counts.D, T = counts.T;
  if (t.EditorItemCount != 0 || !t.EditorItemNames.empty() || !t.EditorTextItems.empty() || !t.FieldTable ||
      t.FieldTable->Count() != D)
    InternalErrorHalt(5396);
  // A command adds at most one element, so this sum bounds the finished list before anything is
  // built.
  if (D + T + int(t.EditorCmdCount) > kMaxEditorEntries) {
    SetErrorText(Format("Počet DB-polí + relač.polí + počet příkazů AFT[ER] v SSD je větší než %d",
                        std::to_string(kMaxEditorEntries)));
    return false;
  }
  std::vector<TElement> els;
  els.reserve(size_t(D + T));
  std::vector<uint8_t> textItems;
  textItems.reserve(size_t(T) * kEditorTextItemSize);
  std::string remembered;
  bool haveRemembered = false;
  bool failed = false;

  TWalkCallbacks cb;
  cb.Set("DIM", [&](TTaskRec& task, uint16_t n) {
    // Once a field has failed, the callbacks still reached do nothing, so the first error text
    // survives.
    if (failed) return;
    const std::string name = ItemName(task, n, false).substr(0, 30);
    char type = 0;
    int32_t index = -1, offset = 0;
    uint8_t decimals = 0, length = 0;
    if (!GetDbFieldInfoByName(&task, name, type, index, offset, decimals, length) || index < 1) {
      SetDataErrorText(Format("DB-pole se jménem %s neexistuje v úloze %s", name, task.Name + "." + task.Period));
      failed = true;
      WalkStop = 1;
      return;
    }
    TElement e = MakeElement(name, kEdDbField);
    LePutU16(e.item.data(), uint16_t(index));
    const uint16_t cycle = GroupCycle(task.Descr, n);
    // A field outside any parent ends the group, so the next cycle field starts a new one even if
    // its counter is unchanged. A field whose parent gives no deciding cycle leaves the remembered
    // counter alone.
    if (cycle == 0 && task.Descr.Item(n).Parent == 0) {
      haveRemembered = false;
      remembered.clear();
    } else if (cycle != 0) {
      const std::string& v = task.Descr.Binding(cycle).CounterValue;
      // Only the first field under each new counter value is flagged: counters 1, 1, 2, 2 give the
      // flags 1, 0, 1, 0.
      if (!haveRemembered || v != remembered) {
        e.item[15] = 1;
        remembered = v;
        haveRemembered = true;
      }
    }
    els.push_back(e);
  });
  cb.Set("ENQR", [&](TTaskRec& task, uint16_t n) {
    if (failed) return;
    const TTaskDescription& d = task.Descr;
    const char kind = d.Item(n).Kind;
    std::array<uint8_t, kEditorTextItemSize> ti{};
    // Only kind R is marked here. The others keep their row, so the row numbers stay whole, but
    // NextEditorDefItem passes over them.
    ti[0] = kind == 'R' ? 1 : 0;
    const std::string name = ItemName(task, n).substr(0, 30);
    PutShort(ti.data() + 1, name, 30);
    uint16_t element = 0, length = 0;
    uint8_t decimals = 0;
    char type = 0;
    int32_t offset = 0;
    uint8_t* address = nullptr;
    GetItemAddress(&task, TItemBufferKind::Relation, n, element, decimals, length, type, offset, address);
    ti[32] = uint8_t(d.RecByte(n, itemoff::kType));
    LePutI32(ti.data() + 33, offset);
    LePutU16(ti.data() + 37, d.RecWord(n, itemoff::kFieldText));
    textItems.insert(textItems.end(), ti.begin(), ti.end());
    TElement e = MakeElement(name, kEdTextItem);
    // Taken after the append, so the first row has number 1.
    LePutU16(e.item.data(), uint16_t(textItems.size() / kEditorTextItemSize));
    els.push_back(e);
  });
  cb.Set("SV", EmptyWalkCallback);
  WalkTaskDescription(t, cb);
  if (failed || TaskAbort) return false;
  // The walk must have met each DB field and text item exactly as often as the description counts
  // them; anything else means that the two disagree, and the program halts.
  int dbCount = 0;
  for (const TElement& e : els) dbCount += e.name[31] == kEdDbField;
  if (dbCount != D || int(textItems.size() / kEditorTextItemSize) != T) InternalErrorHalt(5397);
  StoreElements(t, els);
  t.EditorTextItems = std::move(textItems);
  t.EditorTextItemCount = uint16_t(T);
  return true;
}

// Commands run in order on a copy of the list, so a later one can name an element that an earlier
// one inserted. On an error the changes made so far are stored and false is returned.
bool ApplyEditorCommands(TTaskRec& t) {
  std::vector<TElement> els = LoadElements(t);
  const size_t n = std::min<size_t>(t.EditorCmdCount, t.EditorCmds.size() / kEditorCmdSize);
  for (size_t i = 0; i < n; ++i) {
    const TEditorCmd c = TEditorCmd::Decode(t.EditorCmds.data() + i * kEditorCmdSize);
    const bool top = Cp1250UpperStr(c.After) == "__TOP";
    int target = -1;  // insert after this index; -1 = at the front
    if (!top) {
      target = FindElement(els, c.After);
      if (target < 0) {
        SetErrorText(Format("Neexistuje prvek se jménem %s (použitý v AFT[ER])", c.After));
        StoreElements(t, els);
        return false;
      }
    }
    if (c.Kind >= 1 && c.Kind <= 5) {
      // Kinds 1 and 2 may not be inserted by a command, so such a command marks the module as
      // damaged.
      if (c.Kind <= 2) {
        StoreElements(t, els);
        return DamagedModule(t);
      }
      TElement e = MakeElement(c.Name, c.Kind);
      if (c.Kind == kEdText) {
        LePutU16(e.item.data(), c.TextOffset);
        e.item[2] = c.TextByte;
      } else if (c.Kind == kEdValue) {
        LePutU16(e.item.data(), c.Value);
      } else {
        std::vector<uint8_t> s(kEditorStrSize, 0);
        PutShort(s.data(), c.Str, 36);
        t.EditorStrs.insert(t.EditorStrs.end(), s.begin(), s.end());
        ++t.EditorStrCount;
        // The element refers to its string by row number from 1, counted after the append.
        LePutU16(e.item.data(), t.EditorStrCount);
        e.item[2] = c.StrByte1;
        e.item[3] = c.StrByte2;
      }
      e.item[15] = c.Flag;
      // With __TOP the target is -1 and the element goes to the front. Two inserts after the same
      // X put the later one nearer to it: A and then B give X, B, A.
      els.insert(els.begin() + (target + 1), e);
    } else if (c.Kind == kEdAfter) {
      if (Cp1250UpperStr(c.Name) == "__TOP") {
        SetErrorText(Cz("Příznak __TOP nelze použít jako jméno prvku v datovém editoru"));
        StoreElements(t, els);
        return false;
      }
      const int start = FindElement(els, c.Name);
      if (start < 0) {
        SetErrorText(Format("Neexistuje prvek se jménem %s (použitý v AFT[ER])", c.Name));
        StoreElements(t, els);
        return false;
      }
      // A count of 0 moves one element, and a run reaching past the end is cut: with 10 elements,
      // start 7 and count 5 it moves 3.
      const int count = std::min<int>(std::max<int>(c.Count, 1), int(els.size()) - start);
      // A target inside the run (or the element just before it) changes nothing.
      if (target >= start && target < start + count) continue;
      if (c.Flag) els[size_t(start)].item[15] = 1;
      std::vector<TElement> run(els.begin() + start, els.begin() + start + count);
      els.erase(els.begin() + start, els.begin() + start + count);
      // Erasing the run shifts a target behind it down by Count. In A B C D E, moving B C (start
      // 1, count 2) after D (target 3) gives position 3 + 1 - 2 = 2 in A D E, so A D B C E.
      int at = target < start ? target + 1 : target + 1 - count;
      els.insert(els.begin() + at, run.begin(), run.end());
    } else {
      StoreElements(t, els);
      return DamagedModule(t);
    }
  }
  if (els.size() > size_t(kMaxEditorEntries)) {
    StoreElements(t, els);
    return DamagedModule(t);
  }
  StoreElements(t, els);
  return true;
}

namespace {
// Whether the description and the field table are there to build from. A
// module read before the task's field table is loaded leaves the build to
// the first walk.
bool ReadyToBuild(const TTaskRec& t) {
  // These are the conditions on which BuildEditorDefinition would halt, tested here so that an
  // early call can simply wait.
  if (t.Descr.Count() == 0 || !t.Descr.Complete() || !t.FieldTable || t.FieldTable->Count() != DescrCounts(t).D)
    return false;
  // A zero table made before the description was loaded has no names yet.
  for (const TFieldDescr& f : t.FieldTable->Fields)
    if (f.Name.empty()) return false;
  return true;
}
}  // namespace

bool BuildFullEditorDefinition(TTaskRec& t) {
  FreeEditorDefinition(t);
  // Not being ready is no failure: the tables stay empty, and NextEditorDefItem tries again on its
  // next call.
  if (!ReadyToBuild(t)) return true;
  const std::string before = ErrorText;
  ErrorText.clear();
  const bool ok = BuildEditorDefinition(t) && ApplyEditorCommands(t);
  // The build's own ErrorText is passed on as DataErrorText and the caller's earlier text comes
  // back. A missing DB field has written DataErrorText directly, so there only the earlier text is
  // restored.
  if (!ok && !ErrorText.empty()) {
    DataErrorText = ErrorText;
    ErrorText = before;
  } else if (ErrorText.empty()) {
    ErrorText = before;
  }
  return ok;
}

std::string EditorElementName(const TTaskRec& t, int k) {
  if (k < 1 || size_t(k) * kEditorNameSize > t.EditorItemNames.size()) return {};
  return GetShort(t.EditorItemNames.data() + size_t(k - 1) * kEditorNameSize, 30);
}

uint8_t EditorElementKindOf(const TTaskRec& t, int k) {
  if (k < 1 || size_t(k) * kEditorNameSize > t.EditorItemNames.size()) return 0;
  return t.EditorItemNames[size_t(k - 1) * kEditorNameSize + 31];
}

bool IsMaskedInSheet(TTaskRec& t, int m) {
  const std::vector<uint8_t>* mask = GetMask2(&t);
  // Without a mask no field counts as masked.
  return mask && In2MaskBit(*mask, m);
}

bool IsZItemReadOnly(TTaskRec& t, int m) {
  const std::vector<uint8_t>* z = GetZItems(&t);
  if (!z) return false;
  // The stated count is limited to the entries really present in the buffer.
  const size_t count = std::min<size_t>(GetZItemCount(&t), z->size() / kZItemSize);
  for (size_t i = 0; i < count; ++i) {
    const TZItem item = DecodeZItem(z->data() + i * kZItemSize);
    // The first entry for the field decides; later ones for the same field are not looked at.
    if (item.Field == m) return item.Flags & 1;
  }
  return false;
}

bool HasReadOnlyMask(TTaskRec& t, int m) {
  if (!t.FieldTable || m < 1 || m > t.FieldTable->Count()) return false;
  const uint16_t mask = t.FieldTable->Fields[size_t(m - 1)].MaskText;
  if (mask == 0) return false;
  const std::string text = TaskTextItem(t, mask);
  // A leading exclamation mark in the field's mask text makes the field read-only.
  return !text.empty() && text[0] == '!';
}

void NextEditorDefItem(TTaskRec& t, int& pos, TEditorDefItem& out) {
  // Builds the list on first use. A failed build looks to the caller like the end of the list,
  // with Pos 0, and its reason is in DataErrorText.
  if (t.EditorItemCount == 0 && t.EditorItemNames.empty() && ReadyToBuild(t) && !BuildFullEditorDefinition(t)) {
    out = TEditorDefItem();
    pos = 0;
    return;
  }
  for (;;) {
    int k;
    // A nonzero EditorPos overrides the caller's Pos and advances by itself; with EditorPos 0 the
    // walk continues from Pos.
    if (t.EditorPos != 0) {
      k = t.EditorPos;
      t.EditorPos = int16_t(t.EditorPos + 1);
    } else {
      k = pos + 1;
    }
    out = TEditorDefItem();
    if (k < 1 || k > t.EditorItemCount) {
      // Pos 0 tells the caller that the list is finished, and EditorPos 1 makes the next call
      // start over.
      pos = 0;
      t.EditorPos = 1;
      return;
    }
    pos = k;
    const uint8_t* e = t.EditorItems.data() + size_t(k - 1) * kEditorItemSize;
    const uint8_t kind = EditorElementKindOf(t, k);
    out.Kind = kind;
    out.GroupBreak = e[15];
    switch (kind) {
      case kEdDbField: {
        const int m = LeGetU16(e);
        if (!t.FieldTable || m < 1 || m > t.FieldTable->Count()) InternalErrorHalt(5404);
        // Goes on to the next element, so the caller never sees a masked field; Pos already names
        // this one, which keeps the walk moving.
        if (IsMaskedInSheet(t, m)) continue;
        const TFieldDescr& f = t.FieldTable->Fields[size_t(m - 1)];
        out.Label = t.LabelMode == 1 ? LabelOverride(t, m) : std::string();
        if (out.Label.empty()) out.Label = f.Name;
        out.Type = f.Type;
        out.FieldText = TaskFieldText(t, f.FieldText);
        // Value points into the record buffer itself, so it must not be used once that buffer is
        // reallocated. An offset outside the buffer leaves it null.
        if (f.Offset >= 0 && f.Offset < int32_t(t.RecordBuffer.size())) out.Value = t.RecordBuffer.data() + f.Offset;
        // GetAdrIN takes no task, so its flag is used only when T is the current task.
        out.InFlag = &t == CurrentTask ? GetAdrIN(m) : nullptr;
        out.ReadOnly = IsZItemReadOnly(t, m) || HasReadOnlyMask(t, m);
        out.Code = m;
        return;
      }
      case kEdTextItem: {
        const int n = LeGetU16(e);
        if (t.EditorTextItemCount == 0) InternalErrorHalt(5430);
        if (n < 1 || size_t(n) * kEditorTextItemSize > t.EditorTextItems.size()) InternalErrorHalt(5404);
        const uint8_t* ti = t.EditorTextItems.data() + size_t(n - 1) * kEditorTextItemSize;
        if (ti[0] == 0) continue;
        // The base keeps text item codes apart from field numbers, also when looking up a label
        // override.
        out.Code = kTextItemCodeBase + n;
        out.Label = t.LabelMode == 1 ? LabelOverride(t, out.Code) : std::string();
        if (out.Label.empty()) out.Label = GetShort(ti + 1, 30);
        out.Type = char(ti[32]);
        out.FieldText = TaskFieldText(t, LeGetU16(ti + 37));
        const int32_t off = LeGetI32(ti + 33);
        if (off >= 0 && off < int32_t(t.RelBuffer.size())) out.Value = t.RelBuffer.data() + off;
        out.InFlag = &kPresentFlag;
        out.ReadOnly = true;
        return;
      }
      case kEdText: {
        const uint16_t off = LeGetU16(e);
        // Offset 0xFFFF stands for no text; a text that would run past the buffer is left empty
        // too.
        if (off != 0xFFFF && off < t.EditorTexts.size()) {
          const size_t len = t.EditorTexts[off];
          if (off + 1 + len <= t.EditorTexts.size())
            out.Text.assign(reinterpret_cast<const char*>(t.EditorTexts.data() + off + 1), len);
        }
        out.Byte1 = e[2];
        return;
      }
      case kEdValue: out.Number = LeGetU16(e); return;
      case kEdString: {
        const uint16_t s = LeGetU16(e);
        if (s >= 1 && size_t(s) * kEditorStrSize <= t.EditorStrs.size())
          out.Text = GetShort(t.EditorStrs.data() + size_t(s - 1) * kEditorStrSize, 36);
        out.Byte1 = e[2];
        out.Byte2 = e[3];
        return;
      }
      // An AFTER command is carried out as a move and adds no element, so meeting one here halts.
      case kEdAfter: InternalErrorHalt(5405);
      default: InternalErrorHalt(5404);
    }
  }
}

std::string BuildIdentText(TTaskRec& t) {
  if (t.Descr.Count() == 0 || !t.Descr.Complete()) return {};
  std::vector<std::string> parts;
  TWalkCallbacks cb;
  auto take = [&](TTaskRec& task, uint16_t n) {
    const TTaskDescription& d = task.Descr;
    const char kind = d.Item(n).Kind;
    const bool data = IsDataKind(kind);
    // Relation items count only with type C. Data items are judged later by the type that
    // GetItemAddress returns.
    if (kind == 'R' && char(d.RecByte(n, itemoff::kType)) != 'C') return;
    std::string name = d.RecStr(n, itemoff::kAlias, 30);
    if (name.empty()) name = d.RecStr(n, itemoff::kName, 30);
    name = Cp1250UpperStr(name);
    // The IKKD prefix is accepted for any item visited, the IKF prefix for data items only.
    bool takes = name.rfind("IKKD", 0) == 0 || (data && name.rfind("IKF", 0) == 0);
    if (!takes) {
      const size_t p = name.find("IKV");
      for (size_t q = p; q != std::string::npos; q = name.find("IKV", q + 1)) {
        // IKV may stand anywhere in the name but must end it or be followed by a digit: XIKV and
        // IKV2 are taken, IKVA is not. The search goes on after a miss, so IKVAIKV1 is taken for
        // its second IKV.
        if (q + 3 == name.size() || (name[q + 3] >= '0' && name[q + 3] <= '9')) {
          takes = true;
          break;
        }
      }
    }
    if (!takes) return;
    uint16_t element = 0, length = 0;
    uint8_t decimals = 0;
    char type = 0;
    int32_t offset = 0;
    uint8_t* address = nullptr;
    GetItemAddress(&task, data ? TItemBufferKind::Record : TItemBufferKind::Relation, n, element, decimals, length,
                   type, offset, address);
    if (!address) return;
    const int size = type == 'C' ? length : 0;
    if (size <= 0) return;
    std::string value(reinterpret_cast<const char*>(address), size_t(size));
    // Blanks and zero bytes are trimmed at both ends. The explicit length 2 is needed because the
    // zero byte would otherwise end the character set.
    const size_t b = value.find_first_not_of(" \0", 0, 2);
    if (b == std::string::npos) return;
    const size_t e = value.find_last_not_of(" \0", std::string::npos, 2);
    value = value.substr(b, e - b + 1);
    // Tested after trimming, so a value whose first visible character is a question mark is
    // dropped.
    if (value.empty() || value[0] == '?') return;
    parts.push_back(name + "=" + value);
  };
  cb.Set("DIR", take);
  // The walk starts with every counter reset and leaves the counters and
  // the walk position as they were.
  const uint16_t pos = t.Descr.Pos;
  WalkTaskDescription(t, cb);
  t.Descr.Pos = pos;
  // An item named exactly IKF counts only when it stands alone: IKF=12 with IKKD=AB gives IKKD=AB,
  // while IKF=12 by itself stays.
  if (parts.size() > 1) {
    bool hasIkf = false;
    for (const std::string& p : parts) hasIkf |= p.rfind("IKF=", 0) == 0;
    if (hasIkf)
      parts.erase(std::remove_if(parts.begin(), parts.end(), [](const std::string& p) { return p.rfind("IKF=", 0) == 0; }),
                  parts.end());
  }
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "," : "") + parts[i];
  // The result is cut at 255 characters, which may fall inside a value.
  return out.substr(0, 255);
}

}  // namespace qvo
