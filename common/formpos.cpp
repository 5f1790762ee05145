/*
 * Saves window geometry to the ini file and fits it to the screen when it is read back. Width and
 * height go through the same one-axis rule, each with its own frame sides and minimum. Restoring
 * works on a separate copy and assigns it to the caller's form last.
 */
#include "common/formpos.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/failure.h"
#include "common/inifile.h"

namespace qvo {

namespace {

// One axis. Wide arithmetic: values come from a file that anyone may edit.
// A size of 0 (none kept) stays 0, so that the window's own size applies.
void FitAxis(int& pos, int& size, int screen, int before, int after, int minimum) {
  // Negative frame sides count as none.
  const int64_t extra = int64_t{std::max(before, 0)} + std::max(after, 0);
  int64_t inner = std::max<int64_t>({size, minimum, 0});
  // With a screen of 1000, frame sides of 5 and 5 and a size of 1200, the inside becomes 990. A
  // minimum of 1100 would win over the screen and give 1100.
  if (inner + extra > screen) inner = std::max<int64_t>({int64_t{screen} - extra, minimum, 0});
  // When the minimum makes the frame larger than the screen, room is 0 and the window starts at 0.
  const int64_t room = std::max<int64_t>(0, int64_t{screen} - (inner + extra));
  pos = static_cast<int>(std::clamp<int64_t>(pos, 0, room));
  size = static_cast<int>(std::min<int64_t>(inner, INT32_MAX));
}

}  // namespace

std::string FormPosSection(std::string_view className, std::string_view suffix) {
  std::string s(className);
  if (!suffix.empty()) {
    s += '.';
    s += suffix;
  }
  return s;
}

bool SaveFormPos(std::string_view className, const FormGeometry& form, std::string_view suffix) {
  const std::string section = FormPosSection(className, suffix);
  bool ok = IniWriteKey(section, "Left", std::to_string(form.left));
  // The write stands before && ok, so the remaining keys are still tried after one has failed.
  ok = IniWriteKey(section, "Top", std::to_string(form.top)) && ok;
  ok = IniWriteKey(section, "Width", std::to_string(form.width)) && ok;
  ok = IniWriteKey(section, "Height", std::to_string(form.height)) && ok;
  return ok;
}

void FitOnScreen(FormGeometry& form, int screenWidth, int screenHeight, const FrameExtents& frame, int minWidth,
                 int minHeight) {
  FitAxis(form.left, form.width, screenWidth, frame.left, frame.right, minWidth);
  FitAxis(form.top, form.height, screenHeight, frame.top, frame.bottom, minHeight);
}

void KeepOnScreen(FormGeometry& form, int screenWidth, int screenHeight) {
  FitOnScreen(form, screenWidth, screenHeight);
}

void RestoreFormPos(std::string_view className, FormGeometry& form, std::string_view suffix) {
  const std::string section = FormPosSection(className, suffix);
  FormGeometry g;
  g.left = IniReadInt(section, "Left", form.left);
  g.top = IniReadInt(section, "Top", form.top);
  g.width = IniReadInt(section, "Width", form.width);
  g.height = IniReadInt(section, "Height", form.height);
  KeepOnScreen(g, ScreenWidth, ScreenHeight);
  form = g;
}

}  // namespace qvo
