#include <cstdio>
#include <fstream>
#include <sstream>

#include "kwreplay/replay.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "shell/shell.h"

namespace {

const char* Usage =
    "usage: kwreplay [--dir DIR] [--script FILE] [--clock HH:MM:SS.CC] [--env NAME=VALUE]...\n"
    "                [--dump FILE] [--screen FILE.bmp] [--audio FILE.wav]"
    " [--max-time HUNDREDTHS]\n"
    "                [-- PROGRAM-ARGS...]\n";

bool WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
  return bool(out.flush());
}

bool ParseClock(const std::string& text, uint32_t& hundredths) {
  int h, m, s, c;
  char tail;
  if (text.size() != 11 ||
      std::sscanf(text.c_str(), "%2d:%2d:%2d.%2d%c", &h, &m, &s, &c, &tail) != 4) {
    return false;
  }
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || c < 0 || c > 99) return false;
  hundredths = uint32_t(h * 360000 + m * 6000 + s * 100 + c);
  return true;
}

bool ParseCount(const std::string& text, uint32_t& value) {
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    value = value * 10 + uint32_t(ch - '0');
  }
  return true;
}

void Complain(const std::string& message) {
  std::fprintf(stderr, "kwreplay: %s\n", message.c_str());
}

}  // namespace

int ReplayMain(const std::vector<std::string>& args) {
  std::string dir = ".", scriptFile, dumpFile, screenFile, audioFile;
  uint32_t clock = 12 * 360000, maxTime = 360000;
  std::vector<std::string> env, programArgs;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      programArgs.assign(args.begin() + long(i) + 1, args.end());
      break;
    }
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        Complain("option " + a + " needs a value");
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--dir") {
      if (!value(dir)) return 2;
    } else if (a == "--script") {
      if (!value(scriptFile)) return 2;
    } else if (a == "--dump") {
      if (!value(dumpFile)) return 2;
    } else if (a == "--screen") {
      if (!value(screenFile)) return 2;
    } else if (a == "--audio") {
      if (!value(audioFile)) return 2;
    } else if (a == "--clock") {
      if (!value(v)) return 2;
      if (!ParseClock(v, clock)) {
        Complain("--clock wants HH:MM:SS.CC, not '" + v + "'");
        return 2;
      }
    } else if (a == "--max-time") {
      if (!value(v)) return 2;
      if (!ParseCount(v, maxTime)) {
        Complain("--max-time wants a number of hundredths, not '" + v + "'");
        return 2;
      }
    } else if (a == "--env") {
      if (!value(v)) return 2;
      if (v.find('=') == std::string::npos || v[0] == '=') {
        Complain("--env wants NAME=VALUE, not '" + v + "'");
        return 2;
      }
      env.push_back(v);
    } else if (a == "--help" || a == "-h") {
      std::fputs(Usage, stdout);
      return 0;
    } else {
      Complain("unknown option '" + a + "'");
      std::fputs(Usage, stderr);
      return 2;
    }
  }

  headless::Script script;
  if (!scriptFile.empty()) {
    std::ifstream in(scriptFile, std::ios::binary);
    if (!in) {
      Complain("cannot read the script " + scriptFile);
      return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!headless::ParseScript(text.str(), script, error)) {
      Complain(scriptFile + ": " + error);
      return 2;
    }
  }

  machine::PowerOn();
  machine::SetWorkingFolder(dir);
  machine::SetEnvironment(env);
  machine::SetCommandLine(programArgs);

  headless::Options options;
  options.startClock = clock;
  options.maxTime = maxTime;
  options.onDump = [](const std::string& file) {
    if (!WriteFile(file, DumpState(-1))) Complain("cannot write the dump " + file);
  };
  options.onScreen = [](const std::string& file) {
    if (!headless::WriteScreenBmp(file)) Complain("cannot write the screen " + file);
  };
  headless::Start(script, options);

  int status;
  int exitCode = -1;
  try {
    exitCode = RunProgram();
    status = exitCode;
  } catch (const machine::MachineStop& stop) {
    status = stop.status;
  }
  std::fflush(stdout);
  if (!dumpFile.empty() && !WriteFile(dumpFile, DumpState(exitCode))) {
    Complain("cannot write the dump " + dumpFile);
  }
  if (!screenFile.empty() && !headless::WriteScreenBmp(screenFile)) {
    Complain("cannot write the screen " + screenFile);
  }
  if (!audioFile.empty() && !headless::WriteAudioWav(audioFile)) {
    Complain("cannot write the sound " + audioFile);
  }
  return status;
}
