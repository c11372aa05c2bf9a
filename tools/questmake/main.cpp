// questmake SOURCE... GAMEDIR: each source NAME.txt becomes GAMEDIR/QUESTS/NAME.QST.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "board/board.h"
#include "host/headless/headless.h"
#include "machine/machine.h"
#include "questmake/questmake.h"
#include "view/status.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: questmake SOURCE... GAMEDIR\n");
    return 2;
  }
  // The machine has to be up, with its working folder set, before MakeQuest writes there.
  machine::PowerOn();
  headless::Options options;
  // The script is empty, so reaching its end must not stop the machine.
  options.stopAtScriptEnd = false;
  headless::Start(headless::Script{}, options);
  machine::SetWorkingFolder(argv[argc - 1]);
  for (int i = 1; i < argc - 1; ++i) {
    std::string path = argv[i];
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Without a slash, npos + 1 is 0 and the whole path stays. "src/cave.old.txt" gives CAVE, cut
    // at the first dot.
    std::string name = path.substr(path.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    std::string error;
    // The first failure ends the run; quests already written stay.
    if (!in || !MakeQuest(text.str(), name, error)) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), in ? error.c_str() : "cannot read");
      return 1;
    }
    std::printf("%s: %s\n", path.c_str(), MessageLines[6].str().c_str());
  }
  return 0;
}
