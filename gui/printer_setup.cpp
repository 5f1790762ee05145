/*
 * Keeps the one printer object the program's windows share, reports its settings and runs the
 * printer setup dialog on it. What the dialog or a caller sets on SharedPrinter() stays for later
 * calls. A replacement runner can stand in for the dialog, and help files are opened through the
 * desktop.
 */
#include "gui/printer_setup.h"

#include <QDesktopServices>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <cmath>
#include <exception>

#include "common/helpline.h"
#include "gui/qt_ui.h"
#include "gui/qtext.h"

namespace qvo::qt {

namespace {

PrintDialogRunner& Runner() {
  static PrintDialogRunner r;
  return r;
}

}  // namespace

// Built at the first call, which must come after the application object exists, as QPrinter needs
// it.
QPrinter& SharedPrinter() {
  static QPrinter printer(QPrinter::HighResolution);
  return printer;
}

ui::PrinterChoices ChoicesOf(const QPrinter& printer) {
  ui::PrinterChoices c;
  const QSizeF mm = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
  if (mm.width() > 0 && mm.height() > 0) {
    // Tenths of a millimetre: a 210 by 297 mm page gives 2100 by 2970. A page without a size
    // leaves both fields at their defaults.
    c.paperWidth = int(std::lround(mm.width() * 10));
    c.paperLength = int(std::lround(mm.height() * 10));
  }
  c.copies = std::max(1, printer.copyCount());
  c.duplex = printer.duplex() != QPrinter::DuplexNone;
  c.colour = printer.colorMode() == QPrinter::Color;
  return c;
}

void SetPrintDialogRunner(PrintDialogRunner runner) { Runner() = std::move(runner); }

void InstallQtHelpOpener() {
  SetHelpOpener([](const std::string& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(PathToQ(path))); });
}

std::optional<std::string> QtUi::CurrentPrinterName() {
  if (QPrinterInfo::availablePrinterNames().isEmpty()) return std::nullopt;
  QString name = SharedPrinter().printerName();
  // The shared printer may have no name; the system's default is then reported, without being set.
  if (name.isEmpty()) name = QPrinterInfo::defaultPrinterName();
  return FromQ(name);
}

std::optional<ui::PrinterChoices> QtUi::CurrentPrinterChoices() {
  if (QPrinterInfo::availablePrinterNames().isEmpty()) return std::nullopt;
  return ChoicesOf(SharedPrinter());
}

ui::PrinterSetupResult QtUi::PrinterSetup(const std::string& printerName) {
  ui::PrinterSetupResult r;
  if (QPrinterInfo::availablePrinterNames().isEmpty()) return r;  // no printer
  QPrinter& printer = SharedPrinter();
  try {
    // An empty name keeps the printer already set.
    if (!printerName.empty()) printer.setPrinterName(ToQ(printerName));
    bool confirmed;
    if (Runner()) {
      confirmed = Runner()(printer);
    } else {
      QPrintDialog dlg(&printer, Owner());
      confirmed = dlg.exec() == QDialog::Accepted;
    }
    r.kind = confirmed ? ui::PrinterSetupResult::Confirmed : ui::PrinterSetupResult::Cancelled;
    // Read after the dialog, so it names the printer chosen there.
    r.printerName = FromQ(printer.printerName());
  } catch (const std::exception& e) {
    // An exception from the printer or the dialog becomes a result with its text and does not
    // reach the caller.
    r.kind = ui::PrinterSetupResult::Failed;
    r.error = e.what();
  }
  return r;
}

}  // namespace qvo::qt
