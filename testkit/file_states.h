// The states a file of the user folder can be in when a command meets it,
// for the tests that run commands over every state: read-only, missing, cut
// short, named in another letter case, a folder in its place.
#pragma once
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testkit/process.h"

namespace qvo::testkit {

struct FileState {
  const char* name;
  // Puts the file (an OS path) into the state; false when it cannot.
  std::function<bool(const std::string& file)> apply;
};

// The name in capitals and in small letters.
inline std::string UpperName(std::string name) {
  for (char& ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return name;
}
inline std::string LowerName(std::string name) {
  for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return name;
}

// The file renamed to its name in the other letter case (capitals for a
// name in small letters, small letters otherwise); the new OS path.
inline std::string OtherCase(const std::string& file) {
  const std::filesystem::path p = file;
  const std::string name = p.filename().string();
  const std::string other = name == LowerName(name) ? UpperName(name) : LowerName(name);
  std::filesystem::rename(p, p.parent_path() / other);
  return (p.parent_path() / other).string();
}

// Gives every file and folder below Folder (and Folder) its rights back.
inline void MakeWritable(const std::string& folder) {
  std::error_code ec;
  ::chmod(folder.c_str(), 0755);
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       it != std::filesystem::recursive_directory_iterator(); ++it)
    ::chmod(it->path().c_str(), it->is_directory() ? 0755 : 0644);
}

// The states of one file that exists already.
inline std::vector<FileState> FileStates() {
  namespace fs = std::filesystem;
  return {
      {"as written", [](const std::string&) { return true; }},
      {"missing", [](const std::string& f) { return fs::remove(f); }},
      {"read-only", [](const std::string& f) { return ::chmod(f.c_str(), 0444) == 0; }},
      {"cut short",
       [](const std::string& f) {
         std::string bytes = ReadWholeFile(f);
         if (bytes.size() < 2) return false;
         bytes.resize(bytes.size() / 2 + 1);
         WriteWholeFile(f, bytes);
         return true;
       }},
      {"another letter case", [](const std::string& f) { return !OtherCase(f).empty(); }},
      {"another letter case, read-only",
       [](const std::string& f) { return ::chmod(OtherCase(f).c_str(), 0444) == 0; }},
      {"a folder in its place",
       [](const std::string& f) {
         fs::remove(f);
         fs::create_directories(f);
         WriteWholeFile(f + "/x", "x");
         return true;
       }},
  };
}

}  // namespace qvo::testkit
