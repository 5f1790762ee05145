// The printer set-up: the dialog of the printer that printing uses, with the
// printer chosen before remembered so that a failed set-up can go back to it.
#pragma once
#include <string>

namespace qvo {

// True when the user confirmed the dialog. "Žádná tiskárna není
// k dispozici." when there is no printer.
bool RunPrinterSetup();

// The printer chosen in the last confirmed set-up ("" until the first
// set-up: the default printer), and the one before it.
const std::string& CurrentPrinterName();
const std::string& PreviousPrinterName();
void ResetPrinterMemory();

}  // namespace qvo
