// kryptwalk.exe's start: options, folders, settings, the recording, the window and the sound.
#pragma once

namespace winhost {

// Runs the game with the process's own command line; its exit status.
int RunPlayer();

}  // namespace winhost
