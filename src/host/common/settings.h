// The window's own settings, kept between runs in an INI file: where it was, how large, in
// fullscreen or not, and how the screen is scaled. (The game's options last for a run, as
// they always did.) Free of SDL.
#pragma once

#include <string>

#include "host/common/mapping.h"

namespace host {

struct WindowSettings {
  bool known = false;                           // read from a file; otherwise the defaults
  int x = 0, y = 0, width = 800, height = 600;  // the window when not fullscreen, in points
  bool fullscreen = false;
  bool fill = false;  // fill the window at 4:3 (sharp bilinear) instead of whole factors
};

// ${XDG_CONFIG_HOME:-$HOME/.config}/kryptwalk/kryptwalk.ini; empty when neither is set.
std::string SettingsPath(const char* xdgConfigHome, const char* home);

// Reads the file. A missing, unreadable or damaged file gives the defaults and, in `notice`,
// one line saying so.
WindowSettings LoadSettings(const std::string& path, std::string& notice);
// Writes the file (making its folder); false with the reason when it cannot.
bool SaveSettings(const std::string& path, const WindowSettings& settings, std::string& error);

// The window's size on the first start: the largest whole multiple of the screen that fits
// within 90 % of the desktop's usable area, at least one.
int FirstScale(int usableW, int usableH, int width, int height);
// A remembered window brought onto the desktop's usable area: no larger than it, and moved
// back onto it when it lies (mostly) outside.
Rect OntoDesktop(const Rect& window, const Rect& usable);

}  // namespace host
