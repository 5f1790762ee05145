// Window positions kept in the ini file: the section is the window's class
// name, with "." and a suffix when one is given; the keys are "Left", "Top",
// "Width" and "Height" in decimal pixels.
#pragma once
#include <string>
#include <string_view>

namespace qvo {

struct FormGeometry {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

std::string FormPosSection(std::string_view className, std::string_view suffix);

// Writes the four keys; false when the ini file cannot be written.
bool SaveFormPos(std::string_view className, const FormGeometry& form, std::string_view suffix = {});

// Reads the four keys with Form's current values as defaults and keeps the
// window on the screen (ScreenWidth x ScreenHeight).
void RestoreFormPos(std::string_view className, FormGeometry& form, std::string_view suffix = {});

// The on-screen rule alone: while the far edge lies beyond the screen, a
// window that starts left of pixel 1 is cut to the screen's size, any other
// is moved back (to 0 at most).
void KeepOnScreen(FormGeometry& form, int screenWidth, int screenHeight);

}  // namespace qvo
