/*
 * Finds, reads and writes the INI file that remembers the window, and fits a window to the
 * desktop. LoadSettings takes the path from SettingsPath, gathers the [window] pairs as text, then
 * checks each against its range or its permitted words. A problem at any stage returns untouched
 * defaults and a one-line notice, so a half-read file never shapes the window. SaveSettings writes
 * the same keys and words that LoadSettings accepts, so the two must change together. FirstScale
 * and OntoDesktop are plain arithmetic on sizes and positions and touch no file.
 */
#include "host/common/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "machine/host_files.h"
#include "machine/replace.h"

namespace host {
namespace {

// Takes an optional minus sign and decimal digits only; a plus sign, a blank or a lone "-" is
// refused. The six-character limit counts the sign, which is just enough for "-32000", and keeps v
// far from overflow. On failure value is left as it was.
bool ParseInt(const std::string& text, int lo, int hi, int& value) {
  if (text.empty() || text.size() > 6) return false;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  if (text[0] == '-') v = -v;
  if (v < lo || v > hi) return false;
  value = int(v);
  return true;
}

// A value of a damaged file as a notice shows it: cut to a readable length, its bytes outside
// printable ASCII as '?'.
std::string Shown(const std::string& value) {
  constexpr size_t Longest = 40;
  std::string shown = value.substr(0, Longest);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
  }
  if (value.size() > Longest) {
    shown += "... (" + std::to_string(value.size()) + " characters)";
  }
  return shown;
}

std::string Trim(const std::string& s) {
  // The "\r" lets a file with CRLF line ends read the same as one with plain newlines.
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

}  // namespace

std::string SettingsPath(const char* xdgConfigHome, const char* home) {
  // A relative XDG_CONFIG_HOME counts as unset, and HOME is tried instead.
  if (xdgConfigHome && *xdgConfigHome == '/') {
    return (std::filesystem::path(xdgConfigHome) / "kryptwalk" / "kryptwalk.ini").string();
  }
  if (home && *home) {
    return (std::filesystem::path(home) / ".config" / "kryptwalk" / "kryptwalk.ini").string();
  }
  return {};
}

WindowSettings LoadSettings(const std::string& path, std::string& notice) {
  // Values are parsed into s, while every failure returns defaults, so fields already filled in
  // before an error are dropped with s.
  WindowSettings defaults, s;
  notice.clear();
  if (path.empty()) {
    notice = "no place for the window's settings (neither XDG_CONFIG_HOME nor HOME is set)";
    return defaults;
  }
  std::ifstream in(machine::os::PathOf(path), std::ios::binary);
  if (!in) {
    notice = errno == ENOENT ? "no window settings in " + path + " yet: the window starts as new"
                             : "cannot read the window settings " + path + " (" +
                                   std::strerror(errno) + "): the window starts as new";
    return defaults;
  }
  std::map<std::string, std::string> values;
  std::string line, section;
  int number = 0;
  // The file the window writes is a few lines; a far larger one is damaged, and is not read
  // into memory to find out how.
  constexpr std::streamsize Largest = 64 * 1024;
  // The one byte beyond the limit tells a file of exactly 64 KB, which is accepted, from a larger
  // one.
  std::string bytes(size_t(Largest) + 1, '\0');
  in.read(bytes.data(), Largest + 1);
  // Reaching the end of a short file sets eof and fail but not bad, so only a real read error
  // counts here.
  const bool unread = in.bad();
  bytes.resize(size_t(in.gcount()));
  std::istringstream text(bytes);
  auto damaged = [&](const std::string& why) {
    // number is still 0 while the file as a whole is being judged, and the notice then names no
    // line.
    const std::string where = number ? "line " + std::to_string(number) + ": " : "";
    notice = "the window settings " + path + " are damaged (" + where + why +
             "): the window starts as new";
    return defaults;
  };
  if (unread) return damaged("cannot be read to the end");
  if (bytes.size() > size_t(Largest)) {
    return damaged("larger than " + std::to_string(Largest / 1024) + " KB");
  }
  while (std::getline(text, line)) {
    ++number;
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    size_t eq = line.find('=');
    // This test comes before the section test, so a line without '=' makes the file damaged in
    // whichever section it stands.
    if (eq == std::string::npos) return damaged("no '='");
    if (section != "window") continue;  // other sections are for others
    // The first '=' splits the line, and a repeated key keeps its last value: "x=5" followed by
    // "x=7" gives 7.
    values[Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
    if (number > 1000) return damaged("too long");
  }
  struct Field {
    const char* key;
    int lo, hi;
    int* target;
  } fields[] = {{"x", -32000, 32000, &s.x},
                {"y", -32000, 32000, &s.y},
                {"width", 160, 32000, &s.width},
                {"height", 120, 32000, &s.height}};
  // These four keys are required; a missing one makes the file damaged instead of falling back to
  // its default.
  for (const Field& f : fields) {
    auto it = values.find(f.key);
    if (it == values.end()) return damaged(std::string("no ") + f.key);
    if (!ParseInt(it->second, f.lo, f.hi, *f.target)) {
      return damaged(std::string("not a size or place: ") + f.key + "=" + Shown(it->second));
    }
  }
  // These two keys may be absent and then mean "no" and "whole". A key that is present must hold
  // one of its two exact words.
  const std::string fullscreen = values.count("fullscreen") ? values["fullscreen"] : "no";
  const std::string scaling = values.count("scaling") ? values["scaling"] : "whole";
  if (fullscreen != "yes" && fullscreen != "no") return damaged("fullscreen=" + Shown(fullscreen));
  if (scaling != "whole" && scaling != "fill") return damaged("scaling=" + Shown(scaling));
  s.fullscreen = fullscreen == "yes";
  s.fill = scaling == "fill";
  s.known = true;
  return s;
}

bool SaveSettings(const std::string& path, const WindowSettings& s, std::string& error) {
  if (path.empty()) {
    error = "no place for the window's settings";
    return false;
  }
  // With the error code the call does not throw when the folder cannot be made. The code is not
  // examined; success or failure is what ReplaceFile reports.
  std::error_code ec;
  std::filesystem::create_directories(machine::os::PathOf(path).parent_path(), ec);
  std::ostringstream text;
  text << "# Kryptwalk's window as it was left; the game's own options last for a run.\n"
       << "[window]\n"
       << "x=" << s.x << "\ny=" << s.y << "\nwidth=" << s.width << "\nheight=" << s.height
       << "\nfullscreen=" << (s.fullscreen ? "yes" : "no")
       << "\nscaling=" << (s.fill ? "fill" : "whole") << "\n";
  // A program stopped half-way leaves the old file.
  return machine::ReplaceFile(machine::os::PathOf(path), text.str(), error);
}

// Works out the factor for each direction and takes the smaller. A 320x200 screen on 1920x1080 has
// 1728x972 to fit in, which gives 5 and 4, so the result is 4. A size of zero or less returns 1
// before it could be a divisor.
int FirstScale(int usableW, int usableH, int width, int height) {
  if (width <= 0 || height <= 0) return 1;
  int byW = int(int64_t(usableW) * 9 / 10 / width), byH = int(int64_t(usableH) * 9 / 10 / height);
  return std::max(1, std::min(byW, byH));
}

Rect OntoDesktop(const Rect& window, const Rect& usable) {
  Rect r = window;
  // The size is settled first because the position steps below use it. The inner max keeps the
  // upper bound from falling below 1, as std::clamp requires.
  r.w = std::clamp(r.w, 1, std::max(1, usable.w));
  r.h = std::clamp(r.h, 1, std::max(1, usable.h));
  // At least a quarter of it on the desktop in each direction, or it goes to the middle.
  int visibleW = std::min(r.x + r.w, usable.x + usable.w) - std::max(r.x, usable.x);
  int visibleH = std::min(r.y + r.h, usable.y + usable.h) - std::max(r.y, usable.y);
  // Too little overlap in one direction recentres both. With 1000 usable from 0, a window 800 wide
  // at x=900 shows 100, less than 200, and moves to x=100.
  if (visibleW < r.w / 4 || visibleH < r.h / 4) {
    r.x = usable.x + (usable.w - r.w) / 2;
    r.y = usable.y + (usable.h - r.h) / 2;
  }
  r.x = std::clamp(r.x, usable.x - r.w + r.w / 4, usable.x + usable.w - r.w / 4);
  // The lower bound is the top edge itself, so a window that reaches above the desktop is pulled
  // down: y=-100 becomes 0 when the usable area starts at 0.
  r.y = std::clamp(r.y, usable.y, usable.y + usable.h - r.h / 4);
  return r;
}

}  // namespace host
