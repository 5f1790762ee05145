/*
 * Runs the printer dialog and names the PDF that stands in for a missing printer. The chosen
 * printer and the one before it live in one process-wide record, which the dialog starts from and
 * falls back on. Only a confirmed dialog puts a new choice there.
 */
#include "common/printsetup.h"

#include "common/ask.h"
#include "common/failure.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/uiport.h"

namespace qvo {

namespace {

struct PrinterMemory {
  bool known = false;  // both names taken from the printer
  std::string current;
  std::string previous;
};

PrinterMemory& Memory() {
  static PrinterMemory m;
  return m;
}

}  // namespace

const std::string& CurrentPrinterName() { return Memory().current; }
const std::string& PreviousPrinterName() { return Memory().previous; }
void ResetPrinterMemory() { Memory() = PrinterMemory{}; }

bool RunPrinterSetup() {
  auto& m = Memory();
  auto printer = ui::Ui().CurrentPrinterName();
  if (!printer) {
    ShowErrorBox(Cz("Žádná tiskárna není k dispozici."));
    return false;
  }
  // The first run, or the first after a reset, fills both names, so the fallback below has a
  // printer to return to.
  if (!m.known) {
    m.current = m.previous = *printer;
    m.known = true;
  }
  ui::PrinterSetupResult r = ui::Ui().PrinterSetup(m.current);
  if (r.kind == ui::PrinterSetupResult::Failed) {
    // Back to the printer before, and once more.
    m.current = m.previous;
    // If this second dialog is cancelled, the fallback printer stays current.
    r = ui::Ui().PrinterSetup(m.previous);
    if (r.kind == ui::PrinterSetupResult::Failed) {
      ShowErrorBox(Cz("Výjimka při nastavení tisku (") + r.error + ") !");
      return false;
    }
  }
  if (r.kind == ui::PrinterSetupResult::NoPrinter) {
    ShowErrorBox(Cz("Žádná tiskárna není k dispozici."));
    return false;
  }
  // A cancelled dialog ends without a message.
  if (r.kind != ui::PrinterSetupResult::Confirmed) return false;
  PumpMessages();
  // The old name must be saved before the next line overwrites it.
  m.previous = m.current;
  m.current = r.printerName;
  return true;
}

std::string PdfInsteadOfPrinter(std::string_view stem) {
  const std::string base = UserFolder + std::string(stem);
  std::string name = base + ".pdf";
  // With stem "Job", if Job.pdf and Job_2.pdf exist, the loop stops at Job_3.pdf. The resolved
  // path serves only the check; the caller gets the unresolved name.
  for (int n = 2; platform::FileExists(platform::ResolvePath(name)); ++n) name = base + "_" + std::to_string(n) + ".pdf";
  return name;
}

void ShowPrintedToPdf(const std::string& path) {
  ui::MessageRequest r;
  r.caption = Cz("Informace");
  r.text = ShownText(NamedText(Cz("Žádná tiskárna není k dispozici: tisk byl uložen do souboru "), path, " ."));
  r.icon = ui::Icon::Information;
  r.buttons = {ui::Button::Ok};
  ui::Ui().Message(r);
  PumpMessages();
}

}  // namespace qvo
