// The changed-frame tracking a host with a picture of its own keeps: what it last presented,
// a shadow copy of the bytes that picture was made of, and the part of it changed since.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

// A screen's description: its mode and the shape of its frame buffer.
struct Shown {
  uint16_t mode = 0xFFFF;
  uint8_t bits = 0;
  bool blanked = false;
  int width = 0, height = 0, pitch = 0;
};

// The machine's screen as it stands.
Shown CurrentScreen();
bool SameScreen(const Shown& a, const Shown& b);
// Whether the pixels are colours (15, 16 or 32 bits) rather than indexes or text.
bool DirectColour(const Shown& s);
// The bytes whose change changes the picture besides the frame buffer: the text screen in
// text mode, the colour table where pixels are indexes.
void ExtraRegion(const Shown& s, const uint8_t*& part, size_t& size);
// The bytes of the frame buffer the picture is made of.
size_t FrameBytes(const Shown& s);

// What a host keeps of the screen between two presents.
struct Frames {
  Shown shown;                  // what was last taken from the machine
  std::vector<uint8_t> shadow;  // its frame buffer, then the extra region
  // The part changed since the host last sent its picture on: rows, and (where the host
  // tracks them) columns in them. Everything after a change of mode.
  int top = 0, bottom = 1 << 30;
  int left = 0, right = 1 << 30;
  uint64_t lastFullCompare = 0;  // when the whole frame was last compared
  bool sawGraphics = false;      // the program has left the text screen of its start

  void ChangeAll() {
    top = left = 0;
    bottom = right = 1 << 30;
  }
};

// How fine the changed part is tracked: rows only, or rows and the columns in them (then any
// change but a direct-colour frame's marks the whole picture).
enum class Track { Rows, RowsAndColumns };

enum class Taken {
  Nothing,    // the picture is as it was
  Changed,    // the changed part grew
  NewScreen,  // a new mode, shape or blanking: everything is new
};

// Compares the screen with what was last taken and copies what differs: the rows the
// graphics driver marked, and once a second (of `now`, microseconds) the whole frame in case
// a store went unmarked. The driver's marks are taken.
Taken TakeChanges(Frames& frames, uint64_t now, Track track);

}  // namespace host
