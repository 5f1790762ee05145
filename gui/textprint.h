// Plain-text printing on the Qt printer: the default CUPS printer, or a PDF
// file where there is no printer or where the settings name an output file.
#pragma once
#include <memory>
#include <string>

class QWidget;

#include "common/protokol_print.h"

namespace qvo::qt {

// The PDF file that print jobs go to ("" = the default printer when one
// exists). Without a printer and without a file, jobs go to a new file
// "tisk.pdf" (or "tisk_2.pdf" …) in the user folder, and the user is told.
void SetPrintOutputFile(const std::string& cp1250Path);
const std::string& PrintOutputFile();

std::unique_ptr<TTextPrintDevice> MakeQtTextPrintDevice(const TPrintFont& font);

// The print dialog of the viewers. It opens on where a job would go: the
// printer, or the PDF file that will be written where there is no printer
// (or the settings name one). While the object lives, the jobs begun go
// where the user left the dialog: the printer chosen there, or the file
// named there.
class TPrintDialogJob {
 public:
  // Offers "selection" when HasSelection, chosen at once when Preselect.
  TPrintDialogJob(QWidget* owner, bool hasSelection, bool preselect);
  ~TPrintDialogJob();
  TPrintDialogJob(const TPrintDialogJob&) = delete;
  TPrintDialogJob& operator=(const TPrintDialogJob&) = delete;
  bool Accepted() const { return accepted_; }
  bool Selection() const { return selection_; }

 private:
  bool accepted_ = false;
  bool selection_ = false;
};

// Installs MakeQtTextPrintDevice as the device of plain-text printing.
void InstallQtTextPrinting();

}  // namespace qvo::qt
