// The printing side of the painter: a job on a named printer (CUPS) or a PDF
// file, the orientation chosen per page, pages tiled over several sheets,
// the page number at the foot and the failures told in "Chyba tisku !" boxes.
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinterInfo>
#include <cmath>

#include "formlib/deklar.h"
#include "formlib/kzorcfg.h"
#include "formlib/painter.h"
#include "formlib/print_bounds.h"
#include "platform/cp1250.h"

namespace qvo::formlib {

namespace {

std::string g_defaultPdf;

void PrintBox(const std::string& text) { WarnBox(Cz("Chyba tisku !"), text); }

QString Q(const std::string& cp1250) { return QString::fromStdString(qvo::Cp1250ToUtf8(cp1250)); }

// Ceil of A / B for B > 0; a divisor of 0 or less (odd paper or margins)
// counts as one sheet; held to a million, past any bound of sheets.
int CeilDiv(double a, double b) {
  if (!(b > 0) || !std::isfinite(a / b)) return 1;
  return int(std::clamp(std::ceil(a / b - 1e-9), 1.0, 1e6));
}

// The sheets of paper one page may be tiled over: a page of a few metres
// each way; larger ones would print without end.
constexpr int64_t kMaxSheetsPerPage = 250;

}  // namespace

void SetDefaultPdfPath(const std::string& path) { g_defaultPdf = path; }

int64_t& PrintJobStepBound() {
  static int64_t bound = kPrintJobSteps;
  return bound;
}

int64_t& TiledSheetsPerJobBound() {
  static int64_t bound = kMaxTiledSheetsPerJob;
  return bound;
}

void PaperSize(float& w, float& h, const PrintSettings* s) {
  w = 210;
  h = 297;
  if (!s) return;
  switch (s->paper) {
    case 0:
      if (s->paperWidth > 0 && s->paperLength > 0) {
        w = s->paperWidth * 0.1f;
        h = s->paperLength * 0.1f;
      }
      break;
    case 1:
    case 2: w = 215.9f, h = 279.4f; break;
    case 3: w = 279.4f, h = 431.8f; break;
    case 4: w = 431.8f, h = 279.4f; break;
    case 5: w = 215.9f, h = 355.6f; break;
    case 6: w = 139.7f, h = 215.9f; break;
    case 7: w = 190.5f, h = 266.7f; break;
    case 8: w = 297, h = 420; break;
    case 11: w = 148, h = 210; break;
    case 12: w = 250, h = 354; break;
    case 13: w = 182, h = 257; break;
    default: break;
  }
}

int TVykKresli::ChooseOrientation(float w) const {
  float pw = 210, ph = 297;
  if (print_) {
    pw = print_->paperWidth;
    ph = print_->paperHeight;
  }
  if (w <= pw + 0.1f) return 1;
  if (w <= ph + 0.1f) return 2;
  double portrait = double(CeilDiv(w, pw - 12)) * pw, landscape = double(CeilDiv(w, ph - 12)) * ph;
  return portrait <= landscape ? 1 : 2;
}

int TVykKresli::OpenPrinterDC(float pageWidth, std::string& error, const std::string& printer,
                              const PrintSettings* settings) {
  if (!print_) print_ = std::make_unique<PrintState>();
  PrintState& ps = *print_;
  std::string name = printer.substr(0, 256);
  ps.settings = settings ? *settings : PrintSettings();
  std::string output = ps.settings.outputFile;
  if (name.empty() && output.empty()) {
    name = QPrinterInfo::defaultPrinterName().toStdString();
    if (name.empty()) output = g_defaultPdf;
  }
  error = "Drvr='', Type='" + name + "', Port='', ";
  ps.savedResX = resX_;
  ps.savedResY = resY_;
  ps.savedOriginX = originX_;
  ps.savedOriginY = originY_;
  auto fail = [&](const char* what) {
    error += what;
    ClosePrinterDC();
    return 1;
  };
  auto printerObj = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (!output.empty()) {
    printerObj->setOutputFormat(QPrinter::PdfFormat);
    printerObj->setOutputFileName(Q(output));
    printerObj->setResolution(600);
  } else {
    if (!QPrinterInfo::availablePrinterNames().contains(Q(name))) return fail("(101) OpenPrinter");
    printerObj->setPrinterName(Q(name));
    if (!printerObj->isValid()) return fail("(101) OpenPrinter");
  }
  PaperSize(ps.paperWidth, ps.paperHeight, &ps.settings);
  ps.settings.orientation = ChooseOrientation(pageWidth);
  printerObj->setFullPage(true);
  QPageLayout layout(QPageSize(QSizeF(ps.paperWidth, ps.paperHeight), QPageSize::Millimeter),
                     ps.settings.orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(0, 0, 0, 0));
  if (!printerObj->setPageLayout(layout)) return fail("(105) DocumentProperties");
  printerObj->setCopyCount(std::max(1, ps.settings.copies));
  printerObj->setDuplex(ps.settings.duplex ? QPrinter::DuplexAuto : QPrinter::DuplexNone);
  printerObj->setColorMode(ps.settings.colour ? QPrinter::Color : QPrinter::GrayScale);
  ps.currentOrientation = ps.settings.orientation;
  ps.printer = std::move(printerObj);
  ps.printerName = name;

  // Device values: resolution, printable offset and size (the driver's
  // imageable area; none for PDF), and the configured overrides where they
  // are plausible.
  int32_t dpiX = ps.printer->logicalDpiX(), dpiY = ps.printer->logicalDpiY();
  QMarginsF minimum = ps.printer->pageLayout().minimumMargins();  // points
  double offX = minimum.left() / 72.0 * dpiX, offY = minimum.top() / 72.0 * dpiY;
  const KzorConfig& cfg = KzorSettings();
  auto plausibleRes = [](int32_t v) { return v >= 50 && v <= 4800; };
  if (cfg.ForcePrintDevResX) {
    if (plausibleRes(cfg.ForcePrintDevResX)) dpiX = cfg.ForcePrintDevResX;
    else WarnBox(Cz("Chyba tisku !"), Cz("Nepřípustná hodnota ForcePrintDevResX v kzor.cfg - nepoužita."));
  }
  if (cfg.ForcePrintDevResY) {
    if (plausibleRes(cfg.ForcePrintDevResY)) dpiY = cfg.ForcePrintDevResY;
    else WarnBox(Cz("Chyba tisku !"), Cz("Nepřípustná hodnota ForcePrintDevResY v kzor.cfg - nepoužita."));
  }
  if (offX < 0 || offX > dpiX / 2.0) offX = 0;
  if (offY < 0 || offY > dpiY / 2.0) offY = 0;
  if (cfg.ForcePrintXOffset) {
    if (cfg.ForcePrintXOffset > 0 && cfg.ForcePrintXOffset <= dpiX) offX = cfg.ForcePrintXOffset;
    else WarnBox(Cz("Chyba tisku !"), Cz("Nepřípustná hodnota ForcePrintXOffset v kzor.cfg - nepoužita."));
  }
  if (cfg.ForcePrintYOffset) {
    if (cfg.ForcePrintYOffset > 0 && cfg.ForcePrintYOffset <= dpiY) offY = cfg.ForcePrintYOffset;
    else WarnBox(Cz("Chyba tisku !"), Cz("Nepřípustná hodnota ForcePrintYOffset v kzor.cfg - nepoužita."));
  }
  // Through SetResolution: fonts made for another device (the screen, or the
  // printer of the job before) are made anew at this one's resolution.
  SetResolution(dpiX, dpiY);
  originX_ = -int32_t(offX);
  originY_ = -int32_t(offY);
  ps.jobOriginX = originX_;
  ps.jobOriginY = originY_;
  double printableW = ps.printer->pageLayout().paintRectPoints().width() / 72.0 * 25.4;
  double printableH = ps.printer->pageLayout().paintRectPoints().height() / 72.0 * 25.4;
  bool land = ps.settings.orientation == 2;
  double physW = land ? ps.paperHeight : ps.paperWidth, physH = land ? ps.paperWidth : ps.paperHeight;
  // Sizes between 50 and 2000 mm (in device units) replace the printable size.
  auto plausibleSize = [](int32_t v, int32_t dpi) { return v >= 50.0 / 25.4 * dpi && v <= 2000.0 / 25.4 * dpi; };
  if (cfg.ForcePrintXSize) {
    if (plausibleSize(cfg.ForcePrintXSize, dpiX)) printableW = cfg.ForcePrintXSize * 25.4 / dpiX;
    else WarnBox(Cz("Chyba tisku !"), Cz("Nepřípustná hodnota ForcePrintXSize v kzor.cfg - nepoužita."));
  }
  if (cfg.ForcePrintYSize) {
    if (plausibleSize(cfg.ForcePrintYSize, dpiY)) printableH = cfg.ForcePrintYSize * 25.4 / dpiY;
    else WarnBox(Cz("Chyba tisku !"), Cz("Nepřípustná hodnota ForcePrintYSize v kzor.cfg - nepoužita."));
  }
  ps.marginLeft = float(offX * 25.4 / dpiX);
  ps.marginTop = float(offY * 25.4 / dpiY);
  ps.marginRight = float(std::max(0.0, physW - ps.marginLeft - printableW));
  ps.marginBottom = float(std::max(0.0, physH - ps.marginTop - printableH));
  printing = true;
  return 0;
}

void TVykKresli::ClosePrinterDC() {
  if (print_) {
    if (print_->painter.isActive()) print_->painter.end();
    SetResolution(print_->savedResX, print_->savedResY);
    originX_ = print_->savedOriginX;
    originY_ = print_->savedOriginY;
    print_->printer.reset();
  }
  dc_ = nullptr;
  printing = false;
  currentStyle = -1;
  currentFont = -1;
}

int TVykKresli::StartPrintJob(const TPageFormat& page, const std::string& title, bool pageNumbers,
                              const std::string& printer, const PrintSettings* settings) {
  if (!print_) print_ = std::make_unique<PrintState>();
  PrintState& ps = *print_;
  if (page.Width < 0) {
    dc_ = nullptr;
    return 0;
  }
  ps.numberLineHeight = 0;
  if (pageNumbers && !styles.empty()) {
    std::string before = currentStyle >= 0 ? styles[size_t(currentStyle)].NAME : std::string();
    StyleFont(styles[0].NAME);
    if (currentFont >= 0) ps.numberLineHeight = fonts[size_t(currentFont)].lineHeight;
    if (!before.empty()) StyleFont(before);
  }
  if (!title.empty()) {
    ps.title = title.substr(0, 39);
    ps.jobCounter = 0;
  }
  std::string error;
  if (OpenPrinterDC(page.Width, error, printer, settings) != 0) {
    PrintBox(error + Cz(" (nelze získat kontext) "));
    return 1;
  }
  ps.pageNumbers = pageNumbers;
  ps.tiledSheets = 0;
  ps.jobSteps = 0;
  ps.jobRefused = false;
  ++ps.jobCounter;
  ps.printer->setDocName(Q(ps.title + "/" + std::to_string(ps.jobCounter)));
  if (!ps.painter.begin(ps.printer.get())) {
    ClosePrinterDC();
    PrintBox(Cz("Chyba začátku dokumentu !"));
    return 2;
  }
  dc_ = &ps.painter;
  ps.pageStarted = true;
  LibPumpMessages();
  pens_.clear();
  selectedPen_ = 0;
  return 0;
}

int TVykKresli::StartPrintPage(const TPageFormat& page, const std::string& printer, const PrintSettings* settings) {
  if (!print_) print_ = std::make_unique<PrintState>();
  PrintState& ps = *print_;
  // A negative width starts no job: there is nothing to print the page on.
  if (!(page.Width >= 0)) {
    PrintBox(Cz("Stránku se zápornou šířkou nelze tisknout !"));
    return 1;
  }
  ps.page = page;
  // A page with no job running starts one first: the page is laid out for
  // that job's paper, not the paper of the job before.
  if (!dc_) {
    if (int r = StartPrintJob(page, "", ps.pageNumbers, printer, settings)) return r;
  }
  int orientation = ChooseOrientation(page.Width);
  bool land = orientation == 2;
  ps.sheetWidth = land ? ps.paperHeight : ps.paperWidth;
  ps.sheetHeight = land ? ps.paperWidth : ps.paperHeight;
  ps.columns = CeilDiv(page.Width, ps.sheetWidth);
  if (ps.columns > 1) ps.columns = CeilDiv(page.Width, ps.sheetWidth - ps.marginLeft - ps.marginRight - 5);
  ps.rows = CeilDiv(page.Height, ps.sheetHeight);
  if (ps.rows > 1) ps.rows = CeilDiv(page.Height, ps.sheetHeight - ps.marginTop - ps.marginBottom - 5);
  if (const int64_t sheets = int64_t(ps.columns) * ps.rows; sheets > kMaxSheetsPerPage) {
    PrintBox(Cz("Stránku ") + std::to_string(page.PageNo) + Cz(" nelze tisknout: zabrala by ") + std::to_string(sheets) +
             Cz(" listů papíru, nejvýše lze ") + std::to_string(kMaxSheetsPerPage) + " !");
    ps.columns = ps.rows = 1;
    return 4;
  }
  if (const int64_t more = int64_t(ps.columns) * ps.rows - 1; more > 0) {
    if (const int64_t bound = TiledSheetsPerJobBound(); ps.tiledSheets + more > bound) {
      PrintBox(Cz("Stránku ") + std::to_string(page.PageNo) + Cz(" nelze tisknout: tisk by zabral přes ") +
               std::to_string(bound) + Cz(" listů papíru navíc pro stránky větší než papír !"));
      ps.columns = ps.rows = 1;
      return 4;
    }
    ps.tiledSheets += more;
  }
  ps.sheet = 0;
  laidBoxes_.clear();
  originX_ = ps.jobOriginX;
  originY_ = ps.jobOriginY;
  ps.pageOriginX = originX_;
  ps.pageOriginY = originY_;
  int wanted = ChooseOrientation(ps.sheetWidth);
  if (wanted != ps.currentOrientation || !ps.pageStarted) {
    // The orientation is set before the page it belongs to begins.
    QPageLayout::Orientation o = orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait;
    if (!ps.printer->setPageOrientation(o)) {
      PrintBox(Cz("Chyba při resetu kontextu tisku !"));
      EndPrintJob();
      return 3;
    }
    ps.currentOrientation = orientation;
  }
  if (!ps.pageStarted && !ps.printer->newPage()) {
    PrintBox(Cz("Chyba začátku stránky !"));
    EndPrintJob();
    return 2;
  }
  ps.pageStarted = false;
  LibPumpMessages();
  return 0;
}

void TVykKresli::BorrowPrintJob(TVykKresli& job) {
  if (&job == this || !job.print_) return;
  if (!borrowed_) {
    screenResX_ = resX_;
    screenResY_ = resY_;
    screenOriginX_ = originX_;
    screenOriginY_ = originY_;
  }
  borrowed_ = true;
  print_ = job.print_;
  dc_ = job.dc_;
  printing = true;
  SetResolution(job.resX_, job.resY_);
  originX_ = job.originX_;
  originY_ = job.originY_;
  currentStyle = -1;
  currentFont = -1;
}

void TVykKresli::ReturnPrintJob() {
  if (!borrowed_) return;
  borrowed_ = false;
  print_.reset();
  dc_ = nullptr;
  printing = false;
  SetResolution(screenResX_, screenResY_);
  originX_ = screenOriginX_;
  originY_ = screenOriginY_;
  currentStyle = -1;
  currentFont = -1;
}

int TVykKresli::NextSheet(int& error) {
  error = 0;
  if (!print_ || !dc_) return 0;
  PrintState& ps = *print_;
  if (ps.pageNumbers && !styles.empty()) {
    std::string before = currentStyle >= 0 ? styles[size_t(currentStyle)].NAME : std::string();
    StyleFont(styles[0].NAME);
    bool land = ps.currentOrientation == 2;
    float x = land ? ps.paperHeight / 2 : ps.paperWidth / 2;
    float y = land ? ps.paperWidth - (ps.marginRight + ps.numberLineHeight + 1)
                   : ps.paperHeight - (ps.marginBottom + ps.numberLineHeight + 1);
    int32_t ox = originX_, oy = originY_;
    // The number stands on the sheet, whatever tile of the page it shows.
    originX_ = -int32_t(ps.marginLeft / 25.4 * resX_);
    originY_ = -int32_t(ps.marginTop / 25.4 * resY_);
    // Centred on the middle of the sheet.
    const std::string number = std::to_string(ps.page.PageNo);
    int64_t design = 0;
    if (currentFont >= 0)
      for (char c : number) design += fonts[size_t(currentFont)].widths[static_cast<unsigned char>(c)];
    TextOutDev(AddOriginX(MmToDevX(x)) - DesignToDevX(design) / 2, AddOriginY(MmToDevY(y)), number);
    originX_ = ox;
    originY_ = oy;
    if (!before.empty()) StyleFont(before);
  }
  ++ps.sheet;
  if (ps.sheet >= ps.columns * ps.rows) return 0;
  int32_t row = ps.sheet / ps.columns, col = ps.sheet % ps.columns;
  if (row >= ps.rows) FatalError(786);
  originX_ = ps.pageOriginX - MmToDevX(col * (ps.sheetWidth - ps.marginLeft - ps.marginRight - 5));
  originY_ = ps.pageOriginY - MmToDevY(row * (ps.sheetHeight - ps.marginTop - ps.marginBottom - 5));
  if ((error = FinishSheet()) != 0) return 0;
  if (!ps.printer->newPage()) {
    PrintBox(Cz("Chyba začátku stránky !"));
    EndPrintJob();
    error = 1;
    return 0;
  }
  return 1;
}

int TVykKresli::FinishSheet() {
  if (!print_ || !print_->printer) return 1;
  LibPumpMessages();
  return 0;
}

int TVykKresli::EndPrintJob() {
  if (!print_) return 1;
  PrintState& ps = *print_;
  int result = 0;
  std::string output = ps.printer && ps.printer->outputFormat() == QPrinter::PdfFormat
                           ? ps.printer->outputFileName().toStdString()
                           : std::string();
  // A job that began no page (its only page refused, or none asked for)
  // puts out nothing: the printer's job is aborted, the file of one blank
  // sheet removed. Nor does a job one of whose pages was refused for its
  // work: the pages before it would stand as a whole print.
  const bool nothing = (ps.painter.isActive() && ps.pageStarted) || ps.jobRefused;
  if (nothing && output.empty() && ps.printer) ps.printer->abort();
  bool ended = !ps.painter.isActive() || ps.painter.end();
  LibPumpMessages();
  if (nothing) {
    if (!output.empty()) QFile::remove(QString::fromStdString(output));
  } else if (!ended || (!output.empty() && QFileInfo(QString::fromStdString(output)).size() <= 0)) {
    // Qt reports success even when the file could not be written: look at it.
    PrintBox(Cz("Nespecifikovaná chyba !"));
    result = 1;
  }
  ClosePrinterDC();
  pens_.clear();
  selectedPen_ = 0;
  return result;
}

}  // namespace qvo::formlib
