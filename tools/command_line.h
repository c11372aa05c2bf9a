// The words of a tool's command line as the program's narrow strings. Windows gives them in
// UTF-16 (wmain); the tools' paths are UTF-8, as std::filesystem's narrow names are there, so a
// folder such as C:\Users\Zoë reaches the files as it was typed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
inline std::vector<std::string> CommandLineWords(int argc, wchar_t** argv) {
  std::vector<std::string> words;
  for (int i = 0; i < argc; ++i) {
    const auto utf8 = std::filesystem::path(argv[i]).u8string();
    words.emplace_back(utf8.begin(), utf8.end());
  }
  return words;
}
#endif
