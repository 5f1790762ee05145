#include "db/opencomplex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

#include "common/failure.h"
#include "platform/textname.h"
#include "db/engine.h"
#include "db/recordlayer.h"
#include "db/reindex.h"
#include "db/restruct.h"
#include "platform/cp1250.h"
#include "platform/files.h"

namespace qvo {

std::vector<TDataComplex*> OpenComplexes;

namespace {
// False once the list itself is destroyed at exit (defined after it, so
// destroyed before it): a complex destroyed later has no list to leave.
bool g_openListAlive = true;
struct TOpenListEnd {
  ~TOpenListEnd() { g_openListAlive = false; }
} g_openListEnd;
}  // namespace

TDataComplex::~TDataComplex() {
  if (!g_openListAlive) return;
  OpenComplexes.erase(std::remove(OpenComplexes.begin(), OpenComplexes.end(), this), OpenComplexes.end());
}
std::string CurrentDataExt = "tk3";

TOpenComplexPort& OpenComplexPort() {
  static TOpenComplexPort port;
  return port;
}

void ResetOpenComplexState() {
  OpenComplexes.clear();
  CurrentDataExt = "tk3";
}

namespace {

std::string Word(const std::string& list, int n) {
  size_t start = 0;
  for (int i = 1; i < n; ++i) {
    const size_t p = list.find(';', start);
    if (p == std::string::npos) return {};
    start = p + 1;
  }
  const size_t end = list.find(';', start);
  return list.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string FolderOf(const std::string& name) {
  const size_t p = name.find_last_of("/\\");
  return p == std::string::npos ? std::string() : name.substr(0, p + 1);
}

bool MakeFolder(const std::string& folder) {
  if (folder.empty() || platform::DirectoryExists(folder)) return true;
  std::error_code ec;
  // Made where its name resolves: a parent named in another case is found,
  // not made a second time beside itself.
  std::filesystem::create_directories(platform::PathToOs(platform::ResolvePath(folder)), ec);
  return !ec && platform::DirectoryExists(folder);
}

// The data and index parts the engine takes ("data;index"); an empty index
// part is the data part.
std::string EngineList(const std::string& list) {
  const std::string w1 = Word(list, 1), w2 = Word(list, 2);
  return ForceFileExt(w1, CurrentDataExt) + ";" + ForceFileExt(w2.empty() ? w1 : w2, "tkx");
}

// A file whose name stands on disk in another letter case is there.
bool Exists(const std::string& path) { return platform::FileExists(platform::ResolvePath(path)); }

// A file that stands on disk under exactly this name; the file layer would
// find one of another letter case too.
bool ExistsAsNamed(const std::string& path) {
  struct stat st;
  return ::stat(platform::PathToOs(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The name list with each word's folder as it stands on disk, where it
// stands in another letter case: the data are found there and nothing is
// made beside them. A folder that matches nothing stays as the list gives it.
std::string ListInExistingFolders(const std::string& list) {
  std::string out;
  size_t start = 0;
  for (;;) {
    const size_t semi = list.find(';', start);
    std::string word = list.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    const std::string folder = FolderOf(word);
    if (!folder.empty()) {
      std::string resolved = platform::ResolvePath(folder);
      if (!resolved.empty() && resolved.back() != '/') resolved += '/';
      if (platform::DirectoryExists(resolved)) word = resolved + word.substr(folder.size());
    }
    out += word;
    if (semi == std::string::npos) return out;
    out += ';';
    start = semi + 1;
  }
}

// An open complex other than C whose data file is DataFile itself, under
// whatever name; nullptr when none.
const TDataComplex* OpenOnSameFiles(const TDataComplex* c, const std::string& dataFile) {
  struct stat want{};
  if (::stat(platform::PathToOs(platform::ResolvePath(dataFile)).c_str(), &want) != 0) return nullptr;
  for (const TDataComplex* o : OpenComplexes) {
    if (o == c || !o->FileBlock) continue;
    struct stat have{};
    const std::string name = BTDataFileNameKeepError(o->FileBlock);
    if (::stat(platform::PathToOs(name).c_str(), &have) == 0 && have.st_dev == want.st_dev &&
        have.st_ino == want.st_ino)
      return o;
  }
  return nullptr;
}

void RemoveFromOpen(TDataComplex* c) {
  OpenComplexes.erase(std::remove(OpenComplexes.begin(), OpenComplexes.end(), c), OpenComplexes.end());
}

// Closes the file-block under the retry policy; false when it stays open.
bool CloseFileBlock(TDataComplex* c) {
  for (;;) {
    BTCloseFileBlock(c->FileBlock);
    if (BTStatus.ok) {
      c->FileBlock = nullptr;
      return true;
    }
    if (BTStatus.code == 10160) {
      ReportIsamError(c->FileBlock);
      break;
    }
    if (!RetryOnLockConflict(c, !c->Batch)) break;
  }
  if (BTStatus.ok) {
    c->FileBlock = nullptr;
    return true;
  }
  return false;
}

void FreeBuffers(TDataComplex* c) {
  c->OwnBuffer.clear();
  c->OwnBuffer.shrink_to_fit();
  c->Buffer = nullptr;
  c->BufferLength = 0;
  c->SavedCopy.clear();
  c->ReadBack.clear();
  c->Block.clear();
  c->Block.shrink_to_fit();
  c->BlockMode = false;
}

// Closes C; a task's own tables are freed only with FreeTaskTables.
void CloseComplex(TDataComplex* c, bool freeTaskTables);

void Abandon(TDataComplex* c, bool ownTables, const std::string& dataFile) {
  // Tables read for the complex are freed; a task's own tables stay with the
  // task. Either way the handle is left closed and ready for a new opening.
  if (ownTables) {
    c->OwnFields.reset();
    c->OwnKeys.reset();
  }
  c->Fields = nullptr;
  c->Keys = nullptr;
  FreeBuffers(c);
  if (c->FileBlock) {
    const std::string saved = DataErrorText;
    DataErrorText.clear();
    if (!CloseFileBlock(c)) ShowErrorBox(NamedText(Cz("Dat.komplex neuzavřen (možná poškozen) "), dataFile, "."));
    if (DataErrorText.empty()) DataErrorText = saved;
    c->FileBlock = nullptr;
  }
  RemoveFromOpen(c);
  // A restructuring's own opening fails back into the opening that started
  // it, which uninstalls the tasks once, after its last use of its handle.
  if (!InRestructure() && OpenComplexPort().UninstallTasks) OpenComplexPort().UninstallTasks();
  CurrentDataExt = "tk3";
}

// The clean-up of a failed opening, which keeps the text that says why.
void AbandonKeepingText(TDataComplex* c, bool ownTables, const std::string& dataFile) {
  const std::string text = DataErrorText;
  Abandon(c, ownTables, dataFile);
  DataErrorText = text;
}

bool SetUpBuffers(TDataComplex* c, bool ownBuffer, const std::string& dataFile) {
  const int32_t len = c->RecordLength();
  if (ownBuffer) {
    c->OwnBuffer.assign(size_t(len), 0);
    c->Buffer = c->OwnBuffer.data();
    c->BufferLength = len;
  } else {
    uint8_t* data = nullptr;
    int32_t taskLen = 0;
    auto& p = OpenComplexPort();
    if (!p.CurrentTaskRecordBuffer || !p.CurrentTaskRecordBuffer(data, taskLen) || !data)
      InternalErrorHalt(5151);
    if (taskLen != len) {
      // The task's description and its data disagree (data of the other
      // kind, or made anew where the older kind's file is missing): the
      // task cannot work on them, and the user is told which file it is.
      SetDataErrorText(NamedText(Cz("Data "), dataFile,
                                    Cz(" neodpovídají popisu úlohy (délka věty ") + std::to_string(len) +
                                        Cz(", úloha čeká ") + std::to_string(taskLen) + ")."));
      return false;
    }
    c->Buffer = data;
    c->BufferLength = taskLen;
  }
  c->SavedCopy.assign(size_t(len), 0);
  c->ReadBack.assign(size_t(len), 0);
  c->BlockCapacity = BlockCapacityFor(len);
  c->BlockBytes = c->BlockCapacity * len;
  c->BlockCount = c->BlockCapacity;
  c->BlockPos = 0;
  return true;
}

}  // namespace

// A file is read-only when the owner's write permission is off (root ignores
// the mode bits, so the program honours it itself) or when this user may not
// open it for writing: a file of another user, a read-only mount.
bool FileIsReadOnly(const std::string& path, bool& failed) {
  const std::string os = platform::PathToOs(platform::ResolvePath(path));
  struct stat st;
  failed = ::stat(os.c_str(), &st) != 0;
  if (failed) return false;
  if ((st.st_mode & S_IWUSR) == 0) return true;
  int fd;
  do {
    fd = ::open(os.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  return errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY;
}

bool FolderIsReadOnly(const std::string& folder) {
  const std::string os = platform::PathToOs(platform::ResolvePath(folder));
  struct stat st;
  if (::stat(os.c_str(), &st) != 0) return false;
  if ((st.st_mode & S_IWUSR) == 0) return true;
  return ::faccessat(AT_FDCWD, os.c_str(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EROFS);
}

int64_t ExpectedRecordLength(const TDbFieldTable& fields, bool tk3) {
  if (fields.Fields.empty()) return 0;
  const TFieldDescr& last = fields.Fields.back();
  return (tk3 ? fields.Count() : 0) + int64_t(last.Offset) + FieldSizeByType(last.Type, last.Length);
}

void RefuseSsdFromTkd() {
  SetDataErrorTextCz("Generování .SSD z .TKD není v této verzi TOSK ještě funkční.");
}

void PrepareComplexFile(TDataComplex* c, std::string& list, int part, bool create,
                        std::string_view extension) {
  if (list.empty()) return;
  if (list.find(';') == std::string::npos) list += ';';
  std::string name = Word(list, part);
  if (name.empty()) name = Word(list, 1);
  const std::string folder = FolderOf(name);
  if (create) {
    if (!MakeFolder(folder)) ShowErrorBox(NamedText(Cz("Nelze založit složku "), folder, ""));
    return;
  }
  const std::string file = ForceFileExt(name, extension);
  if (Exists(file)) {
    bool failed = false;
    const bool ro = FileIsReadOnly(file, failed);
    // A complex is read-only when either of its files is.
    if (failed)
      SetDataErrorText(NamedText(Cz("Chyba při čtení atributů souboru "), file, ""));
    else if (ro)
      c->ReadOnlyFile = true;
  }
  if (DataErrorText.empty()) c->ReadOnly = c->ReadOnlyFile;
}

void CreateComplexHook(const std::string&, TDataComplex*) {}

void CreateComplex(TDataComplex* c, const std::string& list, const TKeyTable* keys,
                   const TDbFieldTable* fields) {
  if (c->Kind != CurrentDataExt) InternalErrorHalt(5297);
  TBTKeyDescr pairs[kKeyTableSize] = {};
  int count = 0;
  if (keys)
    for (; count < kKeyTableSize && !keys->Keys[size_t(count)].Description.empty(); ++count) {
      pairs[count].keyLen = keys->Keys[size_t(count)].KeyLength;
      pairs[count].dups = keys->Keys[size_t(count)].Duplicates != 0;
    }
  int64_t len = fields ? ExpectedRecordLength(*fields, CurrentDataExt != "tk2") : 0;
  if (len <= 20) len = 21;
  CreateComplexHook(list, c);
  if (!DataErrorText.empty()) return;
  BTCreateFileBlock(EngineList(list.find(';') == std::string::npos ? list + ";" : list), int32_t(len), count, pairs);
  if (!BTStatus.ok) SetDataErrorText(IsamErrorText(BTStatus.code));
}

void OpenDataComplex(TDataComplex* c, std::string list, bool auxiliary, std::string_view module,
                     std::string_view library, bool ownBuffer) {
  auto& port = OpenComplexPort();
  if (!c || c->FileBlock || c->Keys || c->Fields || !port.HasCurrentTask || !port.HasCurrentTask())
    InternalErrorHalt(5065);
  bool ownTables = false;
  std::string dataFile;
  // The second opening of a recovery learns it from the handle, which is
  // cleared at once: a failure below may uninstall the tasks, and with them
  // free the handle, so nothing is written into it after the opening.
  const bool reindexing = std::exchange(c->Reindexing, false);
  if (list.empty()) {
    SetDataErrorTextCz("Nebylo zadáno jméno datového komplexu, který má být otevřen.");
    Abandon(c, ownTables, dataFile);
    return;
  }
  if (list.find(';') == std::string::npos) list += ';';
  list = ListInExistingFolders(list);
  c->ReadOnlyFile = false;
  c->ReadOnly = false;
  c->Auxiliary = auxiliary;
  const std::string base = Word(list, 1);
  if (Exists(ForceFileExt(base, "tk2"))) {
    CurrentDataExt = "tk2";
    c->Kind = "tk2";
  }
  if (c->Kind != CurrentDataExt) InternalErrorHalt(5298);
  dataFile = ForceFileExt(base, CurrentDataExt);
  // Each file-block keeps its own headers, index pages and record cache: a
  // second one on the same files would read stale records and overwrite the
  // first one's counts and free chains with its own.
  if (OpenOnSameFiles(c, dataFile)) {
    SetDataErrorText(NamedText(Cz("Datový komplex "), dataFile, Cz(" je již otevřen, podruhé jej otevřít nelze.")));
    return Abandon(c, ownTables, dataFile);
  }
  bool rebuild = false;
  // The old records of an interrupted restructuring come back first, when
  // the user wants them: a rebuild that stopped within it held the new
  // records, which go with the rest of the new complex.
  if (!RecoverInterruptedRestructure(list)) return Abandon(c, ownTables, dataFile);
  // The old data put back may be a TK2 file whose name was taken away.
  if (CurrentDataExt != "tk2" && Exists(ForceFileExt(base, "tk2"))) {
    CurrentDataExt = "tk2";
    c->Kind = "tk2";
    dataFile = ForceFileExt(base, CurrentDataExt);
  }
  // Records left in the sort source by a rebuild that stopped between its
  // renames come back before anything else looks at the data file.
  if (RecoverInterruptedRebuild(dataFile)) rebuild = true;
  if (!DataErrorText.empty()) return Abandon(c, ownTables, dataFile);
  PrepareComplexFile(c, list, 1, true, CurrentDataExt);
  PrepareComplexFile(c, list, 2, true, "tkx");
  PrepareComplexFile(c, list, 3, true, "sav");
  if (!DataErrorText.empty()) return Abandon(c, ownTables, dataFile);

  // Description.
  const std::string tkd = ForceFileExt(base, "tkd");
  const bool both = !module.empty() && !library.empty();
  const bool fromTask = !auxiliary && ((port.CurrentTaskDataKind && port.CurrentTaskDataKind() == 2) ||
                                       (both && port.ModuleHasSsd &&
                                        port.ModuleHasSsd(std::string(library), std::string(module))));
  if (fromTask) {
    uint8_t own = 0;
    const bool attached = AttachOwnDescription(list, c, own);
    ownTables = own != 0;
    if (!attached) {
      if (DataErrorText.empty())
        SetDataErrorText(Cz("Knihovna či modul SSD neexistují nebo nejsou zadány. -") + std::string(module));
      return Abandon(c, ownTables, dataFile);
    }
    if (port.CheckAgainstDescription) {
      port.CheckAgainstDescription(c, tkd, list, rebuild);
    } else if (!Exists(tkd)) {
      WriteComplexDescription(tkd, c->Keys, c->Fields);
    }
  } else if (Exists(tkd)) {
    // A complex that lives by its own description keeps it in the current
    // format; one that is refused below is left as it is.
    ReadOwnDescription(tkd, c, !both);
    ownTables = true;
    if (both && DataErrorText.empty()) RefuseSsdFromTkd();
  } else {
    SetDataErrorText(Cz("Knihovna či modul SSD neexistují nebo nejsou zadány. -") + std::string(module));
  }
  if (!DataErrorText.empty() || !c->Fields || !c->Keys) return Abandon(c, ownTables, dataFile);
  if (RestructureRequested) {
    // The old complex is converted into a new one under the same names,
    // which is then opened as any other.
    RestructureRequested = false;
    const std::string ext = CurrentDataExt;
    const bool done = RestructureComplex(c, list);
    CurrentDataExt = ext;
    if (!done) {
      if (DataErrorText.empty()) DataErrorText = kShownText;
      return Abandon(c, ownTables, dataFile);
    }
  }

  BTResetStatus();
  bool newIndex = false;
  std::string indexDamage;  // what is wrong with the index; the records are whole: made anew
  const std::string indexBase = Word(list, 2).empty() ? base : Word(list, 2);
  const std::string indexFile = ForceFileExt(indexBase, "tkx");
  if (!Exists(dataFile)) {
    if (!MakeFolder(FolderOf(base))) {
      SetDataErrorText(NamedText(Cz("Nelze založit složku "), FolderOf(base), ""));
      return Abandon(c, ownTables, dataFile);
    }
    CreateComplex(c, list, c->Keys, c->Fields);
    if (!DataErrorText.empty()) return Abandon(c, ownTables, dataFile);
    rebuild = false;
  } else {
    TComplexHeader h;
    if (!ReadComplexHeader(dataFile, h, true)) return Abandon(c, ownTables, dataFile);
    // A description shorter than the minimum is stored 21 long (as it is
    // created); another length would not fit the task's record buffer.
    const int64_t e = ExpectedRecordLength(*c->Fields, c->IsTk3());
    const int64_t stored = e > 0 ? std::max<int64_t>(e, 21) : 0;
    if (stored > 0 && stored != h.LenRec) {
      ShowErrorBox(NamedText("", dataFile,
                                Cz(" délka dat.věty dle ") + ".SSD+.TKD=" + std::to_string(stored) + "/." +
                                    CurrentDataExt + "=" + std::to_string(h.LenRec) + "."));
      DataErrorText = kShownText;
      if (port.ReplaceBadLengthComplex) port.ReplaceBadLengthComplex(c, list);
      if (!DataErrorText.empty()) return Abandon(c, ownTables, dataFile);
    }
    if (h.UpdateMark) rebuild = true;
    if (h.LenRec > 0 && h.NumRec >= 0 && h.FileSize < (int64_t(h.NumRec) + 1) * h.LenRec) {
      // A file cut short, after a clean close or by a crash that left the
      // update mark set (the header then counts no more records than were
      // written, never more than the file held): the records it still holds
      // whole are kept, the index is made for them alone, and the user learns
      // how many are lost. A file that may not be written stays as it is.
      const int64_t whole = std::max<int64_t>(h.FileSize / h.LenRec - 1, 0);
      // A deep folder is shortened in the box, not the count of records kept.
      const std::string text = Cz(" je kratší, než udává jeho záhlaví: celých vět je ") + std::to_string(whole) +
                               Cz(" z ") + std::to_string(h.NumRec) + ".";
      bool failed = false;
      if (FileIsReadOnly(dataFile, failed) || failed) {
        SetDataErrorText(NamedText("", dataFile, text + Cz(" Soubor jen pro čtení nelze opravit.")));
        return Abandon(c, ownTables, dataFile);
      }
      ShowErrorBox(NamedText("", dataFile, text + Cz(" Chybějící věty jsou ztraceny, index bude obnoven.")));
      rebuild = true;
    }
    // A zeroed tail of the data is told, naming the records: a record of
    // TK3 data is never all zeros, its IN flags are not.
    if (!h.UpdateMark && !rebuild && c->IsTk3()) {
      if (const int32_t zeros = ZeroRecordsAtEnd(dataFile, h); zeros > 0) {
        const int32_t first = h.NumRec - zeros + 1;
        ShowErrorBox(NamedText(
            "", dataFile,
            Cz(" je poškozen: ") +
                (zeros == 1 ? Cz("věta č. ") + std::to_string(first) + Cz(" obsahuje samé nuly.")
                            : Cz("věty č. ") + std::to_string(first) + Cz(" až ") + std::to_string(h.NumRec) +
                                  Cz(" obsahují samé nuly."))));
      }
    }
    if (!Exists(indexFile)) {
      newIndex = true;
    } else if (!rebuild) {
      if (IndexNeedsRebuild(indexFile, h.NumRec, h.NumberFree, h.NumberOfKeys, &indexDamage)) rebuild = true;
      if (!DataErrorText.empty()) return Abandon(c, ownTables, dataFile);
    }
  }
  PrepareComplexFile(c, list, 1, false, CurrentDataExt);
  PrepareComplexFile(c, list, 2, false, "tkx");
  if (!DataErrorText.empty()) return Abandon(c, ownTables, dataFile);

  // A complex that may not be written keeps its files: an index that may not
  // be written is not replaced, and data that may not be written get their
  // index from a copy, before the opening.
  if (rebuild || newIndex) {
    if (const std::string refusal = ReadOnlyIndexRefusal(indexFile); !refusal.empty()) {
      SetDataErrorText(refusal);
      return Abandon(c, ownTables, dataFile);
    }
    // The index and its temporary complex are made in the index's folder.
    const std::string indexFolder = FolderOf(indexFile);
    if (FolderIsReadOnly(indexFolder.empty() ? "." : indexFolder)) {
      SetDataErrorText(NamedText(NamedText("", indexFile, Cz(" nelze obnovit: složka ")), indexFolder,
                                 Cz(" je jen pro čtení.")));
      return Abandon(c, ownTables, dataFile);
    }
    // Data named in another letter case take the task's own name first:
    // every step of the rebuild names the data file as the task does, and
    // would make a second, empty one beside them.
    if (const std::string disk = platform::ResolvePath(dataFile); !ExistsAsNamed(dataFile) && disk != dataFile) {
      if (!platform::RenameNoReplace(disk, dataFile)) {
        SetDataErrorText(NamedText(NamedText("", disk, Cz(" nelze přejmenovat na ")), dataFile, ""));
        return Abandon(c, ownTables, dataFile);
      }
      platform::SyncParentFolder(dataFile);
    }
    bool failed = false;
    if (FileIsReadOnly(dataFile, failed) && !failed) {
      if (!RebuildIndexOfReadOnlyData(c, dataFile, indexFile)) {
        if (DataErrorText.empty()) DataErrorText = kShownText;
        return Abandon(c, ownTables, dataFile);
      }
      rebuild = newIndex = false;
    }
    if (!indexDamage.empty()) ShowErrorBox(NamedText("", indexFile, " " + indexDamage + Cz(". Index bude obnoven.")));
  }
  // A damaged index goes; a missing one is made anew, empty, and filled
  // from the records once the complex is open.
  if (rebuild) {
    PrepareComplexFile(c, list, 2, false, "tkx");
    if (!DataErrorText.empty() || !DeleteIndexFile(indexBase)) return Abandon(c, ownTables, dataFile);
    newIndex = true;
  }
  if (newIndex) {
    RecreateIndexFile(c, base, indexBase);
    if (!DataErrorText.empty()) return Abandon(c, ownTables, dataFile);
    PrepareComplexFile(c, list, 2, true, "tkx");
    WriteComplexDescription(tkd, c->Keys, c->Fields);
    if (!DataErrorText.empty()) return Abandon(c, ownTables, dataFile);
  }
  for (;;) {
    BTOpenFileBlock(c->FileBlock, EngineList(list), c->ReadOnlyFile, false, false, c->ReadOnly);
    if (c->FileBlock) c->DataFile = dataFile;
    if (BTStatus.ok) break;
    if (!RetryOnLockConflict(c, !c->Batch, dataFile)) break;
  }
  if (!BTStatus.ok) {
    const int32_t code = BTStatus.code;
    if (code == 10010 && c->FileBlock) {
      ShowErrorBox(DataErrorText.empty() ? IsamErrorText(code) : DataErrorText);
      DataErrorText.clear();
      BTResetStatus();
      rebuild = true;
    } else if (code == 10010) {
      SetDataErrorText(NamedText(Cz("Nelze otevřít "), base, Cz(" -(málo handlů ?)")));
      return Abandon(c, ownTables, dataFile);
    } else {
      if (DataErrorText.empty()) {
        IsamErrorFileName = base;
        SetDataErrorText(IsamErrorText(code));
      }
      return Abandon(c, ownTables, dataFile);
    }
  }
  if (rebuild || newIndex || reindexing) {
    if (!ReIndex(c, EngineList(list))) {
      if (DataErrorText.empty()) DataErrorText = kShownText;
      return Abandon(c, ownTables, dataFile);
    }
  }
  DataErrorText.clear();
  if (!SetUpBuffers(c, ownBuffer, dataFile)) return AbandonKeepingText(c, ownTables, dataFile);
  OpenComplexes.push_back(c);
  PrepareComplexFile(c, list, 1, false, CurrentDataExt);
  PrepareComplexFile(c, list, 2, false, "tkx");
  c->Auxiliary = auxiliary;
  for (auto& k : c->Keys->Keys) {
    k.RangeLow.assign(40, '\1');
    k.RangeHigh.assign(40, '\xff');
  }
  c->Keys->Count = CountUsedKeys(*c->Keys);
  ParseKeyDescriptions(*c->Keys, *c->Fields, dataFile);
  if (!DataErrorText.empty()) return Abandon(c, ownTables, dataFile);
  if (CurrentDataExt == "tk2") CurrentDataExt = "tk3";
  c->KeyNo = 0;
  GoTop(c);
  if (reindexing) {
    // The first opening positions the complex; a failure ends this one
    // closed, as any other.
    if (!DataErrorText.empty()) AbandonKeepingText(c, ownTables, dataFile);
    return;
  }
  SelectKeyAfterWrite(c, 0);
  if (DataErrorText.empty()) SelectKeyAfterWrite(c, 1);
  if (!DataErrorText.empty() && BTStatus.code == 10270) {
    DataErrorText.clear();
    BTResetStatus();
    // A task's own tables stay with the task: the second opening attaches
    // them again.
    CloseComplex(c, false);
    if (!DataErrorText.empty()) return AbandonKeepingText(c, ownTables, dataFile);
    RemoveFromOpen(c);
    c->Reindexing = true;
    if (ownTables) {
      c->Fields = nullptr;
      c->Keys = nullptr;
    }
    OpenDataComplex(c, list, auxiliary, module, library, ownBuffer);
    // A failed second opening has closed the complex and uninstalled the
    // tasks; the handle may be gone with them.
    if (!DataErrorText.empty()) return;
    SelectKeyAfterWrite(c, 0);
    if (DataErrorText.empty()) SelectKeyAfterWrite(c, 1);
  }
  if (!DataErrorText.empty()) AbandonKeepingText(c, ownTables, dataFile);
}

void CloseDataComplex(TDataComplex* c) { CloseComplex(c, true); }

namespace {

void CloseComplex(TDataComplex* c, bool freeTaskTables) {
  if (!c || !c->FileBlock) return;
  std::string mark;
  // A refusal already told to the user (a duplicate identifier) closes all
  // the same; one left in DataErrorText keeps the complex open, for the
  // caller to show it and decide.
  const bool written = WritePendingRecord(c, mark).Written();
  if (!DataErrorText.empty()) return;
  (void)written;
  const std::string name = BTDataFileNameKeepError(c->FileBlock);
  if (!CloseFileBlock(c)) {
    std::string shown = name;
    size_t slash = shown.find_last_of('/');
    size_t dot = shown.find('.', slash == std::string::npos ? 0 : slash);
    if (dot != std::string::npos) shown.resize(dot);
    ShowErrorBox(Cz("Dat.komplex neuzavřen (možná poškozen) ") + shown);
    c->FileBlock = nullptr;
  }
  if (c->Auxiliary || c->OwnFields || c->OwnKeys) {
    c->OwnFields.reset();
    c->OwnKeys.reset();
  } else if (freeTaskTables && OpenComplexPort().FreeTaskTables) {
    OpenComplexPort().FreeTaskTables(c);
  }
  c->Fields = nullptr;
  c->Keys = nullptr;
  FreeBuffers(c);
  c->LinkMarks.clear();
}

}  // namespace

TComplexPosition SaveComplexPosition(const TDataComplex* c) {
  TComplexPosition p;
  p.KeyNo = c->KeyNo;
  p.RecNo = c->RecNo;
  p.State = c->State;
  p.AtEnd = c->AtEnd;
  p.NewRecord = TakeNewRecordImage(c);
  return p;
}

void RestoreComplexPosition(TDataComplex* c, const TComplexPosition& p) {
  if (p.KeyNo > (c->Keys ? c->Keys->Count : 0)) RaiseInternalError(5270);
  const int old = c->KeyNo;
  c->KeyNo = uint8_t(p.KeyNo);
  const bool held = !p.NewRecord.Record.empty();
  // A record kept whole (blank new, or held with typed changes) is put back
  // over the record of its number, which is read again only while it is
  // there (a new record carries the number of the record shown before it),
  // so that the index stands where it stood. It is put back after an error
  // too: the complex must not stay on a record it was not on.
  const bool read = DataErrorText.empty() &&
                    (!held || (p.RecNo >= 1 && p.RecNo <= RecCount(c) && LiveRecordNumber(c, p.RecNo)));
  if (DataErrorText.empty() && !RefreshingLinks && read && (p.KeyNo != old || p.RecNo != c->RecNo))
    GotoRec(c, p.RecNo);
  if (!DataErrorText.empty() && !held) return;
  c->AtEnd = p.AtEnd;
  if (held) {
    c->RecNo = p.RecNo;
    ReturnToNewRecord(c, p.NewRecord);
  }
}

TComplexPosition HoldComplexPosition(TDataComplex* c) {
  TComplexPosition p = SaveComplexPosition(c);
  p.NewRecord = HoldPendingRecord(c);
  return p;
}

}  // namespace qvo
