// What the printer set-up left on the shared printer, as the statement's
// print job takes it.
#include <gtest/gtest.h>

#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include "gui/printer_setup.h"
#include "gui/qt_ui.h"

namespace qvo::qt {
namespace {

TEST(PrinterChoices, PaperCopiesAndColourOfAPrinter) {
  // A printer written to PDF keeps no sides: both sides are not seen here.
  struct Case {
    const char* what;
    QPageSize::PageSizeId paper;
    QPageLayout::Orientation orientation;
    int copies;
    QPrinter::ColorMode colour;
    ui::PrinterChoices expected;
  } cases[] = {
      {"A4 as it comes", QPageSize::A4, QPageLayout::Portrait, 1, QPrinter::Color, {2100, 2970, 1, false, true}},
      {"Letter, two copies, grey", QPageSize::Letter, QPageLayout::Portrait, 2, QPrinter::GrayScale,
       {2159, 2794, 2, false, false}},
      {"A3 turned: the paper stays upright", QPageSize::A3, QPageLayout::Landscape, 3, QPrinter::Color,
       {2970, 4200, 3, false, true}},
      {"A5", QPageSize::A5, QPageLayout::Portrait, 1, QPrinter::Color, {1480, 2100, 1, false, true}},
  };
  for (const Case& c : cases) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(c.paper));
    printer.setPageOrientation(c.orientation);
    printer.setCopyCount(c.copies);
    printer.setColorMode(c.colour);
    const ui::PrinterChoices got = ChoicesOf(printer);
    EXPECT_EQ(got.paperWidth, c.expected.paperWidth) << c.what;
    EXPECT_EQ(got.paperLength, c.expected.paperLength) << c.what;
    EXPECT_EQ(got.copies, c.expected.copies) << c.what;
    EXPECT_EQ(got.duplex, c.expected.duplex) << c.what;
    EXPECT_EQ(got.colour, c.expected.colour) << c.what;
  }
}

// Where no printer is installed the job keeps the library's own settings.
TEST(PrinterChoices, NoneWithoutAPrinter) {
  if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "a printer is installed here";
  QtUi ui;
  EXPECT_FALSE(ui.CurrentPrinterChoices().has_value());
}

}  // namespace
}  // namespace qvo::qt
