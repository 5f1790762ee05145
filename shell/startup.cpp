#include "shell/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/ask.h"
#include "common/chars.h"
#include "common/codetable.h"
#include "common/config.h"
#include "common/dialogs.h"
#include "common/failure.h"
#include "common/helpline.h"
#include "common/inifile.h"
#include "common/paths.h"
#include "common/statusfile.h"
#include "platform/textname.h"
#include "db/complex.h"
#include "db/engine.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/uiport.h"
#include "shell/download.h"
#include "shell/folderlock.h"
#include "shell/install.h"
#include "shell/menu.h"
#include "shell/ports.h"
#include "shell/qvoparam.h"
#include "tasks/pendingerror.h"
#include "tasks/progflags.h"

#ifndef QVO_VERSION
#define QVO_VERSION "0.0.0"
#endif

namespace qvo {

std::array<uint8_t, 32> ProtectionSettings{};
bool UserFullRights = false;
bool ActiveFullRights = false;
bool FixedCodeTables = false;
std::string CurrentUserName;
bool StatusFileRead = false;

namespace {

// The user table lives only inside the user check.
struct TUserTable {
  double header[2] = {0, 0};
  uint16_t count = 0;
};
TUserTable* userTable = nullptr;

}  // namespace

void FreeUserTable() {
  if (!userTable) return;
  std::memset(static_cast<void*>(userTable), 0, sizeof(TUserTable));
  delete userTable;
  userTable = nullptr;
}

void LoadUserTable() {
  ErrorText.clear();
  FreeUserTable();
  userTable = new TUserTable();
  std::string path = platform::ResolvePath(ProgramFolder + "TOSK.SEC");
  struct stat st {};
  if (::lstat(platform::PathToOs(path).c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      userTable->header[0] = 1.0;
      userTable->header[1] = 2.0;
      CurrentUserName = "SUPERVISOR";
    } else {
      SetErrorTextCz("Chyba otevření souboru hesel.");
    }
  } else {
    // Found: it has no use any more and goes; what cannot go stops the check.
    // A file its owner made read-only is not one to delete (root could).
    const bool readOnly = S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
    int rc = readOnly             ? -1
             : S_ISDIR(st.st_mode) ? ::rmdir(platform::PathToOs(path).c_str())
                                   : ::unlink(platform::PathToOs(path).c_str());
    if (rc != 0) SetErrorText(NamedText(Cz("Soubor nelze smazat. ("), ProgramFolder + "TOSK.SEC", ")"));
  }
  if (!ErrorText.empty()) FreeUserTable();
}

bool LoginUser() {
  ErrorText.clear();
  CurrentUserName.clear();
  LoadUserTable();
  if (!ErrorText.empty()) return false;
  FreeUserTable();
  UserFullRights = true;
  return true;
}

void AllocFileList(TMruList*& list, std::string_view pattern) {
  list = new TMruList();
  list->SetCurrent(pattern);
}

void FreeFileList(TMruList*& list) {
  delete list;
  list = nullptr;
}

std::string ExecutableFolder() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  std::string path = platform::PathFromOs(std::string(buf, static_cast<size_t>(n)));
  return ExtractDirPart(path);
}

std::string GetProgramVersion() { return std::string(QVO_VERSION).substr(0, 32); }

namespace {

// Asks whether to end the program after a damaged file; asked again while
// the window is cancelled. True: end.
bool AskToQuit(std::string_view utf8Question) {
  for (;;) {
    bool cancelled = false;
    bool yes = AskYesNo(0, 0, Cz(utf8Question), "", "", true, cancelled);
    if (!cancelled) return yes;
  }
}

}  // namespace

bool InstallAndConfigure() {
  ErrorText.clear();
  CreateProgramParams();
  if (!InstallTaskPackages()) return false;

  // Alphabet tables of the program folder.
  for (auto [name, table] : {std::pair{"win31sgr.cri", &OutputCharTable}, std::pair{"win31sgr.cro", &InputCharTable}}) {
    LoadCodeTable(platform::ResolvePath(ProgramFolder + name), *table);
    if (!ErrorText.empty()) {
      std::string text = Cz("Chybný abecední soubor: ") + ErrorText;
      ShowErrorBox(text);
      ErrorText.clear();
      return false;
    }
  }
  if (!ReadProgramConfig(UserFolder + "QVO.CFG")) {
    ErrorText.clear();
    if (AskToQuit("Vzhledem k chybě konfiguračního souboru nedoporučujeme pokračovat v práci. Ukončit program ?"))
      return false;
  }
  if (!ReadStateFile()) {
    if (AskToQuit("Vzhledem k chybě stavového souboru nedoporučujeme pokračovat v práci. Ukončit program ?"))
      return false;
  }
  // A started updater replaces program files once the program has ended.
  if (CheckOnlineUpdate()) return false;
  if (QvoParam->JeIndDist == 0) return true;
  return InstallRespondents();
}

namespace {

bool Fail() {
  SetHelpLine("");
  return false;
}

// The user folder when the ini names none: the program folder, or the
// user's data folder where the program folder is not writable.
std::string DefaultUserFolder() {
  if (::access(platform::PathToOs(ProgramFolder).c_str(), W_OK) == 0) return ProgramFolder;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base = xdg && *xdg ? platform::PathFromOs(xdg) : platform::PathFromOs(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") + "/.local/share";
  std::string folder = AddTrailBackslash(base) + "qvorix/";
  ::mkdir(platform::PathToOs(base).c_str(), 0700);
  ::mkdir(platform::PathToOs(folder).c_str(), 0700);
  return folder;
}

}  // namespace

void FindStartFolders() {
  ProgramFolder = ExecutableFolder();
  UserFolder.clear();
  std::string usr = IniReadKey("InstallSettings", "UsrPath", "");
  // The folder as it lies on the disk, not as the ini spells it: names are
  // joined to it.
  UserFolder = usr.empty() ? DefaultUserFolder() : AddTrailBackslash(platform::ResolvePath(usr));
}

bool RunStartup() {
  FindStartFolders();
  // Before anything in the user folder is written: a second run on it
  // changes nothing and ends.
  if (!LockUserFolder(UserFolder)) return Fail();
  // Until the configuration is read: identity code tables, no alphabets,
  // empty parameters.
  PlatformSettings.ImportAlphabetName.clear();
  PlatformSettings.ExportAlphabetName.clear();
  InitIdentityTable(ImportCodeTable);
  InitIdentityTable(ExportCodeTable);
  InitIdentityTable(PrintCodeTable);
  for (auto& param : PlatformSettings.Param) param.clear();
  // Task packages, configuration and respondents.
  if (!InstallAndConfigure() || !ErrorText.empty()) return Fail();
  // The user check grants full rights.
  ProtectionSettings.fill(0);
  if (!LoginUser()) {
    SetErrorTextCz("Poškozený programový soubor.");
    return Fail();
  }
  ActiveFullRights = UserFullRights;
  FixedCodeTables = true;
  // The platform configuration; a bad one ends the program.
  if (!ErrorText.empty()) return Fail();
  ReadStartupConfig();
  if (!ErrorText.empty()) {
    ShowErrorBox(ErrorText);
    HaltProgram(12);
  }
  // The platform configuration may have put the user folder elsewhere.
  if (!LockUserFolder(UserFolder)) return Fail();
  // Temporary and backup folders default to the user folder.
  if (PlatformSettings.TmpPath.empty()) PlatformSettings.TmpPath = platform::PrivateTempDir();
  if (PlatformSettings.TmpPath.empty()) PlatformSettings.TmpPath = UserFolder;
  if (PlatformSettings.SavPath.empty()) PlatformSettings.SavPath = UserFolder;
  // The lists of recently used files.
  const char* patterns[6] = {"*.fse", "*.*", "*.*", "*.*", "*.tk3", "*.*"};
  for (int i = 0; i < 6; ++i) AllocFileList(StatusData.mruLists[i], UserFolder + patterns[i]);
  if (!ErrorText.empty()) return Fail();
  // The database engine with its cache.
  if (BTInitEngine(false, 50) <= 0) {
    ShowErrorBox(IsamErrorText(BTStatus.code));
    ProgramReady = false;
    return Fail();
  }
  BTSetFlushOnMark(true);
  // Active tasks reset and the task register built from the task files.
  if (TaskServices().ResetTaskLayer) {
    TaskServices().ResetTaskLayer();
  } else {
    ProgramReady = true;
    StopFlag = false;
  }
  if (TaskServices().BuildTaskRegister) TaskServices().BuildTaskRegister();
  if (!ErrorText.empty()) {
    ProgramReady = false;
    return Fail();
  }
  // The status file; a damaged one goes, and the program with it.
  try {
    SaveLoadStatusFile(false);
  } catch (const std::exception&) {
    // Something that cannot even be read as a file is damaged as well.
    if (ErrorText.empty()) SetErrorTextCz("Chyba čtení stavového souboru.");
  }
  if (!ErrorText.empty()) {
    ErrorText.clear();
    std::string path = StatusFilePath();
    struct stat st {};
    bool gone = ::lstat(platform::PathToOs(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode) &&
                ::unlink(platform::PathToOs(path).c_str()) == 0;
    if (gone) {
      ui::MessageRequest r;
      r.caption = Cz("Informace");
      r.text = ShownText(NamedText(Cz("Soubor "), path,
                                   Cz(" byl vadný, TOSK jej zrušil a bude zastaven. Opakujte potom spuštění TOSK.")));
      r.icon = ui::Icon::Information;
      r.buttons = {ui::Button::Ok};
      ui::Ui().Message(r);
    } else {
      ShowErrorBox(NamedText(Cz("Nepodařilo se zrušit vadný soubor "), path, Cz(" - TOSK končí, zrušte soubor ručně.")));
    }
    HaltProgram(15);
  }
  StatusFileRead = true;
  // A pending data error is shown; then the authority's message.
  ShowPendingDataError();
  if (StopFlag) HaltProgram(15);
  SendMainMessage(WM_MAIN_SHOW_MESSAGE);
  ui::Ui().PumpMessages();
  return ProgramReady;
}

bool ConfirmClose() {
  std::string kept = GetHelpLine().substr(0, 100);
  SetHelpLine("");
  if (EditorPort().DataEditorExists && EditorPort().DataEditorExists() && EditorPort().CloseDataEditor)
    EditorPort().CloseDataEditor();
  std::string name = kProgramName;
  bool cancelled = false;
  bool yes = AskYesNo(14, 28, (Cz("Opravdu ukončit ") + name).substr(0, 24),
                      (name + Cz(" bude definitivně ukončen !")).substr(0, 35), Cz("Poslední šance k návratu !"),
                      true, cancelled);
  if (yes && !cancelled) {
    FreeProgramParams();
    return true;
  }
  SetHelpLine(kept);
  return false;
}

void ShutdownApplication() {
  SetHelpLine((std::string(kProgramName) + Cz(" končí ....")).substr(0, 19));
  ui::Ui().PumpMessages();
  if (!ErrorText.empty()) {
    ShowErrorBox(ErrorText);
    ErrorText.clear();
  }
  if (!DataErrorText.empty()) {
    ShowErrorBox(DataErrorText);
    DataErrorText.clear();
  }
  if (StatusFileRead && !UserFolder.empty() && StatusData.mruLists[0]) {
    SaveLoadStatusFile(true);
    if (!ErrorText.empty()) {
      ShowErrorBox(ErrorText);
      ErrorText.clear();
    }
  }
  StopFlag = false;
  if (TaskServices().ShutdownTaskLayer) TaskServices().ShutdownTaskLayer();
  BTExitEngine();
  for (auto& list : StatusData.mruLists) FreeFileList(list);
  StatusFileRead = false;
}

}  // namespace qvo
