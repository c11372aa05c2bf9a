// Runs the replay harness as its own process, as a player reproducing a bug would.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

struct ReplayResult {
  int status = -1;
  std::string output;  // standard output and standard error
};

inline std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline ReplayResult RunReplay(const std::vector<std::string>& args) {
  std::string command;
  // The WebAssembly check (KW_REPLAY_TWIN names tests/web/replay_twin.py) runs each script
  // natively and on WebAssembly and compares the two; the test sees the native run.
  if (const char* twin = std::getenv("KW_REPLAY_TWIN"); twin && *twin) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info) {
      command =
          "KW_TWIN_TEST=" + ShellQuote(std::string(info->test_suite_name()) + "." + info->name()) +
          " ";
    }
    command += ShellQuote(twin) + " ";
  }
  command += ShellQuote(KWREPLAY_PATH);
  for (const std::string& a : args) command += " " + ShellQuote(a);
  command += " 2>&1";
  ReplayResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// A script whose dumps land in a folder: each `dump NAME` becomes `dump FOLDER/NAME`.
inline std::string DumpsInto(std::string script, const std::string& folder) {
  for (size_t at = script.find("dump "); at != std::string::npos;
       at = script.find("dump ", at + 5)) {
    script.insert(at + 5, folder + "/");
  }
  return script;
}

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
