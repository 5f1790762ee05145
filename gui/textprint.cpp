#include "gui/textprint.h"

#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <QPrinterInfo>

#include "common/failure.h"
#include "common/printsetup.h"
#include "gui/qtext.h"

namespace qvo::qt {

namespace {

std::string g_outputFile;

// Faces that content names and their metric-compatible substitutes.
QString FaceFor(const std::string& name) {
  QString n = QString::fromStdString(name).toLower();
  if (n.startsWith("courier") || n.startsWith("lucida console")) return QStringLiteral("Liberation Mono");
  if (n.startsWith("times")) return QStringLiteral("Liberation Serif");
  if (n.startsWith("arial narrow")) return QStringLiteral("Liberation Sans Narrow");
  return QStringLiteral("Liberation Sans");
}

class QtTextPrintDevice : public TTextPrintDevice {
 public:
  explicit QtTextPrintDevice(const TPrintFont& f) : printer_(QPrinter::HighResolution) {
    font_ = QFont(FaceFor(f.name));
    font_.setPointSize(f.pointSize);
    font_.setStyleHint(QFont::Monospace);
    font_.setKerning(false);
  }

  bool Begin() override {
    // The printer chosen in the printer set-up, else the system's default.
    QPrinterInfo def = CurrentPrinterName().empty()
                           ? QPrinterInfo::defaultPrinter()
                           : QPrinterInfo::printerInfo(ToQ(CurrentPrinterName()));
    if (def.isNull()) def = QPrinterInfo::defaultPrinter();
    if (!g_outputFile.empty() || def.isNull()) {
      std::string file = !g_outputFile.empty() ? g_outputFile : UserFolder + "tisk.pdf";
      printer_.setOutputFormat(QPrinter::PdfFormat);
      printer_.setOutputFileName(PathToQ(file));
      // A file has no printer to take the paper from: A4, the whole sheet
      // (the layout keeps its own margins).
      printer_.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    } else {
      printer_.setPrinterName(def.printerName());
    }
    if (!painter_.begin(&printer_)) return false;
    painter_.setFont(font_);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    rect_ = printer_.pageLayout().paintRectPixels(printer_.resolution());
    return true;
  }
  int PageWidth() const override { return rect_.width(); }
  int PageHeight() const override { return rect_.height(); }
  int DpiX() const override { return printer_.resolution(); }
  int TextWidth(std::string_view s) const override {
    return QFontMetrics(font_, &printer_).horizontalAdvance(ToQ(s));
  }
  int TextHeight(std::string_view) const override { return QFontMetrics(font_, &printer_).height(); }
  void TextOut(int x, int y, std::string_view s) override {
    // Glyph by glyph at the computed cells, so that columns line up exactly.
    QFontMetrics fm(font_, &printer_);
    int cw = std::max(1, fm.horizontalAdvance(QLatin1Char('m')));
    QString q = ToQ(s);
    for (qsizetype i = 0; i < q.size(); ++i)
      painter_.drawText(QPointF(x + i * cw, y + fm.ascent()), QString(q[i]));
  }
  void SetPenWidth(int width) override {
    QPen pen(Qt::black);
    pen.setWidth(std::max(1, width));
    pen.setCapStyle(Qt::FlatCap);
    painter_.setPen(pen);
  }
  void Line(int x1, int y1, int x2, int y2) override { painter_.drawLine(x1, y1, x2, y2); }
  void NewPage() override { printer_.newPage(); }
  void End() override {
    if (painter_.isActive()) painter_.end();
  }

 private:
  QPrinter printer_;
  QPainter painter_;
  QFont font_;
  QRect rect_;
};

}  // namespace

void SetPrintOutputFile(const std::string& path) { g_outputFile = path; }
const std::string& PrintOutputFile() { return g_outputFile; }

std::unique_ptr<TTextPrintDevice> MakeQtTextPrintDevice(const TPrintFont& font) {
  return std::make_unique<QtTextPrintDevice>(font);
}

void InstallQtTextPrinting() { SetTextPrintDeviceFactory(MakeQtTextPrintDevice); }

}  // namespace qvo::qt
