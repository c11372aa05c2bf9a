// The player's program: the machine in an SDL window with sound.
#include "platform/sdl/player.h"

int main(int argc, char** argv) {
  return sdlhost::RunPlayer(argc, argv);
}
