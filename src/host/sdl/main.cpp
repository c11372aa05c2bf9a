// The player's program: the machine in an SDL window with sound.
#include "host/sdl/player.h"

int main(int argc, char** argv) {
  return sdlhost::RunPlayer(argc, argv);
}
