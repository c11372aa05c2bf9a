// The Sound Blaster a DOS box gives its games, and so the player's program, in the window and
// in the page: the variable as the program reads it.
#pragma once

namespace host {

constexpr const char* DefaultBlaster = "BLASTER=A220 I5 D1 H5 P330 T6";

}  // namespace host
