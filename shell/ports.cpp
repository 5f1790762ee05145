/*
 * Keeps one process-wide instance of each port, created on first use and shared by installers and
 * callers.
 */
#include "shell/ports.h"

namespace qvo {

TMainWindowPort& MainWindowPort() {
  static TMainWindowPort port;
  return port;
}

void SendMainMessage(int message, int wParam, int lParam, const std::string& text) {
  // Without a handler the message is dropped, not kept for later.
  if (MainWindowPort().Send) MainWindowPort().Send(message, wParam, lParam, text);
}

void PostMainMessage(int message, int wParam, int lParam) {
  if (MainWindowPort().Post) MainWindowPort().Post(message, wParam, lParam);
}

TEditorPort& EditorPort() {
  static TEditorPort port;
  return port;
}

TExchangePort& ExchangePort() {
  static TExchangePort port;
  return port;
}

TInstallPort& InstallPort() {
  static TInstallPort port;
  return port;
}

TTaskServices& TaskServices() {
  static TTaskServices services;
  return services;
}

void ResetShellPorts() {
  // Assigns in place, so references taken earlier stay valid but see empty members.
  MainWindowPort() = {};
  EditorPort() = {};
  ExchangePort() = {};
  InstallPort() = {};
  TaskServices() = {};
}

}  // namespace qvo
