#include "common/formpos.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/failure.h"
#include "common/inifile.h"

namespace qvo {

namespace {

// Wide arithmetic: values come from a file that anyone may edit.
void KeepInside(int& pos, int& size, int screen) {
  while (int64_t{pos} + size > screen) {
    if (pos < 1)
      size = screen;
    else
      pos = static_cast<int>(std::max<int64_t>(0, int64_t{screen} - size));
  }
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
  ok = IniWriteKey(section, "Top", std::to_string(form.top)) && ok;
  ok = IniWriteKey(section, "Width", std::to_string(form.width)) && ok;
  ok = IniWriteKey(section, "Height", std::to_string(form.height)) && ok;
  return ok;
}

void KeepOnScreen(FormGeometry& form, int screenWidth, int screenHeight) {
  KeepInside(form.left, form.width, screenWidth);
  KeepInside(form.top, form.height, screenHeight);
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
