// Plain-text printing on the Qt printer: the default CUPS printer, or a PDF
// file where there is no printer or where the settings name an output file.
#pragma once
#include <memory>
#include <string>

#include "common/protokol_print.h"

namespace qvo::qt {

// The PDF file that print jobs go to ("" = the default printer when one
// exists). Without a printer and without a file, jobs go to a new file
// "tisk.pdf" (or "tisk_2.pdf" …) in the user folder, and the user is told.
void SetPrintOutputFile(const std::string& cp1250Path);
const std::string& PrintOutputFile();

std::unique_ptr<TTextPrintDevice> MakeQtTextPrintDevice(const TPrintFont& font);

// Installs MakeQtTextPrintDevice as the device of plain-text printing.
void InstallQtTextPrinting();

}  // namespace qvo::qt
