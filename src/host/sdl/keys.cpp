#include "host/sdl/keys.h"

namespace sdlhost {

// SDL numbers its scancodes as the USB keyboard numbers its keys, as the table does.
static_assert(SDL_SCANCODE_A == machine::keyplace::A &&
              SDL_SCANCODE_0 == machine::keyplace::Digit0);
static_assert(SDL_SCANCODE_UP == machine::keyplace::Up &&
              SDL_SCANCODE_F10 == machine::keyplace::F10);
static_assert(SDL_SCANCODE_KP_PERIOD == machine::keyplace::KpPeriod &&
              SDL_SCANCODE_NONUSBACKSLASH == machine::keyplace::NonUsBackslash);

KeyPress TranslateKey(const SDL_Keysym& key) {
  const bool letter = key.sym >= SDLK_a && key.sym <= SDLK_z;
  return machine::TranslateKey(uint16_t(key.scancode), (key.mod & KMOD_SHIFT) != 0,
                               (key.mod & KMOD_CTRL) != 0, letter ? char(key.sym) : 0);
}

}  // namespace sdlhost
