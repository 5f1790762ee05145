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

// What a window manager draws around a window (pixels on each side).
struct FrameExtents {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// One rule for every window. Form is the frame's top left and the inside's
// size (as a window reports and takes them); the screen runs from 0,0. A
// size below the window's minimum is raised to it, a frame larger than the
// screen is shrunk to it (not below the minimum), then the whole frame is
// moved onto the screen.
void FitOnScreen(FormGeometry& form, int screenWidth, int screenHeight, const FrameExtents& frame = {},
                 int minWidth = 0, int minHeight = 0);

// The rule without frame or minimum.
void KeepOnScreen(FormGeometry& form, int screenWidth, int screenHeight);

}  // namespace qvo
