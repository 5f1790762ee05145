// The task layer's way up to the task program language. The language sits
// above this layer, so it installs these calls at start-up; until then each
// of them does nothing (and the readers answer "not running").
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/condsym.h"

namespace qvo {

struct TTaskRec;

struct TLangPort {
  // Ends the task's subtask program (protocol, selection, status text,
  // program context). Run for each task as it is uninstalled.
  std::function<void(TTaskRec*)> EndSubtaskProgram;
  // Frees the current task's on-line check program.
  std::function<void()> FreeOnlineProgram;
  // The statement editor's on-line check state: its checks are running, it
  // is in browse mode.
  std::function<bool()> OnlineChecksRunning;
  std::function<bool()> EditorBrowseMode;
  // Zeroes the on-line program's state block and its task number and resets
  // the run flags (the current task changed).
  std::function<void()> ResetOnlineCheckState;
  // The on-line program's task number (0 when none).
  std::function<uint16_t()> OnlineCheckTaskNo;
  // Module currency: the stored symbol states (37-byte entries parsed)
  // against a table prepared as the preprocessor prepares it for the
  // current task; the stored source stamps (264-byte entries, paths against
  // BasePath) against the files: true when they changed.
  std::function<bool(const std::vector<TCondSymbol>& stored)> ModuleSymbolsMatch;
  std::function<bool(const std::vector<uint8_t>& stamps, const std::string& basePath)> SourcesChanged;
};

// The installed port (empty members do nothing).
TLangPort& LangPort();
// Removes everything installed (tests).
void ResetLangPort();

// Calls through the port; each does nothing while its member is empty.
void PortEndSubtaskProgram(TTaskRec* task);
void PortFreeOnlineProgram();
bool PortOnlineChecksRunning();
bool PortEditorBrowseMode();
void PortResetOnlineCheckState();

}  // namespace qvo
