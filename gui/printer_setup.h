// The printer that printing and the printer set-up share, and the desktop's
// opener of the help file.
#pragma once
#include <QUrl>
#include <functional>

#include "platform/uiport.h"

class QPrinter;

namespace qvo::qt {

// One printer object for the process, on the default printer until a set-up
// chooses another.
QPrinter& SharedPrinter();

// The paper, copies, sides and colour that a set-up left on Printer.
ui::PrinterChoices ChoicesOf(const QPrinter& printer);

// Runs the set-up dialog on the printer (a test replaces it; the default is
// QPrintDialog). Gives true when confirmed.
using PrintDialogRunner = std::function<bool(QPrinter&)>;
void SetPrintDialogRunner(PrintDialogRunner runner);

// Installs the opener of the help file: QDesktopServices::openUrl.
void InstallQtHelpOpener();

}  // namespace qvo::qt
