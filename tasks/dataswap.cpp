#include "tasks/dataswap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/failure.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/killpoint.h"

namespace qvo {

const char* const kDataSwapRecordName = "TOSKDATA.SWP";

namespace {

constexpr const char kRecordHead[] = "TOSKSWAP 1";
constexpr const char kRecordEnd[] = "END";

bool Running = false;
std::vector<std::string> Files;

std::string RecordPath() { return UserFolder + kDataSwapRecordName; }

bool OsExists(const std::string& path) {
  struct stat st;
  return ::lstat(platform::PathToOs(path).c_str(), &st) == 0;
}

void Fail(const std::string& what, const std::string& path) {
  SetDataErrorText(what + path + " (" + std::to_string(errno) + ")");
}

// Removes Path; one that is not there is no failure, any other is told with What.
bool RemoveFile(const std::string& path, const std::string& what) {
  if (::unlink(platform::PathToOs(path).c_str()) != 0 && errno != ENOENT) {
    Fail(what, path);
    return false;
  }
  return true;
}

// Paths of a record; false when the record is not whole (it is written in
// one rename, so only a foreign file can be torn).
bool ParseRecord(const std::string& text, std::vector<std::string>& files) {
  files.clear();
  size_t at = 0;
  bool head = false, end = false;
  while (at < text.size()) {
    size_t eol = text.find('\n', at);
    if (eol == std::string::npos) eol = text.size();
    std::string line = text.substr(at, eol - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = eol + 1;
    if (!head) {
      if (line != kRecordHead) return false;
      head = true;
    } else if (line == kRecordEnd) {
      end = true;
      break;
    } else if (!line.empty()) {
      files.push_back(line);
    }
  }
  return head && end;
}

// Puts File + ".old" back in File's place when it is there.
bool PutBack(const std::string& file) {
  const std::string old = file + ".old";
  if (!OsExists(old)) return true;
  if (!RemoveFile(file, Cz("Nelze zrušit nová data "))) return false;
  if (!platform::RenameNoReplace(old, file)) {
    Fail(Cz("Nelze vrátit původní data "), old);
    return false;
  }
  platform::SyncParentFolder(file);
  return true;
}

bool RemoveRecord() {
  if (!RemoveFile(RecordPath(), Cz("Nelze zrušit záznam o výměně dat "))) return false;
  platform::SyncParentFolder(RecordPath());
  return true;
}

}  // namespace

bool BeginDataSwap(const std::vector<std::string>& files) {
  // An old file that an earlier swap left after its commit must not be taken
  // for this swap's: it goes before the record names it.
  for (const std::string& f : files) {
    const std::string old = f + ".old";
    if (!RemoveFile(old, Cz("Nelze zrušit "))) return false;
  }
  if (!files.empty()) platform::SyncParentFolder(files.front());
  std::string text = std::string(kRecordHead) + "\r\n";
  for (const std::string& f : files) text += f + "\r\n";
  text += std::string(kRecordEnd) + "\r\n";
  if (!platform::ReplaceFileContents(RecordPath(), text)) {
    Fail(Cz("Nelze zapsat záznam o výměně dat "), RecordPath());
    return false;
  }
  Files = files;
  Running = true;
  platform::KillPoint("swap-record");
  return true;
}

bool SetAsideDataFile(const std::string& file) {
  const std::string old = file + ".old";
  if (!OsExists(file)) return true;
  if (!RemoveFile(old, Cz("Nelze zrušit "))) return false;
  if (!platform::RenameNoReplace(file, old)) {
    Fail(Cz("Nelze přejmenovat na .old "), file);
    return false;
  }
  platform::SyncParentFolder(file);
  platform::KillPoint("set-aside");
  return true;
}

bool SyncDataFile(const std::string& file) {
  const int fd = ::open(platform::PathToOs(file).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Fail(Cz("Nelze otevřít "), file);
    return false;
  }
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  if (!ok) Fail(Cz("Nelze uložit "), file);
  ::close(fd);
  if (ok) platform::SyncParentFolder(file);
  return ok;
}

bool CommitDataSwap() {
  if (!RemoveRecord()) return false;
  Running = false;
  platform::KillPoint("commit");
  // The old files are no longer wanted; one that stays is harmless.
  for (const std::string& f : Files) ::unlink(platform::PathToOs(f + ".old").c_str());
  if (!Files.empty()) platform::SyncParentFolder(Files.front());
  Files.clear();
  return true;
}

bool RollBackDataSwap() {
  bool ok = true;
  for (const std::string& f : Files) ok = PutBack(f) && ok;
  if (!ok || !RemoveRecord()) return false;
  Running = false;
  Files.clear();
  return true;
}

bool DataSwapRunning() { return Running; }

bool RecoverDataSwap() {
  if (Running || UserFolder.empty()) return true;
  const std::string record = RecordPath();
  if (!OsExists(record)) return true;
  std::string text;
  {
    const int fd = ::open(platform::PathToOs(record).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      Fail(Cz("Nelze číst záznam o výměně dat "), record);
      return false;
    }
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, size_t(n));
    ::close(fd);
  }
  std::vector<std::string> files;
  if (!ParseRecord(text, files)) {
    SetDataErrorText(Cz("Záznam o výměně dat ") + record + Cz(" je poškozen, data úloh nelze otevřít."));
    return false;
  }
  bool ok = true;
  for (const std::string& f : files) ok = PutBack(f) && ok;
  return ok && RemoveRecord();
}

void ResetDataSwapState() {
  Running = false;
  Files.clear();
}

}  // namespace qvo
