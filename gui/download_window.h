// The download window "Probíhá akce :": what is fetched, the progress, the
// log and "Zrušit akci", shown while a transfer runs.
#pragma once
#include <QPointer>
#include <functional>

#include "shell/download.h"

class QDialog;
class QPlainTextEdit;
class QProgressBar;
class QWidget;

namespace qvo::qt {

class QtDownloadWindow : public DownloadWindowPort {
 public:
  // Owner: a function giving the window that owns the download window (the
  // main window once it exists).
  explicit QtDownloadWindow(std::function<QWidget*()> owner = {}) : owner_(std::move(owner)) {}
  ~QtDownloadWindow() override;
  void Open(const std::string& actionText) override;
  void AddLogLine(const std::string& line) override;
  void SetProgress(int percent) override;
  bool Poll() override;
  void Finish(int ticks) override;
  QDialog* window() const { return dlg_; }

 private:
  std::function<QWidget*()> owner_;
  QPointer<QDialog> dlg_;
  QPlainTextEdit* log_ = nullptr;
  QProgressBar* bar_ = nullptr;
  bool cancelled_ = false;
};

}  // namespace qvo::qt
