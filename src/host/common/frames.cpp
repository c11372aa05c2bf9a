/*
 * Finds what changed on the machine's screen since the last call by comparing it with a shadow
 * copy: the frame buffer's bytes, then the text screen or colour table. TakeChanges describes the
 * screen afresh and starts over when the description or byte count differs. Otherwise it compares
 * the rows marked dirty, or the whole frame when that is due, copies the differences and widens
 * the changed part. Nothing here narrows that part again, so the caller resets it once its picture
 * is sent on.
 */
#include "host/common/frames.h"

#include <algorithm>
#include <cstring>

#include "machine/machine.h"

namespace host {

Shown CurrentScreen() {
  Shown s;
  s.mode = machine::CurrentMode();
  s.blanked = machine::DisplayBlanked();
  // Mode 3 is text: bits and pitch stay 0, and the size is the cells' at 8 by 16 pixels.
  if (s.mode == 3) {
    s.width = machine::TextColumns * 8;
    s.height = machine::TextRows * 16;
    return s;
  }
  const machine::ModeInfo& info = machine::CurrentModeInfo();
  s.bits = info.bitsPerPixel;
  s.width = info.xResolution;
  s.height = info.yResolution;
  s.pitch = info.bytesPerScanLine;
  return s;
}

bool SameScreen(const Shown& a, const Shown& b) {
  return a.mode == b.mode && a.bits == b.bits && a.blanked == b.blanked && a.width == b.width &&
         a.height == b.height && a.pitch == b.pitch;
}

bool DirectColour(const Shown& s) {
  return s.mode != 3 && (s.bits == 15 || s.bits == 16 || s.bits == 32);
}

void ExtraRegion(const Shown& s, const uint8_t*& part, size_t& size) {
  if (s.mode == 3) {
    part = machine::TextMemory();
    size = size_t(machine::TextColumns) * machine::TextRows * 2;
  } else {
    part = &machine::DacTable()[0][0];
    size = DirectColour(s) ? 0 : 768;
  }
}

size_t FrameBytes(const Shown& s) {
  if (s.mode == 3) return 0;
  size_t frame = s.bits == 4 ? 4 * 38400 : size_t(s.pitch) * s.height;
  // The cap keeps the compares and copies in TakeChanges inside video memory when pitch times
  // height comes to more.
  return std::min(frame, machine::VideoMemorySize());
}

Taken TakeChanges(Frames& f, uint64_t now, Track track) {
  const bool columns = track == Track::RowsAndColumns;
  Shown screen = CurrentScreen();
  if (screen.mode != 3) f.sawGraphics = true;
  // The marks are cleared on every call, even one that returns early. A new screen is copied
  // whole, and marks dropped while blanked lose nothing, since unblanking counts as a new screen.
  machine::DirtyRows dirty = machine::FrameDirty;
  machine::FrameDirty = machine::DirtyRows{};
  const uint8_t* frame = machine::VideoMemory();
  size_t frameBytes = FrameBytes(screen);
  const uint8_t* extra;
  size_t extraBytes;
  ExtraRegion(screen, extra, extraBytes);

  if (!SameScreen(screen, f.shown) || f.shadow.size() != frameBytes + extraBytes) {
    f.shown = screen;
    f.shadow.assign(frame, frame + frameBytes);
    f.shadow.insert(f.shadow.end(), extra, extra + extraBytes);
    f.ChangeAll();
    return Taken::NewScreen;
  }
  if (screen.blanked) return Taken::Nothing;  // black whatever is drawn; unblanking shows it all
  bool changed = false;
  if (extraBytes && std::memcmp(f.shadow.data() + frameBytes, extra, extraBytes) != 0) {
    std::memcpy(f.shadow.data() + frameBytes, extra, extraBytes);
    // A new colour or character can show anywhere, so the whole picture is marked. With rows alone
    // only the result tells of it.
    if (columns) f.ChangeAll();
    changed = true;
  }
  size_t from = 0, to = 0;
  if (now - f.lastFullCompare >= 1000000 || screen.bits == 4) {
    f.lastFullCompare = now;
    to = frameBytes;
  } else if (dirty.top <= dirty.bottom && dirty.top < screen.height) {
    from = size_t(std::max(0, dirty.top)) * screen.pitch;
    // The end is exclusive and clipped to the screen: rows 10 to 12 at a pitch of 640 give bytes
    // 6400 to 8320.
    to = std::min(frameBytes, size_t(std::min(dirty.bottom, screen.height - 1) + 1) * screen.pitch);
  }
  if (from >= to || std::memcmp(f.shadow.data() + from, frame + from, to - from) == 0) {
    return changed ? Taken::Changed : Taken::Nothing;
  }
  if (!columns) {
    std::memcpy(f.shadow.data() + from, frame + from, to - from);
    if (screen.pitch > 0) {
      f.top = std::min(f.top, int(from / size_t(screen.pitch)));
      f.bottom = std::max(f.bottom, int((to - 1) / size_t(screen.pitch)));
    }
    return Taken::Changed;
  }
  if (screen.pitch <= 0 || !DirectColour(screen)) {
    std::memcpy(f.shadow.data() + from, frame + from, to - from);
    f.ChangeAll();
    return Taken::Changed;
  }
  // Row by row, and in each changed row the span of its changed pixels: a small change
  // (a pulsing frame) sends a small rectangle on.
  const int bytesPerPixel = screen.bits == 32 ? 4 : 2;
  const size_t pitch = size_t(screen.pitch);
  for (size_t row = from / pitch; row * pitch < to; ++row) {
    const size_t start = row * pitch, end = std::min(to, start + pitch);
    uint8_t* mine = f.shadow.data() + start;
    const uint8_t* theirs = frame + start;
    const size_t length = end - start;
    if (std::memcmp(mine, theirs, length) == 0) continue;
    // The rows are known to differ, so both scans stop without a bounds check. With 2-byte pixels,
    // differing bytes 7 to 12 mark pixels 3 to 6.
    size_t first = 0, last = length - 1;
    while (mine[first] == theirs[first]) ++first;
    while (mine[last] == theirs[last]) --last;
    std::memcpy(mine + first, theirs + first, last - first + 1);
    f.top = std::min(f.top, int(row));
    f.bottom = std::max(f.bottom, int(row));
    f.left = std::min(f.left, int(first) / bytesPerPixel);
    f.right = std::max(f.right, int(last) / bytesPerPixel);
  }
  return Taken::Changed;
}

}  // namespace host
