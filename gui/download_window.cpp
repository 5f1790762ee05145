/*
 * Shows a modal window while a transfer runs and collects the user's wish to cancel. Open builds a
 * new dialog, the caller then adds log lines and percentages and calls Poll, and Finish waits if
 * asked and deletes the dialog. The log and bar pointers belong to the dialog, so its guarded
 * pointer is tested before they are used.
 */
#include "gui/download_window.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/qtext.h"

namespace qvo::qt {

QtDownloadWindow::~QtDownloadWindow() { delete dlg_.data(); }

void QtDownloadWindow::Open(const std::string& actionText) {
  // A repeated Open replaces the earlier window; with none open the pointer is null and the delete
  // does nothing.
  delete dlg_.data();
  cancelled_ = false;
  dlg_ = new QDialog(owner_ ? owner_() : nullptr);
  dlg_->setObjectName("TFStahniSoubIn");
  dlg_->setWindowTitle(Qz("Probíhá akce :"));
  dlg_->setWindowModality(Qt::ApplicationModal);
  auto* top = new QVBoxLayout(dlg_);
  auto* action = new QPlainTextEdit;
  action->setObjectName("AkceMemo");
  action->setReadOnly(true);
  action->setPlainText(ToQ(actionText));
  action->setMaximumHeight(70);
  top->addWidget(action);
  top->addWidget(new QLabel(Qz("Průběh akce :")));
  bar_ = new QProgressBar;
  bar_->setObjectName("PgBar");
  bar_->setRange(0, 100);
  top->addWidget(bar_);
  log_ = new QPlainTextEdit;
  log_->setObjectName("PrubehMemo");
  log_->setReadOnly(true);
  top->addWidget(log_);
  auto* storno = new QPushButton(Qz("Zrušit akci"));
  storno->setObjectName("StornoBut");
  top->addWidget(storno, 0, Qt::AlignRight);
  // The button and Escape (the dialog's reject) both cancel.
  QObject::connect(storno, &QPushButton::clicked, dlg_, [this] { cancelled_ = true; });
  QObject::connect(dlg_, &QDialog::rejected, dlg_, [this] { cancelled_ = true; });
  dlg_->resize(520, 360);
  dlg_->show();
  QCoreApplication::processEvents();
}

void QtDownloadWindow::AddLogLine(const std::string& line) {
  if (dlg_) log_->appendPlainText(ToQ(line));
}

void QtDownloadWindow::SetProgress(int percent) {
  if (dlg_) bar_->setValue(percent);
}

bool QtDownloadWindow::Poll() {
  // Clicks and repaints queued during the transfer are handled here, so a cancel shows up in the
  // flag read next.
  QCoreApplication::processEvents();
  return cancelled_;
}

void QtDownloadWindow::Finish(int ticks) {
  if (!dlg_) return;
  // A window closed with Escape is already hidden and needs no waiting time.
  if (ticks > 0 && dlg_->isVisible()) {
    QEventLoop loop;
    // One tick is 100 ms, so 30 ticks keep the window for 3 seconds unless it is closed sooner.
    QTimer::singleShot(ticks * 100, &loop, &QEventLoop::quit);
    QObject::connect(dlg_, &QDialog::finished, &loop, &QEventLoop::quit);
    loop.exec();
  }
  delete dlg_.data();
}

}  // namespace qvo::qt
