/*
 * Numbers and names the items of a task and ties those numbers to its database fields.
 * BuildItemNames sizes a temporary table from the description's counts, fills it in one walk and
 * keeps just the data and relation names. BuildItemMap walks again and needs the ItemCount set by
 * that step; TaskItemToDbField runs both on demand, while DbFieldToTaskItem searches names that
 * must already be there. Numbers are 1-based, with S, V and linked names placed after the data and
 * relation ones. Counts that disagree with the walk end in an internal error, and
 * ItemNameCountsAgree compares them beforehand without halting.
 */
#include "tasks/itemnames.h"

#include <algorithm>

#include "common/failure.h"
#include "platform/cp1250.h"
#include "tasks/structure.h"

namespace qvo {

namespace {

bool IsData(char k) { return k == 'D' || k == 'I' || k == 'M'; }
bool IsRel(char k) { return k == 'E' || k == 'N' || k == 'Q' || k == 'R'; }

// Keeps the text after the last dot, cuts it at the first '<', then upper-cases and shortens it,
// so "Zak.Cena<5" gives "CENA". The result is compared as an exact string when pairs are looked
// up, so both sides of that lookup have to come through here.
std::string LinkedFieldName(const TTaskDescription& d, uint16_t item) {
  std::string name = d.RecStr(item, itemoff::kName);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name = name.substr(dot + 1);
  size_t lt = name.find('<');
  if (lt != std::string::npos) name.resize(lt);
  name = Cp1250UpperStr(name);
  if (name.size() > kFieldNameMax) name.resize(kFieldNameMax);
  return name;
}

// Calls Each (field name, linked task name, item, error number) for every
// linked field pair of the relation and S items, in item order, repeats
// included.
template <class F>
void ForEachLinkedPair(const TTaskDescription& d, F each) {
  for (uint32_t n = 1; n <= d.Count(); ++n) {
    const char k = d.Item(n).Kind;
    if (IsRel(k)) each(LinkedFieldName(d, n), Cp1250UpperStr(d.RecStr(n, itemoff::kLinkTaskName, 17)), n, 5031);
    if (k == 'S') {
      // The four slots are filled from the front: the first empty one ends the list, and
      // FillItemNameTable stops at the same place.
      for (int j = 0; j < 4; ++j) {
        std::string f = d.RecStr(n, itemoff::kSSelField[j], 42);
        if (f.empty()) break;
        each(Cp1250UpperStr(f).substr(0, kFieldNameMax), Cp1250UpperStr(d.RecStr(n, itemoff::kSLinkTaskName, 17)), n,
             5032);
      }
    }
  }
}

// How many times the walk visits item N: once per repetition of each
// enclosing cycle (a cycle runs at least once).
int64_t WalkVisits(const TTaskDescription& d, uint16_t n) {
  // Repetitions multiply up the chain: an item in a cycle of 3 inside a cycle of 4 is visited 12
  // times. Capping after each step keeps the product from overflowing at any depth, and p < below
  // ends the climb if a parent number does not fall.
  int64_t visits = 1;
  uint16_t below = n;
  for (uint16_t p = d.Item(n).Parent; p >= 1 && p < below && d.Item(p).Kind == 'C'; below = p, p = d.Item(p).Parent)
    visits = std::min<int64_t>(visits * std::max<int16_t>(d.RecSWord(p, itemoff::kCRepetitions), 1), 1 << 20);
  return visits;
}

}  // namespace

bool ItemNameCountsAgree(const TTaskRec& task) {
  const TTaskDescription& d = task.Descr;
  if (d.Count() == 0) return true;
  const TDescrCounts c = DescrCounts(task);
  int64_t dt = 0, s = 0, v = 0;
  bool keyedLinks = false;
  for (uint32_t n = 1; n <= d.Count(); ++n) {
    const char k = d.Item(n).Kind;
    if (IsData(k) || IsRel(k)) dt += WalkVisits(d, n);
    if (k == 'S') s += WalkVisits(d, n);
    if (k == 'V') v += WalkVisits(d, n);
    // A keyed link makes FillItemNameTable look up its field pair, which halts when there are no
    // pairs. An S item with an empty first field looks up nothing, so it does not count.
    if (IsRel(k) && d.RecWord(n, itemoff::kKeyItem) != 0) keyedLinks = true;
    if (k == 'S' && d.RecWord(n, itemoff::kSKeyItem) != 0 && !d.RecStr(n, itemoff::kSSelField[0], 42).empty())
      keyedLinks = true;
  }
  if (dt != c.D + c.T || s != c.S || v != c.V) return false;
  // The L count stands for distinct pairs: two relation items linking the same field of the same
  // task add one.
  std::vector<std::pair<std::string, std::string>> pairs;
  ForEachLinkedPair(d, [&](const std::string& field, const std::string& linked, uint16_t, uint16_t) {
    std::pair<std::string, std::string> p{field, linked};
    if (std::find(pairs.begin(), pairs.end(), p) == pairs.end()) pairs.push_back(p);
  });
  // Without linked field names only links without a key may stand.
  return c.L > 0 ? pairs.size() == c.L : !keyedLinks;
}

// Starts from the item's number in the first repetition and adds stride * (repetition - 1) for
// each enclosing cycle. With number 2, a stride of 3 and repetition 4 the result is 2 + 3 * 3 =
// 11. The stride is the count of names of the same kind in one pass of the cycle, and 0 means the
// item is out of range.
uint16_t CurrentItemNumber(const TTaskRec& task, uint16_t item) {
  const TTaskDescription& d = task.Descr;
  if (item < 1 || item > d.Count()) return 0;
  const char kind = d.Item(item).Kind;
  int32_t number = d.RecWord(item, itemoff::kNameNo);
  uint16_t p = d.Item(item).Parent;
  uint16_t below = item;
  while (p >= 1 && p < below && d.Item(p).Kind == 'C') {
    below = p;
    int stride;
    if (kind == 'S')
      stride = d.RecWord(p, itemoff::kCPerS);
    else if (kind == 'V')
      stride = d.RecWord(p, itemoff::kCPerV);
    else
      stride = d.RecWord(p, itemoff::kCPerD) + d.RecWord(p, itemoff::kCPerT);
    const int rep = p <= d.Bindings.size() ? d.Binding(p).Repetition : 1;
    number += stride * (rep - 1);
    p = d.Item(p).Parent;
  }
  return uint16_t(number);
}

void AllocItemNameTable(std::unique_ptr<TItemNameTable>& table, TTaskRec& task) {
  if (table || task.State < 2) InternalErrorHalt(5053);
  const TDescrCounts c = DescrCounts(task);
  const int n = c.D + c.T + c.S + c.V + c.L;
  // Too many names is an error in the user's data, not an internal one: the message is set and the
  // null table tells the caller to give up.
  if (n > kMaxItemNames) {
    SetDataErrorText(Cz("Příliš velký počet polí a relačních polí v úloze. Je/Může být (") +
                     std::to_string(n) + "/" + std::to_string(kMaxItemNames) + ")");
    table.reset();
    return;
  }
  table = std::make_unique<TItemNameTable>();
  table->Count = uint16_t(n);
  table->Names.assign(n, std::string());
  table->Entries.assign(n, TItemNameEntry());
  table->Refs.reserve(100);
}

// Fills the table in blocks: data and relation names, then S, V and linked fields. The linked
// block comes first in time, because the walk refers to its numbers. With 10 data and relation
// names, 1 S and 2 V, the first linked pair has number 14.
void FillItemNameTable(TItemNameTable* table, TTaskRec& task) {
  if (!table || task.State < 2) InternalErrorHalt(5054);
  TTaskDescription& d = task.Descr;
  const TDescrCounts c = DescrCounts(task);
  const int dt = c.D + c.T;
  const int lBase = dt + c.S + c.V;  // L names are placed after these

  // Linked field pairs, each once, in item order.
  std::vector<std::pair<std::string, std::string>> pairs;
  if (c.L > 0) {
    ForEachLinkedPair(d, [&](const std::string& field, const std::string& linked, uint16_t n, uint16_t err) {
      std::pair<std::string, std::string> p{field, linked};
      if (std::find(pairs.begin(), pairs.end(), p) != pairs.end()) return;
      // Checked before the write, so a surplus pair halts instead of running past the end of the
      // table.
      if (pairs.size() >= c.L) InternalErrorHalt(err);
      pairs.push_back(p);
      table->Names[lBase + pairs.size() - 1] = field;
      table->Entries[lBase + pairs.size() - 1] = {linked, n};
    });
    if (pairs.size() < c.L) InternalErrorHalt(5034);
  }
  auto pairNumber = [&](const std::string& field, const std::string& linked, uint16_t err) -> uint16_t {
    auto it = std::find(pairs.begin(), pairs.end(), std::make_pair(field, linked));
    if (it == pairs.end()) InternalErrorHalt(err);
    return uint16_t(lBase + (it - pairs.begin()) + 1);
  };

  // S and V names are gathered aside and copied once their counts are confirmed, so a surplus
  // cannot spill into the next block.
  std::vector<std::string> sNames, vNames;
  std::vector<TItemNameEntry> sEntries, vEntries;
  int first = 0;
  bool failed = false;
  auto tooLong = [&](const std::string& name) {
    if (name.size() <= kFieldNameMax) return false;
    ShowErrorBox(Cz("Příliš dlouhé (generované ?) jméno pole ") + name + ".");
    TaskAbort = 1;
    WalkStop = 1;
    failed = true;
    return true;
  };
  auto callback = [&](TTaskRec& t, uint16_t n) {
    const char k = d.Item(n).Kind;
    if (IsData(k) || IsRel(k)) {
      std::string name = ItemName(t, n, IsRel(k));
      if (tooLong(name)) return;
      if (first >= dt) InternalErrorHalt(5028);
      table->Names[first] = name;
      table->Entries[first] = {t.Name, n};
      ++first;
      // Taken after the increment, which turns the 0-based slot into the 1-based name number used
      // in Refs.
      const uint16_t self = uint16_t(first);
      const uint16_t key = d.RecWord(n, itemoff::kKeyItem);
      // A keyed relation item depends on two names, its key item at the current repetition and the
      // linked field, and gets one reference for each.
      if (IsRel(k) && key != 0) {
        table->Refs.emplace_back(CurrentItemNumber(t, key), self);
        uint16_t pn = pairNumber(LinkedFieldName(d, n),
                                 Cp1250UpperStr(d.RecStr(n, itemoff::kLinkTaskName, 17)), 5035);
        // The entry began with the first item that names the pair; each keyed visit replaces it,
        // so the last one stays.
        table->Entries[pn - 1].Item = n;
        table->Refs.emplace_back(pn, self);
      }
    } else if (k == 'S') {
      std::string name = "_SELWIN" + std::to_string(sNames.size() + 1);
      sNames.push_back(name);
      sEntries.push_back({t.Name, n});
      const uint16_t self = uint16_t(dt + sNames.size());
      const uint16_t key = d.RecWord(n, itemoff::kSKeyItem);
      if (key != 0) {
        table->Refs.emplace_back(CurrentItemNumber(t, key), self);
        const std::string linked = Cp1250UpperStr(d.RecStr(n, itemoff::kSLinkTaskName, 17));
        for (int j = 0; j < 4; ++j) {
          std::string f = d.RecStr(n, itemoff::kSSelField[j], 42);
          if (f.empty()) break;
          uint16_t pn = pairNumber(Cp1250UpperStr(f).substr(0, kFieldNameMax), linked, 5036);
          table->Entries[pn - 1].Item = n;
          table->Refs.emplace_back(pn, self);
        }
      }
    } else if (k == 'V') {
      std::string name = ItemName(t, n);
      if (tooLong(name)) return;
      vNames.push_back(name);
      vEntries.push_back({t.Name, n});
      const uint16_t self = uint16_t(dt + c.S + vNames.size());
      for (int j = 1; j <= itemoff::kVParts; ++j) {
        const uint16_t part = d.RecWord(n, itemoff::VPart(j) + itemoff::kVPartItem);
        // Part item 0 names no item and gives no reference, and neither does a number beyond the
        // description.
        if (part != 0 && part <= d.Count()) table->Refs.emplace_back(CurrentItemNumber(t, part), self);
      }
    }
  };
  TWalkCallbacks cb;
  cb.Set("DIMENQRSV", callback);
  // The walk may move the description's position, so the caller's is put back afterwards, also
  // when the walk was aborted.
  const uint16_t savedPos = d.Pos;
  WalkTaskDescription(task, cb);
  d.Pos = savedPos;
  // A walk ended by an abort (its own long name, or one left set before it)
  // has not filled the table: nothing to count.
  if (failed || TaskAbort) return;
  if (first != dt || sNames.size() != c.S || vNames.size() != c.V) InternalErrorHalt(5028);
  for (size_t i = 0; i < sNames.size(); ++i) {
    table->Names[dt + i] = sNames[i];
    table->Entries[dt + i] = sEntries[i];
  }
  for (size_t i = 0; i < vNames.size(); ++i) {
    table->Names[dt + c.S + i] = vNames[i];
    table->Entries[dt + c.S + i] = vEntries[i];
  }
  table->Filled = uint16_t(first);
}

void FreeItemNames(TTaskRec& task) {
  task.ItemNames.clear();
  task.HasItemNames = false;
}

// HasItemNames is set as the last step, so a failure on the way leaves the task without names.
// ItemCount is set before that and stays even then.
void BuildItemNames(TTaskRec& task) {
  FreeItemNames(task);
  const TDescrCounts c = DescrCounts(task);
  task.ItemCount = uint16_t(c.D + c.T);
  std::unique_ptr<TItemNameTable> table;
  AllocItemNameTable(table, task);
  if (!table) return;
  FillItemNameTable(table.get(), task);
  if (TaskAbort) return;
  if (table->Names.size() < task.ItemCount) InternalErrorHalt(5319);
  task.ItemNames.assign(table->Names.begin(), table->Names.begin() + task.ItemCount);
  task.HasItemNames = true;
}

void FreeItemMap(TTaskRec& task) {
  task.ItemMap.clear();
  task.HasItemMap = false;
  task.ItemMapValid = 0;
}

void BuildItemMap(TTaskRec& task) {
  // A map held under LoadFlags[2] is kept as it is; otherwise the flag is cleared and the map
  // built anew.
  if (task.LoadFlags[2] && task.HasItemMap) return;
  task.LoadFlags[2] = 0;
  FreeItemMap(task);
  task.ItemMap.assign(task.ItemCount, TTaskRec::TItemMapEntry());
  task.HasItemMap = true;
  int item = 0, field = 0;
  const int fieldCount = task.FieldTable ? task.FieldTable->Count() : 0;
  TWalkCallbacks cb;
  cb.Set("DIQNERM", [&](TTaskRec& t, uint16_t n) {
    const char k = t.Descr.Item(n).Kind;
    if (++item > t.ItemCount) InternalErrorHalt(5040);
    TTaskRec::TItemMapEntry& e = t.ItemMap[item - 1];
    if (IsData(k)) {
      // Data items take the fields of FieldTable in walk order and relation items take none: a
      // walk over D, E, D gives fields 1 and 2 to the first and third item. Without a field table
      // the first data item halts.
      if (++field > fieldCount) InternalErrorHalt(5295);
      e.DbField = uint16_t(field);
    }
    const TItemBinding& b = t.Descr.Binding(n);
    if (b.HasElement) {
      int element = b.Element;
      uint16_t p = t.Descr.Item(n).Parent;
      // For an M item directly in a cycle the bound element is that of the first repetition, so
      // element 4 becomes 6 at repetition 3.
      if (k == 'M' && p >= 1 && p <= t.Descr.Count() && t.Descr.Item(p).Kind == 'C')
        element += t.Descr.Binding(p).Repetition - 1;
      e.Element = uint16_t(element);
    }
  });
  // The text is compared with its earlier state, so a message already standing there does not make
  // the new map invalid.
  const std::string before = DataErrorText;
  WalkTaskDescription(task, cb);
  task.ItemMapValid = (!TaskAbort && DataErrorText == before) ? 1 : 0;
}

// For a task in the kTaskActiveAside state the item number is itself the field number. Otherwise a
// missing or invalid map is built first, and the range is checked after that because building sets
// ItemCount.
uint16_t TaskItemToDbField(TTaskRec* task, uint16_t itemNo) {
  if (!task) return 0xFFFF;
  if (task->State == kTaskActiveAside) return itemNo;
  if (!task->HasItemMap || !task->ItemMapValid) {
    bool built = false;
    if (!task->HasItemNames) {
      BuildItemNames(*task);
      built = true;
    }
    if (DataErrorText.empty() && !TaskAbort) BuildItemMap(*task);
    const bool failed = !DataErrorText.empty() || TaskAbort;
    // Names built just for the map are dropped again unless the task is the current or a maximized
    // one; names that were there before the call stay.
    if (built && task != CurrentTask && task->State != kTaskMaximized) FreeItemNames(*task);
    if (failed) return 0xFFFF;
  }
  if (itemNo < 1 || itemNo > task->ItemCount) InternalErrorHalt(5318);
  return task->ItemMap[itemNo - 1].DbField;
}

// Works by name, not through the map: the field name is shortened to kFieldNameMax and the first
// equal item name wins. It builds nothing itself.
uint16_t DbFieldToTaskItem(TTaskRec* task, uint16_t fieldNo) {
  if (!task || !task->FieldTable || task->FieldTable->Fields.empty() || task->ItemCount == 0 ||
      !task->HasItemNames)
    return 0xFFFF;
  const TDescrCounts c = DescrCounts(*task);
  if (task->ItemCount < c.D + c.T) InternalErrorHalt(5316);
  if (fieldNo < 1 || fieldNo > task->FieldTable->Count()) InternalErrorHalt(5317);
  std::string name = task->FieldTable->Fields[fieldNo - 1].Name;
  if (name.size() > kFieldNameMax) name.resize(kFieldNameMax);
  const size_t limit = std::min<size_t>(c.D + c.T, task->ItemNames.size());
  for (size_t i = 0; i < limit; ++i)
    if (task->ItemNames[i] == name) return uint16_t(i + 1);
  return 0;
}

}  // namespace qvo
