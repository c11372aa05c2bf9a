// kwmanual IN.md OUT.html: the player's manual as a web page.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "kwmanual/manual.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kwmanual IN.md OUT.html\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && text.empty()) {
    std::fprintf(stderr, "kwmanual: cannot read %s\n", argv[1]);
    return 1;
  }
  // Written beside, then put in place: a stopped build never leaves half a page.
  std::string temporary = std::string(argv[2]) + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << kwmanual::ManualPage(text);
    out.close();
    if (!out) {
      std::fprintf(stderr, "kwmanual: cannot write %s\n", temporary.c_str());
      std::remove(temporary.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "kwmanual: cannot write %s\n", argv[2]);
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}
