/*
 * Passes the arguments, without the program's name, to ReplayMain.
 */
#include "kwreplay/replay.h"

int main(int argc, char** argv) {
  return ReplayMain(std::vector<std::string>(argv + 1, argv + argc));
}
