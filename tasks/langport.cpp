/*
 * Keeps one process-wide set of callbacks and forwards calls to it, testing each callback first
 * because calling an empty std::function throws.
 */
#include "tasks/langport.h"

namespace qvo {

TLangPort& LangPort() {
  static TLangPort port;
  return port;
}

// Assigns over the port in place, so references already taken from LangPort() stay valid.
void ResetLangPort() { LangPort() = TLangPort(); }

void PortEndSubtaskProgram(TTaskRec* task) {
  if (LangPort().EndSubtaskProgram) LangPort().EndSubtaskProgram(task);
}

void PortFreeOnlineProgram() {
  if (LangPort().FreeOnlineProgram) LangPort().FreeOnlineProgram();
}

bool PortOnlineChecksRunning() {
  return LangPort().OnlineChecksRunning ? LangPort().OnlineChecksRunning() : false;
}

bool PortEditorBrowseMode() { return LangPort().EditorBrowseMode ? LangPort().EditorBrowseMode() : false; }

void PortResetOnlineCheckState() {
  if (LangPort().ResetOnlineCheckState) LangPort().ResetOnlineCheckState();
}

}  // namespace qvo
