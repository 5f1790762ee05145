#include "gui/textprint.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "common/failure.h"
#include "common/printsetup.h"
#include "editor/painterprint.h"
#include "gui/qtext.h"

namespace qvo::qt {

namespace {

std::string g_outputFile;

class QtTextPrintDevice : public TPainterTextDevice {
 public:
  explicit QtTextPrintDevice(const TPrintFont& f) : TPainterTextDevice(f), printer_(QPrinter::HighResolution) {}

  bool Begin() override {
    // The printer chosen in the printer set-up, else the system's default.
    QPrinterInfo def = CurrentPrinterName().empty()
                           ? QPrinterInfo::defaultPrinter()
                           : QPrinterInfo::printerInfo(ToQ(CurrentPrinterName()));
    if (def.isNull()) def = QPrinterInfo::defaultPrinter();
    if (!g_outputFile.empty() || def.isNull()) {
      if (g_outputFile.empty()) fallback_ = PdfInsteadOfPrinter("tisk");
      const std::string& file = !g_outputFile.empty() ? g_outputFile : fallback_;
      printer_.setOutputFormat(QPrinter::PdfFormat);
      printer_.setOutputFileName(PathToQ(file));
      // A file has no printer to take the paper from: A4, the whole sheet
      // (the layout keeps its own margins).
      printer_.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    } else {
      printer_.setPrinterName(def.printerName());
    }
    if (!own_.begin(&printer_)) return false;
    Attach(&own_, printer_.pageLayout().paintRectPixels(printer_.resolution()));
    return true;
  }
  void NewPage() override { printer_.newPage(); }
  void End() override {
    if (own_.isActive()) own_.end();
  }
  std::string FileInsteadOfPrinter() const override { return fallback_; }

 private:
  QPrinter printer_;
  QPainter own_;
  std::string fallback_;  // the file written for want of a printer
};

}  // namespace

void SetPrintOutputFile(const std::string& path) { g_outputFile = path; }
const std::string& PrintOutputFile() { return g_outputFile; }

std::unique_ptr<TTextPrintDevice> MakeQtTextPrintDevice(const TPrintFont& font) {
  return std::make_unique<QtTextPrintDevice>(font);
}

void InstallQtTextPrinting() { SetTextPrintDeviceFactory(MakeQtTextPrintDevice); }

}  // namespace qvo::qt
