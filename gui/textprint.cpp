#include "gui/textprint.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "common/failure.h"
#include "common/printsetup.h"
#include "platform/textname.h"
#include "editor/painterprint.h"
#include "gui/qtext.h"
#include "platform/cp1250.h"
#include "platform/files.h"

namespace qvo::qt {

namespace {

std::string g_outputFile;

// Where the jobs of an accepted print dialog go (both empty: no dialog).
struct TDialogTarget {
  std::string printer;
  std::string file;
};
TDialogTarget g_dialogTarget;

// The printer chosen in the printer set-up, else the system's default (null
// where there is none).
QPrinterInfo JobPrinter() {
  QPrinterInfo info = CurrentPrinterName().empty() ? QPrinterInfo::defaultPrinter()
                                                   : QPrinterInfo::printerInfo(ToQ(CurrentPrinterName()));
  return info.isNull() ? QPrinterInfo::defaultPrinter() : info;
}

class QtTextPrintDevice : public TPainterTextDevice {
 public:
  explicit QtTextPrintDevice(const TPrintFont& f) : TPainterTextDevice(f), printer_(QPrinter::HighResolution) {}

  bool Begin() override {
    QPrinterInfo def = JobPrinter();
    const bool noPrinter = def.isNull();
    if (!g_dialogTarget.printer.empty()) {
      const QPrinterInfo chosen = QPrinterInfo::printerInfo(ToQ(g_dialogTarget.printer));
      if (!chosen.isNull()) def = chosen;
    }
    std::string file = !g_dialogTarget.file.empty() ? g_dialogTarget.file : g_outputFile;
    if (file.empty() && noPrinter) file = PdfInsteadOfPrinter("tisk");
    if (!file.empty()) {
      // The user is told where a job went for want of a printer.
      if (noPrinter && g_outputFile.empty()) fallback_ = file;
      printer_.setOutputFormat(QPrinter::PdfFormat);
      printer_.setOutputFileName(PathToQ(file));
      // A file has no printer to take the paper from: A4, the whole sheet
      // (the layout keeps its own margins).
      printer_.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    } else {
      printer_.setPrinterName(def.printerName());
    }
    if (!own_.begin(&printer_)) {
      // A named file is the reason: there may well be a printer.
      if (!file.empty()) SetErrorText(NamedText(Cz("Chyba zápisu souboru "), file, "."));
      return false;
    }
    Attach(&own_, printer_.pageLayout().paintRectPixels(printer_.resolution()));
    return true;
  }
  void NewPage() override { printer_.newPage(); }
  void End() override {
    if (own_.isActive()) own_.end();
  }
  // A printer takes the job back; a file made for want of a printer goes.
  void Discard() override {
    printer_.abort();
    End();
    if (!fallback_.empty()) platform::UnlinkOs(platform::PathToOs(fallback_));
    fallback_.clear();
  }
  std::string FileInsteadOfPrinter() const override { return fallback_; }

 private:
  QPrinter printer_;
  QPainter own_;
  std::string fallback_;  // the file written for want of a printer
};

}  // namespace

TPrintDialogJob::TPrintDialogJob(QWidget* owner, bool hasSelection, bool preselect) {
  QPrinter printer;
  // The dialog opens on the job's own target.
  const QPrinterInfo def = JobPrinter();
  std::string file = !g_outputFile.empty() ? g_outputFile : def.isNull() ? PdfInsteadOfPrinter("tisk") : std::string();
  if (!file.empty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(PathToQ(file));
  } else {
    printer.setPrinterName(def.printerName());
  }
  QPrintDialog dialog(&printer, owner);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, hasSelection);
  if (hasSelection && preselect) dialog.setPrintRange(QAbstractPrintDialog::Selection);
  accepted_ = dialog.exec() == QDialog::Accepted;
  if (!accepted_) return;
  selection_ = dialog.printRange() == QAbstractPrintDialog::Selection;
  if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
    g_dialogTarget.file = PathFromQ(printer.outputFileName());
  else
    g_dialogTarget.printer = FromQ(printer.printerName());
}

TPrintDialogJob::~TPrintDialogJob() { g_dialogTarget = {}; }

void SetPrintOutputFile(const std::string& path) { g_outputFile = path; }
const std::string& PrintOutputFile() { return g_outputFile; }

std::unique_ptr<TTextPrintDevice> MakeQtTextPrintDevice(const TPrintFont& font) {
  return std::make_unique<QtTextPrintDevice>(font);
}

void InstallQtTextPrinting() { SetTextPrintDeviceFactory(MakeQtTextPrintDevice); }

}  // namespace qvo::qt
