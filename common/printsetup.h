// The printer set-up: the dialog of the printer that printing uses, with the
// printer chosen before remembered so that a failed set-up can go back to it.
#pragma once
#include <string>
#include <string_view>

namespace qvo {

// True when the user confirmed the dialog. "Žádná tiskárna není
// k dispozici." when there is no printer.
bool RunPrinterSetup();

// The printer chosen in the last confirmed set-up ("" until the first
// set-up: the default printer), and the one before it.
const std::string& CurrentPrinterName();
const std::string& PreviousPrinterName();
void ResetPrinterMemory();

// The PDF file a job goes to where there is no printer: the first of
// Stem.pdf, Stem_2.pdf, Stem_3.pdf … in the user folder that names no file
// yet, so that a print never overwrites an earlier one unasked.
std::string PdfInsteadOfPrinter(std::string_view stem);
// Tells the user which file such a job was written to.
void ShowPrintedToPdf(const std::string& path);

}  // namespace qvo
