/*
 * Connects the statement editor to the form library through one shared table of callable slots.
 * BindFormLibrary fills the slots with thin adapters that turn strings, references and optional
 * arguments into the raw pointers and fixed buffers the library takes; until it has run they are
 * empty, and calling one throws. Printing also keeps state between calls: PrintOpen settles the
 * output file, and PrintJobSettings hands that file to the library again with each page.
 */
#include "editor/formlibport.h"

#include <algorithm>
#include <optional>

#include "common/failure.h"
#include "common/printsetup.h"
#include "exchange/formmaps.h"
#include "formlib/kzor32.h"
#include "platform/uiport.h"

namespace qvo {

// One table for the whole program, built at the first call, so a replaced slot is seen by every
// later caller.
TFormLibPort& FormLib() {
  static TFormLibPort port;
  return port;
}

namespace {

// The PDF file of the running job (empty: the printer).
std::string& JobFile() {
  // PrintClose does not clear it: the name stays until the next PrintOpen.
  static std::string file;
  return file;
}

const char* PrinterArg(const std::string& printer) { return printer.empty() ? nullptr : printer.c_str(); }

// Clamped before narrowing: a plain cast would turn page 65536 into 0 and page -1 into 65535.
uint16_t PageArg(int32_t page) { return uint16_t(std::clamp<int32_t>(page, 0, 0xFFFF)); }

}  // namespace

KzorPrintSettings PrintJobSettings() {
  KzorPrintSettings s{};
  s.size = sizeof s;
  s.paper = 9;
  s.copies = 1;
  s.colour = 1;
  if (const std::optional<ui::PrinterChoices> c = ui::Ui().CurrentPrinterChoices()) {
    // The paper by its size: any the printer offers, not only those with a code.
    if (c->paperWidth > 0 && c->paperLength > 0) {
      // The code gives way to the size only when both measures are positive; otherwise the code
      // set above stays.
      s.paper = 0;
      s.paperWidth = c->paperWidth;
      s.paperLength = c->paperLength;
    }
    s.copies = std::max(1, c->copies);
    s.duplex = c->duplex ? 1 : 0;
    s.colour = c->colour ? 1 : 0;
  }
  // By pointer: a user folder may lie deeper than the fixed field holds. The
  // name stays alive in JobFile while the call runs.
  const std::string& file = JobFile();
  // Points into JobFile, so the returned settings must not be used after another PrintOpen assigns
  // that string.
  if (!file.empty()) s.outputPath = file.c_str();
  return s;
}

void BindFormLibrary() {
  TFormLibPort& p = FormLib();
  p.DrawPage = [](int32_t handle, void* canvas, int32_t page, int32_t x, int32_t y) {
    return KresliPozadiKzor(handle, static_cast<KzorCanvas*>(canvas), page, x, y);
  };
  p.PageSize = [](int32_t handle, int32_t page, float& width, float& height) {
    return RozmeryStranyKzor(handle, page, &width, &height);
  };
  p.WriteFieldText = [](int32_t handle, int32_t page, int32_t object, int32_t row, int32_t column,
                        const std::string& text, const std::string* legend, void** table, int32_t* number) {
    void* ownTable = nullptr;
    int32_t ownNumber = 0;
    // The library's short way writes the text alone: a legend is looked up.
    const bool withLegend = legend && !legend->empty();
    // The caller's pair is used only when the text goes alone and both places are given. Otherwise
    // a local pair, starting at null and 0, stands in, so writing a legend neither uses nor
    // changes what the caller kept.
    if (withLegend || !table || !number) {
      table = &ownTable;
      number = &ownNumber;
    }
    return ZapisTextPoleKzor(handle, page, object, row, column, text.c_str(),
                             withLegend ? reinterpret_cast<const uint8_t*>(legend->data()) : nullptr, table, number);
  };
  p.LocalHelp = [](int32_t handle, int32_t page, float x, float y, std::string& title, std::string& text) {
    std::string t(KZOR_HELP_TITLE_SIZE, '\0'), h(KZOR_HELP_TEXT_SIZE, '\0');
    const int32_t r = ZiskejLokalniNapoveduKzor(handle, t.data(), h.data(), page, x, y);
    // Taking c_str cuts the buffer at its first zero byte; the string itself would keep its full
    // length, padding included.
    title.assign(t.c_str());
    text.assign(h.c_str());
    return r;
  };
  p.PrintOpen = [](int32_t handle, int32_t page, bool numberPages, const std::string& printer) {
    // The file is chosen once for the whole job.
    FormLib().FallbackPdf.clear();
    // Copied here, so changing PrintFile during a job does not redirect its later pages. It has to
    // precede PrintJobSettings, which reads JobFile.
    JobFile() = FormLib().PrintFile;
    if (JobFile().empty() && printer.empty()) JobFile() = FormLib().FallbackPdf = PdfInsteadOfPrinter("vykaz");
    const KzorPrintSettings s = PrintJobSettings();
    return TiskniPozadiKzorOpen(handle, PageArg(page), numberPages ? 1 : 0, PrinterArg(printer), &s);
  };
  p.PrintPage = [](int32_t handle, int32_t page, const std::string& printer) {
    // Built anew for each page: the printer choices are read again, while the file stays the one
    // PrintOpen settled.
    const KzorPrintSettings s = PrintJobSettings();
    return TiskniPozadiKzorPage(handle, PageArg(page), PrinterArg(printer), &s);
  };
  p.PrintClose = [] { return TiskniPozadiKzorClose(); };
  p.PrintSheet = []() -> void* { return TiskniPozadiKzorList(); };
  p.CloseAll = [] { UzavriPozadiKzor(); };
  p.WriteXlsScript = [](int32_t handle, const std::string& scriptFile, void (*refill)(int32_t, int32_t)) {
    return ExportujVykazDoXls(handle, scriptFile.c_str(), refill);
  };
  p.FieldInfo = [](int32_t handle, int32_t page, int32_t object, int32_t row, int32_t column, std::string& kind,
                   std::string& section, std::string& rowText, std::string& columnText, std::string& rowLegend,
                   std::string& columnLegend) {
    // Zeroed, so a text the library leaves unwritten comes back empty.
    char k[KZOR_INFO_SIZE] = {}, sec[KZOR_INFO_SIZE] = {}, r[KZOR_INFO_SIZE] = {}, c[KZOR_INFO_SIZE] = {},
         rl[KZOR_INFO_SIZE] = {}, cl[KZOR_INFO_SIZE] = {};
    const int32_t result = ZiskejInfoPoleKzor(handle, page, object, row, column, k, sec, r, c, rl, cl);
    kind = k;
    section = sec;
    rowText = r;
    columnText = c;
    rowLegend = rl;
    columnLegend = cl;
    return result;
  };
  FormPartOpener() = [](int32_t& handle, KzorWindow* window, const std::string& archive, const std::string& part,
                        int32_t& pages) {
    int32_t reserved1 = 0, reserved2 = 0;
    // The library looks for its settings beside the program.
    const std::string program = ProgramFolder + "qvo32";
    return OtevriPozadiKzor(&handle, window, archive.c_str(), FormBaseFolder().c_str(),
                            part.c_str(), &pages, &reserved1, &reserved2, 0, program.c_str());
  };
}

}  // namespace qvo
