// The print exports of kzor32.h: one job across the pages of several open
// forms (the first form's painter owns the printer, the others borrow it),
// each page fitted to the paper or tiled over several sheets; and the
// one-call printing of a page range of one form.
#include <QCursor>
#include <QGuiApplication>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

#include "formlib/deklar.h"
#include "formlib/formtable.h"
#include "formlib/kzor32.h"
#include "formlib/readbudget.h"
#include "platform/stepbudget.h"
#include "platform/textname.h"

namespace qvo::formlib {

namespace {

constexpr const char* kPrintFault = "Výjimka KZOR32 při tisku pozadí (%s) !";

struct JobState {
  int32_t jobHandle = 0;      // the form whose painter owns the printer
  int32_t currentHandle = 0;  // the form that printed last
  bool cursorShown = false;
};
JobState g_job;

void ShowHourglass() {
  if (qGuiApp && !g_job.cursorShown) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  g_job.cursorShown = true;
}

// Back to no job: the flag, the job's form and the cursor.
void ToIdle() {
  PrintJobRunning() = false;
  g_job.jobHandle = 0;
  if (g_job.cursorShown && qGuiApp) QGuiApplication::restoreOverrideCursor();
  g_job.cursorShown = false;
}

// The caller's settings, as far as its size says it knows them.
PrintSettings SettingsOf(const KzorPrintSettings* in) {
  PrintSettings s;
  if (!in) return s;
  auto has = [in](size_t offset, size_t width) { return in->size >= offset + width; };
#define KZOR_FIELD(name) has(offsetof(KzorPrintSettings, name), sizeof(in->name))
  if (KZOR_FIELD(paper)) s.paper = in->paper;
  if (KZOR_FIELD(paperWidth)) s.paperWidth = in->paperWidth;
  if (KZOR_FIELD(paperLength)) s.paperLength = in->paperLength;
  if (KZOR_FIELD(copies)) s.copies = std::max(1, int(in->copies));
  if (KZOR_FIELD(duplex)) s.duplex = in->duplex != 0;
  if (KZOR_FIELD(colour)) s.colour = in->colour != 0;
  if (KZOR_FIELD(outputFile))
    s.outputFile.assign(in->outputFile, strnlen(in->outputFile, sizeof(in->outputFile)));
  if (KZOR_FIELD(outputPath) && in->outputPath && *in->outputPath) s.outputFile = in->outputPath;
#undef KZOR_FIELD
  return s;
}

std::string NameOf(const char* printer) { return printer ? std::string(printer) : std::string(); }

}  // namespace

TPageFormat PrintExtent(const TVykaz& statement, int32_t index) {
  const TVykSetPage* page = statement.doc.Page(index);
  TPageFormat extent = page->format;
  float left = extent.Width, right = 0, top = extent.Height, bottom = 0;
  page->ForEach([&](TVykObjekt* o) {
    left = std::min(left, o->XOrg);
    right = std::max(right, o->XOrg + o->XLen);
    top = std::min(top, o->YOrg);
    bottom = std::max(bottom, o->YOrg + o->YLen);
  });
  extent.LeftMrg = left;
  extent.RightMrg = extent.Width - right;
  extent.UpMrg = top;
  extent.LoMrg = extent.Height - bottom;
  // The strip prints too: the used height reaches up to it.
  if (statement.identStr.DtZobraz) extent.UpMrg = std::min(extent.UpMrg, statement.identStr.DtYPos);
  return extent;
}

float FitToPaper(const PrintState& ps, const TPageFormat& extent) {
  if (ps.columns * ps.rows != 1) return 1;
  double availableW = ps.sheetWidth - 2.0 - ps.marginLeft - ps.marginRight;
  double availableH = ps.sheetHeight - 2.0 - ps.marginTop - ps.marginBottom;
  double usedW = double(extent.Width) - extent.LeftMrg - extent.RightMrg;
  double usedH = double(extent.Height) - extent.UpMrg - extent.LoMrg;
  // A page whose objects have no width or height has nothing to shrink.
  if (!(usedW > 0) || !(usedH > 0)) return 1;
  double s = std::min(availableW / usedW, availableH / usedH);
  return s >= 0.8 && s < 1.0 ? float(s) : 1;
}

namespace {

// What a page tells when the job it belongs to has taken the work a job may.
std::string JobRefusal(const std::string& file, int32_t page) {
  return NamedText(Cz("Stranu ") + std::to_string(page) + Cz(" formuláře "), file,
         Cz(" nelze vytisknout: tisková úloha by žádala příliš mnoho práce (čar, bodů, znaků), tisk je zrušen !"));
}

// Prints page Index (0-based) of the slot's statement on its painter, which
// has (or borrows) the job: the page started, fitted, drawn once per sheet,
// ended. 0 or the printing layer's code.
int32_t PrintPage(FormSlot& slot, int32_t index, const std::string& printer, const PrintSettings& settings) {
  TVykKresli& painter = *slot.painter;
  // A job refused once prints no more pages: it puts out nothing.
  if (painter.Print() && painter.Print()->jobRefused) return 6;
  // The page's work, over all the sheets it is tiled on, is bounded by what
  // a page may take and by what the job has left; the refusal names the
  // bound that stops it.
  const int64_t jobLeft =
      std::max<int64_t>(PrintJobStepBound() - (painter.Print() ? painter.Print()->jobSteps : 0), 0);
  std::optional<StepBudgetScope> pageWork;
  std::optional<platform::StepBudgetScope> jobWork;
  if (jobLeft >= StepBudgetScope::kSteps) pageWork.emplace(slot.statement->fileName, index + 1);
  else jobWork.emplace(JobRefusal(slot.statement->fileName, index + 1), jobLeft);
  const int64_t before = platform::StepsTaken();
  // Charged to the job however the page ends.
  struct JobCharge {
    TVykKresli& painter;
    int64_t before;
    ~JobCharge() {
      if (painter.Print()) painter.Print()->jobSteps += platform::StepsTaken() - before;
    }
  } charge{painter, before};
  TPageFormat extent = PrintExtent(*slot.statement, index);
  if (int r = painter.StartPrintPage(extent, printer, &settings)) return r;
  float zoom = painter.Print() ? FitToPaper(*painter.Print(), extent) : 1;
  // The zoom is the page's: the sheet's page number is drawn without it, and
  // a page that fails while drawn leaves none behind on the painter.
  struct PageZoom {
    TVykKresli& painter;
    TransformState saved;
    explicit PageZoom(TVykKresli& p, float zoom) : painter(p) { painter.BeginTransform(saved, zoom, zoom, 0, 0); }
    ~PageZoom() { painter.EndTransform(saved); }
  };
  int error = 0;
  bool drawn = true;
  do {
    PageZoom zoomed(painter, zoom);
    drawn = slot.statement->DrawPage(index);
  } while (drawn && painter.NextSheet(error));
  int end = painter.FinishSheet();
  // A page refused for its work (told in a box) stops the job with it, and
  // the job puts out nothing.
  if (!drawn) {
    if (painter.Print()) painter.Print()->jobRefused = true;
    return 6;
  }
  return error ? error : end;
}

// Starts the job on the slot's painter with the extent of page Index.
int32_t StartJob(FormSlot& slot, int32_t index, bool pageNumbers, const std::string& printer,
                 const PrintSettings& settings) {
  ShowHourglass();
  slot.painter->SetOrigin(0, 0);
  slot.statement->ResetNoteLayout();
  TPageFormat extent = PrintExtent(*slot.statement, index);
  return slot.painter->StartPrintJob(extent, slot.statement->task.DtIdent, pageNumbers, printer, &settings);
}

// Ends the running job: the borrowers get their screen back, the job's
// painter ends the document. 0, 1 no job runs, 2 the job has no form.
int32_t CloseJob() {
  if (!PrintJobRunning()) return 1;
  if (!g_job.jobHandle) return 2;
  FormSlot* job = nullptr;
  for (int32_t h = 1; h <= FormCount(); ++h) {
    FormSlot* slot = nullptr;
    if (FindForm(h, slot) != 0) continue;
    if (h == g_job.jobHandle) {
      job = slot;
    } else if (slot->painter->BorrowsPrintJob()) {
      // Its notes were laid out for the printer: the screen lays them again.
      slot->painter->ReturnPrintJob();
      slot->statement->ResetNoteLayout();
    }
  }
  if (job) {
    if (job->painter->Print() && job->painter->Print()->printer) job->painter->EndPrintJob();
    job->statement->ResetNoteLayout();
  }
  ToIdle();
  return 0;
}

}  // namespace

void EndRunningPrintJob() {
  if (PrintJobRunning() && g_job.jobHandle) CloseJob();
  ToIdle();
}

}  // namespace qvo::formlib

using namespace qvo::formlib;

extern "C" {

int32_t TiskniPozadiKzorOpen(int32_t handle, uint16_t page, uint16_t pageNumbers, const char* printer,
                             const KzorPrintSettings* settings) {
  return GuardedExport(
      kPrintFault, 336,
      [&]() -> int32_t {
        ClearLibError();
        FormSlot* slot;
        if (int32_t r = FindForm(handle, slot)) return r;
        if (int32_t r = CheckPage(*slot, page)) return r;
        // A job left open is ended before the next begins.
        EndRunningPrintJob();
        PrintJobRunning() = true;
        g_job.jobHandle = g_job.currentHandle = handle;
        int32_t r = StartJob(*slot, page - 1, pageNumbers != 0, NameOf(printer), SettingsOf(settings));
        if (r) ToIdle();
        return r;
      },
      [] { ToIdle(); });
}

int32_t TiskniPozadiKzorPage(int32_t handle, uint16_t page, const char* printer, const KzorPrintSettings* settings) {
  return GuardedExport(kPrintFault, 336, [&]() -> int32_t {
    ClearLibError();
    if (!g_job.jobHandle) return 1;
    FormSlot *slot, *job;
    if (int32_t r = FindForm(handle, slot)) return r;
    if (int32_t r = CheckPage(*slot, page)) return r;
    if (FindForm(g_job.jobHandle, job) != 0) return 1;
    if (handle != g_job.currentHandle) {
      g_job.currentHandle = handle;
      // The job's own form takes nothing: it owns the printer. A borrower's
      // notes are laid out afresh with the printer's metrics.
      if (handle != g_job.jobHandle) {
        const bool first = !slot->painter->BorrowsPrintJob();
        slot->painter->BorrowPrintJob(*job->painter);
        if (first) slot->statement->ResetNoteLayout();
      }
    }
    return PrintPage(*slot, page - 1, NameOf(printer), SettingsOf(settings));
  });
}

int32_t TiskniPozadiKzorClose(void) {
  return GuardedExport(
      kPrintFault, 336,
      []() -> int32_t {
        ClearLibError();
        return CloseJob();
      },
      [] { ToIdle(); });
}

KzorCanvas* TiskniPozadiKzorList(void) {
  QPainter* canvas = nullptr;
  GuardedExport(kPrintFault, 336, [&]() -> int32_t {
    ClearLibError();
    FormSlot* job = nullptr;
    if (!PrintJobRunning() || !g_job.jobHandle || FindForm(g_job.jobHandle, job) != 0) return 1;
    PrintState* ps = job->painter->Print();
    if (!ps || !ps->printer || !ps->painter.isActive()) return 1;
    if (ps->currentOrientation != 1) {
      if (!ps->printer->setPageOrientation(QPageLayout::Portrait)) return 3;
      ps->currentOrientation = 1;
    }
    if (!ps->pageStarted && !ps->printer->newPage()) return 2;
    // The sheet is the caller's: a page printed next starts one of its own.
    ps->pageStarted = false;
    ps->painter.resetTransform();
    ps->painter.setClipping(false);
    canvas = &ps->painter;
    return 0;
  });
  return reinterpret_cast<KzorCanvas*>(canvas);
}

int32_t TiskniPozadiKzorSpec(int32_t handle, uint16_t first, uint16_t last, uint16_t pageNumbers,
                             const char* printer, const KzorPrintSettings* settings) {
  FormSlot* slot = nullptr;
  return GuardedExport(
      kPrintFault, 336,
      [&]() -> int32_t {
        ClearLibError();
        if (int32_t r = FindForm(handle, slot)) return r;
        if (int32_t r = CheckPage(*slot, first)) return r;
        EndRunningPrintJob();
        PrintJobRunning() = true;
        std::string name = NameOf(printer);
        PrintSettings s = SettingsOf(settings);
        int32_t r = StartJob(*slot, first - 1, pageNumbers != 0, name, s);
        int32_t end = std::min<int32_t>(last, slot->statement->doc.count);
        for (int32_t i = first - 1; !r && i < end; ++i) r = PrintPage(*slot, i, name, s);
        TVykKresli& painter = *slot->painter;
        // A failed page may have ended the document already.
        if (painter.Print() && painter.Print()->printer) {
          int e = painter.EndPrintJob();
          if (!r) r = e;
        }
        slot->statement->ResetNoteLayout();
        ToIdle();
        return r;
      },
      [&] {
        if (slot && slot->painter->Print() && slot->painter->Print()->printer) slot->painter->ClosePrinterDC();
        ToIdle();
      });
}

int32_t TiskniPozadiKzor(int32_t handle, uint16_t first, uint16_t last, uint16_t pageNumbers) {
  return TiskniPozadiKzorSpec(handle, first, last, pageNumbers, nullptr, nullptr);
}

}  // extern "C"
