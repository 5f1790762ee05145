// Plain-text printing drawn on a painter: the printer's own job, or sheets
// the comment of a statement adds to the form library's running job, so
// that a job written to a file holds them after the statement's pages.
#pragma once
#include <QFont>
#include <QRect>
#include <memory>

#include "common/protokol_print.h"

class QPainter;

namespace qvo {

// Measures and draws on Painter (set by the device that owns the job).
// Character cells come from the font on the painter's device; text is drawn
// glyph by glyph in them, so that columns line up exactly.
class TPainterTextDevice : public TTextPrintDevice {
 public:
  explicit TPainterTextDevice(const TPrintFont& font);
  int PageWidth() const override { return rect_.width(); }
  int PageHeight() const override { return rect_.height(); }
  int DpiX() const override;
  int TextWidth(std::string_view cp1250) const override;
  int TextHeight(std::string_view cp1250) const override;
  void TextOut(int x, int y, std::string_view cp1250) override;
  void SetPenWidth(int width) override;
  void Line(int x1, int y1, int x2, int y2) override;

 protected:
  // Takes Painter (active) for the text with Area as the page.
  void Attach(QPainter* painter, const QRect& area);
  QPainter* painter_ = nullptr;
  QRect rect_;
  QFont font_;
};

// A device whose sheets are started in the form library's running job;
// Begin fails when no job runs.
std::unique_ptr<TTextPrintDevice> MakeJobSheetTextDevice(const TPrintFont& font);

}  // namespace qvo
