/*
 * Keeps an in-memory index of the current task's statements by identifier and turns a choice of
 * identifier values into lists of values and a record number. The constructor takes the
 * identifier's parts from the task, binds them to the data fields and walks the data file once to
 * fill the index. Keys exist in two layouts: a record's key has the components in their own order,
 * while the index key has them in the display order held in Order. FillIdentLists reads Requested
 * and writes Values, Shown and Requested again; UpdateIdentIndex relies on RememberIdent having
 * stored the values under which the statement was entered. The functions at the end check the
 * identifier and switch between active tasks.
 */
#include "exchange/identindex.h"

#include <algorithm>
#include <cstring>

#include "common/failure.h"
#include "common/filewrap.h"
#include "db/recordlayer.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"
#include "tasks/activate.h"
#include "tasks/fieldaccess.h"
#include "tasks/formplaces.h"
#include "tasks/links.h"
#include "tasks/module.h"
#include "tasks/record.h"
#include "tasks/statrecords.h"
#include "tasks/taskrec.h"

namespace qvo {

namespace {

constexpr size_t kMaskMax = 32;

std::string AddErrorText(int32_t r) { return Cz("Chyba přidání do virt.soub. č.") + std::to_string(r) + " !"; }

std::string NotCharacterText(const std::string& name) {
  return Cz("V Qvo smí být pouze znakové složky identifikátoru věty (pole ") + name + Cz(" není znakové)");
}

// The next string of the same length in byte order; empty after the last.
std::string Successor(std::string s) {
  while (!s.empty() && uint8_t(s.back()) == 0xFF) s.pop_back();
  // Trailing 0xFF bytes cannot be raised, so they are dropped and the byte before them is: "12"
  // gives "13", and "1" followed by 0xFF gives "2". The shorter result still sorts after
  // everything that begins with the old string.
  if (!s.empty()) s.back() = char(uint8_t(s.back()) + 1);
  return s;
}

// One part of the task's identification, as its description gives it.
struct TIdentPart {
  std::string Name;
  // Counted from the start of the task's RecordBuffer.
  int32_t Offset = 0;
  uint8_t Length = 0;
  // 'C' is a character field; a blank marks a literal whose text, possibly in apostrophes, stands
  // in Name.
  char Type = 0;
};

// Hands the task's identification parts in order to Each until the first
// missing one or until Each returns false.
template <class F>
void ForEachIdentPart(TTaskRec* task, F&& each) {
  for (int i = 1; i <= kMaxIdentComponents; ++i) {
    TIdentPart part;
    int32_t index = 0;
    uint8_t decimals = 0;
    if (!GetIdentPart(task, i, part.Name, part.Offset, decimals, part.Length, part.Type, index)) break;
    if (!each(i, part)) break;
  }
}

}  // namespace

// Layout: the record number in four little-endian bytes, one length byte, then the key, with zeros
// up to the fixed size. Record 7 with key "AB" begins 07 00 00 00 02 41 42. The length byte is why
// a key is cut at 255 characters.
std::string TIdentKeyRecord::Encode() const {
  std::string r(size_t(kIdentKeyRecordSize), '\0');
  platform::LePutI32(reinterpret_cast<uint8_t*>(r.data()), RecNo);
  const size_t n = std::min<size_t>(Key.size(), 255);
  r[4] = char(n);
  std::memcpy(r.data() + 5, Key.data(), n);
  return r;
}

TIdentKeyRecord TIdentKeyRecord::Decode(const uint8_t* data, int32_t len) {
  TIdentKeyRecord r;
  // Less than the five-byte head gives a default record. Below, the stored length is held to the
  // bytes really present, so records stored without their zero padding decode as well.
  if (!data || len < 5) return r;
  r.RecNo = platform::LeGetI32(data);
  const size_t n = std::min<size_t>(data[4], size_t(len - 5));
  r.Key.assign(reinterpret_cast<const char*>(data + 5), n);
  return r;
}

TDataINavigSupp::TDataINavigSupp() {
  ErrorText.clear();
  TTaskRec* task = CurrentTask;
  if (!task) return;
  // A task without a data complex (its data a dBASE-style table) takes its
  // parts all the same: the first is then found to have no value, and the
  // caller tells the user so instead of offering statements in silence.
  ForEachIdentPart(task, [&](int i, const TIdentPart& part) {
    // The walk stops at the first part that is not a character field. The parts before it stay in
    // Count and are still bound and indexed below.
    if (part.Type != 'C') {
      ShowErrorBox(NotCharacterText(part.Name));
      return false;
    }
    TIdentComponent& c = Component(i);
    c.FieldName = Cp1250UpperStr(part.Name);
    c.Length = part.Length;
    // Order maps a display position to a component number, both from 1; at first they are the
    // same.
    Order[size_t(i)] = i;
    Count = i;
    return true;
  });
  uint16_t offset = 0;
  for (int i = 1; i <= Count; ++i) {
    TIdentComponent& c = Component(i);
    char type = 0;
    int32_t number = 0;
    uint8_t decimals = 0, length = 0;
    // The pointer is kept, not the value: CurrentValue reads through it again after each move in
    // the data file.
    c.FieldData = FieldInfoByName(task->Complex.get(), c.FieldName, type, number, decimals, length);
    if (!c.FieldData) {
      SetErrorText(Cz("Nelze získat obsah pole ") + c.FieldName + " !");
      return;
    }
    // The description and the data file disagree: a damaged task.
    if (type != 'C' || length != c.Length) RaiseInternalError(5632);
    // Offsets follow the component order whatever the display order is. Lengths 8, 4 and 2 give
    // offsets 0, 8 and 12, and the total of 14 is then checked against the index's limit.
    c.KeyOffset = offset;
    offset = uint16_t(offset + c.Length);
    const TFieldDescr& f = task->Complex->Fields->Fields[size_t(number - 1)];
    std::string mask = TaskTextItem(*task, f.MaskText);
    // One leading '!' is not kept as part of the mask, and the rest is cut to kMaskMax characters.
    if (!mask.empty() && mask[0] == '!') mask.erase(0, 1);
    c.Mask = mask.substr(0, kMaskMax);
  }
  // A statement key the index cannot take would be refused for every
  // statement: the task's identifier is named as too long instead.
  if (offset > TMemIndFile::kMaxKeyLength) {
    SetErrorText(Cz("Identifikátor věty úlohy ") + task->Name + Cz(" je dlouhý ") + std::to_string(offset) +
                 Cz(" znaků, rejstřík výkazů jich pojme nejvýše ") + std::to_string(TMemIndFile::kMaxKeyLength) +
                 " !");
    return;
  }
  BuildIdentIndex();
}

TDataINavigSupp::~TDataINavigSupp() = default;

// A component without data yields blanks of its full length, so that the components after it keep
// their offsets in the key.
std::string TDataINavigSupp::CurrentValue(int i) const {
  const TIdentComponent& c = Component(i);
  if (!c.FieldData) return std::string(c.Length, ' ');
  return std::string(reinterpret_cast<const char*>(c.FieldData), c.Length);
}

TIdentKeyRecord TDataINavigSupp::GetRecordKey() const {
  TIdentKeyRecord r;
  r.RecNo = CurrentTask && CurrentTask->Complex ? CurrentTask->Complex->RecNo : 0;
  for (int i = 1; i <= Count; ++i) r.Key += CurrentValue(i);
  return r;
}

// These values are the key by which RemoveOldIdent later finds the statement's entry, so they must
// be what the index holds for it.
void TDataINavigSupp::RememberIdent() {
  for (int i = 1; i <= Count; ++i) Component(i).Remembered = CurrentValue(i);
}

// Makes the current record's identifier the requested one, so that the next FillIdentLists looks
// for that statement.
void TDataINavigSupp::TakeRecordIdent() {
  for (int i = 1; i <= Count; ++i) Component(i).Requested = CurrentValue(i);
}

bool TDataINavigSupp::IdentUnchanged() const {
  for (int i = 1; i <= Count; ++i)
    if (CurrentValue(i) != Component(i).Remembered) return false;
  return true;
}

// Rearranges a record's key into display order. With lengths 2 and 3, Order 2, 1 and the key
// "ABxyz", the index key is "xyzAB".
std::string TDataINavigSupp::KeyFromValues(const TIdentKeyRecord& record, size_t maxLength) const {
  std::string key;
  for (int i = 1; i <= Count; ++i) {
    const TIdentComponent& c = Component(Order[size_t(i)]);
    if (c.KeyOffset < record.Key.size()) key += record.Key.substr(c.KeyOffset, c.Length);
  }
  if (key.size() > maxLength) key.resize(maxLength);
  return key;
}

void TDataINavigSupp::RemoveOldIdent() {
  if (!index_) return;
  TIdentKeyRecord r;
  // The remembered values are joined in component order, as GetRecordKey does it; KeyFromValues
  // then applies the display order. The record number plays no part in the search.
  for (int i = 1; i <= Count; ++i) r.Key += Component(i).Remembered;
  uint8_t* data = nullptr;
  int32_t len = 0;
  if (index_->FindKey(1, KeyFromValues(r), data, len)) {
    const uint8_t* keyPtr = nullptr;
    index_->DeleteAndNext(1, keyPtr, data, len);
    InvalidateLists();
  }
}

// Needs an existing index_; both callers see to that. Returns the index's result, 0 for success,
// and reports a refusal in a message box or in ErrorText as Box says.
int32_t TDataINavigSupp::AddCurrentRecord(bool box) {
  const TIdentKeyRecord r = GetRecordKey();
  // Stored without the padding of the 255-character room: a statement key is
  // a few dozen characters, and a walk in key order touches records spread
  // through memory, so a task of a hundred thousand statements then keeps
  // its records within the cache instead of 26 MB of mostly zeros.
  const std::string record = r.Encode();
  const int32_t result = index_->Add({KeyFromValues(r)}, record.data(), 5 + uint8_t(record[4]));
  InvalidateLists();
  if (result == 0) return 0;
  if (box)
    ShowErrorBox(AddErrorText(result));
  else
    SetErrorText(AddErrorText(result));
  return result;
}

// With ChangedOnly the old entry is taken out before the new one is added, and an unchanged
// identifier leaves the index alone. Without it the current record is simply added.
void TDataINavigSupp::UpdateIdentIndex(bool changedOnly) {
  if (changedOnly && IdentUnchanged()) {
    RememberIdent();
    return;
  }
  if (!index_) return;
  if (changedOnly) RemoveOldIdent();
  // A refused identifier is not remembered: the next change would take the
  // entry of the statement that holds it out of the index.
  if (AddCurrentRecord(true) == 0) RememberIdent();
}

TKeyRangeLifted::TKeyRangeLifted(TDataComplex* c) : c_(c) {
  if (!c_ || c_->KeyNo < 1 || !c_->Keys || size_t(c_->KeyNo) > c_->Keys->Keys.size()) return;
  const TKeyDescr& k = c_->Keys->Keys[size_t(c_->KeyNo) - 1];
  // The bounds are copied before SetKeyRange empties them. key_ is set only on this path, which
  // tells the destructor that there is a range to put back.
  low_ = k.RangeLow;
  high_ = k.RangeHigh;
  key_ = c_->KeyNo;
  SetKeyRange(c_, "", "");
}

TKeyRangeLifted::~TKeyRangeLifted() {
  // The bounds belong to one key: if another key has become active meanwhile, they are not applied
  // to it. The data complex must outlive this object.
  if (key_ != 0 && c_->KeyNo == key_) SetKeyRange(c_, low_, high_);
}

int32_t FindListedStatementRecord(TTaskRec* task, const std::vector<std::string>& parts) {
  if (!task || !task->Complex) return -1;
  // Lives until the search has returned, so statements outside the active key range are found too.
  const TKeyRangeLifted wholeFile(task->Complex.get());
  return FindStatementRecord(task, parts);
}

void TDataINavigSupp::BuildIdentIndex() {
  size_t total = 0;
  for (int i = 1; i <= Count; ++i) total += Component(i).Length;
  index_.reset();
  InvalidateLists();
  TTaskRec* task = CurrentTask;
  // Without an identifier no statement can be told from another (every key
  // would be empty): there is no index, and the caller says what it cannot do.
  if (!task || !task->Complex || Count == 0) return;
  TDataComplex* c = task->Complex.get();
  // The walk moves the current record, so its number is kept to return to. wholeFile is destroyed
  // at the end of the method, so this return still happens with the range lifted.
  const int32_t remembered = c->RecNo;
  bool failed = false;
  const TKeyRangeLifted wholeFile(c);
  try {
    index_ = std::make_unique<TMemIndFile>(std::vector<bool>{false}, -1);
    GoTop(c);
    RefreshLinkedData(true);
    while (DataErrorText.empty() && !c->AtEnd) {
      // Every key must have the full width, because values are later cut out of it by offset
      // alone.
      if (GetRecordKey().Key.size() != total) RaiseInternalError(5632);
      AddCurrentRecord(false);
      if (!ErrorText.empty()) {
        failed = true;
        break;
      }
      GoNext(c);
      RefreshLinkedData(true);
    }
  } catch (const EInternalError&) {
    // An internal error goes on to the caller with no half-filled index left behind; other
    // standard exceptions become ErrorText.
    index_.reset();
    throw;
  } catch (const std::exception& e) {
    SetErrorText(Cz("Výjimka '") + e.what() + "' !");
    failed = true;
  }
  if (!DataErrorText.empty()) failed = true;
  if (remembered > 0 && c->RecNo != remembered) {
    GotoRec(c, remembered);
    if (!DataErrorText.empty()) {
      // The first failure is the one reported: a text already in ErrorText is not replaced by the
      // failed return to the record.
      if (ErrorText.empty()) SetErrorText(DataErrorText);
      DataErrorText.clear();
      failed = true;
    }
  }
  if (failed) {
    if (ErrorText.empty() && !DataErrorText.empty()) {
      SetErrorText(DataErrorText);
      DataErrorText.clear();
    }
    // A partly filled index would hide statements, so after a failure there is none, and the other
    // methods test index_ for that.
    index_.reset();
  }
}

std::string TDataINavigSupp::LevelValue(std::string_view indexKey, int level) const {
  size_t p = 0;
  // The index key is in display order, so the value begins after the lengths of the positions
  // before it. ComponentValue does the same for a key in component order.
  for (int i = 1; i < level; ++i) p += Component(Order[size_t(i)]).Length;
  const uint16_t len = Component(Order[size_t(level)]).Length;
  return p < indexKey.size() ? std::string(indexKey.substr(p, len)) : std::string();
}

// The distinct values of the first display position, found by skipping
// from one value to the next rather than walking every statement; kept
// until the index changes.
const std::vector<std::string>& TDataINavigSupp::FirstLevelValues() {
  if (firstLevelValid_) return firstLevel_;
  firstLevel_.clear();
  // Marks the list as not yet copied into a component, so FillIdentLists takes it over.
  firstLevelIn_ = 0;
  const uint8_t* keyPtr = nullptr;
  uint8_t* data = nullptr;
  int32_t len = 0;
  bool ok = index_->First(1, keyPtr, data, len);
  while (ok) {
    const std::string v = LevelValue(MemKeyText(keyPtr), 1);
    firstLevel_.push_back(v);
    // With the values "01", "02" and "05", the search after "02" is for "03" and lands on "05";
    // after "05" the search for "06" finds nothing and ends the loop. An empty successor means
    // that no greater value can exist.
    const std::string next = Successor(v);
    if (next.empty()) break;
    ok = index_->SearchKey(1, next, keyPtr, data, len);
  }
  firstLevelValid_ = true;
  return firstLevel_;
}

void TDataINavigSupp::FillIdentLists(int32_t& recordNo) {
  // Stays -1 when there is no index or no statement in it.
  recordNo = -1;
  // The first level's list is kept while it is what was last built for the
  // same first component.
  const int keep = index_ && firstLevelValid_ && Count > 0 && firstLevelIn_ == Order[1] ? firstLevelIn_ : 0;
  static uint64_t stamps = 0;
  for (int i = 1; i <= Count; ++i)
    if (i != keep) {
      Component(i).Values.clear();
      // The counter is shared by all objects, so a rebuilt list gets a number not used before,
      // while the kept list retains its stamp.
      Component(i).ValuesStamp = ++stamps;
    }
  if (!keep) firstLevelIn_ = 0;
  if (!index_) return;
  const uint8_t* keyPtr = nullptr;
  uint8_t* data = nullptr;
  int32_t len = 0;
  int depth = 0;
  TIdentKeyRecord best;
  if (Count > 0) {
    // Level 1 over every statement: its distinct values. The deeper levels
    // only ever look at the statements under the requested first value,
    // which lie together in key order.
    TIdentComponent& first = Component(Order[1]);
    const std::vector<std::string>& firstLevel = FirstLevelValues();
    if (firstLevelIn_ != Order[1] || first.Values.size() != firstLevel.size()) {
      first.Values = firstLevel;
      firstLevelIn_ = Order[1];
    }
    if (!first.Values.empty() && first.Requested.empty()) first.Requested = first.Values.front();
    // A requested value that no statement has leaves depth at 0, and the first statement of the
    // index is taken below.
    bool ok = index_->SearchKey(1, first.Requested, keyPtr, data, len);
    while (ok && LevelValue(MemKeyText(keyPtr), 1) == first.Requested) {
      const std::string_view key = MemKeyText(keyPtr);
      if (depth < 1) {
        depth = 1;
        // best is the first statement that matches the request to the greatest depth so far; it is
        // replaced only when a later one matches more levels.
        best = TIdentKeyRecord::Decode(data, len);
      }
      size_t p = first.Length;
      for (int i = 2; i <= Count; ++i) {
        TIdentComponent& c = Component(Order[size_t(i)]);
        const std::string value = p < key.size() ? std::string(key.substr(p, c.Length)) : std::string();
        p += c.Length;
        // Under a fixed choice of the levels above, equal values lie side by side, so comparing
        // with the last one is enough to keep the list distinct.
        if (c.Values.empty() || c.Values.back() != value) c.Values.push_back(value);
        if (c.Requested.empty()) c.Requested = value;
        // The deeper values belong to another branch. With statements A1x, A1y, A2x and a request
        // for A, 2 and nothing, both A1 entries stop here; A2x reaches depth 3, and the lists
        // below A become {1, 2} and {x}.
        if (value != c.Requested) break;
        if (i > depth) {
          depth = i;
          best = TIdentKeyRecord::Decode(data, len);
        }
      }
      ok = index_->Next(1, keyPtr, data, len);
    }
  }
  if (depth == 0) {
    if (!index_->First(1, keyPtr, data, len)) {
      for (int i = 1; i <= Count; ++i) {
        Component(i).Shown.clear();
        Component(i).Requested.clear();
      }
      return;
    }
    best = TIdentKeyRecord::Decode(data, len);
  }
  for (int i = 1; i <= Count; ++i) {
    TIdentComponent& c = Component(i);
    c.Shown = ComponentValue(best.Key, i);
    // The request follows what was found, so the next call without a new choice returns to the
    // same statement.
    c.Requested = c.Shown;
  }
  recordNo = best.RecNo;
  // The levels below the depth reached, counted in display positions.
  for (int i = depth + 1; i <= Count; ++i) {
    TIdentComponent& c = Component(Order[size_t(i)]);
    if (c.Values.empty()) {
      // A level that no matching statement reached still offers the value shown.
      c.Values.push_back(c.Shown);
      // This single value is not the full first-level list, so it must not be kept as such next
      // time.
      if (Order[size_t(i)] == firstLevelIn_) firstLevelIn_ = 0;
    }
  }
}

void TDataINavigSupp::ClearSelection() {
  for (int i = 1; i <= Count; ++i) Component(i).Shown.clear();
}

// To be called after Order has changed. The index is sorted anew from its stored records, without
// reading the data file, and the cleared requests lead to the first statement in the new order.
int32_t TDataINavigSupp::Resort() {
  if (index_) {
    index_->DropIndex(1);
    index_->AddIndex(false, [this](const uint8_t* data, int32_t len, std::string& key, bool&) {
      key = KeyFromValues(TIdentKeyRecord::Decode(data, len));
    });
    InvalidateLists();
  }
  for (int i = 1; i <= Count; ++i) Component(i).Requested.clear();
  int32_t recordNo = -1;
  FillIdentLists(recordNo);
  return recordNo;
}

// Codes 0 to 4 leave the lists and the record number as they are; 5, 7 and 8 select by the
// requested values, and 6 sorts by the changed display order.
void TDataINavigSupp::NavigCommand(int8_t code, int32_t& recordNo) {
  switch (code) {
    case 0: case 1: case 2: case 3: case 4: return;
    case 5: case 7: case 8: FillIdentLists(recordNo); return;
    case 6: recordNo = Resort(); return;
    default: InternalErrorHalt(9453);
  }
}

std::array<std::string, kMaxIdentComponents> TDataINavigSupp::SplitKey(std::string_view key) const {
  std::array<std::string, kMaxIdentComponents> values;
  for (int i = 1; i <= Count; ++i) values[size_t(i - 1)] = ComponentValue(key, i);
  return values;
}

// The comparison is exact and FieldName is held in upper case, so Name must be too. 0 means no
// such component.
int TDataINavigSupp::ComponentByName(std::string_view name) const {
  for (int i = 1; i <= Count; ++i)
    if (Component(i).FieldName == name) return i;
  return 0;
}

std::string TDataINavigSupp::ComponentValue(std::string_view key, int i) const {
  if (i < 1 || i > Count) return {};
  const TIdentComponent& c = Component(i);
  return c.KeyOffset < key.size() ? std::string(key.substr(c.KeyOffset, c.Length)) : std::string();
}

std::string TDataINavigSupp::ListLine(std::string_view key, bool displayOrder) const {
  // Sized once: a selection builds a line per statement.
  size_t size = 0;
  // The 3 covers the equals sign and the comma with its blank.
  for (int i = 1; i <= Count; ++i) size += Component(i).FieldName.size() + Component(i).Length + 3;
  std::string line;
  line.reserve(size);
  // The key is cut from left to right, so its layout must agree with DisplayOrder. Fields A and B
  // of lengths 2 and 3 with the key "12xyz" give "A=12, B=xyz".
  size_t p = 0;
  for (int i = 1; i <= Count; ++i) {
    const TIdentComponent& c = Component(displayOrder ? Order[size_t(i)] : i);
    if (i > 1) line += ", ";
    line.append(c.FieldName).push_back('=');
    if (p < key.size()) line.append(key.substr(p, c.Length));
    p += c.Length;
  }
  return line;
}

std::string TDataINavigSupp::BuildStatementKey(TTaskRec* task, size_t maxLength) const {
  std::string key = (task ? task->Name : std::string()) + "|";
  for (int i = 1; i <= Count; ++i) key += Component(i).Shown;
  // Nothing is selected, as after ClearSelection, so the parts are taken from the task's own
  // record buffer. With a selection of "12" and "xyz" in task T the key is "T|12xyz".
  if (task && key.back() == '|') {
    ForEachIdentPart(task, [&](int, const TIdentPart& part) {
      if (part.Type == ' ') {
        std::string text = part.Name;
        if (!text.empty() && text.front() == '\'') text.erase(0, 1);
        if (!text.empty() && text.back() == '\'') text.pop_back();
        key += text;
      } else if (part.Type == 'C') {
        // A part that would reach beyond the record buffer is left out of the key.
        if (part.Offset >= 0 && size_t(part.Offset) + part.Length <= task->RecordBuffer.size())
          key.append(reinterpret_cast<const char*>(task->RecordBuffer.data() + part.Offset), part.Length);
      } else {
        ShowErrorBox(NotCharacterText(part.Name));
      }
      return true;
    });
  }
  if (key.size() > maxLength) key.resize(maxLength);
  return key;
}

bool TDataINavigSupp::IdentInEditorFields() const {
  TTaskRec* task = CurrentTask;
  if (!task || !task->FieldTable) return false;
  const int places = GetFieldPlaceCount(task);
  for (int i = 1; i <= Count; ++i) {
    bool found = false;
    for (int k = 1; k <= places && !found; ++k) {
      // DbField counts from 1, and 0 marks a place bound to no field. A component without a place
      // makes the answer false.
      const uint16_t m = PlaceAt(task, k).DbField;
      if (m >= 1 && m <= task->FieldTable->Count())
        found = Cp1250UpperStr(task->FieldTable->Fields[size_t(m - 1)].Name) == Component(i).FieldName;
    }
    if (!found) return false;
  }
  return true;
}

bool TDataINavigSupp::CheckIdentFilled() const {
  ErrorText.clear();
  for (int i = 1; i <= Count; ++i) {
    std::string v = CurrentValue(i);
    TrimBlanks(v);
    // The value must fill the whole component: blanks that TrimBlanks takes off make it too short,
    // so an all-blank value is refused.
    if (v.size() != Component(i).Length) {
      SetErrorText(Cz("Pole ") + Component(i).FieldName + Cz(" patřící do identifikátoru není řádně vyplněno !"));
      return false;
    }
  }
  return true;
}

// True also when nothing was switched, as for a number out of range or no current task, so it does
// not by itself prove that task N is current.
bool SwitchToActiveTask(int n) {
  const int count = ActiveTaskCount();
  if (n <= 0 || n == CurrentTaskNo || n > count || CurrentTaskNo < 1 || CurrentTaskNo > count || !CurrentTask)
    return true;
  TTaskRec* t = ActiveTask(n);
  if (t && t->State == kTaskMaximized)
    SwitchToMaximizedTask(n);
  else
    ChangeCurrentTask(n);
  if (!DataErrorText.empty()) {
    // The task layer's failure is moved to ErrorText and cleared, so that later checks of
    // DataErrorText do not see it again.
    SetErrorText(DataErrorText);
    DataErrorText.clear();
    return false;
  }
  return true;
}

}  // namespace qvo
