// Geometry of the form panel: millimetres and pixels at a given dpi, the
// page and screen scrolls, and where the field editor stands.
#pragma once

namespace qvo::editor {

// round(mm / 25.4 * dpi + 0.5) in single precision, halves to even.
int MmToPx(float mm, float dpi);
float PxToMm(int px, float dpi);

// One scroll bar: position, largest position (range less the client), the
// client size and the bar's step.
struct ScrollAxis {
  int pos = 0;
  int max = 0;
  int client = 0;
  int step = 1;
};

// A page key's effect: the new position, and -1 or +1 when the page changes
// (PgUp at the top of a page after the first goes to the bottom of the one
// before; PgDn at the end of a page before the last to the top of the next).
struct PageKeyResult {
  int pos = 0;
  int pageDelta = 0;
};
PageKeyResult PageUpKey(const ScrollAxis& axis, int page);
PageKeyResult PageDownKey(const ScrollAxis& axis, int page, int pageCount);
// A scroll by Delta kept within 0 .. max.
int ScrollBy(const ScrollAxis& axis, int delta);

// A field's place in mm and what the editor's rectangle depends on.
struct EditorPlaceInput {
  float x = 0, y = 0, width = 0, height = 0;  // mm on the page
  float dpiX = 96, dpiY = 96;
  int scrollX = 0;
  ScrollAxis vertical;     // vertical scroll of the panel
  int charWidth = 8;       // width of "M" in the editor's font
  int maxLength = 0;       // the picture's length
  int pageWidthPx = 0;
  int panelWidthPx = 0;
};
struct EditorRect {
  int left = 0, top = 0, width = 0, height = 0;
  int scrollY = 0;  // the vertical scroll after the field was brought into view
};
// Width: "M" x (maximum length + 1) or the place's width, the larger, but
// within the page less 10 pixels and the panel less 23, and never below one
// "M". The page scrolls so that 20 mm below the field stay visible and 25 mm
// above its bottom do too.
EditorRect PlaceEditor(const EditorPlaceInput& in);

}  // namespace qvo::editor
