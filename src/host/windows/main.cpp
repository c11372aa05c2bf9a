// kryptwalk.exe: a program of the Windows subsystem, its command line taken in UTF-16.
#include <windows.h>

#include "host/windows/player.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  return winhost::RunPlayer();
}
