// The form library as the statement editor reaches it: its exports for
// painting, measuring, field texts, local help and printing. The program
// binds the real library (BindFormLibrary); tests may put recorders in.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct KzorPrintSettings;

namespace qvo {

struct TFormLibPort {
  // The painter (opaque) and the page's corner in device units.
  std::function<int32_t(int32_t handle, void* canvas, int32_t page, int32_t x, int32_t y)> DrawPage;
  std::function<int32_t(int32_t handle, int32_t page, float& width, float& height)> PageSize;
  // The text of one field (object code, row and column identifiers) and
  // its legend (empty: none), code page 1250. Table and number (may be
  // null) keep the library's field table and field number between writes
  // of one field, so that a later write of a text alone needs no lookup;
  // both start empty, and hold only while the form stays open.
  std::function<int32_t(int32_t handle, int32_t page, int32_t object, int32_t row, int32_t column,
                        const std::string& text, const std::string* legend, void** table, int32_t* number)>
      WriteFieldText;
  std::function<int32_t(int32_t handle, int32_t page, float x, float y, std::string& title, std::string& text)>
      LocalHelp;
  // How a field is placed: the object's kind letter, its section, the row
  // and column texts and their legends.
  std::function<int32_t(int32_t handle, int32_t page, int32_t object, int32_t row, int32_t column, std::string& kind,
                        std::string& section, std::string& rowText, std::string& columnText, std::string& rowLegend,
                        std::string& columnLegend)>
      FieldInfo;
  // A print job: opened on the first page, one call per page, closed. An
  // empty printer name: there is no printer, and the job is written to
  // PrintFile as PDF.
  std::function<int32_t(int32_t handle, int32_t page, bool numberPages, const std::string& printer)> PrintOpen;
  std::function<int32_t(int32_t handle, int32_t page, const std::string& printer)> PrintPage;
  std::function<int32_t()> PrintClose;
  // A new sheet of the running job for the editor's own text: the job's
  // painter (opaque), null when no job runs.
  std::function<void*()> PrintSheet;
  // The PDF file a job goes to instead of the printer (empty: the printer;
  // where there is none, a file "vykaz.pdf" of the user folder that is not
  // there yet, named in FallbackPdf until the next job opens).
  std::string PrintFile;
  std::string FallbackPdf;
  std::function<void()> CloseAll;
  // The worksheet command script of a form into a file; the callback gets
  // the page (from 0 within the part) and the section instance (from 0)
  // before each worksheet.
  std::function<int32_t(int32_t handle, const std::string& scriptFile, void (*refill)(int32_t page, int32_t instance))>
      WriteXlsScript;
};
TFormLibPort& FormLib();

// Binds the form library's own exports.
void BindFormLibrary();

// The settings the statement's job is opened and printed with: the paper,
// copies, sides and colour the printer set-up chose (the library's own
// defaults where there is no printer), and the PDF file of the running job.
KzorPrintSettings PrintJobSettings();

}  // namespace qvo
