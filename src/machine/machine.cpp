// The machine's common parts: clock, keyboard, mouse driver, ports, text screen, memory.
#include "machine/machine.h"

#include "machine/machine_internal.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

namespace machine {
namespace {

// A copy of the host's callbacks. Any of Elapsed, Poll, FilesChanged and MouseWarped may be empty,
// so each is tested before it is called.
Host g_host;
uint32_t g_bootHundredths = 43200 * 100;  // 12:00:00.00
uint32_t g_bootTicks = 0;
bool g_closeRequested = false;
bool g_closeGuarded = false;

// A ring of 16 words: `head` is the next to read, `tail` the next to write, and equal means empty.
// One slot stays free to tell full from empty, so it holds 15 keys.
KeyboardBuffer g_keyboard;
// Set while DosReadChar still owes the second byte, the scan code, of a key without a character.
bool g_dosScanPending = false;
uint8_t g_dosScan = 0;

MouseState g_mouse;
// What the backend last reported, and the changes of the buttons the program has not read.
struct ButtonChange {
  int16_t x, y;
  uint16_t buttons;
};
constexpr size_t ButtonQueueLimit = 64;
std::deque<ButtonChange> g_buttonQueue;
// The pointer as the host last reported it. It can run ahead of g_mouse, which holds what the
// program has been shown, while button changes wait in g_buttonQueue.
int16_t g_hostX = 0, g_hostY = 0;
uint16_t g_hostButtons = 0;

SpeakerState g_speaker;
std::vector<SpeakerEvent> g_speakerLog;
bool g_speakerWasSounding = false;
double g_speakerLastHertz = 0;

uint8_t g_textMemory[TextColumns * TextRows * 2];
int g_cursorRow = 0, g_cursorColumn = 0;

std::vector<std::string> g_environment;
std::vector<std::string> g_commandLine;

uint32_t g_heapUsed = 0;
// Where the heap's blocks lie in the real-mode address space: first fit from HeapOrigin.
constexpr uint32_t HeapOrigin = 0x1A3B0;
struct HeapBlock {
  uint8_t* host;
  uint32_t size;
};
// The machine owns its memory: power-on and the end of the process release every block.
struct Heap {
  // Two indexes over the same blocks, by machine address and by host pointer. GetMem and FreeMem
  // must change both together, because PhysicalAddress looks up the one with what it found in the
  // other.
  std::map<uint32_t, HeapBlock> byAddress;
  std::map<uintptr_t, uint32_t> byHost;
  void Clear() {
    for (auto& [address, block] : byAddress) std::free(block.host);
    byAddress.clear();
    byHost.clear();
  }
  ~Heap() { Clear(); }
};
Heap g_heap;
std::map<uint32_t, HeapBlock>& g_blocksByAddress = g_heap.byAddress;
std::map<uintptr_t, uint32_t>& g_addressByHost = g_heap.byHost;

constexpr uint64_t TimerHz = 1193180;
constexpr uint64_t HundredthsPerDay = 8640000;
constexpr uint64_t TicksPerDay = 1573040;

// Microseconds, as the arithmetic in TicksElapsed shows; without a host clock the machine's time
// stands still at 0.
uint64_t Elapsed() {
  return g_host.Elapsed ? g_host.Elapsed() : 0;
}

// The host goes first, so that its input is in before the time is read; the sound is then brought
// up to that same `now`. The next audio deadline is recorded before AudioPoll runs.
void Poll(PollKind kind) {
  RecordPollStart();
  if (g_host.Poll) g_host.Poll(kind);
  uint64_t now = Elapsed();
  RecordPollClock(now, NextAudioDeadline());
  AudioPoll(now);
}

// The timer counts 65536 input pulses per tick, about 18.2 ticks a second: 1,000,000 microseconds
// give 18. Multiplying before dividing keeps the fraction from being lost early.
uint64_t TicksElapsed() {
  return Elapsed() * TimerHz / (65536ull * 1000000ull);
}

// Called after each write that can change the sound, it logs only real changes. While the speaker
// is silent hz stays 0, so a new divisor alone logs nothing. The timer takes a divisor of 0 as
// 65536, which is about 18.2 Hz.
void LogSpeaker() {
  bool sounding = SpeakerSounding();
  double hz = 0;
  if (sounding) hz = double(TimerHz) / (g_speaker.divisor == 0 ? 65536.0 : g_speaker.divisor);
  if (sounding == g_speakerWasSounding && hz == g_speakerLastHertz) return;
  g_speakerWasSounding = sounding;
  g_speakerLastHertz = hz;
  g_speakerLog.push_back({MachineElapsed(), hz});
  AudioSpeakerChanged(g_speakerLog.back());
}

}  // namespace

void Boot(const Host& host, uint32_t timeOfDayAtBoot) {
  g_host = host;
  // A write past the host's limit on file sizes fails like any other failed write (the
  // program reports it) instead of ending the process.
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  // Rounding the ticks up keeps the clock from starting before the time asked for: noon is 4320000
  // hundredths or 786520.02 ticks, so 786521 is taken and the clock reads 12:00:00.05. Rounded
  // down it would read 11:59:59.99.
  g_bootHundredths = timeOfDayAtBoot % HundredthsPerDay;
  // The first tick at or after the time asked for.
  g_bootTicks = uint32_t((uint64_t(g_bootHundredths) * TimerHz + 6553599ull) / 6553600ull);
}

// Puts back the state a program can change but keeps what Boot set: the host's callbacks and the
// time of day. Blocks from GetMem are freed here, so pointers to them end with it.
void PowerOn() {
  CloseAllFiles();
  g_keyboard = KeyboardBuffer{};
  g_dosScanPending = false;
  g_mouse = MouseState{};
  g_buttonQueue.clear();
  g_hostX = g_hostY = 0;
  g_hostButtons = 0;
  g_speaker = SpeakerState{};
  g_speakerLog.clear();
  g_speakerWasSounding = false;
  g_speakerLastHertz = 0;
  for (int i = 0; i < TextColumns * TextRows; ++i) {
    g_textMemory[2 * i] = ' ';
    g_textMemory[2 * i + 1] = 7;
  }
  g_cursorRow = g_cursorColumn = 0;
  g_environment.clear();
  g_commandLine.clear();
  g_heap.Clear();
  g_heapUsed = 0;
  g_closeRequested = false;
  g_closeGuarded = false;
  SetStdOutFailing(false);
  VideoPowerOn();
  AudioPowerOn();
}

void ReleaseProgram() {
  CloseAllFiles();
  g_heap.Clear();
  g_heapUsed = 0;
}

bool CloseRequested() {
  return g_closeRequested;
}
void RequestClose() {
  RecordClose();
  g_closeRequested = true;
}
void ClearCloseRequest() {
  g_closeRequested = false;
}
void SetCloseGuard(bool guarded) {
  g_closeGuarded = guarded;
}
bool CloseGuarded() {
  return g_closeGuarded;
}

// Without a callback the answer is true, so a caller never takes stale files for current ones.
bool HostFilesChanged(const std::string& hostPath) {
  return g_host.FilesChanged ? g_host.FilesChanged(hostPath) : true;
}

// ---------------------------------------------------------------------------------------
// Time

namespace {
// DOS keeps the time of day as the timer's tick count since midnight and turns it into
// hundredths: each tick is 65536 / 1193180 s, so the clock moves in steps of 5 or 6.
uint32_t HundredthsOfTicks(uint32_t ticks) {
  // Rounds down: ticks 1, 2 and 3 give 5, 10 and 16 hundredths. The product needs 64 bits, as it
  // passes 32 bits from tick 656 on.
  return uint32_t(uint64_t(ticks) * 6553600ull / TimerHz);
}
}  // namespace

// Polls first, so a program that waits by reading the time still lets the host run;
// ClockHundredths gives the same clock without a poll.
TimeOfDay DosGetTime() {
  Poll(PollKind::Clock);
  uint32_t hundredths = HundredthsOfTicks(TickCount());
  TimeOfDay t;
  t.hour = uint8_t(hundredths / 360000);
  t.minute = uint8_t(hundredths / 6000 % 60);
  t.second = uint8_t(hundredths / 100 % 60);
  t.hundredths = uint8_t(hundredths % 100);
  return t;
}

uint32_t ClockHundredths() {
  return HundredthsOfTicks(TickCount());
}

uint32_t TickCount() {
  // Wraps to 0 at midnight; there is no day count, so a difference of two readings can be negative
  // across it.
  return uint32_t((g_bootTicks + TicksElapsed()) % TicksPerDay);
}

// ---------------------------------------------------------------------------------------
// Keyboard

bool PushKey(uint16_t word) {
  // Recorded before the test for a full buffer, so a dropped key is in the record too.
  RecordKey(word);
  uint16_t next = (g_keyboard.tail + 1) % 16;
  if (next == g_keyboard.head) return false;  // full: the key is dropped
  g_keyboard.words[g_keyboard.tail] = word;
  g_keyboard.tail = next;
  return true;
}

const KeyboardBuffer& Keyboard() {
  return g_keyboard;
}

// Looks at the oldest key without taking it; `word` may be null when only the answer matters.
bool BiosKeyAvailable(uint16_t* word) {
  Poll(PollKind::KeyCheck);
  if (g_keyboard.head == g_keyboard.tail) return false;
  if (word) *word = g_keyboard.words[g_keyboard.head];
  return true;
}

// Polls until a key is in the ring, so it relies on the host's Poll leading to PushKey.
uint16_t BiosReadKey() {
  while (g_keyboard.head == g_keyboard.tail) Poll(PollKind::KeyWait);
  uint16_t word = g_keyboard.words[g_keyboard.head];
  g_keyboard.head = (g_keyboard.head + 1) % 16;
  return word;
}

// Empties only the ring; a scan code that DosReadChar still owes stays pending.
void BiosFlushKeys() {
  g_keyboard.tail = g_keyboard.head;
}

bool KeysWaiting() {
  return g_keyboard.head != g_keyboard.tail || g_dosScanPending;
}

// Keys without a character take two calls: Up, 0x4800, gives 0 first and 0x48 next. The pending
// byte must be handed out before the ring is read, or it would end up behind a later key.
uint8_t DosReadChar() {
  if (g_dosScanPending) {
    g_dosScanPending = false;
    return g_dosScan;
  }
  uint16_t word = BiosReadKey();
  uint8_t character = uint8_t(word & 0xFF);
  // Enhanced keyboards mark the grey keys with E0h; DOS hands them out like the others.
  if (character == 0 || character == 0xE0) {
    g_dosScanPending = true;
    g_dosScan = uint8_t(word >> 8);
    return 0;
  }
  return character;
}

// ---------------------------------------------------------------------------------------
// Mouse driver

MouseState& Mouse() {
  return g_mouse;
}

// Returns 0 and changes nothing when no mouse is present, else 0xFFFF. Ranges, speeds and counters
// go back to their defaults and the pointer to 320,100; the buttons keep their real state, so one
// held down is not forgotten.
uint16_t MouseResetDriver() {
  if (!g_mouse.present) return 0;
  bool present = g_mouse.present;
  g_mouse = MouseState{};
  g_mouse.present = present;
  g_mouse.x = 320;
  g_mouse.y = 100;
  g_mouse.buttons = g_hostButtons;
  g_buttonQueue.clear();
  g_hostX = g_mouse.x;
  g_hostY = g_mouse.y;
  return 0xFFFF;
}

static int16_t Clamp16(int v, int lo, int hi) {
  return int16_t(std::clamp(v, lo, hi));
}

void MouseSetRangeX(int16_t lo, int16_t hi) {
  // std::clamp needs lo <= hi, so reversed limits are put in order first.
  if (lo > hi) std::swap(lo, hi);
  g_mouse.minX = lo;
  g_mouse.maxX = hi;
  g_mouse.x = Clamp16(g_mouse.x, lo, hi);
  // The host's position is clamped as well, or the next MouseGetState could bring back a place
  // outside the new range.
  g_hostX = Clamp16(g_hostX, lo, hi);
}

void MouseSetRangeY(int16_t lo, int16_t hi) {
  if (lo > hi) std::swap(lo, hi);
  g_mouse.minY = lo;
  g_mouse.maxY = hi;
  g_mouse.y = Clamp16(g_mouse.y, lo, hi);
  g_hostY = Clamp16(g_hostY, lo, hi);
}

void MouseSetSensitivity(int16_t h, int16_t v, int16_t threshold) {
  g_mouse.mickeysX = h;
  g_mouse.mickeysY = v;
  g_mouse.doubleSpeed = threshold;
}

// Hands out one queued button change per call, so a click that began and ended between two calls
// is still seen as down, then up. Only with the queue empty does it show the host's present state.
MouseState MouseGetState() {
  Poll(PollKind::Mouse);
  if (!g_buttonQueue.empty()) {
    // The oldest change the program has not seen, where it happened.
    const ButtonChange& change = g_buttonQueue.front();
    g_mouse.x = change.x;
    g_mouse.y = change.y;
    g_mouse.buttons = change.buttons;
    g_buttonQueue.pop_front();
  } else {
    g_mouse.x = g_hostX;
    g_mouse.y = g_hostY;
    g_mouse.buttons = g_hostButtons;
  }
  return g_mouse;
}

void MouseSetPosition(int16_t x, int16_t y) {
  // Both positions are set, or the next MouseGetState would jump back to the host's old one.
  g_mouse.x = g_hostX = Clamp16(x, g_mouse.minX, g_mouse.maxX);
  g_mouse.y = g_hostY = Clamp16(y, g_mouse.minY, g_mouse.maxY);
  if (g_host.MouseWarped) g_host.MouseWarped();
}

void MouseDropChanges() {
  g_buttonQueue.clear();
  g_mouse.x = g_hostX;
  g_mouse.y = g_hostY;
  g_mouse.buttons = g_hostButtons;
}

// Reading takes the count: it is copied into `info` and then cleared through the reference, while
// the last position stays. A button outside 0 to 2 yields only the present button state.
static MouseButtonInfo TakeButtonInfo(int button, bool presses) {
  MouseButtonInfo info;
  info.buttons = g_mouse.buttons;
  if (button < 0 || button > 2) return info;
  uint16_t& count = presses ? g_mouse.presses[button] : g_mouse.releases[button];
  info.count = count;
  info.x = presses ? g_mouse.pressX[button] : g_mouse.releaseX[button];
  info.y = presses ? g_mouse.pressY[button] : g_mouse.releaseY[button];
  count = 0;
  return info;
}

MouseButtonInfo MouseGetPressInfo(int button) {
  return TakeButtonInfo(button, true);
}

MouseButtonInfo MouseGetReleaseInfo(int button) {
  return TakeButtonInfo(button, false);
}

void SetMouseFromHost(int x, int y, uint16_t buttons) {
  RecordMouse(x, y, buttons);
  g_hostX = Clamp16(x, g_mouse.minX, g_mouse.maxX);
  g_hostY = Clamp16(y, g_mouse.minY, g_mouse.maxY);
  // A press or release is counted per button at its clamped position, by comparing each bit with
  // the previous report. The whole change is then queued once, even when several buttons changed
  // together.
  if (buttons != g_hostButtons) {
    for (int b = 0; b < 3; ++b) {
      uint16_t bit = uint16_t(1 << b);
      if ((buttons & bit) && !(g_hostButtons & bit)) {
        ++g_mouse.presses[b];
        g_mouse.pressX[b] = g_hostX;
        g_mouse.pressY[b] = g_hostY;
      } else if (!(buttons & bit) && (g_hostButtons & bit)) {
        ++g_mouse.releases[b];
        g_mouse.releaseX[b] = g_hostX;
        g_mouse.releaseY[b] = g_hostY;
      }
    }
    g_hostButtons = buttons;
    // A flood of changes the program never reads keeps the latest ones.
    if (g_buttonQueue.size() == ButtonQueueLimit) g_buttonQueue.pop_front();
    g_buttonQueue.push_back({g_hostX, g_hostY, buttons});
  } else if (g_buttonQueue.empty()) {
    // Moves show at once only when no change is waiting; otherwise the program would see the
    // pointer leave before the click it has yet to read.
    g_mouse.x = g_hostX;
    g_mouse.y = g_hostY;
  }
}

// ---------------------------------------------------------------------------------------
// Ports

void OutPort(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x42:
      // The divisor arrives in two writes, low byte first: 0xA9 and then 0x04 make 0x04A9 = 1193,
      // about 1000 Hz. Each write is logged, so a sounding speaker passes briefly through the
      // mixed value.
      if (g_speaker.lowByteNext) {
        g_speaker.divisor = uint16_t((g_speaker.divisor & 0xFF00) | value);
      } else {
        g_speaker.divisor = uint16_t((g_speaker.divisor & 0x00FF) | (value << 8));
      }
      g_speaker.lowByteNext = !g_speaker.lowByteNext;
      LogSpeaker();
      return;
    case 0x43:
      // Only channel 2 in "low byte then high byte" access is modelled.
      if ((value & 0xC0) == 0x80) g_speaker.lowByteNext = true;
      return;
    case 0x61:
      g_speaker.port61 = value;
      LogSpeaker();
      return;
    default:
      if (!AudioOutPort(port, value)) VideoOutPort(port, value);
  }
}

uint8_t InPort(uint16_t port) {
  if (port == 0x61) return g_speaker.port61;
  // The value read when neither sound nor video sets one.
  uint8_t value = 0xFF;
  if (!AudioInPort(port, value)) VideoInPort(port, value);
  return value;
}

const SpeakerState& Speaker() {
  return g_speaker;
}
bool SpeakerSounding() {
  // The speaker sounds only with both low bits of port 61h set: bit 0 opens the timer's gate, bit
  // 1 lets its output through.
  return (g_speaker.port61 & 3) == 3;
}
const std::vector<SpeakerEvent>& SpeakerLog() {
  return g_speakerLog;
}

// ---------------------------------------------------------------------------------------
// Text screen

uint8_t* TextMemory() {
  return g_textMemory;
}

void SetCursor(int row, int column) {
  g_cursorRow = std::clamp(row, 0, TextRows - 1);
  g_cursorColumn = std::clamp(column, 0, TextColumns - 1);
}

void GetCursor(int& row, int& column) {
  row = g_cursorRow;
  column = g_cursorColumn;
}

// Teletype output of one character, as the video BIOS does it for DOS's console.
void TeletypeOut(uint8_t c) {
  switch (c) {
    case 7:
      return;
    case 8:
      if (g_cursorColumn > 0) --g_cursorColumn;
      return;
    case 10:
      ++g_cursorRow;
      // Only a line feed and a wrap at the right edge reach the scroll test below; the other cases
      // return because they cannot leave the screen.
      break;
    case 13:
      g_cursorColumn = 0;
      return;
    default:
      // Only the character byte is written; the cell keeps its colours.
      g_textMemory[2 * (g_cursorRow * TextColumns + g_cursorColumn)] = c;
      if (++g_cursorColumn == TextColumns) {
        g_cursorColumn = 0;
        ++g_cursorRow;
      }
  }
  if (g_cursorRow == TextRows) {
    // Scroll up; the new line takes the attribute under the cursor.
    uint8_t attribute = g_textMemory[2 * ((TextRows - 1) * TextColumns + g_cursorColumn) + 1];
    // The source and target overlap by all but one row, hence memmove.
    std::memmove(g_textMemory, g_textMemory + 2 * TextColumns, 2 * TextColumns * (TextRows - 1));
    for (int x = 0; x < TextColumns; ++x) {
      g_textMemory[2 * ((TextRows - 1) * TextColumns + x)] = ' ';
      g_textMemory[2 * ((TextRows - 1) * TextColumns + x) + 1] = attribute;
    }
    g_cursorRow = TextRows - 1;
  }
}

void HostNotice(const std::string& line) {
  std::fprintf(stderr, "Kryptwalk: %s\n", line.c_str());
  std::fflush(stderr);
}

// ---------------------------------------------------------------------------------------
// Environment and command line

void SetEnvironment(const std::vector<std::string>& nameEqualsValue) {
  g_environment = nameEqualsValue;
  // Must follow the assignment, as GetEnv searches g_environment.
  ConfigureSoundCardFromBlaster(GetEnv("BLASTER"));
}

// The first entry whose name matches wins, whatever the case of either name. A missing variable
// and an empty one both return an empty string.
std::string GetEnv(const std::string& name) {
  for (const std::string& entry : g_environment) {
    size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    std::string key = entry.substr(0, eq);
    // DOS keeps variable names in capitals.
    std::string a = key, b = name;
    for (char& ch : a) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    for (char& ch : b) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    if (a == b) {
      RecordEnv(name, entry.substr(eq + 1));
      return entry.substr(eq + 1);
    }
  }
  RecordEnv(name, "");
  return {};
}

const std::vector<std::string>& Environment() {
  return g_environment;
}
void SetCommandLine(const std::vector<std::string>& args) {
  g_commandLine = args;
}
const std::vector<std::string>& CommandLine() {
  return g_commandLine;
}

// ---------------------------------------------------------------------------------------
// Memory

void* GetMem(uint32_t size) {
  // Written as a subtraction so that a huge size cannot wrap; g_heapUsed never exceeds HeapBudget.
  if (size > HeapBudget - g_heapUsed) return nullptr;
  // The block is zeroed, and a size of 0 still gets one byte, so it has a host pointer and a
  // machine address of its own.
  auto* block = static_cast<uint8_t*>(std::calloc(size == 0 ? 1 : size, 1));
  if (!block) return nullptr;
  g_heapUsed += size;
  // The first gap that holds the block.
  uint32_t span = std::max<uint32_t>(size, 1);
  // With 100 bytes at 0x1A3B0 and 50 at 0x1A414, freeing the first lets a request for 40 take
  // 0x1A3B0, while one for 200 goes behind the second, to 0x1A446. The map's address order makes
  // this single pass enough.
  uint32_t address = HeapOrigin;
  for (const auto& [start, placed] : g_blocksByAddress) {
    if (start >= address && start - address >= span) break;
    address = std::max(address, start + std::max<uint32_t>(placed.size, 1));
  }
  g_blocksByAddress[address] = {block, size};
  g_addressByHost[reinterpret_cast<uintptr_t>(block)] = address;
  return block;
}

void FreeMem(void* block, uint32_t size) {
  if (!block) return;
  // A block of an earlier power-on is gone already.
  auto found = g_addressByHost.find(reinterpret_cast<uintptr_t>(block));
  if (found == g_addressByHost.end()) return;
  g_blocksByAddress.erase(found->second);
  g_addressByHost.erase(found);
  std::free(block);
  // The whole block is freed whatever `size` says; the caller's size only corrects the count, and
  // the minimum keeps it from wrapping below 0.
  g_heapUsed -= std::min(size, g_heapUsed);
}

// Works for pointers into the middle of a block too: it takes the last block starting at or before
// `p` and adds the offset. 0 means that `p` lies in no heap block.
uint32_t PhysicalAddress(const void* p) {
  uintptr_t byte = reinterpret_cast<uintptr_t>(p);
  auto after = g_addressByHost.upper_bound(byte);
  if (after == g_addressByHost.begin()) return 0;
  auto found = std::prev(after);
  const HeapBlock& block = g_blocksByAddress.at(found->second);
  uintptr_t offset = byte - found->first;
  if (offset >= std::max<uint32_t>(block.size, 1)) return 0;
  return found->second + uint32_t(offset);
}

// Copies block by block and fills addresses that belong to none with 0x80, so a read may start in
// a gap or run across several blocks. Each pass moves on by at least one byte.
void ReadPhysicalMemory(uint32_t address, uint8_t* out, uint32_t count) {
  while (count > 0) {
    auto after = g_blocksByAddress.upper_bound(address);
    uint32_t run;
    if (after != g_blocksByAddress.begin() &&
        address - std::prev(after)->first < std::prev(after)->second.size) {
      const HeapBlock& block = std::prev(after)->second;
      uint32_t offset = address - std::prev(after)->first;
      run = std::min(count, block.size - offset);
      std::memcpy(out, block.host + offset, run);
    } else {
      // Up to the next block, or all that is left.
      uint32_t gap = after == g_blocksByAddress.end() ? count : after->first - address;
      run = std::min(count, gap);
      std::memset(out, 0x80, run);
    }
    out += run;
    address += run;
    count -= run;
  }
}

// For time that must be in the record; HostElapsed reads the same clock without recording it.
uint64_t MachineElapsed() {
  uint64_t now = Elapsed();
  RecordTimeRead(now);
  return now;
}

uint64_t HostElapsed() {
  return Elapsed();
}

uint32_t BootHundredths() {
  return g_bootHundredths;
}

uint32_t MemAvail() {
  return HeapBudget - g_heapUsed;
}
// The same as MemAvail: GetMem limits only the sum of sizes, and a block that fits no gap goes
// behind the last one, so gaps never reduce the largest request.
uint32_t MaxAvail() {
  return HeapBudget - g_heapUsed;
}

}  // namespace machine
