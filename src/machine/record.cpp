#include "machine/record.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#ifndef _WIN32
#endif

#include "machine/bytes.h"
#include "machine/host_files.h"
#include "machine/machine.h"
#include "machine/machine_internal.h"
#include "machine/replace.h"
#include "machine/upper.h"

namespace machine {
namespace {

constexpr const char* FormatLine = "kryptwalk recording 1";

struct Recorder {
  os::FileId fd = os::NoFile;
  bool active = false;    // following the session (also while a continue catches up)
  bool writing = false;   // its lines go to the file
  std::string pending;    // lines not yet written to the file
  uint64_t poll = 0;      // the poll point in progress
  uint64_t linePoll = 0;  // the poll point of the last line that counted polls
  uint64_t clock = 0;     // the machine time last written
  bool clockKnown = false;
  uint64_t tick = 0;
  std::set<std::string> envSeen, filesSeen, written, missing;
  std::map<std::string, std::string> listings;  // pattern: the names last listed
  std::string kept;                  // the folder for the bytes of files the session replaces
  uint64_t flushed = 0, synced = 0;  // machine microseconds of the last write and sync
  bool unsynced = false;
};
Recorder g_rec;
constexpr uint64_t Second = 1000000;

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

// As Escape, spaces too: a word of a line of words.
std::string EscapeWord(const std::string& s) {
  std::string out;
  for (char c : Escape(s)) out += c == ' ' ? std::string("\\x20") : std::string(1, c);
  return out;
}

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

uint64_t TicksAt(uint64_t micros) {
  return micros * 1193180 / (65536ull * 1000000ull);
}

void Flush() {
  // A full disk: the recording ends short, the game goes on.
  uint32_t written = 0;
  os::Write(g_rec.fd, g_rec.pending.data(), uint32_t(g_rec.pending.size()), written);
  g_rec.pending.clear();
  g_rec.unsynced = true;
}

void Sync() {
  os::FlushData(g_rec.fd);  // the lines' bytes; their file's times may wait
  g_rec.synced = HostElapsed();
  g_rec.unsynced = false;
}

// `input`: a line of the player's (a key, the mouse, the close), written at once, for the
// program may wait long for the next one. `sync`: on the disk at once.
void Put(const std::string& line, bool input = false, bool sync = false) {
  if (!g_rec.writing) return;
  g_rec.pending += line;
  g_rec.pending += '\n';
  // At least once a second written: a program stopped dead leaves all but its last second.
  // The machine's own clock paces the writes: real time in a window, the script's in the
  // harness, where the same session then makes the same file calls every run.
  const uint64_t now = HostElapsed();
  if (now - std::min(now, g_rec.flushed) >= Second) {
    g_rec.flushed = now;
    g_rec.pending += std::to_string(g_rec.poll - g_rec.linePoll) + " .\n";
    g_rec.linePoll = g_rec.poll;
    Flush();
  } else if (input || sync) {
    Flush();
  }
  // And on the disk within a second, or a power cut takes what the system still held; a sync
  // costs the disk a write, so never more often than once a second.
  if (sync || (g_rec.unsynced && now - std::min(now, g_rec.synced) >= Second)) Sync();
}

// A line of the current poll point.
void PutEvent(const std::string& what, bool input = false) {
  uint64_t polls = g_rec.poll - g_rec.linePoll;
  g_rec.linePoll = g_rec.poll;
  Put(std::to_string(polls) + " " + what, input);
}

void PutClock(uint64_t now) {
  PutEvent("t " + std::to_string(now - std::min(now, g_rec.clock)));
  g_rec.clock = now;
  g_rec.clockKnown = true;
  g_rec.tick = TicksAt(now);
}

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

// The recording begins on an open, empty file the recorder owns from here on.
void StartOn(os::FileId fd, const std::string& version, const std::string& keptFolder) {
  g_rec = Recorder{};
  g_rec.fd = fd;
  g_rec.active = g_rec.writing = true;
  g_rec.kept = keptFolder;
  g_rec.flushed = g_rec.synced = HostElapsed();
  char boot[32];
  std::snprintf(boot, sizeof boot, "boot %u\n", BootHundredths());
  g_rec.pending = std::string(FormatLine) + "\nversion " + Escape(version) + "\n" + boot;
  for (const std::string& arg : CommandLine()) g_rec.pending += "arg " + Escape(arg) + "\n";
  Flush();
  Sync();
}

// A file named with its size and CRC-32 ("file" and "kept" lines): PATH SIZE CRC.
bool FileLine(const std::string& rest, std::vector<RecordedFile>& into) {
  size_t b = rest.rfind(' '), a = b == std::string::npos ? b : rest.rfind(' ', b - 1);
  uint64_t size, crc;
  RecordedFile f;
  if (a == std::string::npos || !Unescape(rest.substr(0, a), f.dosPath) ||
      !ParseNumber(rest.substr(a + 1, b - a - 1), size) || size > 0xFFFFFFFFu ||
      !ParseNumber(rest.substr(b + 1), crc, 16) || crc > 0xFFFFFFFFu) {
    return false;
  }
  f.size = uint32_t(size);
  f.crc = uint32_t(crc);
  into.push_back(f);
  return true;
}

}  // namespace

bool StartRecording(const std::string& hostPath, const std::string& version, std::string& error) {
  StopRecording(-1);
  os::Failure failure;
  os::FileId fd = os::Create(hostPath, false, failure);
  if (fd == os::NoFile) {
    error = "cannot write the recording " + hostPath;
    return false;
  }
  // The bytes of the files the session replaces are kept beside it, in place of the copies
  // an earlier recording of that name kept.
  std::error_code ec;
  std::filesystem::remove_all(os::PathOf(KeptFolderOf(hostPath)), ec);
  StartOn(fd, version, KeptFolderOf(hostPath));
  return true;
}

// The player's program hands over a file it holds for itself.
void StartRecordingOn(os::FileId fd, const std::string& version, const std::string& keptFolder) {
  StopRecording(-1);
  os::Empty(fd);
  StartOn(fd, version, keptFolder);
}

void FollowRecording(os::FileId fd, const std::string& keptFolder) {
  StopRecording(-1);
  g_rec = Recorder{};
  g_rec.fd = fd;
  g_rec.active = true;
  g_rec.kept = keptFolder;
}

void RecordingGoesLive(uint64_t lastPoll, uint64_t lastClock) {
  if (!g_rec.active) return;
  g_rec.writing = true;
  g_rec.linePoll = lastPoll;
  g_rec.clock = lastClock;
  g_rec.clockKnown = true;
  g_rec.tick = TicksAt(lastClock);
  g_rec.flushed = g_rec.synced = HostElapsed();
}

void StopRecording(int exitStatus) {
  if (!g_rec.active) return;
  if (g_rec.writing) {
    uint64_t polls = g_rec.poll - g_rec.linePoll;
    g_rec.pending += exitStatus >= 0
                         ? "end " + std::to_string(exitStatus) + " " + std::to_string(polls) + "\n"
                         : std::to_string(polls) + " .\n";
    Flush();
    Sync();
  }
  os::Close(g_rec.fd);
  g_rec = Recorder{};
}

bool RecordingSession() {
  return g_rec.writing;
}

std::string KeptFolderOf(const std::string& recordingPath) {
  return recordingPath + ".kept";
}

// ---------------------------------------------------------------------------------------
// What the machine tells the recorder

void RecordPollStart() {
  if (g_rec.active) ++g_rec.poll;
}

void RecordPollClock(uint64_t now, uint64_t audioDeadline) {
  if (!g_rec.active) return;
  // The program sees the time move only with a new tick, and the card only at its deadline.
  if (!g_rec.clockKnown || TicksAt(now) != g_rec.tick || audioDeadline <= now) PutClock(now);
}

void RecordTimeRead(uint64_t now) {
  if (g_rec.active && (!g_rec.clockKnown || now != g_rec.clock)) PutClock(now);
}

void RecordKey(uint16_t word) {
  static const char* hex = "0123456789abcdef";
  if (!g_rec.active) return;
  std::string w = "k ";
  for (int shift = 12; shift >= 0; shift -= 4) w += hex[(word >> shift) & 15];
  PutEvent(w, true);
}

void RecordMouse(int x, int y, uint16_t buttons) {
  if (g_rec.active) {
    PutEvent("m " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(buttons),
             true);
  }
}

void RecordClose() {
  // A close the program asks about (the editor's question) does not end it by itself.
  if (g_rec.active) PutEvent(CloseGuarded() ? "c g" : "c", true);
}

void RecordEnv(const std::string& name, const std::string& value) {
  if (!g_rec.active || !g_rec.envSeen.insert(Upper(name)).second) return;
  Put("env " + Escape(name + "=" + value));
}

void RecordFileRead(const std::string& dosPath, const std::string& hostPath) {
  if (!g_rec.active) return;
  std::string key = Upper(dosPath);
  if (g_rec.written.count(key) || !g_rec.filesSeen.insert(key).second || !g_rec.writing) return;
  std::ifstream in(os::PathOf(hostPath), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  char line[64];
  std::snprintf(line, sizeof line, " %zu %08x", bytes.size(),
                Crc32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  Put("file " + Escape(dosPath) + line);
}

void RecordFileMissing(const std::string& dosPath) {
  if (!g_rec.active) return;
  std::string key = Upper(dosPath);
  if (g_rec.written.count(key) || !g_rec.missing.insert(key).second) return;
  Put("nofile " + Escape(dosPath));
}

void RecordListing(const std::string& pattern, uint8_t attributes,
                   const std::vector<std::string>& names) {
  if (!g_rec.active) return;
  char mask[4];
  std::snprintf(mask, sizeof mask, "%02x", attributes);
  std::string line = std::string("dir ") + mask + " " + EscapeWord(pattern);
  for (const std::string& name : names) line += " " + EscapeWord(name);
  auto [at, fresh] = g_rec.listings.try_emplace(Upper(pattern) + " " + mask, line);
  if (!fresh && at->second == line) return;
  at->second = line;
  Put(line);
}

namespace {

// The bytes of a file before the session first changes it, beside the recording: written
// under a temporary name, synced, then put in place in one step (the one safe replace).
bool KeepCopy(const std::string& dosPath, const std::string& hostPath, std::string& line) {
  std::ifstream in(os::PathOf(hostPath), std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) return false;
  std::string relative = dosPath;
  for (char& c : relative) c = c == '\\' ? '/' : c;
  std::error_code ec;
  std::filesystem::path to = os::PathOf(g_rec.kept) / os::PathOf(relative);
  std::filesystem::create_directories(to.parent_path(), ec);
  std::string why;
  if (!ReplaceFile(to, bytes, why, ".tmp")) return false;
  char sizes[64];
  std::snprintf(sizes, sizeof sizes, " %zu %08x", bytes.size(),
                Crc32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  line = "kept " + Escape(dosPath) + sizes;
  return true;
}

}  // namespace

void RecordFileChanging(const std::string& dosPath, const std::string& hostPath) {
  if (!g_rec.active || !g_rec.written.insert(Upper(dosPath)).second || !g_rec.writing) return;
  Put("wrote " + Escape(dosPath));
  // Before the change reaches the disk, both the kept copy and the line naming it are there.
  std::string kept;
  os::Info st;
  if (!g_rec.kept.empty() && os::Stat(hostPath, st) && !st.directory &&
      KeepCopy(dosPath, hostPath, kept)) {
    Put(kept, false, true);
  }
}

// ---------------------------------------------------------------------------------------
// Reading and playing

bool ParseRecording(const std::string& text, SessionRecording& rec, std::string& error) {
  rec = SessionRecording{};
  // A last line without its end was cut by a stop in the middle of writing it: left out.
  const size_t whole = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
  rec.wholeBytes = whole;
  size_t offset = 0, lineStart = 0;
  std::string line;
  int number = 0;
  uint64_t poll = 0, clock = 0;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  bool ended = false;
  while (offset < whole || (number == 0 && whole == 0 && !text.empty())) {
    size_t eol = text.find('\n', offset);
    if (eol == std::string::npos || eol >= whole) {
      // Nothing whole at all: the first line is judged as it stands.
      line = text.substr(offset);
      offset = text.size();
    } else {
      line = text.substr(offset, eol - offset);
      lineStart = offset;
      offset = eol + 1;
    }
    ++number;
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
    std::string rest = line.size() > first.size() ? line.substr(first.size() + 1) : "";
    if (first == "version") {
      if (!Unescape(rest, rec.version)) return fail("a damaged version");
    } else if (first == "boot") {
      uint64_t v;
      if (!ParseNumber(rest, v) || v >= 8640000) return fail("not a time of day: '" + rest + "'");
      rec.bootHundredths = uint32_t(v);
    } else if (first == "arg" || first == "env") {
      std::string value;
      if (!Unescape(rest, value)) return fail("a damaged " + first);
      if (first == "env" && value.find('=') == std::string::npos) return fail("env without '='");
      (first == "arg" ? rec.args : rec.env).push_back(value);
    } else if (first == "file") {
      if (!FileLine(rest, rec.files)) return fail("a damaged file line");
    } else if (first == "nofile") {
      std::string path;
      if (!Unescape(rest, path) || path.empty()) return fail("a damaged nofile line");
      rec.missing.push_back(path);
    } else if (first == "wrote") {
      std::string path;
      if (!Unescape(rest, path) || path.empty()) return fail("a damaged wrote line");
      rec.written.push_back(Upper(path));
    } else if (first == "kept") {
      if (!FileLine(rest, rec.kept)) return fail("a damaged kept line");
    } else if (first == "dir") {
      RecordedListing l;
      std::string mask, word;
      uint64_t m;
      words >> mask >> word;
      if (!ParseNumber(mask, m, 16) || m > 255 || word.empty() || !Unescape(word, l.pattern)) {
        return fail("a damaged listing");
      }
      l.attributes = uint8_t(m);
      while (words >> word) {
        std::string name;
        if (!Unescape(word, name)) return fail("a damaged listing");
        l.names.push_back(name);
      }
      rec.listings.push_back(l);
    } else if (first == "continued") {
      if (!rest.empty()) return fail("a damaged continued line");
      ++rec.continued;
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
        if (!ParseNumber(value, v) || v > 86400000000ull || !extra.empty())
          return fail("a damaged time");
        clock += v;
        e.kind = RecordedEvent::Kind::Clock;
        e.time = clock;
        rec.lastClock = clock;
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
        std::string asked;
        words >> asked >> extra;
        if ((!asked.empty() && asked != "g") || !extra.empty()) return fail("a damaged close");
        e.kind = RecordedEvent::Kind::Close;
        // A close nobody was asked about ends the program: the session was left there.
        if (asked.empty() && rec.leftAt == std::string::npos) rec.leftAt = lineStart;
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

bool SameVersion(const SessionRecording& rec, const std::string& version, std::string& error) {
  if (rec.version == version) return true;
  error = "the recording was made by Kryptwalk " + rec.version + ", this is " + version +
          ": it would not play the same";
  return false;
}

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
    std::ifstream in(os::PathOf(host), std::ios::binary);
    if (host.empty() || !in) {
      error = "the recording needs " + f.dosPath + ", which the game folder does not hold";
      return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != f.size ||
        Crc32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) != f.crc) {
      error = "the recording needs " + f.dosPath + " as it was (" + std::to_string(f.size) +
              " bytes); the game folder holds another version";
      return false;
    }
  }
  return true;
}

bool SessionRecording::Wrote(const std::string& dosPath) const {
  return std::find(written.begin(), written.end(), Upper(dosPath)) != written.end();
}

namespace {

std::string Relative(const std::string& dosPath) {
  std::string relative = dosPath;
  for (char& c : relative) c = c == '\\' ? '/' : c;
  return relative;
}

const RecordedFile* KeptCopy(const SessionRecording& rec, const std::string& dosPath) {
  for (const RecordedFile& k : rec.kept) {
    if (Upper(k.dosPath) == Upper(dosPath)) return &k;
  }
  return nullptr;
}

bool ReadHostFile(const std::string& host, std::string& bytes) {
  std::ifstream in(os::PathOf(host), std::ios::binary);
  if (host.empty() || !in) return false;
  bytes.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return true;
}

bool Matches(const std::string& bytes, uint32_t size, uint32_t crc) {
  return bytes.size() == size &&
         Crc32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) == crc;
}

// The folder part of a DOS pattern, with its separator ("QUESTS\"; "" for none).
std::string FolderOf(const std::string& pattern) {
  size_t cut = pattern.find_last_of("\\/");
  return cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
}

}  // namespace

bool CheckRecordedFolder(const SessionRecording& rec, const std::string& keptFolder,
                         std::string& error) {
  for (const RecordedFile& f : rec.files) {
    // Replaced by the session itself: the bytes it read are in the kept copy (without one,
    // the folder must be as it was before the session).
    const RecordedFile* k = KeptCopy(rec, f.dosPath);
    if (!rec.Wrote(f.dosPath) || !k) continue;
    std::string bytes;
    if (!ReadHostFile(keptFolder + "/" + Relative(k->dosPath), bytes) ||
        !Matches(bytes, f.size, f.crc)) {
      error = "the recording needs " + f.dosPath + " as it was before the session saved it (" +
              std::to_string(f.size) + " bytes), which " + keptFolder + " does not hold";
      return false;
    }
  }
  SessionRecording unwritten = rec;
  unwritten.files.clear();
  for (const RecordedFile& f : rec.files) {
    if (!rec.Wrote(f.dosPath) || !KeptCopy(rec, f.dosPath)) unwritten.files.push_back(f);
  }
  if (!CheckRecordedFiles(unwritten, error)) return false;
  for (const std::string& m : rec.missing) {
    std::string bytes;
    if (!rec.Wrote(m) && ReadHostFile(HostPath(m), bytes)) {
      error = "the game folder holds " + m + ", which the recorded session did not find";
      return false;
    }
  }
  // Each listing as the session first made it, against the folder now; the names the session
  // wrote itself may come and go.
  std::set<std::string> checked;
  for (const RecordedListing& l : rec.listings) {
    std::string key = Upper(l.pattern) + " " + std::to_string(l.attributes);
    if (!checked.insert(key).second) continue;
    const std::string folder = FolderOf(l.pattern);
    std::set<std::string> then, now;
    for (const std::string& n : l.names) {
      if (!rec.Wrote(folder + n)) then.insert(Upper(n));
    }
    SearchRecord r;
    for (uint16_t e = DosFindFirst(l.pattern, l.attributes, r); e == 0; e = DosFindNext(r)) {
      if (!rec.Wrote(folder + r.name)) now.insert(Upper(r.name));
    }
    for (const std::string& n : now) {
      if (!then.count(n)) {
        error = "the game folder holds " + folder + n + ", which the recorded session did not list";
        return false;
      }
    }
    for (const std::string& n : then) {
      if (!now.count(n)) {
        error = "the recorded session listed " + folder + n + ", which the game folder lacks";
        return false;
      }
    }
  }
  return true;
}

namespace {

// A new folder of our own among the host's temporary files; empty when none can be made.
std::string MakeScratchFolder() {
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) return {};
#ifdef _WIN32
  // No mkdtemp: a random name, taken only when the folder is made anew.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "kryptwalk-play-%08x", unsigned(random()));
    const std::filesystem::path folder = temp / name;
    if (std::filesystem::create_directory(folder, ec) && !ec) {
      const std::u8string utf8 = folder.u8string();
      return std::string(utf8.begin(), utf8.end());
    }
  }
  return {};
#else
  std::string base = (temp / "kryptwalk-play-XXXXXX").string();
  std::vector<char> name(base.begin(), base.end());
  name.push_back('\0');
  return ::mkdtemp(name.data()) ? std::string(name.data()) : std::string();
#endif
}

}  // namespace

std::string MakePlaybackFolder(const SessionRecording& rec, const std::string& keptFolder,
                               std::string& error) {
  std::error_code ec;
  const std::string scratch = MakeScratchFolder();
  if (scratch.empty()) {
    error = "no scratch folder to play the recording in";
    return {};
  }
  std::set<std::string> paths;
  std::vector<std::string> order;
  auto want = [&](const std::string& dosPath) {
    if (paths.insert(Upper(dosPath)).second) order.push_back(dosPath);
  };
  std::set<std::string> read;
  for (const RecordedFile& f : rec.files) {
    want(f.dosPath);
    read.insert(Upper(f.dosPath));
  }
  for (const RecordedListing& l : rec.listings) {
    for (const std::string& n : l.names) want(FolderOf(l.pattern) + n);
  }
  for (const std::string& dosPath : order) {
    std::string from;
    if (const RecordedFile* k = KeptCopy(rec, dosPath)) {
      from = keptFolder + "/" + Relative(k->dosPath);
    } else if (rec.Wrote(dosPath) && !read.count(Upper(dosPath))) {
      continue;  // the session made it
    } else {
      from = HostPath(dosPath);
    }
    std::filesystem::path to = os::PathOf(scratch) / os::PathOf(Relative(dosPath));
    if (from.empty() || !std::filesystem::exists(os::PathOf(from), ec)) continue;
    std::filesystem::create_directories(
        std::filesystem::is_directory(os::PathOf(from), ec) ? to : to.parent_path(), ec);
    if (std::filesystem::is_regular_file(os::PathOf(from), ec)) {
      std::filesystem::copy_file(os::PathOf(from), to, ec);
    }
    if (ec) {
      error = "cannot copy " + dosPath + " into the scratch folder " + scratch;
      std::filesystem::remove_all(os::PathOf(scratch), ec);
      return {};
    }
  }
  return scratch;
}

bool ContinuePoint(const SessionRecording& rec, size_t& keep, std::string& error) {
  if (rec.leftAt != std::string::npos) {
    keep = rec.leftAt;
    return true;
  }
  if (rec.ended) {
    error = "the session ended through the program's own end (status " +
            std::to_string(rec.exitStatus) + "): there is nothing to continue";
    return false;
  }
  keep = rec.wholeBytes;
  return true;
}

void ApplyRecordedSetting(const SessionRecording& rec) {
  SetEnvironment(rec.env);
  SetCommandLine(rec.args);
}

}  // namespace machine
