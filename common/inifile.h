// The program's ini file and the profile-string rules it is read and written
// with: sections and keys compare case-insensitively (code page 1250 aware),
// the first of duplicate sections or keys counts, values are trimmed and lose
// one pair of surrounding quotes; writes take at most 255 characters in each
// argument, reads give what the file holds. Content is
// code page 1250 with CR LF line ends (LF alone is accepted). A write
// rewrites the whole file through a temporary file renamed over the old one.
#pragma once
#include <string>
#include <string_view>

namespace qvo {

// The program file's name without folder and extension; the ini file is
// this name with ".ini".
extern std::string ProgramFileName;  // "qvo32" until the start-up sets it

// The ini file: in UserFolder, or in ProgramFolder while UserFolder is
// empty. Empty when neither folder is known (then writes fail and reads give
// the default).
std::string IniFilePath();

// Writes one key; false when the file cannot be written or an argument would
// break the file's structure (line breaks, '=' in a key, ']' in a section,
// an empty section or key, an argument longer than 255 characters); a value
// with blanks at an end or a pair of quotes around it is written quoted, so
// that it reads back as given.
bool IniWriteKey(std::string_view section, std::string_view key, std::string_view value);

// Reads one key into Value; Default (without trailing blanks) when the key
// or the file is missing.
void IniReadKey(std::string_view section, std::string_view key, std::string_view defaultValue,
                std::string& value);
inline std::string IniReadKey(std::string_view section, std::string_view key,
                              std::string_view defaultValue) {
  std::string v;
  IniReadKey(section, key, defaultValue, v);
  return v;
}

// The key as a decimal integer; Default when it is missing or not a decimal
// integer that fits 32 bits.
int IniReadInt(std::string_view section, std::string_view key, int defaultValue);

// The same rules for any ini file (internal code page 1250 path; the file is
// found case-insensitively).
bool ProfileRead(const std::string& path, std::string_view section, std::string_view key,
                 std::string& value);  // true when the key exists
bool ProfileWrite(const std::string& path, std::string_view section, std::string_view key,
                  std::string_view value);
// ProfileRead telling a key that is not there (nor its file, or a file this
// user may not read) from a file that failed while it was read, which may
// hold the key.
enum class TProfileLookup { Found, Absent, Unreadable };
TProfileLookup ProfileLookup(const std::string& path, std::string_view section, std::string_view key,
                             std::string& value);

// The text of one ini file in memory, kept as it will be written (CR LF
// after every line). Lines that are not touched are kept as they were.
class IniText {
 public:
  IniText() = default;
  // Taken by value: a caller's text it may keep is moved in, not copied.
  explicit IniText(std::string content);

  // True when the key exists; Value receives it trimmed and unquoted.
  bool Get(std::string_view section, std::string_view key, std::string& value) const;
  // Sets the key, adding the section at the end and the key at the end of its
  // section when missing. False (nothing changed) for arguments that would
  // break the structure or are longer than 255 characters.
  bool Set(std::string_view section, std::string_view key, std::string_view value);
  // The whole text with CR LF line ends.
  const std::string& Serialize() const { return text_; }

 private:
  std::string text_;
};

}  // namespace qvo
