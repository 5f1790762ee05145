// The painter of one open form. Geometry is in millimetres (the origin at the
// page's top left, y down); the painter turns it into device units of the
// QPainter it draws on (a widget, a QImage, a QPdfWriter or a QPrinter) at
// that device's resolution, keeps pens, fonts and text styles, and lays out
// and draws texts from design widths so that lines break alike everywhere.
#pragma once
#include <QColor>
#include <QPainter>
#include <QPrinter>
#include <QRawFont>
#include <memory>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/stepbudget.h"
#include <unordered_map>
#include <vector>

#include "formlib/records.h"
#include "formlib/styles.h"

class QPainter;

namespace qvo::formlib {

// A colour value as stored in the definitions: red + 256 green + 65536 blue.
QColor ColourOf(uint32_t value);

struct FontEntry {
  std::string face;
  uint16_t size = 0;
  uint8_t bold = 0, italic = 0, underline = 0, sup = 0, sub = 0, vertical = 0;
  QRawFont device[2];  // screen, printer
  bool hasDevice[2] = {false, false};
  float lineHeight = 0;  // mm
  float supOffset = 0;   // mm
  int32_t ascent[2] = {0, 0};
  int32_t raise[2] = {0, 0};
  int32_t designHeight = 0;
  std::array<int32_t, 256> widths{};
};

// The font in force while a line or paragraph is laid out.
struct FontState {
  bool valid = false;
  int32_t font = -1;
  uint16_t size = 0;
  uint8_t bold = 0, italic = 0, underline = 0, sup = 0, sub = 0, vertical = 0;
  float lineHeight = 0;
  int32_t ascent = 0;
  int32_t baseFont = -1;
  bool centre = false;
};

struct TransformState {
  bool scaled = false;
  float offsetX = 0, offsetY = 0;
  float scaleX = 1, scaleY = 1;
};

// Where each drawn character went (device units before any zoom); filled only
// while tracing is on.
struct TracedChar {
  unsigned char c;
  int32_t x, y;
};

// What a print job is asked for (it stands in for the printer's own settings
// record): the paper code (1 Letter … 9 A4 …; 0 user-defined: PaperWidth x
// PaperLength in tenths of a millimetre), copies, duplex, colour, and an output
// file: when one is named, the job is written there as PDF.
struct PrintSettings {
  int paper = 9;
  int paperWidth = 0, paperLength = 0;
  int copies = 1;
  bool duplex = false;
  bool colour = true;
  std::string outputFile;
  int orientation = 0;  // 1 portrait, 2 landscape; set by the job
};

// Width and height in mm of the settings' paper (A4 without settings).
void PaperSize(float& width, float& height, const PrintSettings* settings);
// The PDF file a job goes to when no printer is named, none is installed and
// the settings name no file (the host sets it; empty: such a job fails).
void SetDefaultPdfPath(const std::string& path);

// The state of one print job (the job painter's).
struct PrintState {
  std::unique_ptr<QPrinter> printer;
  QPainter painter;
  PrintSettings settings;
  std::string printerName;
  int32_t savedResX = 0, savedResY = 0, savedOriginX = 0, savedOriginY = 0;
  std::string title;
  int32_t jobCounter = 0;
  float sheetWidth = 0, sheetHeight = 0;
  int32_t columns = 1, rows = 1, sheet = 0;
  int32_t pageOriginX = 0, pageOriginY = 0;
  bool pageNumbers = false;
  TPageFormat page;
  float numberLineHeight = 0;
  float paperWidth = 210, paperHeight = 297;
  float marginLeft = 0, marginRight = 0, marginTop = 0, marginBottom = 0;
  bool pageStarted = false;  // the device's current page is still empty
  int currentOrientation = 1;
  // The origin of the job's first sheet (the printable offset): every page
  // starts from it, whatever tile the page before ended on.
  int32_t jobOriginX = 0, jobOriginY = 0;
  // Sheets the job's pages took past their first: what tiling adds.
  int64_t tiledSheets = 0;
  // The work the job's pages took together, and whether a page of it was
  // refused: a refused job puts out nothing, not the pages before.
  int64_t jobSteps = 0;
  bool jobRefused = false;
};

// The work one print job may take over all its pages (see readbudget.h):
// each page is bounded on its own too, yet a job of hundreds of pages each
// within its bound would print for minutes into a file of gigabytes. A
// statement of twenty pages each within its bound prints whole: a page
// dense with divided fields takes half a page's bound and half a second,
// so the job stops within half a minute. Held here so that a test may
// lower it.
constexpr int64_t kPrintJobSteps = 25 * platform::StepBudgetScope::kSteps;
int64_t& PrintJobStepBound();

class TVykKresli {
 public:
  TVykKresli();
  ~TVykKresli();
  TVykKresli(const TVykKresli&) = delete;
  TVykKresli& operator=(const TVykKresli&) = delete;

  // --- Device ----------------------------------------------------------------------
  // The painter draws on Device (active) at its logical resolution; null ends.
  void SetDevice(QPainter* device);
  QPainter* Device() const { return dc_; }
  void ReleasePainterDC();
  void SetOrigin(int32_t x, int32_t y) { originX_ = x, originY_ = y; }
  int32_t OriginX() const { return originX_; }
  int32_t OriginY() const { return originY_; }
  void SetResolution(int32_t x, int32_t y);
  int32_t ResolutionX() const { return resX_; }
  int32_t ResolutionY() const { return resY_; }
  bool printing = false;  // fonts for the printer slot

  // --- Units -------------------------------------------------------------------------
  int32_t MmToDevX(float mm) const;
  int32_t MmToDevY(float mm) const;
  // A page placed far off the canvas would add past the int range: device
  // values stay within what the millimetres convert to.
  int32_t AddOriginX(int32_t d) const { return SaturateDev(int64_t(d) + originX_); }
  int32_t AddOriginY(int32_t d) const { return SaturateDev(int64_t(d) + originY_); }
  static int32_t SaturateDev(int64_t v) { return int32_t(std::clamp<int64_t>(v, -kDevLimit, kDevLimit)); }
  static constexpr int64_t kDevLimit = 1000000000;
  float DevToMmX(int32_t d);
  float DevToMmY(int32_t d);

  // --- Nested offset and zoom ----------------------------------------------------------
  // The zooms drawn at: from a thousandth to a hundred-fold, on each side.
  // Beyond them the fonts' glyphs would be scaled past what the font engine
  // draws (a section a tenth of a millimetre wide in a box of 170 mm).
  static constexpr double kMinZoom = 0.001, kMaxZoom = 100;
  static bool ZoomInRange(double z) { return std::isfinite(z) && z >= kMinZoom && z <= kMaxZoom; }
  // Whether contents zoomed by (Sx, Sy) inside the zoom in hand can be
  // drawn at that zoom. BeginTransform leaves any other zoom out, so such
  // contents (a section in a box far too small, too large, of a negative
  // size) are not drawn: unzoomed they would cover the page around the box.
  bool ZoomDrawable(float sx, float sy) const;
  // A zoom outside the range (in all, with the zoom in hand) is left out.
  void BeginTransform(TransformState& saved, float sx, float sy, float dx, float dy);
  void EndTransform(TransformState& saved);
  float offsetX = 0, offsetY = 0;  // added by the objects to their coordinates
  float shiftX = 0, shiftY = 0;    // drawing shift of continued section grids
  float ScaleX() const { return scaleX_; }
  float ScaleY() const { return scaleY_; }

  // --- Edit state -----------------------------------------------------------------------
  // Set by editing operations, cleared when the form is read or written.
  int32_t changedMark = 0;
  // Edit marks of objects, and the same inside sections.
  int32_t editMarks = 0;
  int32_t sectionMarks = 0;

  // --- Pens, lines, fills ----------------------------------------------------------------
  uint32_t lineColour = 0;
  uint32_t textColour = 0;  // red + 256 green + 65536 blue
  // A pen handle (cache index + 1; 0 none) of width code (0.01 mm) for
  // direction 'H' or 'V'; the dash text (tenths of a mm, "20,10") becomes the
  // dash pattern when it is not null.
  int GetPen(uint8_t widthCode, char direction, const char* dash);
  int GetPenColour(uint8_t widthCode, char direction, const char* dash, uint32_t colour);
  void SelectPen(int pen);
  int SelectedPen() const { return selectedPen_; }
  void MoveToMm(float x, float y);
  void LineToMm(float x, float y);
  void DrawLine(float x1, float y1, float x2, float y2);
  void DrawLineDashed(float x1, float y1, float x2, float y2);
  void DrawFrame(uint8_t widthCode, const char* dash, float x, float y, float w, float h);
  void FillRectMm(const QColor& brush, float x1, float y1, float x2, float y2);
  void FillRectDev(const QColor& brush, int32_t l, int32_t t, int32_t r, int32_t b);
  // The brush that tints marked table cells; an invalid colour: none (the
  // host sets one when it wants such cells shaded).
  QColor tintBrush;
  const std::vector<float>& DashPattern() const { return dash_; }
  // The part of the page (in mm, as the objects give their coordinates)
  // that the device shows, widened by a few millimetres; false without a
  // device. Walks along lines and boxes stay inside it.
  bool VisibleMm(double& left, double& top, double& right, double& bottom) const;
  // The same in the painter's logical device units, not widened.
  bool VisibleDevice(QRectF& shown) const;
  // Of the vertical lines at X0 + k * Step (k = From .. To) from Y1 to Y2 in
  // page mm before the shift and offset are added (as TVykCary::Entry gives
  // them), the run From .. To the device may show; false when it shows none.
  bool ShownLines(float x0, float step, float y1, float y2, int& from, int& to) const;
  // The separators k = From .. To of a divided value (vertical lines as for
  // ShownLines) that a draw walks, charged as lines drawn: every one on a
  // page's first draw, only those that fall on the sheet when the page is
  // drawn again for another sheet. False, From .. To empty, when none is
  // walked (or the page's work is refused).
  bool SeparatorRun(float x0, float step, float y1, float y2, int& from, int& to);
  // Whether the page under way is drawn again for another sheet it is tiled
  // on: what its first sheet collected for the whole page (a line set's
  // separators) stands collected.
  bool RepeatedSheet() const {
    return print_ && dc_ == &print_->painter && print_->sheet > 0 && print_->sheet < print_->columns * print_->rows;
  }

  // --- Reference texts ------------------------------------------------------------------
  struct Reference {
    char kind;
    std::string text;
  };
  std::vector<Reference>* references = nullptr;
  std::string ResolveReference(const std::string& text, int32_t size) const;
  std::string NextReference(const std::string& text, int32_t& pos, int32_t size) const;
  static bool IsReferenceAt(const std::string& text, int32_t pos);
  // The statement variables under the names the field texts use.
  std::string VariableText(const std::string& number, int32_t size) const { return ResolveReference(number, size); }
  static bool IsVariableRef(const std::string& text, int32_t pos) { return IsReferenceAt(text, pos); }
  // The number between the "@" at Pos and the next one; Pos moves past it.
  static std::string TakeVariableRef(const std::string& text, int32_t& pos, int32_t size);

  // --- Styles --------------------------------------------------------------------------------
  std::vector<TextStyle> styles;
  std::vector<StyleRename> renames;
  int32_t currentStyle = -1;
  int32_t FindStyle(const std::string& name);
  int StyleFont(const std::string& name);  // the current font index, -1 none
  void SelectStyle(const std::string& name) { StyleFont(name); }
  void RestorePrevStyle() { StyleFont(prevStyle_); }
  void ClearStyleUsage();
  void MarkStyleUsed(const std::string& name);

  // --- Fonts ------------------------------------------------------------------------------------
  std::vector<FontEntry> fonts;
  int32_t currentFont = -1;
  // The font of the request (its font index is set); -1 when none could be had.
  int GetFont(FontState& request, const std::string& face);
  int FontByIndex(int32_t index);
  int32_t FontAscent(int32_t index) const;
  int32_t FontRaise(int32_t index) const;
  static uint16_t EffectiveSize(const FontState& s);
  float DesignToMm(int32_t v) const;
  int32_t DesignToDevX(int64_t v) const;
  int32_t DesignToDevY(int64_t v) const;
  int32_t DevToDesign(int32_t d) const;
  static float DesignToMmSize(int32_t v, uint16_t size) { return float(double(v) * size * 25.4 / 147456.0); }
  // Text (mm) of character C in the current font.
  float CharWidthMm(unsigned char c) const;

  // --- Marks and layout ---------------------------------------------------------------------------
  void InitFontState(FontState& s);
  // Interprets the marks at Text's start (rewriting a chain in place); Length
  // gets the characters they occupy. The current font follows.
  int ApplyMark(FontState& s, int32_t& length, char* text, int32_t available);
  float tabStep = 0;  // 0 means 10 mm
  void SetTabStep(float mm) { tabStep = mm; }
  float NextTab(float origin, float width) const;
  // The next line of Text from its start that fits Width (mm; on return the
  // width used). Line gets its characters (marks included).
  void BreakLine(std::string& line, int32_t& next, bool& endedByCr, float& width, float tabOrigin, char* text,
                 int32_t length, char fill, FontState& state);
  // Lays out and draws a paragraph in the box; 65535 as length: the whole text.
  void DrawTextBox(char* text, int32_t length, int32_t skip, float x1, float y1, float x2, float y2,
                   bool noVCentre, char fill);
  float boxPosition = 0;   // after the last line
  int32_t boxConsumed = 0;
  int32_t boxLines = 0;
  int32_t boxSkipped = 0;
  bool lineLimit = false;
  // The lines BreakLine has broken: what laying texts out costs, counted
  // rather than timed.
  int64_t linesBroken = 0;
  // The lines of line sets drawn (TVykCary::DrawEntry), counted likewise.
  int64_t setLinesDrawn = 0;
  void DrawTextLine(char* text, int32_t length, float x1, float y1, float x2, float y2, bool first, bool last,
                    FontState& state);
  float TextHeight(FontState& state, char* text, int32_t length, float width);
  float CountLines(char* text, int32_t length, float width);
  void MeasureText(float& maxWidth, float& totalHeight, char* text, int32_t length);
  void TextOutMm(float x, float y, const std::string& text);
  void TextOutDev(int32_t x, int32_t y, const std::string& text);
  void DrawTextCentred(float x1, float y1, float x2, float y2, const std::string& text);

  // --- Printing --------------------------------------------------------------------------------
  // 1 portrait, 2 landscape for a page Width mm wide on the job's paper.
  int ChooseOrientation(float width) const;
  int OpenPrinterDC(float pageWidth, std::string& error, const std::string& printer, const PrintSettings* settings);
  void ClosePrinterDC();
  int StartPrintJob(const TPageFormat& page, const std::string& title, bool pageNumbers, const std::string& printer,
                    const PrintSettings* settings);
  int StartPrintPage(const TPageFormat& page, const std::string& printer, const PrintSettings* settings);
  // 1 while another sheet of the page follows (draw the page again).
  int NextSheet(int& error);
  int FinishSheet();
  // 0, or non-zero when the job could not be completed (shown in a box).
  int EndPrintJob();
  PrintState* Print() { return print_.get(); }
  // Another form's pages go into the job of Job's painter: this painter
  // draws on its printer at its resolution and origin and shares its job
  // state; its own screen resolution and origin are kept (once, however
  // often it borrows) and come back with ReturnPrintJob.
  void BorrowPrintJob(TVykKresli& job);
  void ReturnPrintJob();
  bool BorrowsPrintJob() const { return borrowed_; }

  // Character tracing for checks.
  bool tracing = false;
  std::vector<TracedChar> trace;

 private:
  struct Pen {
    int32_t device;
    float mm;
    uint32_t colour;
  };
  void SetDash(const char* dash);
  void ApplyPen();
  // Device fonts are made at the resolution in force; another one drops them.
  void ResolutionChanged();
  void Measure(FontEntry& e);
  bool MakeDevice(FontEntry& e, int slot);
  const TextStyle* Style() const;
  void DrawRun(int32_t left, int32_t top, char* text, int32_t length, FontState& state, int32_t extra,
               int32_t textWidth, int32_t blanks);
  int32_t MeasureRun(char* text, int32_t length, FontState state, int32_t& blanks);
  void OutputPiece(int32_t x, int32_t y, const char* text, int32_t length, const std::vector<int32_t>& advances);

  QPainter* dc_ = nullptr;
  int32_t originX_ = 0, originY_ = 0;
  int32_t resX_ = 0, resY_ = 0;
  float scaleX_ = 1, scaleY_ = 1;
  std::vector<Pen> pens_;
  int selectedPen_ = 0;
  std::vector<float> dash_;
  std::string dashText_;
  int32_t curX_ = 0, curY_ = 0;
  std::string prevStyle_;
  // The first style of each name in capitals, for the styles up to
  // styleIndexed_: each object and cell drawn looks its style up, and a form
  // may hold many styles. Styles are only appended; a table found shorter,
  // or moved, or with another name where the last one indexed stood, is
  // indexed afresh.
  std::unordered_map<std::string, int32_t> styleIndex_;
  size_t styleIndexed_ = 0;
  const TextStyle* styleIndexedData_ = nullptr;
  std::string styleIndexedLast_;
  std::shared_ptr<PrintState> print_;
  // The text boxes a page tiled over several sheets laid out on its first
  // sheet, by what they were laid out from: the sheets after it draw the
  // same lines again without breaking them anew. Emptied when a page starts.
  struct LaidLine;
  struct LaidBox;
  void DrawLaidLine(const LaidLine& line, float x1, float y1, float x2, float y2, float end, bool vertical);
  std::unordered_map<std::string, std::shared_ptr<const LaidBox>> laidBoxes_;
  bool borrowed_ = false;
  int32_t screenResX_ = 0, screenResY_ = 0, screenOriginX_ = 0, screenOriginY_ = 0;
  bool inVertical_ = false;
};

}  // namespace qvo::formlib
