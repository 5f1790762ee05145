#include "platform/textname.h"

#include <algorithm>
#include <vector>

namespace qvo {

namespace {
constexpr char kEllipsis = '\x85';  // "…" in code page 1250
// Bytes a shortened name keeps at least, so that it still says something.
constexpr size_t kLeastName = 24;

// A text split at its marks: words as they stand, names without their marks
// and with their own '~' single.
struct Piece {
  bool name = false;
  std::string text;
};

std::vector<Piece> SplitAtMarks(std::string_view text) {
  std::vector<Piece> pieces;
  std::string words, name;
  bool inName = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool doubled = c == '~' && i + 1 < text.size() && text[i + 1] == '~';
    if (c != '~') {
      (inName ? name : words) += c;
    } else if (doubled) {
      if (inName) {
        name += '~';
      } else {
        words += "~~";
      }
      ++i;
    } else if (!inName) {
      pieces.push_back({false, std::move(words)});
      words.clear();
      inName = true;
    } else {
      pieces.push_back({true, std::move(name)});
      name.clear();
      inName = false;
    }
  }
  // A mark left open: its rest is kept as words.
  if (inName) words += "~" + PlainText(name);
  pieces.push_back({false, std::move(words)});
  return pieces;
}

std::string Marked(std::string_view name) { return "~" + PlainText(name) + "~"; }

std::string Joined(const std::vector<Piece>& pieces) {
  std::string out;
  for (const Piece& p : pieces) out += p.name ? Marked(p.text) : p.text;
  return out;
}
}  // namespace

std::string ShortenedName(std::string_view name, size_t room) {
  if (name.size() <= room) return std::string(name);
  if (room == 0) return {};
  if (room == 1) return std::string(1, kEllipsis);
  // The first folder ("/home/"), when the file name still fits after it.
  const size_t slash = name.size() > 1 ? name.find('/', 1) : std::string_view::npos;
  const size_t last = name.rfind('/');
  size_t head = slash == std::string_view::npos ? 0 : slash + 1;
  const size_t file = last == std::string_view::npos ? name.size() : name.size() - last;
  if (head + 1 + file > room) head = 0;
  const size_t tail = room - head - 1;
  return std::string(name.substr(0, head)) + kEllipsis + std::string(name.substr(name.size() - tail));
}

std::string PlainText(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '~') out += '~';
  }
  return out;
}

std::string FitShortText(std::string_view text) {
  if (text.size() <= kShortTextMost) return std::string(text);
  std::vector<Piece> pieces = SplitAtMarks(text);
  size_t total = Joined(pieces).size();
  // The longest names give way first.
  std::vector<size_t> names;
  for (size_t k = 0; k < pieces.size(); ++k)
    if (pieces[k].name) names.push_back(k);
  std::stable_sort(names.begin(), names.end(),
                   [&](size_t a, size_t b) { return pieces[a].text.size() > pieces[b].text.size(); });
  for (size_t k : names) {
    if (total <= kShortTextMost) break;
    const std::string& name = pieces[k].text;
    const size_t shown = Marked(name).size();
    if (name.size() <= kLeastName) continue;
    const size_t excess = total - kShortTextMost;
    size_t room = name.size() > excess + kLeastName ? name.size() - excess : kLeastName;
    std::string shorter = ShortenedName(name, room);
    // A name's own '~' takes two bytes in the text.
    while (room > kLeastName && Marked(shorter).size() + excess > shown) shorter = ShortenedName(name, --room);
    total = total - shown + Marked(shorter).size();
    pieces[k].text = std::move(shorter);
  }
  std::string out = Joined(pieces);
  if (out.size() <= kShortTextMost) return out;
  // Cut at 255 bytes, but not between the two '~' of a doubled one.
  size_t i = 0;
  while (i < kShortTextMost) i += out[i] == '~' && out[i + 1] == '~' ? 2 : 1;
  out.resize(i > kShortTextMost ? kShortTextMost - 1 : kShortTextMost);
  return out;
}

std::string ShownText(std::string_view text) { return WithoutMarks(FitShortText(text)); }

std::string WithoutMarks(std::string_view fitted) {
  std::string shown;
  for (size_t i = 0; i < fitted.size(); ++i) {
    if (fitted[i] != '~') {
      shown += fitted[i];
    } else if (i + 1 < fitted.size() && fitted[i + 1] == '~') {
      shown += '~';
      ++i;
    }
  }
  return shown;
}

std::string NamedText(std::string_view before, std::string_view name, std::string_view after) {
  // An empty name has nothing to mark: its two marks would read as a '~'.
  if (name.empty()) return FitShortText(std::string(before) + std::string(after));
  // A name of '~' alone cannot be marked: its marks and its doubled '~'
  // would read as doubled '~' of the words, one more than the name holds.
  // It goes in as words, shown as it is (a text too long is cut at its end).
  if (name.find_first_not_of('~') == std::string_view::npos)
    return FitShortText(std::string(before) + PlainText(name) + std::string(after));
  return FitShortText(std::string(before) + Marked(name) + std::string(after));
}

}  // namespace qvo
