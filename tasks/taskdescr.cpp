/*
 * Reads fields out of a task's raw item records and checks the item table. The readers all go
 * through RecordAt, which turns an item number and offset into an address inside a value block, or
 * nullptr, so a bad position yields zero or an empty string. Validate uses the same helper to test
 * each record against the size its kind needs.
 */
#include "tasks/taskdescr.h"

#include <algorithm>

#include "common/failure.h"
#include "platform/cp1250.h"

namespace qvo {

int ItemRecordMinSize(char kind) {
  switch (kind) {
    case 'D':
    case 'I':
    case 'M': return 145;
    case 'E':
    case 'N':
    case 'Q':
    case 'R': return 273;
    case 'S': return 341;
    // The last part starts at 34 * 20 + 2 = 682, so the record needs 716 bytes.
    case 'V': return itemoff::VPart(itemoff::kVParts) + itemoff::kVPartSize;
    case 'C': return 116;
    default: return 0;
  }
}

void TTaskDescription::Clear() {
  Items.clear();
  Blocks.clear();
  Counters.clear();
  Bindings.clear();
  Pos = 0;
}

void TTaskDescription::PrepareBindings() {
  Bindings.assign(Items.size(), TItemBinding());
  // The 32-bit index lets the loop end even with 65535 items, where a uint16_t would wrap to 0.
  for (uint32_t n = 1; n <= Count(); ++n) {
    if (Item(n).Kind == 'C') Binding(n).CounterValue = RecStr(n, itemoff::kCCurrent, 12);
  }
}

namespace {
const uint8_t* RecordAt(const TTaskDescription& d, uint16_t n, int off, int width) {
  if (n < 1 || n > d.Count() || off < 0) return nullptr;
  const TDescrItem& it = d.Item(n);
  if (it.Block < 1 || it.Block > d.Blocks.size() || it.Offset < 0) return nullptr;
  const auto& b = d.Blocks[it.Block - 1];
  // Summed in 64 bits so that a large Offset cannot overflow before the range test.
  int64_t start = int64_t(it.Offset) + off;
  if (start + width > int64_t(b.size())) return nullptr;
  return b.data() + start;
}
}  // namespace

uint8_t TTaskDescription::RecByte(uint16_t n, int off) const {
  const uint8_t* p = RecordAt(*this, n, off, 1);
  return p ? p[0] : 0;
}

uint16_t TTaskDescription::RecWord(uint16_t n, int off) const {
  const uint8_t* p = RecordAt(*this, n, off, 2);
  return p ? uint16_t(p[0] | (p[1] << 8)) : 0;
}

int32_t TTaskDescription::RecLong(uint16_t n, int off) const {
  const uint8_t* p = RecordAt(*this, n, off, 4);
  if (!p) return 0;
  return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                 (uint32_t(p[3]) << 24));
}

std::string TTaskDescription::RecStr(uint16_t n, int off, size_t max) const {
  const uint8_t* p = RecordAt(*this, n, off, 1);
  if (!p) return {};
  // A stored length of 20 with max 12 gives 12 characters; if those run past the block, the result
  // is empty, not partial.
  size_t len = std::min<size_t>(p[0], max);
  const uint8_t* s = RecordAt(*this, n, off, int(1 + len));
  if (!s) return {};
  return std::string(reinterpret_cast<const char*>(s + 1), len);
}

bool TTaskDescription::Validate(std::string_view what) const {
  auto bad = [&](uint16_t n) {
    SetDataErrorText(Cz("Poškozený popis věty ") + std::string(what) + Cz(" (položka ") +
                     std::to_string(n) + ")");
    return false;
  };
  for (uint32_t n = 1; n <= Count(); ++n) {
    const TDescrItem& it = Item(n);
    int need = ItemRecordMinSize(it.Kind);
    // Item 1 also carries the counts, whatever its kind; a word at kCountT (18) ends at 20.
    if (n == 1) need = std::max(need, 20);
    if (need > 0 && !RecordAt(*this, n, 0, need)) return bad(n);
    // Parent 0 means no enclosing item. Requiring a smaller number makes every walk up the parents
    // end, and keeps Item(it.Parent) below in range.
    if (it.Parent >= n) return bad(n);  // enclosing items come first
    if (std::string_view("DIMENQRSVC)*GTX").find(it.Kind) == std::string_view::npos) return bad(n);
    if (it.Kind == ')' && (it.Parent == 0 || Item(it.Parent).Kind != 'C')) return bad(n);
  }
  for (const TCounterEntry& c : Counters)
    if (c.Item < 1 || c.Item > Count() || Item(c.Item).Kind != 'C') return bad(c.Item);
  return true;
}

}  // namespace qvo
