/*
 * Turns command-line words into one run of the program on the headless machine and writes the
 * dump, screen and sound asked for. ReplayMain reads the options and parses the recording or
 * script before it powers the machine on, so bad input ends with status 2 before anything runs. A
 * recording is either turned into script text and left at that, or played in a scratch folder;
 * without one, the script drives the machine in the given folder and the session may itself be
 * recorded. Both kinds of run end in RunAndWrite, which makes a status of the program's end.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/headless/headless.h"
#include "kwreplay/replay.h"
#include "machine/host_files.h"
#include "machine/machine.h"
#include "machine/record.h"
#include "shell/shell.h"

namespace {

const char* Usage =
    "usage: kwreplay [--dir DIR] [--data DIR] [--script FILE] [--clock HH:MM:SS.CC]\n"
    "                [--env NAME=VALUE]... [--dump FILE] [--screen FILE.bmp]"
    " [--audio FILE.wav]\n"
    "                [--max-time HUNDREDTHS] [--record FILE] [-- PROGRAM-ARGS...]\n"
    "       kwreplay --recording FILE [--dir DIR] [--data DIR] [--dump FILE]"
    " [--screen FILE.bmp]\n"
    "                [--audio FILE.wav] [--to-script OUT]\n";

// The flush comes before the test so that an error in the last buffered bytes counts as a failure.
// A file that could not be opened fails here too.
bool WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(machine::os::PathOf(path), std::ios::binary);
  out << data;
  return bool(out.flush());
}

// The final %c must find nothing: a fifth value means text was left over. 12:30:05.25 gives
// 4320000 + 180000 + 500 + 25 = 4500525. On failure hundredths keeps its old value.
bool ParseClock(const std::string& text, uint32_t& hundredths) {
  int h, m, s, c;
  char tail;
  if (text.size() != 11 ||
      std::sscanf(text.c_str(), "%2d:%2d:%2d.%2d%c", &h, &m, &s, &c, &tail) != 4) {
    return false;
  }
  // %2d also takes a sign, so a negative number can get this far.
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || c < 0 || c > 99) return false;
  hundredths = uint32_t(h * 360000 + m * 6000 + s * 100 + c);
  return true;
}

// At most nine digits, so the largest value, 999999999, fits 32 bits and the sum cannot overflow.
// After a false, value may hold the digits read so far.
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

// The reverse of ParseClock: 4500525 gives 12:30:05.25. The hours are not wrapped at 24.
std::string TimeOfDay(uint32_t hundredths) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", hundredths / 360000,
                hundredths / 6000 % 60, hundredths / 100 % 60, hundredths % 100);
  return text;
}

// The recorded session as a script of the harness, as far as the script language can say it:
// each key, mouse state and close at the hundredth it came.
std::string RecordingAsScript(const machine::SessionRecording& rec) {
  std::string out = "# A recorded session of Kryptwalk " + rec.version +
                    ", as a script: run it with\n#   kwreplay --clock " +
                    TimeOfDay(rec.bootHundredths);
  for (const std::string& e : rec.env) out += " --env '" + e + "'";
  out += " --script FILE";
  if (!rec.args.empty()) {
    out += " --";
    for (const std::string& a : rec.args) out += " '" + a + "'";
  }
  out +=
      "\n# It gives the same keys at the same hundredths; the harness's own clock may still\n"
      "# let the program see them a little earlier or later than it did.\ngap 0\n";
  // Only Clock events carry the time; any other event happens at the last Clock time before it.
  // written is the hundredth the script has reached, so waits are differences: keys at 1250000 and
  // 1309999 fall in hundredths 125 and 130 and give "wait 125" and "wait 5".
  uint64_t now = 0, written = 0;
  for (const machine::RecordedEvent& e : rec.events) {
    if (e.kind == machine::RecordedEvent::Kind::Clock) {
      now = e.time;
      continue;
    }
    // The absolute time is rounded down, not each difference, so the lost fractions do not add up
    // over a long session.
    uint64_t at = now / 10000;
    std::string token;
    switch (e.kind) {
      case machine::RecordedEvent::Kind::Key: {
        if (e.word == 0) continue;  // the wake-up key of a close; the close says it
        // A key without a name leaves a remark in its place. written stays as it is, so the next
        // event's wait covers the time up to this key as well.
        if (!headless::KeyName(e.word, token)) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "%04x", e.word);
          out += "# the key word " + std::string(hex) + " has no name in a script\n";
          continue;
        }
        break;
      }
      case machine::RecordedEvent::Kind::Mouse:
        token = "mouse " + std::to_string(e.x) + " " + std::to_string(e.y) + " " +
                std::to_string(e.buttons);
        break;
      case machine::RecordedEvent::Kind::Close:
        token = "close";
        break;
      default:
        continue;
    }
    if (at > written) out += "wait " + std::to_string(at - written) + "\n";
    // Should the recorded time step back, written stays where it was and the event follows without
    // a wait.
    written = std::max(written, at);
    out += token + "\n";
  }
  return out;
}

// Runs the program on the booted machine and writes what was asked for; the run's status.
int RunAndWrite(const std::string& dumpFile, const std::string& screenFile,
                const std::string& audioFile) {
  int status;
  // Stays -1 when a MachineStop ends the run, which DumpState takes as a program still running;
  // the status then comes from the stop.
  int exitCode = -1;
  try {
    exitCode = RunProgram();
    status = exitCode;
  } catch (const machine::MachineStop& stop) {
    status = stop.status;
  }
  // The program's buffered output goes out before any complaint below.
  std::fflush(stdout);
  machine::StopRecording(exitCode);
  // An output that cannot be written is only complained about; the status stays that of the run.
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

}  // namespace

// Status 2 stands for bad options or input and 1 for a scratch folder that could not be made.
// Otherwise it is the run's own status, which may be the same number.
int ReplayMain(const std::vector<std::string>& args) {
  std::string dir = ".", dataDir, scriptFile, dumpFile, screenFile, audioFile, recordFile,
              recordingFile, toScript;
  // Without options the clock starts at noon and the limit is 360000 hundredths, one hour.
  uint32_t clock = 12 * 360000, maxTime = 360000;
  std::vector<std::string> env, programArgs;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      // Everything after the bare -- belongs to the program, even words that look like options of
      // the harness.
      programArgs.assign(args.begin() + long(i) + 1, args.end());
      break;
    }
    // Takes the next word whatever it looks like, so "--dump --screen" names a file "--screen".
    // Moving i on keeps the loop from reading the value as an option.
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
    } else if (a == "--data") {
      if (!value(dataDir)) return 2;
    } else if (a == "--record") {
      if (!value(recordFile)) return 2;
    } else if (a == "--recording") {
      if (!value(recordingFile)) return 2;
    } else if (a == "--to-script") {
      if (!value(toScript)) return 2;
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
      // An empty value, as in "A=", passes, but an empty name does not. The search comes first, so
      // v[0] is not looked at for an empty word.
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

  if (!recordingFile.empty() && (!scriptFile.empty() || !recordFile.empty())) {
    Complain("--recording plays a recorded session: it takes no --script or --record");
    return 2;
  }
  machine::SessionRecording recording;
  if (!recordingFile.empty()) {
    std::ifstream in(machine::os::PathOf(recordingFile), std::ios::binary);
    if (!in) {
      Complain("cannot read the recording " + recordingFile);
      return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    // The version must match even when the recording is only to be turned into a script.
    if (!machine::ParseRecording(text.str(), recording, error) ||
        !machine::SameVersion(recording, KW_VERSION, error)) {
      Complain(recordingFile + ": " + error);
      return 2;
    }
    if (!toScript.empty()) {
      if (!WriteFile(toScript, RecordingAsScript(recording))) {
        Complain("cannot write the script " + toScript);
        return 2;
      }
      return 0;
    }
  }

  // Without --script this stays an empty script, and the machine is started with that.
  headless::Script script;
  if (!scriptFile.empty()) {
    std::ifstream in(machine::os::PathOf(scriptFile), std::ios::binary);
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
  machine::SetDataFolder(dataDir);
  if (!recordingFile.empty()) {
    // The session's files as it found them, the ones it replaced from their kept copies, in a
    // scratch folder: the replay reads and writes there only.
    std::string error;
    const std::string kept = machine::KeptFolderOf(recordingFile);
    // The check comes before the scratch folder is made, so a refusal leaves nothing to clean up.
    if (!machine::CheckRecordedFolder(recording, kept, error)) {
      Complain(recordingFile + ": " + error);
      return 2;
    }
    const std::string scratch = machine::MakePlaybackFolder(recording, kept, error);
    if (scratch.empty()) {
      Complain(error);
      return 1;
    }
    // From here the program works in the scratch folder, which therefore has to last until
    // RunAndWrite is back.
    machine::SetWorkingFolder(scratch);
    machine::SetDataFolder(dataDir);
    headless::StartPlayback(recording);
    int status = RunAndWrite(dumpFile, screenFile, audioFile);
    std::error_code ec;
    // With an error code this call does not throw when the folder cannot be removed, and the run's
    // status is still returned.
    std::filesystem::remove_all(scratch, ec);
    return status;
  }
  machine::SetEnvironment(env);
  machine::SetCommandLine(programArgs);

  headless::Options options;
  options.startClock = clock;
  options.maxTime = maxTime;
  options.onDump = [](const std::string& file) {
    // These dumps are taken in the middle of a run, so there is no exit code yet.
    if (!WriteFile(file, DumpState(-1))) Complain("cannot write the dump " + file);
  };
  options.onScreen = [](const std::string& file) {
    if (!headless::WriteScreenBmp(file)) Complain("cannot write the screen " + file);
  };
  headless::Start(script, options);
  if (!recordFile.empty()) {
    std::string error;
    // A recording that cannot be started ends here, before RunProgram, so no session is played
    // that was meant to be kept and is not.
    if (!machine::StartRecording(recordFile, KW_VERSION, error)) {
      Complain(error);
      return 2;
    }
  }
  return RunAndWrite(dumpFile, screenFile, audioFile);
}
