// Running independent checkers (Python scripts, system tools) from tests.
#pragma once
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qvo::testkit {

// Runs argv (no shell) and returns its exit code; stdout goes to *out when given.
int RunProcess(const std::vector<std::string>& argv, std::string* out = nullptr,
               const std::string& stdinData = "");

// Runs nm with Argv (its options, then the file) and gives the names of the
// symbols it lists; its exit code (its output in *Out when given).
int NmSymbols(const std::vector<std::string>& argv, std::set<std::string>& names, std::string* out = nullptr);

// The Python interpreter of the checks: $QVO_PYTHON when set, else the one
// the build chose (the system's /usr/bin/python3 where it exists, so that
// Debian's python3-* modules are there).
std::string PythonExecutable();

// Runs PythonExecutable() with the script text given inline and the arguments.
int RunPython(const std::string& scriptText, const std::vector<std::string>& args,
              std::string* out = nullptr, const std::string& stdinData = "");

// A fresh private folder for one test, removed by the destructor. Ends in '/'.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

std::string ReadWholeFile(const std::string& path);
// Every path below Folder, sorted, one line each: "D dir", "L link" or
// "F file bytes" (with the file's contents).
std::string Listing(const std::string& folder);
void WriteWholeFile(const std::string& path, const std::string& data);
// Descriptors of this process that lead to files below Folder.
int OpenFdsUnder(const std::string& folder);

// Runs Action while every write past Bytes into a file fails with EFBIG, as
// on a full disk (RLIMIT_FSIZE, SIGXFSZ ignored; both restored after).
void WithFileSizeLimit(size_t bytes, const std::function<void()>& action);

}  // namespace qvo::testkit
