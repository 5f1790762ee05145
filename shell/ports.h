// The shell's doors to what lies above it or beside it: its main window (the
// Qt layer installs it), the statement editor and the statement exchange
// (they install their calls), the installation's windows, and the task and
// language services the menu commands use (the program wires them at
// start-up). An empty member means "not there": the menu disables the
// commands that need it.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace qvo {

// Main-window messages (WM_USER + n).
enum : int {
  kWmUser = 0x400,
  WM_MAIN_EDITOR_BUSY = kWmUser + 0x67,
  WM_MAIN_EDITOR_CLOSED = kWmUser + 0x68,
  WM_MAIN_TASK_LABEL = kWmUser + 0x6A,
  WM_MAIN_SHOW_MESSAGE = kWmUser + 0x6F,
  WM_MAIN_HIDE_MESSAGE = kWmUser + 0x70,
  WM_MAIN_MENU_COMMAND = kWmUser + 0x72,
  WM_MAIN_REOPEN_EDITOR = kWmUser + 0x79,
};

struct TMainWindowPort {
  // Handled at once (the text is the task label's, code page 1250).
  std::function<void(int message, int wParam, int lParam, const std::string& text)> Send;
  // Queued; handled after the current event.
  std::function<void(int message, int wParam, int lParam)> Post;
  // A non-modal text viewer on the work area (Texty menu).
  std::function<void(const std::string& fileName, const std::string& caption)> ShowTextViewer;
  // The about window, modal.
  std::function<void()> ShowAbout;
  // Help context of the desktop's help viewer.
  std::function<void(int context)> ShowHelp;
  // Ends the program as a failed start does: the main window closes without
  // the close question once the current command has returned.
  std::function<void()> EndProgram;
};
TMainWindowPort& MainWindowPort();
void SendMainMessage(int message, int wParam = 0, int lParam = 0, const std::string& text = {});
void PostMainMessage(int message, int wParam = 0, int lParam = 0);

// The statement editor (its calls as the menu uses them).
struct TEditorPort {
  std::function<void(bool browse, bool keepPosition)> OpenDataEditor;
  std::function<void()> CloseDataEditor;
  std::function<bool()> DataEditorExists;
  // Resets the editor's process-wide state byte.
  std::function<void()> ResetEditorState;
};
TEditorPort& EditorPort();

// The statement exchange.
struct TExchangePort {
  std::function<void()> BackupTaskData;       // 67
  std::function<void()> RestoreTaskData;      // 74
  std::function<void()> ShowEmailSettings;    // 77
  std::function<void()> ImportArchiveData;    // 185
  std::function<void()> ShowStatementManager; // 186
  std::function<void()> ShowNewStatementForm; // 189
};
TExchangePort& ExchangePort();

// The installation's menu commands (the installation issue installs them).
struct TInstallPort {
  std::function<void()> AddAnotherRespondent;  // 75
  std::function<void()> EditProxySettings;     // 76
};
TInstallPort& InstallPort();

// One entry of the task register as the task choice sees it.
struct TRegisterEntry {
  std::string name;     // task name
  std::string caption;  // shown in the choice
  bool primary = false;
};

// The current task as the menu sees it.
struct TCurrentTaskInfo {
  bool exists = false;
  bool ready = false;
  std::string name;
  bool presetRight1 = false;    // value 1 set in the task's rights preset byte
  bool anyFieldRight2 = false;  // an item whose rights byte has value 2
};

// Task and language services of the menu commands. The program wires them
// to the task layer and the language; tests put stand-ins in.
struct TTaskServices {
  std::function<std::vector<TRegisterEntry>()> RegisterEntries;
  std::function<TCurrentTaskInfo()> CurrentTask;
  // Activation of one primary task (register position, 0-based) with the
  // steps up to making it current; false on a failure (texts pending).
  std::function<bool(int registerIndex)> ActivatePrimaryTask;
  // Installs a task list ("NAME.0" items).
  std::function<bool(const std::vector<std::string>& list)> InstallTaskList;
  // After the activation: the product fields of the current task record.
  std::function<void(const std::string& exportExt, bool sepExport, bool respondentMode, bool statementTaskCleared)>
      SetProductFields;
  std::function<void()> UninstallAllTasks;
  std::function<void()> ShowTaskStatus;
  // Ready-to-use checks of the data-entry and check commands.
  std::function<bool()> PrimaryComplexReadOnly;
  std::function<std::string()> CheckProgramName;   // "" when none
  std::function<long()> LiveRecordCount;          // primary data file
  std::function<std::string()> TaskLibraryPath;   // task folder + name + ".tlb"
  // The check run of the language (title, library, member type, program name).
  std::function<void(const std::string& title, const std::string& library, int memberType,
                     const std::string& programName)>
      RunCheckProgram;
  // Start-up and shutdown of the task layer.
  std::function<void()> ResetTaskLayer;   // ActiveTasks empty, UninstallTasks(true, true)
  std::function<void()> BuildTaskRegister;
  std::function<void()> ShutdownTaskLayer;  // UninstallTasks, register freed
  // The editor's switch to task N of the current set (position kept).
  std::function<void(int taskNo, bool viewOnly)> SwitchTaskForEditor;
};
TTaskServices& TaskServices();

// Every port back to empty (tests).
void ResetShellPorts();

}  // namespace qvo
