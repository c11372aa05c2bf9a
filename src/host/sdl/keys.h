// SDL key events as the PC keyboard's BIOS words, through the machine's keyboard table.
#pragma once

#include <SDL.h>

#include "machine/machine_keyboard.h"

namespace sdlhost {

using machine::Cp437OfCodePoint;
using machine::KeyPress;

KeyPress TranslateKey(const SDL_Keysym& key);

}  // namespace sdlhost
