/*
 * Pure arithmetic for the form panel: unit conversion, scroll positions and the field editor's
 * rectangle. Scroll results are handed back rather than applied, so the caller must set them.
 */
#include "editor/panelgeometry.h"

#include <algorithm>
#include <cmath>

namespace qvo::editor {

// 25.4 mm at 96 dpi gives 96.5 and so 96; at 97 dpi 97.5 gives 98. The clamp keeps the conversion
// to int in range.
int MmToPx(float mm, float dpi) {
  const float v = mm / 25.4f * dpi + 0.5f;
  if (!std::isfinite(v)) return 0;
  // nearbyint under the default rounding mode rounds halves to even.
  return int(std::nearbyint(std::clamp(v, -1e9f, 1e9f)));
}

float PxToMm(int px, float dpi) { return dpi > 0 ? float(px) * 25.4f / dpi : 0.0f; }

int ScrollBy(const ScrollAxis& axis, int delta) { return std::clamp(axis.pos + delta, 0, std::max(axis.max, 0)); }

// One step of the old view stays visible: from 500 with client 400 and step 20 the key goes to
// 120.
PageKeyResult PageUpKey(const ScrollAxis& axis, int page) {
  if (axis.pos > 0) return {std::max(0, axis.pos - (axis.client - axis.step)), 0};
  if (page > 1) return {std::max(axis.max, 0), -1};
  return {axis.pos, 0};
}

PageKeyResult PageDownKey(const ScrollAxis& axis, int page, int pageCount) {
  if (axis.pos < axis.max) return {std::min(axis.max, axis.pos + (axis.client - axis.step)), 0};
  if (page < pageCount) return {0, +1};
  return {axis.pos, 0};
}

EditorRect PlaceEditor(const EditorPlaceInput& in) {
  EditorRect r;
  const int x = MmToPx(in.x, in.dpiX);
  const int y = MmToPx(in.y, in.dpiY);
  // With "M" 8 wide, length 10 and a place of 96 pixels, 96 wins over 88; at x = 720 on an
  // 800-pixel page it shrinks to 70.
  int width = std::max(in.charWidth * (in.maxLength + 1), MmToPx(in.width, in.dpiX));
  width = std::min(width, in.pageWidthPx - x - 10);
  width = std::min(width, in.panelWidthPx - 23);
  r.width = std::max(width, in.charWidth);
  r.height = MmToPx(in.height, in.dpiY);

  int pos = in.vertical.pos;
  const int below = MmToPx(in.y + in.height + 20, in.dpiY);
  const int above = MmToPx(in.y + in.height - 25, in.dpiY);
  if (below > pos + in.vertical.client)
    pos = below - in.vertical.client;
  else if (above < pos)
    pos = above;
  r.scrollY = std::clamp(pos, 0, std::max(in.vertical.max, 0));

  r.left = std::max(1, x - in.scrollX);
  // Uses the new scroll position, so the caller must scroll the panel to scrollY for the editor to
  // cover its field.
  r.top = y - r.scrollY;
  return r;
}

}  // namespace qvo::editor
