// The game folder of the build (pictures, font, sounds, quests) copied into a test's scratch
// folder, for whole-program runs through the replay harness.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "support/replay_runner.h"

// Copies the game folder into `folder`, with only the tutorial and Greyhold in its library, in
// this order (the scripts choose quests by their place in the list). Returns why the whole game cannot be
// played there (no pictures or quests built), or "" when it can.
inline std::string CopyPlayableGame(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  const fs::path game = KW_GAME_DIR;
  if (!fs::exists(game / "GRAPHICS" / "GUI1") || !fs::exists(game / "QUESTS" / "04GREYHO.QST")) {
    return "the game folder has no pictures or quests yet";
  }
  fs::copy(game, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  for (const auto& entry : fs::directory_iterator(folder / "QUESTS")) {
    const std::string name = entry.path().filename().string();
    if (name != "01TUTOR.QST" && name != "04GREYHO.QST") fs::remove(entry.path());
  }
  return "";
}
