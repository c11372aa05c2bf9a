/*
 * Writes a session of the machine to a text file, line by line, and turns such a text back into
 * events that can be played again. While recording, the Record functions share one recorder; an
 * event line starts with the number of poll points since the last line that counted them, and
 * machine times are stored as differences too. ParseRecording adds these up into absolute poll
 * numbers and times, and PlayPoll hands the events over as its own count reaches them. Recording
 * and playing must therefore count poll points alike, so RecordPollStart has to come before the
 * other calls of its poll point.
 */
#include "platform/record.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/host_files.h"
#include "platform/machine.h"
#include "platform/machine_internal.h"

namespace machine {
namespace {

// ParseRecording compares the first line with this text exactly, so changing it makes existing
// recordings unreadable.
constexpr const char* FormatLine = "kryptwalk recording 1";

// A null file means that no session is being recorded; the Record functions then do nothing.
struct Recorder {
  std::FILE* file = nullptr;
  uint64_t poll = 0;      // the poll point in progress
  uint64_t linePoll = 0;  // the poll point of the last line that counted polls
  uint64_t clock = 0;     // the machine time last written
  bool clockKnown = false;
  // The timer tick of the clock last written, which RecordPollClock compares with the current one.
  uint64_t tick = 0;
  // Names in upper case, so that two spellings of one DOS name count as the same.
  std::set<std::string> envSeen, filesSeen, written;
  std::chrono::steady_clock::time_point flushed;
};
Recorder g_rec;

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Keeps a value on one line of printable ASCII: byte 0Dh becomes \x0d. Spaces stay as they are, so
// a reader cannot split a line that holds a path at its first space.
std::string Escape(const std::string& s) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c >= 0x7F) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

// The reverse of Escape. A lone backslash at the end, an unknown letter after one, or \x without
// two hex digits gives false, and `out` then holds only the part before it.
bool Unescape(const std::string& s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    if (i + 1 >= s.size()) return false;
    char c = s[++i];
    if (c == '\\') {
      out += '\\';
    } else if (c == 'n') {
      out += '\n';
    } else if (c == 'x' && i + 2 < s.size() &&
               std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

// The PC timer runs at 1193180 Hz and ticks every 65536 counts, about 18.2 times a second: 54925
// microseconds are still tick 0, 54926 are tick 1. Multiplying before dividing keeps the fraction
// from being lost early.
uint64_t TicksAt(uint64_t micros) {
  return micros * 1193180 / (65536ull * 1000000ull);
}

// `input`: a line of the player's (a key, the mouse, the close), on the disk at once, for the
// program may wait long for the next one.
void Put(const std::string& line, bool input = false) {
  if (!g_rec.file) return;
  std::fputs(line.c_str(), g_rec.file);
  std::fputc('\n', g_rec.file);
  // At least once a second on the disk: a program stopped dead leaves all but its last second.
  auto now = std::chrono::steady_clock::now();
  if (now - g_rec.flushed >= std::chrono::seconds(1)) {
    g_rec.flushed = now;
    std::fprintf(g_rec.file, "%llu .\n", (unsigned long long)(g_rec.poll - g_rec.linePoll));
    // The polls up to here are now in the file; without this the next event would count them a
    // second time.
    g_rec.linePoll = g_rec.poll;
    std::fflush(g_rec.file);
  } else if (input) {
    std::fflush(g_rec.file);
  }
}

// A line of the current poll point.
void PutEvent(const std::string& what, bool input = false) {
  uint64_t polls = g_rec.poll - g_rec.linePoll;
  g_rec.linePoll = g_rec.poll;
  Put(std::to_string(polls) + " " + what, input);
}

// Writes the step from the last written time: after 1000, a time of 1500 gives "t 500". The min
// turns a step backwards into 0, where the unsigned difference would wrap to a huge number.
void PutClock(uint64_t now) {
  PutEvent("t " + std::to_string(now - std::min(now, g_rec.clock)));
  g_rec.clock = now;
  g_rec.clockKnown = true;
  g_rec.tick = TicksAt(now);
}

// Takes digits only, with no sign or space. The limit of 18 characters keeps a decimal value below
// 10^18 and so within 64 bits.
bool ParseNumber(const std::string& word, uint64_t& value, int base = 10) {
  if (word.empty() || word.size() > 18) return false;
  value = 0;
  for (char c : word) {
    int digit = c >= '0' && c <= '9'                 ? c - '0'
                : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
    if (digit < 0) return false;
    value = value * uint64_t(base) + uint64_t(digit);
  }
  return true;
}

}  // namespace

// Works a byte at a time from a table built on the first call. The value is inverted on entry and
// on return, so an earlier result can be passed as `crc` to go on with the next piece of the data.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

bool StartRecording(const std::string& hostPath, const std::string& version, std::string& error) {
  // A session still running is closed without an exit status, even if the new file then cannot be
  // opened.
  StopRecording(-1);
  std::FILE* file = host::OpenStream(hostPath, "wb");
  if (!file) {
    error = "cannot write the recording " + hostPath;
    return false;
  }
  // Clears the counts and the seen names of the session before; left over, they would keep its
  // files and variables out of this recording.
  g_rec = Recorder{};
  g_rec.file = file;
  g_rec.flushed = std::chrono::steady_clock::now();
  std::fprintf(file, "%s\nversion %s\nboot %u\n", FormatLine, Escape(version).c_str(),
               BootHundredths());
  for (const std::string& arg : CommandLine()) std::fprintf(file, "arg %s\n", Escape(arg).c_str());
  std::fflush(file);
  return true;
}

// A status of 0 or more writes the end line, status first and then the remaining polls;
// ParseRecording accepts 0 to 255. A negative one marks a session cut short and writes only the
// polls. A second call finds no file and does nothing.
void StopRecording(int exitStatus) {
  if (!g_rec.file) return;
  if (exitStatus >= 0) {
    std::fprintf(g_rec.file, "end %d %llu\n", exitStatus,
                 (unsigned long long)(g_rec.poll - g_rec.linePoll));
  } else {
    std::fprintf(g_rec.file, "%llu .\n", (unsigned long long)(g_rec.poll - g_rec.linePoll));
  }
  std::fclose(g_rec.file);
  g_rec.file = nullptr;
}

bool RecordingSession() {
  return g_rec.file != nullptr;
}

// ---------------------------------------------------------------------------------------
// What the machine tells the recorder

void RecordPollStart() {
  // PlayPoll also raises its count before it delivers, so an event written during the third poll
  // point is played in the third.
  if (g_rec.file) ++g_rec.poll;
}

// Leaves out times that would change nothing for the program: polls at 60000 and 70000
// microseconds both lie in tick 1, so the second writes no line unless the card's deadline has
// come.
void RecordPollClock(uint64_t now, uint64_t audioDeadline) {
  if (!g_rec.file) return;
  // The program sees the time move only with a new tick, and the card only at its deadline.
  if (!g_rec.clockKnown || TicksAt(now) != g_rec.tick || audioDeadline <= now) PutClock(now);
}

// Here the program sees the exact time, not just the tick, so each changed value is written;
// reading the same time again adds nothing.
void RecordTimeRead(uint64_t now) {
  if (g_rec.file && (!g_rec.clockKnown || now != g_rec.clock)) PutClock(now);
}

// Four hex digits, the highest first: 1C0Dh is written as "k 1c0d".
void RecordKey(uint16_t word) {
  static const char* hex = "0123456789abcdef";
  if (!g_rec.file) return;
  std::string w = "k ";
  for (int shift = 12; shift >= 0; shift -= 4) w += hex[(word >> shift) & 15];
  PutEvent(w, true);
}

// ParseRecording accepts coordinates from 0 to 32767 and buttons up to 7; a state outside these
// would make it refuse the recording.
void RecordMouse(int x, int y, uint16_t buttons) {
  if (g_rec.file) {
    PutEvent("m " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(buttons),
             true);
  }
}

void RecordClose() {
  if (g_rec.file) PutEvent("c", true);
}

// Only the first reading of a name is written. The line carries no poll count, for
// ApplyRecordedSetting sets the whole environment at once.
void RecordEnv(const std::string& name, const std::string& value) {
  if (!g_rec.file || !g_rec.envSeen.insert(Upper(name)).second) return;
  Put("env " + Escape(name + "=" + value));
}

void RecordFileRead(const std::string& dosPath, const std::string& hostPath) {
  if (!g_rec.file) return;
  std::string key = Upper(dosPath);
  // A file the program wrote itself is a result of the session, not something the game folder must
  // supply. Other files are noted once, as they were at their first reading.
  if (g_rec.written.count(key) || !g_rec.filesSeen.insert(key).second) return;
  std::ifstream in(host::PathOf(hostPath), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  char line[64];
  std::snprintf(line, sizeof line, " %zu %08x", bytes.size(),
                Crc32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  Put("file " + Escape(dosPath) + line);
}

// Has to be called before the program reads the file back, or RecordFileRead would list the new
// contents as a file needed for playing.
void RecordFileWritten(const std::string& dosPath) {
  if (g_rec.file) g_rec.written.insert(Upper(dosPath));
}

// ---------------------------------------------------------------------------------------
// Reading and playing

bool ParseRecording(const std::string& text, SessionRecording& rec, std::string& error) {
  rec = SessionRecording{};
  std::istringstream in(text);
  std::string line;
  int number = 0;
  // Running totals of the differences in the lines; events get these sums.
  uint64_t poll = 0, clock = 0;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  bool ended = false;
  while (std::getline(in, line)) {
    ++number;
    // Accepts a recording whose line ends became CR LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (number == 1) {
      if (line != FormatLine)
        return fail("not a Kryptwalk recording (it begins '" + Escape(line.substr(0, 40)) + "')");
      continue;
    }
    if (line.empty()) continue;
    if (ended) return fail("a line after the end");
    std::istringstream words(line);
    std::string first;
    words >> first;
    // Taken from the line itself and not from `words`, which would break a value at its spaces.
    std::string rest = line.size() > first.size() ? line.substr(first.size() + 1) : "";
    if (first == "version") {
      if (!Unescape(rest, rec.version)) return fail("a damaged version");
    } else if (first == "boot") {
      uint64_t v;
      // 24 hours are 8640000 hundredths of a second, so the last valid value is 8639999.
      if (!ParseNumber(rest, v) || v >= 8640000) return fail("not a time of day: '" + rest + "'");
      rec.bootHundredths = uint32_t(v);
    } else if (first == "arg" || first == "env") {
      std::string value;
      if (!Unescape(rest, value)) return fail("a damaged " + first);
      if (first == "env" && value.find('=') == std::string::npos) return fail("env without '='");
      (first == "arg" ? rec.args : rec.env).push_back(value);
    } else if (first == "file") {
      // The path may hold spaces, so the line is split from the right: in "MY GAME.DAT 512
      // 0a1b2c3d" b is the space before the CRC and a the one before the size. With fewer than two
      // fields a is npos, which is tested before the positions are used.
      size_t b = rest.rfind(' '), a = b == std::string::npos ? b : rest.rfind(' ', b - 1);
      uint64_t size, crc;
      RecordedFile f;
      if (a == std::string::npos || !Unescape(rest.substr(0, a), f.dosPath) ||
          !ParseNumber(rest.substr(a + 1, b - a - 1), size) || size > 0xFFFFFFFFu ||
          !ParseNumber(rest.substr(b + 1), crc, 16) || crc > 0xFFFFFFFFu) {
        return fail("a damaged file line");
      }
      f.size = uint32_t(size);
      f.crc = uint32_t(crc);
      rec.files.push_back(f);
    } else if (first == "end") {
      std::string status, polls, extra;
      words >> status >> polls >> extra;
      uint64_t s, p;
      if (!ParseNumber(status, s) || s > 255 || !ParseNumber(polls, p) || !extra.empty()) {
        return fail("a damaged end");
      }
      rec.ended = true;
      rec.exitStatus = int(s);
      poll += p;
      ended = true;
    } else {
      uint64_t delta;
      if (!ParseNumber(first, delta))
        return fail("unknown line '" + Escape(line.substr(0, 40)) + "'");
      // Testing the step and the total so far before adding keeps the sum at 200000000000 or less,
      // far from overflow.
      if (delta > 100000000000ull || poll > 100000000000ull)
        return fail("a poll count out of range");
      poll += delta;
      std::string kind, extra;
      words >> kind;
      RecordedEvent e;
      e.poll = poll;
      if (kind == ".") {
        words >> extra;
        if (!extra.empty()) return fail("a damaged poll count");
        continue;
      }
      if (kind == "t") {
        std::string value;
        uint64_t v;
        words >> value >> extra;
        // One step of the clock may span at most 24 hours, 86400000000 microseconds.
        if (!ParseNumber(value, v) || v > 86400000000ull || !extra.empty())
          return fail("a damaged time");
        clock += v;
        e.kind = RecordedEvent::Kind::Clock;
        e.time = clock;
      } else if (kind == "k") {
        std::string value;
        uint64_t v;
        words >> value >> extra;
        if (!ParseNumber(value, v, 16) || v > 0xFFFF || !extra.empty())
          return fail("a damaged key");
        e.kind = RecordedEvent::Kind::Key;
        e.word = uint16_t(v);
      } else if (kind == "m") {
        std::string x, y, b;
        uint64_t vx, vy, vb;
        words >> x >> y >> b >> extra;
        if (!ParseNumber(x, vx) || !ParseNumber(y, vy) || !ParseNumber(b, vb) || vx > 32767 ||
            vy > 32767 || vb > 7 || !extra.empty()) {
          return fail("a damaged mouse state");
        }
        e.kind = RecordedEvent::Kind::Mouse;
        e.x = int(vx);
        e.y = int(vy);
        e.buttons = uint16_t(vb);
      } else if (kind == "c") {
        words >> extra;
        if (!extra.empty()) return fail("a damaged close");
        e.kind = RecordedEvent::Kind::Close;
      } else {
        return fail("unknown event '" + Escape(kind.substr(0, 20)) + "'");
      }
      rec.events.push_back(e);
    }
    rec.lastPoll = std::max(rec.lastPoll, poll);
  }
  if (number == 0) {
    number = 1;
    return fail("an empty file, not a Kryptwalk recording");
  }
  if (rec.version.empty()) return fail("no version line");
  return true;
}

// The texts must match exactly, since another version may poll or read the time differently and
// the counts would no longer fit.
bool SameVersion(const SessionRecording& rec, const std::string& version, std::string& error) {
  if (rec.version == version) return true;
  error = "the recording was made by Kryptwalk " + rec.version + ", this is " + version +
          ": it would not play the same";
  return false;
}

// Call once for each poll point of the program. Events due by then are delivered in the order of
// the file, and if several set the clock the last one stays in p.now. Returns false, delivering
// nothing, once the count passes the recording's last poll.
bool PlayPoll(RecordingPlayer& p) {
  const SessionRecording& rec = *p.recording;
  ++p.poll;
  if (p.poll > rec.lastPoll) return false;
  // What came before the first poll point (the program read the time while it started) is
  // delivered with it.
  while (p.next < rec.events.size() && rec.events[p.next].poll <= p.poll) {
    const RecordedEvent& e = rec.events[p.next++];
    switch (e.kind) {
      case RecordedEvent::Kind::Clock:
        p.now = e.time;
        break;
      case RecordedEvent::Kind::Key:
        PushKey(e.word);
        break;
      case RecordedEvent::Kind::Mouse:
        SetMouseFromHost(e.x, e.y, e.buttons);
        break;
      case RecordedEvent::Kind::Close:
        RequestClose();
        break;
    }
  }
  return true;
}

bool CheckRecordedFiles(const SessionRecording& rec, std::string& error) {
  for (const RecordedFile& f : rec.files) {
    std::string host = HostPath(f.dosPath);
    std::ifstream in(host::PathOf(host), std::ios::binary);
    if (host.empty() || !in) {
      error = "the recording needs " + f.dosPath + ", which the game folder does not hold";
      return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size is compared first, so the CRC is computed only when the sizes agree.
    if (bytes.size() != f.size ||
        Crc32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) != f.crc) {
      error = "the recording needs " + f.dosPath + " as it was (" + std::to_string(f.size) +
              " bytes); the game folder holds another version";
      return false;
    }
  }
  return true;
}

// Must run before the program reads its arguments or environment. The recorded boot time is not
// set here.
void ApplyRecordedSetting(const SessionRecording& rec) {
  SetEnvironment(rec.env);
  SetCommandLine(rec.args);
}

}  // namespace machine
