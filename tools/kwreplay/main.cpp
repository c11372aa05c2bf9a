#include "kwreplay/replay.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "command_line.h"

int wmain(int argc, wchar_t** argv) {
  // The harness's messages are the same bytes on every system, line ends included: the game's
  // own output ends its lines as DOS does, and a comparison of two runs sees no difference.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> words = CommandLineWords(argc, argv);
  return ReplayMain(std::vector<std::string>(words.begin() + (words.empty() ? 0 : 1), words.end()));
}
#else
int main(int argc, char** argv) {
  return ReplayMain(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
