/*
 * Packs the editor's find and replace parameters into one byte block and unpacks them. The writer
 * sizes every entry first, drops history entries until the block fits, then appends the fields.
 * The reader takes them in the same order through a bounds-checked cursor. The block carries no
 * version or field tags, so both sides must change together.
 */
#include "common/findrepl.h"

#include <algorithm>

#include "common/failure.h"
#include "platform/lebytes.h"

namespace qvo {

namespace {

// The cut has to come before the length is written, because the length must fit in one byte.
void PutShort(std::string& out, std::string_view s) {
  s = CutToShortString(s);
  out += static_cast<char>(s.size());
  out.append(s);
}

// Must count exactly what PutShort appends, or the size limit below is wrong: 3 characters take 4
// bytes, 300 take 256.
size_t EntrySize(const std::string& s) { return 1 + std::min(s.size(), kMaxShortString); }

// A cursor over the block. pos_ never passes the end, so the unsigned d_.size() - pos_ cannot
// wrap. A failed read may leave the cursor moved and the output partly filled, so the caller must
// drop the whole result.
class Reader {
 public:
  explicit Reader(std::string_view d) : d_(d) {}
  bool Byte(uint8_t& b) {
    if (pos_ >= d_.size()) return false;
    b = static_cast<uint8_t>(d_[pos_++]);
    return true;
  }
  bool Short(std::string& s) {
    uint8_t n;
    if (!Byte(n) || d_.size() - pos_ < n) return false;
    s.assign(d_.substr(pos_, n));
    pos_ += n;
    return true;
  }
  bool I32(int32_t& v) {
    if (d_.size() - pos_ < 4) return false;
    v = static_cast<int32_t>(platform::LeGetU32(d_.data() + pos_));
    pos_ += 4;
    return true;
  }
  bool List(std::vector<std::string>& out) {
    int32_t n;
    if (!I32(n)) return false;
    // A count of zero or less is an empty history.
    if (n <= 0) return true;
    // Every entry takes at least one byte: a count beyond the rest is damage.
    if (static_cast<size_t>(n) > d_.size() - pos_) return false;
    for (int32_t i = 0; i < n; ++i) {
      std::string s;
      if (!Short(s)) return false;
      out.push_back(std::move(s));
    }
    return true;
  }
  bool AtEnd() const { return pos_ == d_.size(); }

 private:
  std::string_view d_;
  size_t pos_ = 0;
};

}  // namespace

std::string WriteFindReplBlock(const TFindReplDlgParam& p) {
  // Histories have no limit of their own; drop their oldest entries until the
  // whole block fits what the reader accepts.
  size_t fixed = 2 + EntrySize(p.findText) + EntrySize(p.replaceText) + 8;
  size_t findCount = p.findHistory.size(), replCount = p.replaceHistory.size();
  size_t findBytes = 0, replBytes = 0;
  for (const auto& s : p.findHistory) findBytes += EntrySize(s);
  for (const auto& s : p.replaceHistory) replBytes += EntrySize(s);
  // Ends before both histories run out, since the fixed part is at most 2 + 256 + 256 + 8 = 522
  // bytes. The larger history gives up its last entry: with 40000 and 30000 bytes, find entries go
  // first.
  while (fixed + findBytes + replBytes > kFindReplBlockMax) {
    if (findBytes >= replBytes && findCount > 0)
      findBytes -= EntrySize(p.findHistory[--findCount]);
    else
      replBytes -= EntrySize(p.replaceHistory[--replCount]);
  }
  std::string out;
  out.reserve(fixed + findBytes + replBytes);
  out += static_cast<char>(p.options);
  out += static_cast<char>(p.findOnly ? 1 : 0);
  PutShort(out, p.findText);
  PutShort(out, p.replaceText);
  platform::LeAppendU32(out, static_cast<uint32_t>(findCount));
  for (size_t i = 0; i < findCount; ++i) PutShort(out, p.findHistory[i]);
  platform::LeAppendU32(out, static_cast<uint32_t>(replCount));
  for (size_t i = 0; i < replCount; ++i) PutShort(out, p.replaceHistory[i]);
  return out;
}

bool ReadFindReplBlock(TFindReplDlgParam& p, std::string_view data) {
  p.Reset();
  Reader r(data);
  uint8_t flag = 0;
  bool ok = r.Byte(p.options) && r.Byte(flag) && r.Short(p.findText) && r.Short(p.replaceText) &&
            r.List(p.findHistory) && r.List(p.replaceHistory) && r.AtEnd();
  // Fields read before the failure are already in p, so they are cleared again.
  if (!ok) {
    p.Reset();
    return false;
  }
  p.findOnly = flag != 0;
  return true;
}

TFindReplDlgParam& EditorFindReplParams() {
  static TFindReplDlgParam param;
  return param;
}

}  // namespace qvo
