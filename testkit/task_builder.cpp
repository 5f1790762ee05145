/*
 * Collects a task's items as nodes through chained calls, then lays them out as item descriptors
 * and binary records in one block. An item's number is its place in the call order, counted from
 * 2, as Build puts a header item first. A stack of open cycles gives each new node its parent, and
 * each Cycle needs its End before Build. Build walks the nodes once for offsets, name numbers and
 * cycle strides, then counts the linked fields, and writes the records last, since the header and
 * the composite values need results of the whole walk.
 */
#include "testkit/task_builder.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace qvo::testkit {

namespace {

int SizeOf(char type, int length) {
  switch (type) {
    case 'B': return 1;
    case 'C': return length;
    case 'D': case 'I': case 'S': return 4;
    case 'O': case 'P': return 8;
    case 'R': return 6;
    case 'X': return 10;
    default: return 0;
  }
}

// The length a description gives an item: a numeric item's digit count (the
// widest its type holds unless one is asked for), a date's and a logical's
// size, a text's characters.
int ItemLength(char type, int length) {
  int widest = 0;
  switch (type) {
    case 'I': widest = 10; break;
    case 'O': widest = 16; break;
    case 'P': widest = 19; break;
    case 'R': widest = 12; break;
    case 'S': widest = 8; break;
    case 'X': widest = 20; break;
    default: return type == 'C' ? length : SizeOf(type, length);
  }
  return length > 0 ? length : widest;
}

// Must cover the highest offset Build writes for the kind, as the Put functions check no bounds.
// The default serves ')' and the skipped kinds.
int RecordSize(char kind) {
  switch (kind) {
    case 'D': case 'I': case 'M': return 145;
    case 'E': case 'N': case 'Q': case 'R': return 273;
    case 'S': return 341;
    case 'V': return 34 * 20 + 2 + 34;
    case 'C': return 116;
    default: return 20;
  }
}

// Low byte first whatever the host's order: 0x1234 is stored as 34 12.
void Put16(std::vector<uint8_t>& r, int off, uint16_t v) {
  r[off] = uint8_t(v);
  r[off + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& r, int off, int32_t v) {
  for (int i = 0; i < 4; ++i) r[off + i] = uint8_t(uint32_t(v) >> (8 * i));
}
// A length byte followed by at most max characters, so the field takes max + 1 bytes. Longer text
// is cut; after shorter text the record's zeros remain.
void PutStr(std::vector<uint8_t>& r, int off, const std::string& s, size_t max) {
  size_t n = std::min(s.size(), max);
  r[off] = uint8_t(n);
  std::copy(s.begin(), s.begin() + n, r.begin() + off + 1);
}

// Touches a to z alone, so accented code page letters keep their case.
std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

// Linked field name of a relation item: after the last '.', upper case, cut
// before '<', at most 30 characters.
std::string LinkedField(const std::string& name) {
  // For example "b.nazev<2" gives "NAZEV".
  size_t dot = name.rfind('.');
  std::string f = dot == std::string::npos ? name : name.substr(dot + 1);
  size_t lt = f.find('<');
  if (lt != std::string::npos) f.resize(lt);
  f = UpperAscii(f);
  if (f.size() > 30) f.resize(30);
  return f;
}

// Data items take their room in the value record, relation items in a separate relation buffer;
// Build keeps an offset for each.
bool IsData(char k) { return k == 'D' || k == 'I' || k == 'M'; }
bool IsRel(char k) { return k == 'E' || k == 'N' || k == 'Q' || k == 'R'; }

}  // namespace

TaskBuilder& TaskBuilder::Field(const std::string& name, char type, int length, int decimals,
                                char kind, const std::string& alias, uint16_t flags) {
  Node n;
  n.kind = kind;
  n.parent = Parent();
  n.name = name;
  n.alias = alias;
  n.type = type;
  n.length = ItemLength(type, length);
  n.decimals = decimals;
  n.flags = flags;
  nodes_.push_back(n);
  return *this;
}

TaskBuilder& TaskBuilder::Relation(char kind, const std::string& alias, const std::string& linkedName,
                                   const std::string& linkedTask, char type, int length, int decimals,
                                   uint16_t keyItem) {
  Node n;
  n.kind = kind;
  n.parent = Parent();
  n.alias = alias;
  // The linked name is kept twice: name goes into the record, linkedName is what Build counts the
  // linked fields from.
  n.name = linkedName;
  n.linkedName = linkedName;
  n.linkedTask = linkedTask;
  n.type = type;
  n.length = ItemLength(type, length);
  n.decimals = decimals;
  n.keyItem = keyItem;
  nodes_.push_back(n);
  return *this;
}

TaskBuilder& TaskBuilder::Select(const std::vector<std::string>& fields, const std::string& linkedTask,
                                 uint16_t keyItem) {
  Node n;
  n.kind = 'S';
  n.parent = Parent();
  n.selFields = fields;
  n.linkedTask = linkedTask;
  n.keyItem = keyItem;
  nodes_.push_back(n);
  return *this;
}

// Parts name items by number and are looked up only after Build's walk, so a part may refer to an
// item added later.
TaskBuilder& TaskBuilder::Composite(const std::string& name, const std::vector<VPartSpec>& parts) {
  Node n;
  n.kind = 'V';
  n.parent = Parent();
  n.name = name;
  n.parts = parts;
  nodes_.push_back(n);
  return *this;
}

TaskBuilder& TaskBuilder::Skip(char kind) {
  Node n;
  n.kind = kind;
  n.parent = Parent();
  nodes_.push_back(n);
  return *this;
}

TaskBuilder& TaskBuilder::Cycle(const std::string& start, int repetitions, int kind) {
  Node n;
  n.kind = 'C';
  n.cycleKind = kind;
  n.parent = Parent();
  n.start = start;
  n.reps = repetitions;
  nodes_.push_back(n);
  // Pushed after the node is stored, so LastItem is the counter's own number, while the counter's
  // parent is still the outer cycle.
  openCycles_.push_back(LastItem());
  return *this;
}

// The closing node has the cycle's counter as its parent and names it in closes, where Build's
// walk finds the cycle to total up.
TaskBuilder& TaskBuilder::End() {
  if (openCycles_.empty()) throw std::logic_error("TaskBuilder::End without Cycle");
  Node n;
  n.kind = ')';
  n.parent = openCycles_.back();
  n.closes = openCycles_.back();
  openCycles_.pop_back();
  nodes_.push_back(n);
  return *this;
}

void TaskBuilder::Build(TTaskDescription& out) const {
  if (!openCycles_.empty()) throw std::logic_error("TaskBuilder: cycle not closed");
  // Counts the header item too. The arrays below are indexed by item number and leave entry 0
  // unused.
  const size_t count = nodes_.size() + 1;
  auto node = [&](size_t item) -> const Node& { return nodes_[item - 2]; };

  // Simulated walk: first-repetition offsets and numbers, per-repetition
  // counts of every cycle, totals.
  std::vector<int32_t> valueOff(count + 1, -1), nameNo(count + 1, 0);
  // Items and value bytes of one repetition.
  struct PerRep { int d = 0, t = 0, s = 0, v = 0; int32_t off = 0, rel = 0; };
  // atStart holds the totals as a cycle opens, per what one repetition adds to them.
  std::vector<PerRep> per(count + 1), atStart(count + 1);
  std::vector<int> rep(count + 1, 0);
  int d = 0, t = 0, s = 0, v = 0;
  int32_t off = 4, rel = 0;
  std::vector<std::pair<int, char>> firstSeen;  // (item, kind) in first-occurrence order
  size_t pos = 2;
  while (pos <= count) {
    const Node& n = node(pos);
    if (n.kind == 'C') {
      ++rep[pos];
      if (rep[pos] == 1) atStart[pos] = {d, t, s, v, off, rel};
    } else if (n.kind == ')') {
      // Every repetition adds what the first did: the later ones are
      // counted, not walked, so that a fixture of cycles nested to a product
      // of billions is built at once.
      size_t c = n.closes;
      // With ICO (C 8) before a cycle of 3 over RADEK (I), off is 12 at the start and 16 here, so
      // one repetition takes 4 bytes; the two others bring off to 24 and d from 2 to 4. An inner
      // cycle closes first, so the outer one's share includes all its repetitions.
      per[c] = {d - atStart[c].d, t - atStart[c].t, s - atStart[c].s, v - atStart[c].v,
                off - atStart[c].off, rel - atStart[c].rel};
      // A repetition count below 1 is treated as 1 in the totals.
      const int more = std::max(node(c).reps, 1) - 1;
      d += more * per[c].d;
      t += more * per[c].t;
      s += more * per[c].s;
      v += more * per[c].v;
      off += more * per[c].off;
      rel += more * per[c].rel;
      rep[c] = 0;
    } else if (IsData(n.kind) || IsRel(n.kind)) {
      ++(IsData(n.kind) ? d : t);
      if (valueOff[pos] < 0) {
        // Data and relation items share one numbering that runs over all repetitions: in the
        // example above ICO is 1, RADEK 2, and an item after the cycle 5.
        nameNo[pos] = d + t;
        if (IsData(n.kind)) {
          valueOff[pos] = off;
        } else {
          valueOff[pos] = rel;
        }
      }
      if (IsData(n.kind)) off += SizeOf(n.type, n.length);
      else rel += std::max(SizeOf(n.type, n.length), 0);
    } else if (n.kind == 'S') {
      ++s;
      // A selection window holds no value, so its offset is 0; its number is completed after the
      // walk.
      if (valueOff[pos] < 0) { valueOff[pos] = 0; nameNo[pos] = s; }
    } else if (n.kind == 'V') {
      ++v;
      if (valueOff[pos] < 0) { valueOff[pos] = 0; nameNo[pos] = v; }
    }
    ++pos;
  }
  // S and V numbers follow D + T and S.
  for (size_t i = 2; i <= count; ++i) {
    // The totals are known only now: with d + t = 4 and s = 1, the window becomes 5 and the first
    // composite value 6.
    if (node(i).kind == 'S') nameNo[i] += d + t;
    if (node(i).kind == 'V') nameNo[i] += d + t + s;
  }
  valueEnd_ = off;
  relEnd_ = rel;

  // Linked fields: distinct (field, task) pairs in item order.
  std::vector<std::pair<std::string, std::string>> pairs;
  // Task names are compared in upper case, so "cis" and "CIS" make one pair. Just the number of
  // pairs is used, for the header.
  auto addPair = [&](const std::string& f, const std::string& task) {
    std::pair<std::string, std::string> p{f, UpperAscii(task)};
    if (std::find(pairs.begin(), pairs.end(), p) == pairs.end()) pairs.push_back(p);
  };
  for (size_t i = 2; i <= count; ++i) {
    const Node& n = node(i);
    if (IsRel(n.kind)) addPair(LinkedField(n.linkedName), n.linkedTask);
    if (n.kind == 'S')
      for (const auto& f : n.selFields) addPair(UpperAscii(f), n.linkedTask);
  }

  out.Items.clear();
  out.Blocks.assign(1, {});
  out.Counters.clear();
  out.Bindings.clear();
  out.Pos = 0;
  std::vector<uint8_t>& block = out.Blocks[0];
  // Records lie end to end in item order: the header at 0, a first data item at 20, the item after
  // it at 165.
  auto addRecord = [&](char kind, uint16_t parent, const std::vector<uint8_t>& rec) {
    TDescrItem it;
    it.Kind = kind;
    it.Parent = parent;
    it.Block = 1;
    it.Offset = int32_t(block.size());
    block.insert(block.end(), rec.begin(), rec.end());
    out.Items.push_back(it);
  };

  // The counts cover all repetitions, and each is stored as its low 16 bits.
  std::vector<uint8_t> head(20, 0);
  Put16(head, itemoff::kCountS, uint16_t(s));
  Put16(head, itemoff::kCountV, uint16_t(v));
  Put16(head, itemoff::kCountL, uint16_t(pairs.size()));
  Put16(head, itemoff::kCountD, uint16_t(d));
  Put16(head, itemoff::kCountT, uint16_t(t));
  addRecord('*', 0, head);

  for (size_t i = 2; i <= count; ++i) {
    const Node& n = node(i);
    std::vector<uint8_t> r(RecordSize(n.kind), 0);
    if (IsData(n.kind) || IsRel(n.kind)) {
      Put16(r, itemoff::kNameNo, uint16_t(nameNo[i]));
      if (IsData(n.kind)) Put16(r, itemoff::kFlags, n.flags);
      Put32(r, 4, 1);  // the element-number pointer is present
      Put16(r, itemoff::kFieldText, uint16_t(i));
      Put32(r, itemoff::kValueOffset, valueOff[i]);
      r[itemoff::kType] = uint8_t(n.type);
      Put16(r, itemoff::kLength, uint16_t(n.length));
      r[itemoff::kDecimals] = uint8_t(n.decimals);
      PutStr(r, itemoff::kAlias, n.alias, 30);
      PutStr(r, itemoff::kName, n.name, 77);
      if (IsRel(n.kind)) {
        Put16(r, itemoff::kLinkTask, 1);
        r[itemoff::kIndexNo] = 1;
        Put16(r, itemoff::kKeyItem, n.keyItem);
        PutStr(r, itemoff::kLinkTaskName, n.linkedTask, 17);
        r[itemoff::kIndexByNumber] = 1;
      }
    } else if (n.kind == 'S') {
      Put16(r, itemoff::kNameNo, uint16_t(nameNo[i]));
      Put16(r, itemoff::kSLinkTask, 1);
      r[itemoff::kSIndex1No] = 1;
      Put16(r, itemoff::kSKeyItem, n.keyItem);
      for (size_t j = 0; j < n.selFields.size() && j < 4; ++j)
        PutStr(r, itemoff::kSSelField[j], n.selFields[j], 42);
      PutStr(r, itemoff::kSLinkTaskName, n.linkedTask, 17);
      r[itemoff::kSByNumber] = 1;
    } else if (n.kind == 'V') {
      Put16(r, itemoff::kNameNo, uint16_t(nameNo[i]));
      PutStr(r, itemoff::kVName, n.name, 28);
      for (size_t j = 0; j < n.parts.size() && j < 20; ++j) {
        const int base = itemoff::VPart(int(j + 1));
        const VPartSpec& p = n.parts[j];
        Put16(r, base + itemoff::kVPartItem, p.item);
        // A part takes its item's first-repetition offset. Number 0, or one beyond the last item,
        // makes it a text of its own.
        if (p.item != 0 && p.item <= count) {
          Put32(r, base + itemoff::kVPartOffset, valueOff[p.item]);
        } else {
          Put32(r, base + 6, 1);  // points to its own text
          PutStr(r, base + itemoff::kVPartText, p.text, 20);
        }
      }
    } else if (n.kind == 'C') {
      PutStr(r, itemoff::kCStart, n.start, 12);
      PutStr(r, itemoff::kCCurrent, n.start, 12);
      Put16(r, itemoff::kCRepetitions, uint16_t(n.reps));
      // The strides are what one repetition adds to each buffer: RADEK, first at 12 with a stride
      // of 4, has its third value at 20.
      Put32(r, itemoff::kCRecStride, per[i].off);
      Put32(r, itemoff::kCRelStride, per[i].rel);
      Put16(r, itemoff::kCPerD, uint16_t(per[i].d));
      Put16(r, itemoff::kCPerT, uint16_t(per[i].t));
      Put16(r, itemoff::kCPerS, uint16_t(per[i].s));
      Put16(r, itemoff::kCPerV, uint16_t(per[i].v));
      r[itemoff::kCCycleKind] = uint8_t(n.cycleKind);
      TCounterEntry e;
      e.Item = uint16_t(i);
      out.Counters.push_back(e);
    }
    addRecord(n.kind, n.parent, r);
  }
}

}  // namespace qvo::testkit
