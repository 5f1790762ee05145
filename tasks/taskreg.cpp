#include "tasks/taskreg.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "common/failure.h"
#include "common/helpline.h"
#include "common/paths.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "tasks/taskdef.h"

namespace qvo {

std::string TaskBaseDir;
std::vector<TTaskRegEntry> TaskRegister;
std::vector<TTaskRegIndexEntry> TaskRegIndex;

namespace {

TDefinitionReaderMaker& ReaderMaker() {
  static TDefinitionReaderMaker maker;
  return maker;
}

// A value of an item ends at ';'; an apostrophe opens a quoted run in it.
const TByteSet kValueEnd(";'");

std::string Cut(std::string s, size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

// Entries of a folder sorted by their lower-case names, then by their bytes,
// so that every run reads them in the same order. One listing of the folder:
// the entry's own type is taken where the file system gives it.
std::vector<std::string> SortedEntries(const std::string& folder, bool wantFolders) {
  std::vector<std::pair<std::string, std::string>> keyed;  // lower-case name, name
  // The folder is read with getdents64 itself: opendir would add a status
  // call per folder, and the register reads one folder per task.
  const int fd = ::open(platform::PathToOs(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    alignas(8) char buf[32768];
    for (;;) {
      const long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        const auto* e = reinterpret_cast<const struct dirent64*>(buf + at);
        at += e->d_reclen;
        const char* nm = e->d_name;
        if (nm[0] == '.' && (nm[1] == 0 || (nm[1] == '.' && nm[2] == 0))) continue;
        bool isDir = e->d_type == DT_DIR, isFile = e->d_type == DT_REG;
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
          // A link counts as what it points to.
          struct stat st;
          if (::fstatat(fd, nm, &st, 0) != 0) continue;
          isDir = S_ISDIR(st.st_mode);
          isFile = S_ISREG(st.st_mode);
        }
        if (wantFolders ? !isDir : !isFile) continue;
        std::string name = platform::PathFromOs(nm);
        keyed.emplace_back(LowerCp1250(name), std::move(name));
      }
    }
    ::close(fd);
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::string> names;
  names.reserve(keyed.size());
  for (auto& k : keyed) names.push_back(std::move(k.second));
  return names;
}

// While the register is built, its names by position: a look-up per task
// file instead of a walk through every task read so far.
std::unordered_map<std::string, size_t>* g_names = nullptr;

struct RegisterNames {
  std::unordered_map<std::string, size_t> names;
  RegisterNames() { g_names = &names; }
  ~RegisterNames() { g_names = nullptr; }
  RegisterNames(const RegisterNames&) = delete;
  RegisterNames& operator=(const RegisterNames&) = delete;
};

// The files of the task folders, listed on a second thread ahead of the
// reading: listing a folder costs about as much as reading its task file, and
// the two overlap. Whichever thread comes to a folder first lists it, so the
// reader never waits for a folder nobody is listing; it waits only for one the
// lister has begun. Without a thread the reader lists every folder itself.
class FolderLister {
 public:
  FolderLister(const std::string& realBase, const std::vector<std::string>& folders)
      : realBase_(realBase), folders_(folders), files_(folders.size()), state_(folders.size()) {
    // One folder has nothing to overlap with.
    if (folders.size() < 2) return;
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
  }
  ~FolderLister() {
    stop_.store(true, std::memory_order_relaxed);
    if (thread_.joinable()) thread_.join();
  }
  FolderLister(const FolderLister&) = delete;
  FolderLister& operator=(const FolderLister&) = delete;

  // The sorted file names of visible folder I, each folder taken once.
  std::vector<std::string> TakeFiles(size_t i) {
    int expected = kWaiting;
    if (state_[i].compare_exchange_strong(expected, kListing, std::memory_order_acquire)) {
      List(i);
    } else {
      // The lister has the folder or gave it up; a listing failure there
      // leaves it to be listed here, so that it fails as it always did.
      while (expected == kListing) {
        state_[i].wait(kListing, std::memory_order_acquire);
        expected = state_[i].load(std::memory_order_acquire);
      }
      if (expected == kGivenUp) List(i);
    }
    return std::move(files_[i]);
  }

 private:
  enum : int { kWaiting, kListing, kListed, kGivenUp };

  void Run() {
    for (size_t i = 0; i < folders_.size() && !stop_.load(std::memory_order_relaxed); ++i) {
      const std::string& folder = folders_[i];
      if (folder.empty() || folder[0] == '.') continue;
      int expected = kWaiting;
      if (!state_[i].compare_exchange_strong(expected, kListing, std::memory_order_acquire)) continue;
      int done = kListed;
      try {
        List(i);
      } catch (...) {
        done = kGivenUp;
      }
      state_[i].store(done, std::memory_order_release);
      state_[i].notify_one();
      if (done == kGivenUp) break;
    }
  }
  void List(size_t i) { files_[i] = SortedEntries(realBase_ + folders_[i] + "/", false); }

  const std::string& realBase_;
  const std::vector<std::string>& folders_;
  std::vector<std::vector<std::string>> files_;
  std::vector<std::atomic<int>> state_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

bool EndsWithTsk(const std::string& name) {
  return name.size() > 4 && LowerCp1250(name.substr(name.size() - 4)) == ".tsk";
}

}  // namespace

bool ReadItemHead(TBufTextFile& r, char& letter) {
  r.SkipWhiteSpace();
  if (!ErrorText.empty() || !r.More() || r.Look() == '*') return false;
  letter = static_cast<char>(Cp1250Upper(static_cast<unsigned char>(r.Take())));
  r.SkipWhiteSpace();
  if (r.Take() != '=') {
    r.ReportTextError(true);
    return false;
  }
  r.SkipWhiteSpace();
  return ErrorText.empty();
}

std::string LowerCp1250(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(Cp1250Lower(static_cast<unsigned char>(c)));
  return s;
}

std::string TrimBlanks(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\r' || text[b] == '\n')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r' || text[e - 1] == '\n')) --e;
  return std::string(text.substr(b, e - b));
}

std::vector<std::string> SplitParts(std::string_view value) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t comma = value.find(',', start);
    parts.push_back(TrimBlanks(value.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                   : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return parts;
}

void ReadValueToSemicolon(TBufTextFile& r, std::string& value) {
  value.clear();
  auto add = [&value](std::string_view part) {
    if (value.size() < kMaxShortString) value.append(part.substr(0, kMaxShortString - value.size()));
  };
  for (;;) {
    std::string run;
    r.ReadUntilChars(kValueEnd, run);
    if (!ErrorText.empty()) return;
    add(run);
    const char c = r.Look();
    if (c == ';') break;
    if (c == '\'') {
      // A quoted run is taken as written: its ';' belongs to the value.
      std::string quoted;
      r.ReadApostrophLongStr(quoted);
      if (!ErrorText.empty()) return;
      std::string written = "'";
      for (char q : quoted) {
        written.push_back(q);
        if (q == '\'') written.push_back(q);
      }
      add(written + "'");
      continue;
    }
    if (c == 0) {
      r.CheckPrematureEnd();
      return;
    }
    // A run longer than a short string goes on: skip to its end.
    r.SkipUntilChars(kValueEnd);
  }
  r.Take();
}

void ReadQuotedItem(TBufTextFile& r, std::string& value) {
  r.ReadApostrophStr(value);
  if (!ErrorText.empty()) return;
  r.SkipWhiteSpace();
  if (r.Take() != ';') r.ReportTextError(true);
}

bool ReadDefItem(TBufTextFile& r, bool subtask, TDefItem& item) {
  item = TDefItem();
  if (!ReadItemHead(r, item.Letter)) return false;
  const char letter = item.Letter;
  if (letter == 'C' || (!subtask && letter == 'A')) {
    ReadQuotedItem(r, item.Value);
  } else if (!subtask && letter == 'V') {
    r.ReadApostrophStr(item.Value);
    if (ErrorText.empty()) ReadValueToSemicolon(r, item.Rest);
  } else if (!subtask && letter == 'I') {
    r.SkipWhiteSpace();
    item.Value.assign(1, r.Take());
    r.SkipWhiteSpace();
    if (ErrorText.empty() && r.Take() != ';') r.ReportTextError(true);
  } else {
    ReadValueToSemicolon(r, item.Value);
  }
  return ErrorText.empty();
}

void SetDefinitionReaderMaker(TDefinitionReaderMaker maker) { ReaderMaker() = std::move(maker); }

namespace {
TDefinitionModuleFinder& ModuleFinder() {
  static TDefinitionModuleFinder finder;
  return finder;
}
}  // namespace

void SetDefinitionModuleFinder(TDefinitionModuleFinder finder) { ModuleFinder() = std::move(finder); }
const TDefinitionModuleFinder& DefinitionModuleFinder() { return ModuleFinder(); }

std::unique_ptr<TBufTextFile> OpenDefinitionReader(std::string_view path, uint8_t mode, bool braceFlag,
                                                   bool substitute) {
  std::unique_ptr<TBufTextFile> reader;
  if (ReaderMaker())
    reader = ReaderMaker()(path, mode, braceFlag, substitute);
  else
    reader = std::make_unique<TBufTextFile>(path, nullptr);
  if (!reader) return nullptr;
  reader->OpenBufFile(kBufModeReadOnly);
  if (!ErrorText.empty() || !reader->IsOpen()) {
    if (ErrorText.empty()) SetErrorText(Cz("Chyba otevření souboru ") + std::string(path) + ".");
    return nullptr;
  }
  return reader;
}

std::unique_ptr<TBufTextFile> OpenTaskDefFile(std::string_view path, bool substitute) {
  ErrorText.clear();
  auto reader = OpenDefinitionReader(path, 5, false, substitute);
  if (!reader) return nullptr;
  TBufTextFile& r = *reader;
  const std::string p(path);
  auto fail = [&](std::string_view utf8) {
    if (ErrorText.empty()) SetErrorText(Cz("Chyba v ~") + BoxName(p) + Cz("~ : ") + Cz(utf8) + ".");
  };
  r.SkipWhiteSpace();
  if (ErrorText.empty() && !r.More()) {
    fail("soubor prázdný");
  } else {
    r.ExpectLiteral("*V=");
    uint32_t version = 0;
    while (ErrorText.empty() && r.Look() >= '0' && r.Look() <= '9') {
      version = std::min<uint32_t>(version * 10 + uint32_t(r.Take() - '0'), 1000000);
    }
    if (ErrorText.empty() && version >= 3) {
      SetErrorText(Cz("Soubor ~") + BoxName(p) + Cz("~ byl pořízen vyšší verzí Qvo."));
    } else if (ErrorText.empty()) {
      if (r.Look() == ';') {
        r.Take();
        r.SkipWhiteSpace();
        r.ExpectLiteral("*T;");
      } else {
        fail("není oddělovač za verzí");
      }
    }
  }
  if (!ErrorText.empty()) {
    r.CloseBufFile();
    return nullptr;
  }
  return reader;
}

void ReadTaskDefFile(std::string_view prefix, std::string_view folder, std::string_view file,
                     std::string_view dir) {
  ErrorText.clear();
  const std::string path = std::string(folder) + LowerCp1250(file);
  LockFileName(path);
  auto reader = OpenTaskDefFile(path);
  if (reader) {
    // The name is the file's without its extension: every path of the task
    // is the name with an extension, so a name cut at an earlier '.' would
    // lead to another task's files.
    const std::string name = LowerCp1250(std::string(prefix) + std::string(file.substr(0, file.rfind('.'))));
    const std::string lowerDir = LowerCp1250(dir);
    TaskRegIndex.push_back({name, lowerDir});
    std::string caption, version;
    bool hasVersion = false;
    TBufTextFile& r = *reader;
    // G names user groups; every task is taken whatever its groups, as
    // there are no network tasks.
    for (TDefItem item; ReadDefItem(r, false, item);) {
      if (item.Letter == 'C') {
        caption = Cut(item.Value, 60);
      } else if (item.Letter == 'V') {
        version = Cut(item.Value, 20);
        hasVersion = true;
      }
    }
    if (ErrorText.empty()) {
      auto same = TaskRegister.end();
      if (g_names) {
        if (auto it = g_names->find(name); it != g_names->end()) same = TaskRegister.begin() + ptrdiff_t(it->second);
      } else {
        same = std::find_if(TaskRegister.begin(), TaskRegister.end(),
                            [&](const TTaskRegEntry& e) { return e.Name == name; });
      }
      if (same != TaskRegister.end()) {
        SetErrorText(Cz("Duplicitní výskyt úlohy ") + name + Cz(" v adresářích ") + same->Dir + " a " + lowerDir +
                     " !");
      } else if (TaskRegister.size() < kMaxRegisteredTasks) {
        TTaskRegEntry e;
        e.Name = name;
        e.Dir = lowerDir;
        e.Caption = caption;
        e.Version = version;
        e.HasVersion = hasVersion ? 1 : 0;
        if (g_names) g_names->emplace(name, TaskRegister.size());
        TaskRegister.push_back(std::move(e));
      } else {
        SetErrorTextCz("Příliš mnoho úloh !");
      }
    }
    r.CloseBufFile();
  }
  UnlockFileName(path);
  if (!ErrorText.empty()) {
    std::string text = ErrorText;
    ErrorText.clear();
    ShowErrorBox(text);
  }
}

int BuildTaskRegister() {
  ErrorText.clear();
  const std::string help = GetHelpLine().substr(0, 100);
  TaskRegIndex.clear();
  TaskRegister.clear();
  SetHelpLine(Cz("Tvorba rejstříku individuálních úloh ..."));
  if (!TaskBaseDir.empty()) {
    const std::string base = AddTrailBackslash(TaskBaseDir);
    const std::string realBase = AddTrailBackslash(platform::ResolvePath(base));
    RegisterNames names;
    const std::vector<std::string> folders = SortedEntries(realBase, true);
    // Mostly one task a folder: room for them all at once.
    const size_t expected = std::min(folders.size(), kMaxRegisteredTasks);
    TaskRegister.reserve(expected);
    TaskRegIndex.reserve(expected);
    names.names.reserve(expected);
    FolderLister lister(realBase, folders);
    for (size_t i = 0; i < folders.size(); ++i) {
      const std::string& folder = folders[i];
      if (folder.empty() || folder[0] == '.') continue;
      const std::string folderPath = base + LowerCp1250(folder) + "/";
      for (const std::string& file : lister.TakeFiles(i)) {
        if (!EndsWithTsk(file)) continue;
        ReadTaskDefFile("", folderPath, file, folder);
        if (!ErrorText.empty()) break;
      }
      if (!ErrorText.empty()) break;
    }
  }
  // Stable sorts: of two index entries with one name the one read first
  // (the register's entry) stays first.
  auto byName = [](const auto& a, const auto& b) { return a.Name < b.Name; };
  std::stable_sort(TaskRegister.begin(), TaskRegister.end(), byName);
  std::stable_sort(TaskRegIndex.begin(), TaskRegIndex.end(), byName);
  SetHelpLine(help);
  return 0;
}

uint16_t TaskIndexPos(std::string_view name) {
  for (size_t i = 0; i < TaskRegIndex.size(); ++i)
    if (!(TaskRegIndex[i].Name < name)) return uint16_t(i + 1);
  return uint16_t(TaskRegIndex.size() + 1);
}

void TaskFilePathOf(std::string_view name, uint16_t& position, std::string& path) {
  const std::string lname = LowerCp1250(name);
  position = TaskIndexPos(lname);
  path.clear();
  if (position > TaskRegIndex.size() || TaskRegIndex[position - 1].Name != lname) return;
  // Of several definition files of one name, the one the register took:
  // a refused copy read before it must not lend the task its folder.
  auto reg = std::lower_bound(TaskRegister.begin(), TaskRegister.end(), lname,
                              [](const TTaskRegEntry& e, const std::string& n) { return e.Name < n; });
  if (reg != TaskRegister.end() && reg->Name == lname) {
    for (size_t i = position - 1; i < TaskRegIndex.size() && TaskRegIndex[i].Name == lname; ++i)
      if (TaskRegIndex[i].Dir == reg->Dir) {
        position = uint16_t(i + 1);
        break;
      }
  }
  path = AddTrailBackslash(TaskBaseDir) + TaskRegIndex[position - 1].Dir + "/" + DelLeadUnderscore(lname);
}

void TaskDefPathOf(std::string_view name, uint16_t& position, std::string& path) {
  TaskFilePathOf(name, position, path);
  if (!path.empty()) path += ".tsk";
}

std::string TaskDefFileName(int regNo) {
  if (regNo < 1 || regNo > int(TaskRegister.size())) return {};
  const TTaskRegEntry& e = TaskRegister[regNo - 1];
  return AddTrailBackslash(TaskBaseDir) + e.Dir + "/" + DelLeadUnderscore(e.Name) + ".tsk";
}

namespace {

// Reads items D and F of a task's definition, the others read past as the
// definition reads them. False with ErrorText on failure.
bool ReadDefItemsDF(std::string_view name, std::string& d, std::string& f, std::string& dir) {
  uint16_t pos = 0;
  std::string path;
  TaskDefPathOf(name, pos, path);
  if (path.empty()) {
    SetErrorText(Cz("Úloha ") + std::string(name) + Cz(" nenalezena."));
    return false;
  }
  dir = TaskRegIndex[pos - 1].Dir;
  LockFileName(path);
  auto reader = OpenTaskDefFile(path);
  if (reader) {
    for (TDefItem item; ReadDefItem(*reader, false, item);) {
      if (item.Letter == 'D') d = item.Value;
      if (item.Letter == 'F') f = item.Value;
    }
    reader->CloseBufFile();
  }
  UnlockFileName(path);
  if (!ErrorText.empty()) return false;
  return true;
}

}  // namespace

namespace {

// The folder of a task below the base, with its separator: merged without it,
// a folder named like a file ("vyk.24") would be taken for one and dropped.
std::string TaskFolderIn(std::string_view dir) {
  return AddTrailBackslash(AddTrailBackslash(TaskBaseDir) + std::string(dir));
}

}  // namespace

bool TaskLibraryOf(std::string_view name, std::string& path, std::string& module) {
  path.clear();
  module.clear();
  std::string d, f, dir;
  if (!ReadDefItemsDF(name, d, f, dir)) return false;
  std::vector<std::string> parts = SplitParts(d);
  const std::string lib = parts[0];
  if (!IsConfinedLibraryPath(dir, lib)) {
    std::string def;
    uint16_t pos = 0;
    TaskDefPathOf(name, pos, def);
    SetUnconfinedPathError(lib, def);
    return false;
  }
  path = MergePath(TaskFolderIn(dir), LowerCp1250(lib));
  if (parts.size() > 1) module = Cut(parts[1], 8);
  return true;
}

bool TaskDataSpecOf(std::string_view name, std::string& dataSpec) {
  dataSpec.clear();
  std::string d, f, dir;
  if (!ReadDefItemsDF(name, d, f, dir)) return false;
  f = TrimBlanks(f);
  if (!IsConfinedTaskPath(f)) {
    std::string def;
    uint16_t pos = 0;
    TaskDefPathOf(name, pos, def);
    SetUnconfinedPathError(f, def);
    return false;
  }
  dataSpec = MergePath(TaskFolderIn(dir), LowerCp1250(f));
  return true;
}

std::string TaskRightsFileOf(std::string_view name) {
  uint16_t pos = 0;
  std::string path;
  TaskFilePathOf(name, pos, path);
  if (!path.empty()) path += ".tka";
  return path;
}

std::string TaskFolderOf() { return AddTrailBackslash(TaskBaseDir) + TaskInfo.Dir + "/"; }

std::string DataFolderOf() { return AddTrailBackslash(MergePath(AddTrailBackslash(TaskBaseDir), TaskInfo.Dir)); }

std::string DataFileFolderFor(std::string_view taskFolder, std::string_view dataDirSpec,
                              std::string_view dataSpec) {
  std::string folder;
  if (!dataDirSpec.empty()) {
    folder = LowerCp1250(dataDirSpec);
  } else {
    size_t last = dataSpec.find_last_of("!\\/");
    if (last != std::string_view::npos) {
      folder = LowerCp1250(dataSpec.substr(0, last + 1));
      if (folder.back() == '!') folder.back() = '/';
    }
  }
  std::string result = MergePath(AddTrailBackslash(taskFolder), folder);
  if (result.empty() || !IsPathSep(result.back())) result += '/';
  return result;
}

std::string DataFileFolderOf() {
  return DataFileFolderFor(AddTrailBackslash(TaskBaseDir) + TaskInfo.Dir, TaskInfo.DataDirSpec,
                           TaskInfo.DataSpec);
}

std::string TaskInfoRightsFile() { return TaskFolderOf() + LowerCp1250(TaskInfo.Name) + ".tka"; }

bool IsConfinedTaskPath(std::string_view path) {
  if (path.empty()) return true;
  // '!' separates the folder from the file as '\\' does; blanks before a
  // part count as little as those after it.
  // An empty part ("!vk": data in the task's own folder) is no part at all.
  std::string parts;
  size_t start = 0;
  for (;;) {
    const size_t sep = path.find_first_of("/\\!", start);
    const std::string part =
        TrimBlanks(path.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
    if (!part.empty()) parts += (parts.empty() ? "" : "/") + part;
    if (sep == std::string_view::npos) break;
    start = sep + 1;
  }
  if (IsPathSep(path[0])) return false;
  return parts.empty() || platform::ConfinedRelativeName(parts).has_value();
}

bool IsConfinedLibraryPath(std::string_view dir, std::string_view path) {
  if (path.empty()) return true;
  if (IsPathSep(path[0]) || path.find(':') != std::string_view::npos) return false;
  // Folders below TaskBaseDir, followed part by part: a path that leaves it
  // and comes back by its name is refused too, as the base's own name is
  // no part of the content.
  int depth = 0;
  auto follow = [&depth](std::string_view text) {
    size_t start = 0;
    for (;;) {
      const size_t sep = text.find_first_of("/\\", start);
      const std::string part =
          TrimBlanks(text.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
      if (part == "..") {
        if (--depth < 0) return false;
      } else if (!part.empty() && part != ".") {
        ++depth;
      }
      if (sep == std::string_view::npos) return true;
      start = sep + 1;
    }
  };
  return follow(dir) && follow(path);
}

void SetUnconfinedPathError(std::string_view value, std::string_view file) {
  SetErrorText(Cz("Nepřípustná cesta ") + std::string(value) + Cz(" v souboru ~") + BoxName(file) + "~.");
}

void ResetTaskRegister() {
  TaskRegister.clear();
  TaskRegIndex.clear();
}

}  // namespace qvo
