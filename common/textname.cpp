#include "common/textname.h"

#include "common/failure.h"

namespace qvo {

namespace {
constexpr char kEllipsis = '\x85';  // "…" in code page 1250
// Bytes a shortened name keeps at least, so that it still says something.
constexpr size_t kLeastName = 24;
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

std::string BoxName(std::string_view name) {
  std::string out;
  for (char c : name) {
    out += c;
    if (c == '~') out += '~';
  }
  return out;
}

std::string TextWithName(std::string_view before, std::string_view name, std::string_view after) {
  const size_t words = before.size() + after.size();
  if (words + name.size() <= kMaxShortString) return std::string(before) + std::string(name) + std::string(after);
  if (words + kLeastName > kMaxShortString)
    return std::string(CutToShortString(std::string(before) + std::string(name) + std::string(after)));
  return std::string(before) + ShortenedName(name, kMaxShortString - words) + std::string(after);
}

}  // namespace qvo
