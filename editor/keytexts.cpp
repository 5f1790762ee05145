/*
 * Reads the texts of keys F3 to F10 from "key:text" lines into eight slots, F3 first.
 * ReadKeyTextFile loads the bytes and hands them to ParseKeyTexts, which skips lines it cannot use
 * instead of failing. LowerKeyFileName makes a lower-case file name from a task name.
 */
#include "editor/keytexts.h"

#include <cstdio>

#include "common/failure.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/files.h"

namespace qvo {

std::array<std::string, 8> ParseKeyTexts(std::string_view text) {
  std::array<std::string, 8> keys;
  int withColon = 0;
  size_t pos = 0;
  while (pos < text.size() && withColon < 9) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end;
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    // Counted even if the key is refused below, so nothing after the ninth line with a colon is
    // looked at.
    ++withColon;
    std::string key;
    for (const char c : line.substr(0, colon)) {
      if (c == ' ' || c == '\t') continue;
      key += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    if (key.size() < 2 || key.size() > 3 || key[0] != 'F') continue;
    int n = 0;
    for (size_t i = 1; i < key.size(); ++i) {
      // The -100 keeps n negative whatever follows, so the range test refuses the key: "F1A" ends
      // at -983.
      if (key[i] < '0' || key[i] > '9') n = -100;
      n = n * 10 + (key[i] - '0');
    }
    if (n < 3 || n > 10) continue;
    // A later line for the same key replaces the earlier one.
    keys[size_t(n - 3)] = std::string(line.substr(colon + 1, 255));
  }
  return keys;
}

std::string LowerKeyFileName(std::string_view taskName) {
  std::string s(taskName);
  s += ".mkt";
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

bool ReadKeyTextFile(const std::string& path, std::array<std::string, 8>& texts) {
  const std::string resolved = platform::ResolvePath(path);
  std::FILE* f = std::fopen(platform::PathToOs(resolved).c_str(), "rb");
  // Append mode creates a missing file empty and does not truncate an existing one.
  if (!f) f = std::fopen(platform::PathToOs(path).c_str(), "a+b");
  if (!f && !platform::FileExists(resolved)) {
    // No file yet in a folder the program may not write: there are no key
    // texts, and the editor opens without them.
    texts = {};
    return true;
  }
  if (!f) {
    SetDataErrorText(NamedText(Cz("Chyba při otevírání souboru "), path, ""));
    return false;
  }
  std::string text;
  char block[4096];
  size_t got;
  // The texts come from the first lines; a huge file is not read whole.
  while (text.size() < (1u << 20) && (got = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, got);
  std::fclose(f);
  texts = ParseKeyTexts(text);
  return true;
}

}  // namespace qvo
