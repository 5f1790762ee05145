#include "tasks/dataswap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/failure.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/killpoint.h"

namespace qvo {

const char* const kDataSwapRecordName = "TOSKDATA.SWP";

namespace {

constexpr const char kRecordHead[] = "TOSKSWAP 1";
constexpr const char kRecordEnd[] = "END";
// After the list's END, one line per file set aside so far. A reader of the
// list alone stops at END, so records with and without these lines read alike.
constexpr const char kAsideMark[] = "ASIDE ";

bool Running = false;
std::vector<std::string> Files;
std::vector<std::string> Aside;

std::string RecordPath() { return UserFolder + kDataSwapRecordName; }

bool OsExists(const std::string& path) {
  struct stat st;
  return ::lstat(platform::PathToOs(path).c_str(), &st) == 0;
}

void Fail(const std::string& what, const std::string& path) {
  const std::string code = " (" + std::to_string(errno) + ")";
  SetDataErrorText(NamedText(what, path, code));
}

// Removes Path; one that is not there is no failure, any other is told with What.
bool RemoveFile(const std::string& path, const std::string& what) {
  if (!platform::UnlinkOs(platform::PathToOs(path)) && errno != ENOENT) {
    Fail(what, path);
    return false;
  }
  return true;
}

// Paths of a record and those marked as set aside; false when the record is
// not whole (it is written in one rename, so only a foreign file can be torn).
bool ParseRecord(const std::string& text, std::vector<std::string>& files, std::vector<std::string>& aside) {
  files.clear();
  aside.clear();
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
    } else if (end) {
      if (line.rfind(kAsideMark, 0) == 0) aside.push_back(line.substr(sizeof kAsideMark - 1));
    } else if (line == kRecordEnd) {
      end = true;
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

// Writes the record of Files with the marks of Aside in one rename.
bool WriteRecord(const std::vector<std::string>& files, const std::vector<std::string>& aside) {
  std::string text = std::string(kRecordHead) + "\r\n";
  for (const std::string& f : files) text += f + "\r\n";
  text += std::string(kRecordEnd) + "\r\n";
  for (const std::string& f : aside) text += kAsideMark + f + "\r\n";
  if (!platform::ReplaceFileContents(RecordPath(), text)) {
    Fail(Cz("Nelze zapsat záznam o výměně dat "), RecordPath());
    return false;
  }
  return true;
}

// Puts back every file of Files that has its ".old"; the record then keeps
// only the marks of those still set aside, so that a later recovery does not
// miss the ".old" of a file already put back.
bool PutBackAll(const std::vector<std::string>& files, const std::vector<std::string>& aside) {
  bool ok = true;
  for (const std::string& f : files) ok = PutBack(f) && ok;
  if (ok) return true;
  const std::string text = DataErrorText;
  std::vector<std::string> left;
  for (const std::string& f : aside)
    if (OsExists(f + ".old")) left.push_back(f);
  if (left != aside) WriteRecord(files, left);
  DataErrorText = text;
  return false;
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
  if (!WriteRecord(files, {})) return false;
  Files = files;
  Aside.clear();
  Running = true;
  platform::KillPoint("swap-record");
  return true;
}

bool SetAsideDataFile(const std::string& file) {
  const std::string old = file + ".old";
  // The file may be named in another letter case: missed here, it would
  // stay beside the new files and be deleted as a stale file of their name.
  // Set aside, it takes the name every later step uses.
  const std::string disk = platform::ResolvePath(file);
  if (!OsExists(disk)) return true;
  if (!RemoveFile(old, Cz("Nelze zrušit "))) return false;
  if (!platform::RenameNoReplace(disk, old)) {
    Fail(Cz("Nelze přejmenovat na .old "), file);
    return false;
  }
  platform::SyncParentFolder(file);
  // The record marks it once the rename is on the disk: a recovery then
  // knows that the data of File are in the ".old" alone.
  if (Running) {
    std::vector<std::string> aside = Aside;
    aside.push_back(file);
    if (!WriteRecord(Files, aside)) {
      const std::string text = DataErrorText;
      if (platform::RenameNoReplace(old, file)) platform::SyncParentFolder(file);
      DataErrorText = text;
      return false;
    }
    Aside = std::move(aside);
  }
  platform::KillPoint("set-aside");
  return true;
}

bool PutBackDataFile(const std::string& file) {
  if (Running) {
    std::vector<std::string> aside;
    for (const std::string& f : Aside)
      if (f != file) aside.push_back(f);
    if (aside != Aside && !WriteRecord(Files, aside)) return false;
    Aside = std::move(aside);
  }
  return PutBack(file);
}

bool SyncDataFile(const std::string& file) {
  const int fd = platform::OpenOs(platform::PathToOs(file), O_RDONLY | O_CLOEXEC);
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
  Aside.clear();
  return true;
}

bool RollBackDataSwap() {
  if (!PutBackAll(Files, Aside) || !RemoveRecord()) return false;
  Running = false;
  Files.clear();
  Aside.clear();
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
  std::vector<std::string> files, aside;
  if (!ParseRecord(text, files, aside)) {
    SetDataErrorText(NamedText(Cz("Záznam o výměně dat "), record, Cz(" je poškozen, data úloh nelze otevřít.")));
    return false;
  }
  // A file set aside whose ".old" is gone has no old data to go back to, and
  // what stands in its place may be half written: nothing is touched (the
  // record stays), so that no task opens a mix.
  for (const std::string& f : aside) {
    if (OsExists(f + ".old")) continue;
    SetDataErrorText(NamedText(Cz("Chybí původní data "), f + ".old", Cz(", nová data nemusí být celá. Data úloh nelze otevřít.")));
    return false;
  }
  return PutBackAll(files, aside) && RemoveRecord();
}

void ResetDataSwapState() {
  Running = false;
  Files.clear();
  Aside.clear();
}

}  // namespace qvo
