/*
 * Plays one quest many times over with the automatic party and reports how hard it is: win rate,
 * length of the won games, where heroes fall, and on request a heat map and a script of the
 * shortest win. Playtest reads the options, builds a scratch game folder holding only this quest,
 * and lets the checker rule out hopeless quests before anything is played. PlayAll then runs the
 * games through PlayOne, and each result travels back as text through Serialise and Deserialise.
 * The game's board and heroes are global state, so what is needed from the loaded quest is read
 * after CheckQuest and before the games begin.
 */
#include "kwquest/playtest.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "board/board.h"
#include "host/headless/headless.h"
#include "kwquest/party.h"
#include "kwquest/questcheck.h"
#include "kwquest/render.h"
#include "machine/machine.h"
#include "machine/replace.h"
#include "machine/upper.h"
#include "shell/shell.h"

namespace fs = std::filesystem;

namespace {

// The exit codes. Played is returned even when no game was won; Faulty means an unwinnable quest,
// no game with a result, or a requested file that was not written; Unusable means bad options or
// input that cannot be read or set up.
constexpr int Played = 0, Faulty = 1, Unusable = 2;
constexpr long long MostGames = 100000;
// Hero turns before a game counts as stalled, for the whole party.
constexpr int TurnLimit = 400;
// The games start between 00:30 and 05:30, and none runs into midnight.
constexpr uint32_t EarliestStart = 30 * 6000;
// Five hours in hundredths of a second. Added to the earliest start of 00:30, the latest start
// falls just short of 05:30.
constexpr uint32_t StartSpread = 5 * 360000;
// Eighteen hours: a game begun just before 05:30 is cut off before 23:30, so the clock does not
// wrap at midnight during play.
constexpr uint32_t LongestGame = 18 * 360000;

const char* const Usage =
    "usage: kwquest playtest QUEST [--games N] [--heroes LIST] [--seed S] [--jobs J]\n"
    "                        [--map FILE.png] [--winning-script FILE]\n";

// Prints the reason with the usage and hands back the exit code, so that a caller can simply
// return its result.
int Wrong(const std::string& why) {
  std::fprintf(stderr, "kwquest: %s\n%s", why.c_str(), Usage);
  return Unusable;
}

using machine::Upper;

// Reads a whole decimal number with an optional minus and checks it against the range, both ends
// included. Signs without digits, blanks and trailing letters are refused. After a false return,
// value may hold a partly read number and must not be used.
bool Count(const std::string& text, long long low, long long high, long long& value) {
  // Twelve characters keep the value below 10^12, so the sum in the loop cannot overflow a long
  // long.
  if (text.empty() || text.size() > 12) return false;
  size_t at = 0;
  bool negative = text[0] == '-';
  if (negative) at = 1;
  if (at >= text.size()) return false;
  value = 0;
  for (; at < text.size(); ++at) {
    if (!std::isdigit(static_cast<unsigned char>(text[at]))) return false;
    value = value * 10 + (text[at] - '0');
  }
  if (negative) value = -value;
  return value >= low && value <= high;
}

// The entry of a folder whose name is `name` in any case; empty when none.
fs::path Entry(const fs::path& folder, const std::string& name) {
  // Only the entry's name is raised to upper case, so the caller must pass name in upper case
  // already. A folder that cannot be opened gives an empty loop and so an empty path.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (Upper(entry.path().filename().string()) == name) return entry.path();
  }
  return {};
}

// Hundredths since midnight as HH:MM:SS.hh: 180000 becomes 00:30:00.00.
std::string Clock(uint32_t hundredths) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", hundredths / 360000,
                hundredths / 6000 % 60, hundredths / 100 % 60, hundredths % 100);
  return text;
}

// The game's own start time: from the seed and the game's number.
uint32_t StartClock(uint32_t seed, int game) {
  // The seed fills the high half and the game's number the low half, so different pairs never
  // enter the mixing as the same value. The result depends on nothing else, which lets PlayAll
  // work out a game's clock again without being told it by the game's process.
  uint64_t h = (uint64_t(seed) << 32 | uint32_t(game)) * 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  return EarliestStart + uint32_t(h % StartSpread);
}

// The result of one game. The number and clock are not part of the serialised text: PlayAll sets
// them itself, so they are known even for a game that failed.
struct Game {
  int number = 0;
  uint32_t clock = 0;
  GameEnd end = GameEnd::Stalled;
  int heroTurns = 0;
  // Parallel lists: entry k of one belongs to entry k of the other, in the order the heroes fell.
  std::vector<int> fellHeroes, fellCells;
  std::map<int, int> fights;
  std::vector<headless::Event> keys;  // won games only
  bool failed = false;                // its process ended without a result
};

// The keys from the main menu to the first turn: NEW QUEST, the library's only quest, the hero
// setup (toggling the heroes from the quest's choice to the wanted one, then START QUEST) and
// the briefing.
std::string Opening(const bool wanted[5]) {
  std::string keys = "gap 100 Enter Enter";
  int at = 6;  // the hero setup opens on START QUEST
  for (int j = 1; j <= 4; ++j) {
    const int v = HeroInPlay[j];
    // Key presses that bring a hero from the quest's setting to the wanted one. Any setting but 0
    // counts as in play already. Taking a hero out needs one press from 1 and two from any other
    // setting, while a hero at 0 needs one press to come in.
    const int toggles = wanted[j] ? (v == 0 ? 1 : 0) : (v == 0 ? 0 : v == 1 ? 1 : 2);
    if (toggles == 0) continue;
    for (; at > j; --at) keys += " Up";
    for (int k = 0; k < toggles; ++k) keys += " Enter";
  }
  for (; at < 6; ++at) keys += " Down";
  return keys + " Enter Space\n";
}

// Plays one game in this process; the machine is booted afresh.
Game PlayOne(const fs::path& folder, const std::string& opening, const PartyStart& start,
             uint32_t seed, int number) {
  Game game;
  game.number = number;
  game.clock = StartClock(seed, number);
  headless::Script script;
  std::string error;
  headless::ParseScript(opening, script, error);
  Party party;
  // The product wraps at 32 bits and gives each game of a run its own party seed; game 0 plays
  // with the run's seed itself. The same seed and number therefore repeat the same choices.
  StartParty(party, seed ^ uint32_t(number * 2654435761u), TurnLimit, start);
  machine::PowerOn();
  machine::SetWorkingFolder(folder.string());
  machine::SetDataFolder("");
  headless::Options options;
  options.startClock = game.clock;
  options.maxTime = LongestGame;
  // The script covers only the way to the first turn. The machine must run on after it, with the
  // party supplying the keys from there.
  options.stopAtScriptEnd = false;
  options.recordAudio = false;
  // The party is captured by reference, so it has to outlive RunProgram; both stay within this
  // function.
  options.keySource = [&party](uint32_t now, uint16_t& word) { return PartyKey(party, now, word); };
  headless::Start(script, options);
  try {
    // A game normally leaves through MachineStop, thrown by the party at the quest's end. The
    // exception's code is not examined, because party.end already tells how the game went.
    RunProgram();
  } catch (const machine::MachineStop&) {
  }
  // Still Running here means that something other than the party ended the program, such as the
  // time limit; that counts as a stalled game.
  game.end = party.end == GameEnd::Running ? GameEnd::Stalled : party.end;
  game.heroTurns = party.heroTurns;
  game.fellHeroes = party.fellHeroes;
  game.fellCells = party.fellCells;
  game.fights = party.fights;
  // Only a won game can become the winning script, so the long key lists of the others are not
  // carried through the pipe.
  if (game.end == GameEnd::Won) game.keys = headless::Typed();
  return game;
}

// Writes one record to a line, each led by a word that Deserialise knows. The closing word done
// must stay last: it is the proof that the text arrived whole.
std::string Serialise(const Game& g) {
  std::ostringstream out;
  out << "end " << int(g.end) << "\nturns " << g.heroTurns << "\n";
  for (size_t k = 0; k < g.fellHeroes.size(); ++k)
    out << "fell " << g.fellHeroes[k] << " " << g.fellCells[k] << "\n";
  for (const auto& [cell, n] : g.fights) out << "fight " << cell << " " << n << "\n";
  for (const headless::Event& e : g.keys) out << "key " << e.at << " " << e.key << "\n";
  out << "done\n";
  return out.str();
}

// Reads the records back into g and returns true only if done was among them. A text cut short
// still leaves its first records in g, so callers must mark such a game as failed and the tally
// must skip it.
bool Deserialise(const std::string& text, Game& g) {
  std::istringstream in(text);
  std::string word;
  bool done = false;
  while (in >> word) {
    if (word == "end") {
      int end;
      in >> end;
      g.end = GameEnd(end);
    } else if (word == "turns") {
      in >> g.heroTurns;
    } else if (word == "fell") {
      int h, cell;
      in >> h >> cell;
      g.fellHeroes.push_back(h);
      g.fellCells.push_back(cell);
    } else if (word == "fight") {
      int cell, n;
      in >> cell >> n;
      g.fights[cell] += n;
    } else if (word == "key") {
      headless::Event e;
      in >> e.at >> e.key;
      g.keys.push_back(e);
    } else if (word == "done") {
      done = true;
    }
  }
  return done;
}

// Each game in a process of its own, at most `jobs` at a time: the game's state is global.
// (Windows has no fork: there the games are played one after another in this process, each
// on a machine powered on anew.)
std::vector<Game> PlayAll(const fs::path& folder, const std::string& opening,
                          const PartyStart& start, uint32_t seed, int games, int jobs) {
  std::vector<Game> results(static_cast<size_t>(games));
#ifdef _WIN32
  (void)jobs;
  // What the tool has printed so far must go out before descriptor 1 is turned away, or it would
  // vanish with the game's output.
  std::fflush(stdout);
  const int standardOutput = ::dup(1);
  const int nowhere = ::open(NullDevice, O_WRONLY);
  if (nowhere >= 0) ::dup2(nowhere, 1);
  for (int number = 0; number < games; ++number) {
    Game& g = results[size_t(number)];
    g.number = number;
    g.clock = StartClock(seed, number);
    // The result takes the same way through text as on the other systems, so both fill the Game
    // alike and judge failure by the same rule.
    if (!Deserialise(Serialise(PlayOne(folder, opening, start, seed, number)), g)) g.failed = true;
  }
  // Flushed before the real output is put back, so that text the games left in the buffer still
  // goes nowhere.
  std::fflush(stdout);
  if (standardOutput >= 0) ::dup2(standardOutput, 1);
  for (int fd : {nowhere, standardOutput}) {
    if (fd >= 0) ::close(fd);
  }
  return results;
#else
  // A game in progress: its process, the reading end of its pipe, and its place in results.
  struct Child {
    pid_t pid;
    int fd;
    int number;
  };
  std::vector<Child> running;
  // Collects one child. The pipe is read to its end before waitpid, because a child whose text is
  // larger than the pipe's buffer blocks in write until someone reads; waiting first would leave
  // both processes stuck. The exit status is not used: a missing done shows the failure.
  auto finish = [&](const Child& c) {
    std::string text;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(c.fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    ::close(c.fd);
    int status = 0;
    ::waitpid(c.pid, &status, 0);
    Game& g = results[size_t(c.number)];
    g.number = c.number;
    g.clock = StartClock(seed, c.number);
    if (!Deserialise(text, g)) g.failed = true;  // the game's process died
  };
  // Unflushed text would be copied into every child by fork and could then be printed more than
  // once.
  std::fflush(stdout);
  std::fflush(stderr);
  for (int number = 0; number < games; ++number) {
    // With all places taken, the oldest child is awaited, not the first to finish. With three
    // jobs, game 3 starts only once game 0 is collected, even if games 1 and 2 are done. With one
    // job the games run strictly in turn.
    if (int(running.size()) >= jobs) {
      finish(running.front());
      running.erase(running.begin());
    }
    int pipes[2];
    if (::pipe(pipes) != 0) break;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipes[0]);
      // The game greets on the machine's standard output, which is not the tool's.
      const int nowhere = ::open(NullDevice, O_WRONLY);
      if (nowhere >= 0) ::dup2(nowhere, 1);
      const std::string text = Serialise(PlayOne(folder, opening, start, seed, number));
      size_t at = 0;
      // A write may take only part of the text, hence the loop. If it fails, the text lacks its
      // closing word and the parent marks the game as failed.
      while (at < text.size()) {
        const ssize_t n = ::write(pipes[1], text.data() + at, text.size() - at);
        if (n <= 0) break;
        at += size_t(n);
      }
      ::_exit(0);
    }
    ::close(pipes[1]);
    // The parent has just closed its copy of the writing end. While that stayed open, finish would
    // never see the end of the pipe, even after the child had gone.
    if (pid < 0) {
      ::close(pipes[0]);
      break;
    }
    running.push_back({pid, pipes[0], number});
  }
  // The last games are still under way when the loop ends; each must be read and waited for before
  // results is complete.
  for (const Child& c : running) finish(c);
  return results;
#endif
}

// A new folder of this run's own in the temporary folder; empty when none can be made.
fs::path ScratchFolder(std::error_code& error) {
#ifdef _WIN32
  // Windows has no mkdtemp: a name of this process's, made afresh.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path folder =
        fs::temp_directory_path(error) /
        ("kwplaytest_" + std::to_string(::_getpid()) + "_" + std::to_string(attempt));
    // False for a name that is already taken, which moves on to the next attempt, so a folder left
    // by another run is never reused.
    if (fs::create_directory(folder, error)) return folder;
  }
  return {};
#else
  // mkdtemp replaces the six X in place, so the pattern must be a writable string, and it holds
  // the folder's real name afterwards.
  std::string pattern = (fs::temp_directory_path(error) / "kwplaytest_XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern.c_str();
#endif
}

// The value at fraction q of the sorted list, interpolated between neighbours. For 10, 20, 30, 40
// and q = 0.25, at is 0.75, which gives 10 + 0.75 * 10 = 17.5. The list is taken by value because
// it is sorted here.
double Quantile(std::vector<int> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double at = q * double(values.size() - 1);
  const size_t low = size_t(std::floor(at));
  // Keeps the upper neighbour inside the list when q is 1 or there is only one value.
  const size_t high = std::min(values.size() - 1, low + 1);
  return values[low] + (at - double(low)) * (values[high] - values[low]);
}

// Whole numbers appear without a decimal, others with one: 18 and 17.5. The tolerance absorbs
// rounding left by the interpolation.
std::string Number(double v) {
  char text[32];
  if (std::fabs(v - std::round(v)) < 1e-9) {
    std::snprintf(text, sizeof text, "%.0f", v);
  } else {
    std::snprintf(text, sizeof text, "%.1f", v);
  }
  return text;
}

std::string Percent(double rate) {
  char text[16];
  std::snprintf(text, sizeof text, "%.0f %%", rate * 100);
  return text;
}

// Column first, then row, both counted from 0.
std::string CellName(int i) {
  return "(" + std::to_string(i % BoardColumns) + ", " + std::to_string(i / BoardColumns) + ")";
}

std::string Times(int n) {
  return std::to_string(n) + (n == 1 ? " time" : " times");
}

// The winning game as a script of the harness, with the command that plays it.
std::string WinningScript(const Game& g, const std::string& questName, const std::string& title) {
  std::string out = "# The shortest game won by kwquest playtest's party in " + questName + " (" +
                    title + "), " + std::to_string(g.heroTurns) +
                    " hero turns.\n# Play it in a game folder whose library holds only this "
                    "quest:\n#   kwreplay --dir DIR --clock " +
                    Clock(g.clock) + " --script FILE\ngap 0\n";
  // The time of the latest key written. The script's waits are relative: keys at 500, 500 and 620
  // become a wait of 500, no wait, and a wait of 120.
  uint32_t written = 0;
  for (const headless::Event& e : g.keys) {
    std::string name;
    // A key without a script name is left out, and written stays where it was, so the next key's
    // wait also covers the time of the one skipped.
    if (!headless::KeyName(e.key, name)) continue;
    if (e.at > written) out += "wait " + std::to_string(e.at - written) + " ";
    written = std::max(written, e.at);
    out += name + "\n";
  }
  out += "# victory: the end box waits for a key; then EXIT from the main menu\n";
  out += "wait 300 Enter\nwait 200 Esc\n";
  return out;
}

// Mixes a colour into one pixel: alpha 0 leaves it, 1 replaces it. Points off the map are ignored,
// so shapes may reach over its edge. The pixel's own fourth byte is untouched.
void Blend(picture::Rgba& map, int x, int y, const uint8_t rgb[3], double alpha) {
  if (x < 0 || y < 0 || x >= map.width || y >= map.height) return;
  uint8_t* p = &map.pixels[(size_t(y) * size_t(map.width) + size_t(x)) * 4];
  for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::lround(p[c] * (1 - alpha) + rgb[c] * alpha));
}

// The map greyed and dimmed, so that the heat stands out; the fights as a glaze from yellow
// (few) to red (the most), the falls as white discs with a black rim, both growing with how
// often it happened.
void DrawHeat(picture::Rgba& map, const std::map<int, int>& fights,
              const std::map<int, int>& falls) {
  for (size_t i = 0; i + 3 < map.pixels.size(); i += 4) {
    uint8_t* p = &map.pixels[i];
    // The grey is taken once per pixel, before its channels are overwritten. Each channel then
    // moves 70 percent towards it and is dimmed to 60 percent: pure red (255, 0, 0) has grey 76.5
    // and becomes (78, 32, 32).
    const double grey = 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2];
    for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::lround(0.6 * (0.7 * grey + 0.3 * p[c])));
  }
  int mostFights = 1, mostFalls = 1;
  for (const auto& [cell, n] : fights) mostFights = std::max(mostFights, n);
  for (const auto& [cell, n] : falls) mostFalls = std::max(mostFalls, n);
  const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
  for (const auto& [cell, n] : fights) {
    // The square root lifts the quiet cells, which one busy cell would otherwise make nearly
    // invisible. With 25 blows against a maximum of 100, t is 0.5 rather than 0.25, which gives
    // green 130 and an opacity of 0.575.
    const double t = std::sqrt(double(n) / mostFights);
    const uint8_t glaze[3] = {255, uint8_t(std::lround(230 - 200 * t)), 0};
    const int left = (cell % BoardColumns) * 25, top = (cell / BoardColumns) * 25;
    // Starting at 1 leaves the first pixel row and column of each 25-pixel cell unglazed, so
    // neighbouring cells stay apart.
    for (int y = 1; y < 25; ++y) {
      for (int x = 1; x < 25; ++x) Blend(map, left + x, top + y, glaze, 0.3 + 0.55 * t);
    }
  }
  for (const auto& [cell, n] : falls) {
    // Up to 9 pixels for the worst cell. With the rim of 1.5 that makes 10.5, still inside the
    // cell's half width of 12.5.
    const double radius = 3 + 6.0 * double(n) / mostFalls;
    const double cx = (cell % BoardColumns) * 25 + 12.5, cy = (cell / BoardColumns) * 25 + 12.5;
    for (int y = int(cy - radius - 2); y <= int(cy + radius + 2); ++y) {
      for (int x = int(cx - radius - 2); x <= int(cx + radius + 2); ++x) {
        // Measured from the pixel's centre, so the disc is even around the middle of the cell.
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        if (d <= radius) {
          Blend(map, x, y, white, 1.0);
        } else if (d <= radius + 1.5) {
          Blend(map, x, y, black, 1.0);
        }
      }
    }
  }
}

// Written whole beside the file and moved into its place: a file there before stays whole.
bool WriteBytes(const std::string& path, const std::string& data, std::string& error) {
  return machine::ReplaceFile(path, data, error);
}

// The map of the quest with the heat drawn over it, written as PNG; false with a message.
bool WriteHeatMap(const std::string& quest, const std::string& graphics, const std::string& out,
                  const std::map<int, int>& fights, const std::map<int, int>& falls,
                  std::string& error) {
  machine::SetDataFolder(graphics);
  picture::Rgba map;
  std::fflush(stdout);
  // Descriptor 1 points at the null device while the map is rendered, so nothing printed on the
  // way lands in the tool's report. It is put back before the result is looked at, so a failed
  // rendering restores it too.
  const int standardOutput = ::dup(1);
  const int nowhere = ::open(NullDevice, O_WRONLY);
  if (nowhere >= 0) ::dup2(nowhere, 1);
  const bool drawn = RenderQuest(quest, map, error);
  std::fflush(stdout);
  if (standardOutput >= 0) ::dup2(standardOutput, 1);
  for (int fd : {nowhere, standardOutput}) {
    if (fd >= 0) ::close(fd);
  }
  if (!drawn) return false;
  DrawHeat(map, fights, falls);
  const std::vector<uint8_t> png = picture::PngFile(map);
  return WriteBytes(out, std::string(png.begin(), png.end()), error);
}

// Findings that say the quest cannot be won at all.
bool CannotWin(const Finding& f) {
  // Only findings of severity Fault count; the same name with a lesser severity does not stop the
  // playtest.
  return f.severity == Finding::Fault &&
         (f.name == "cannot-win" || f.name == "unreachable-monster");
}
bool Unreadable(const Finding& f) {
  return f.severity == Finding::Fault &&
         (f.name == "cannot-load" || f.name == "no-records" || f.name == "no-map");
}

}  // namespace

// Each bound belongs to the better verdict: a rate of exactly 0.7 is "fair going".
std::string Verdict(double winRate) {
  if (winRate >= 0.9) return "a stroll";
  if (winRate >= 0.7) return "fair going";
  if (winRate >= 0.4) return "a real fight";
  if (winRate >= 0.1) return "hard";
  return "only the best line wins";
}

void WinInterval(int won, int games, double& low, double& high) {
  if (games <= 0) {
    low = 0;
    high = 1;
    return;
  }
  const double z = 1.959964, n = games, p = won / n;
  const double centre = (p + z * z / (2 * n)) / (1 + z * z / n);
  const double half = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n);
  low = std::max(0.0, centre - half);
  high = std::min(1.0, centre + half);
}

int Playtest(const AuthorFolders& folders, const std::vector<std::string>& words) {
  std::string quest, heroes, mapFile, scriptFile;
  long long games = 100, seed = 1, jobs = 1;
  bool hasHeroes = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& a = words[i];
    // Takes the word after the option and moves i past it, so the loop does not read it again as
    // an option or as the quest. False when the option is the last word.
    auto value = [&](std::string& into) {
      if (i + 1 >= words.size()) return false;
      into = words[++i];
      return true;
    };
    std::string v;
    if (a == "--games") {
      if (!value(v) || !Count(v, 1, MostGames, games)) {
        return Wrong("--games wants a count from 1 to " + std::to_string(MostGames) +
                     (v.empty() ? std::string() : ", not '" + v + "'"));
      }
    } else if (a == "--seed") {
      if (!value(v) || !Count(v, 0, 4294967295LL, seed)) {
        return Wrong("--seed wants a number from 0 to 4294967295");
      }
    } else if (a == "--jobs") {
      if (!value(v) || !Count(v, 1, 256, jobs)) return Wrong("--jobs wants a count from 1 to 256");
    } else if (a == "--heroes") {
      if (!value(heroes)) return Wrong("--heroes wants a list of heroes");
      hasHeroes = true;
    } else if (a == "--map") {
      if (!value(mapFile)) return Wrong("--map wants a file");
      // Checked while reading the options, so a wrong file name is refused before any game is
      // played.
      if (Upper(fs::path(mapFile).extension().string()) != ".PNG") {
        return Wrong("the heat map is written as .png, not '" + mapFile + "'");
      }
    } else if (a == "--winning-script") {
      if (!value(scriptFile)) return Wrong("--winning-script wants a file");
    } else if (a.rfind("--", 0) == 0) {
      return Wrong("unknown option " + a);
    } else if (quest.empty()) {
      quest = a;
    } else {
      return Wrong("playtest wants one QUEST");
    }
  }
  if (quest.empty()) return Wrong("playtest wants one QUEST");

  const std::string file = FindQuestFile(folders, quest);
  std::error_code error;
  if (file.empty()) {
    std::printf("%s: cannot read the file\n", quest.c_str());
    return Unusable;
  }
  std::string name = DosQuestName(fs::path(file).filename().string());
  if (name.empty()) name = "QUEST";
  if (name.size() > 4 && Upper(name.substr(name.size() - 4)) == ".QST")
    name.resize(name.size() - 4);
  const std::string graphics = GraphicsFolder(folders);
  if (graphics.empty()) {
    std::fprintf(stderr, "kwquest: no GRAPHICS in %s or %s\n", folders.player.c_str(),
                 folders.data.c_str());
    return Unusable;
  }

  // A game folder of its own: the pictures and sounds, and a library of this quest alone.
  const fs::path folder = ScratchFolder(error);
  if (folder.empty()) {
    std::fprintf(stderr, "kwquest: cannot make a scratch folder\n");
    return Unusable;
  }
  // Deletes the scratch folder on every return below. remove_all removes the links to the pictures
  // and sounds themselves and does not follow them, so the player's own files stay.
  struct Remove {
    fs::path folder;
    ~Remove() {
      std::error_code e;
      fs::remove_all(folder, e);
    }
  } remove{folder};
  fs::create_directories(folder / "QUESTS", error);
  fs::copy_file(file, folder / "QUESTS" / (name + ".QST"), error);
  // One test serves both calls above: if the QUESTS folder could not be made, the copy into it
  // fails and sets the error.
  if (error) {
    std::printf("%s: cannot read the file\n", quest.c_str());
    return Unusable;
  }
  for (const char* d : {"GRAPHICS", "SOUND"}) {
    const fs::path from = Entry(graphics, d);
    // Linked, not copied, so a run does not duplicate the pictures and sounds. The link has the
    // upper-case name whatever the case of the original.
    if (!from.empty()) fs::create_directory_symlink(fs::absolute(from), folder / d, error);
  }

  // The checker first: a quest it finds unwinnable is not played.
  machine::SetWorkingFolder(folder.string());
  machine::SetDataFolder("");
  // Besides the findings, this leaves the quest loaded in the globals. HeroInPlay, Entities,
  // SpecialLayer and QuestTitle are read from there below, so nothing that uses them may move
  // above this call.
  const std::vector<Finding> findings = CheckQuest(name);
  for (const Finding& f : findings) {
    // Gone through in full before the test for winning, so a quest that cannot be read gives
    // Unusable even when a finding about winning comes earlier in the list.
    if (Unreadable(f)) {
      std::printf("%s: %s\n", quest.c_str(), FindingLine(f).c_str());
      return Unusable;
    }
  }
  for (const Finding& f : findings) {
    if (CannotWin(f)) {
      std::printf("%s: cannot be won: %s\n", quest.c_str(), FindingLine(f).c_str());
      return Faulty;
    }
  }

  // The party: the heroes the file offers (all four when it offers none), or those named.
  bool wanted[5] = {};
  bool offered = false;
  for (int j = 1; j <= 4; ++j) offered = offered || HeroInPlay[j] == 1;
  for (int j = 1; j <= 4; ++j) wanted[j] = !offered || HeroInPlay[j] == 1;
  std::string names;
  for (int j = 1; j <= 4; ++j) names += (j > 1 ? ", " : "") + Entities[j].Name.str();
  if (hasHeroes) {
    // A list given by the user replaces the quest's choice entirely; it does not add to it.
    std::fill(std::begin(wanted), std::end(wanted), false);
    std::stringstream list(heroes);
    std::string item;
    int count = 0;
    while (std::getline(list, item, ',')) {
      while (!item.empty() && item.front() == ' ') item.erase(item.begin());
      while (!item.empty() && item.back() == ' ') item.pop_back();
      int found = 0;
      for (int j = 1; j <= 4; ++j) {
        // A hero may be given by name in any case or by number from 1 to 4. Naming one twice does
        // no harm, as it only sets the same flag again.
        if (Upper(item) == Upper(Entities[j].Name.str()) || item == std::to_string(j)) found = j;
      }
      if (found == 0) {
        return Wrong("unknown hero '" + item + "': the quest's heroes are " + names);
      }
      wanted[found] = true;
      ++count;
    }
    if (count == 0) return Wrong("--heroes wants at least one hero, of " + names);
  }
  bool any = false;
  for (int j = 1; j <= 4; ++j) {
    const bool onBoard = [&] {
      for (uint8_t e : SpecialLayer)
        if (e == j) return true;
      return false;
    }();
    // A chosen hero with no place on the board is dropped quietly; it is an error only if nobody
    // remains.
    if (wanted[j] && !onBoard) wanted[j] = false;
    any = any || wanted[j];
  }
  if (!any) return Wrong("none of the heroes chosen stands on the board");
  std::vector<std::string> partyNames;
  for (int j = 1; j <= 4; ++j)
    if (wanted[j]) partyNames.push_back(Entities[j].Name.str());
  const std::string title = QuestTitle.str();
  // Made before the games, while HeroInPlay still holds the quest's own setting, from which the
  // key presses are counted.
  const std::string opening = Opening(wanted);

  PartyStart start;
  for (int i = 0; i < BoardRows * BoardColumns; ++i) {
    const int j = SpecialLayer[i];
    if (j < 1 || j > 4 || !wanted[j]) continue;
    start.cell[j] = i;  // the last one counts, as in play
    start.life[j] = Entities[j].Life;
    start.health[j] = Entities[j].Life + Entities[j].Mind;
  }
  // The casts lose nothing: Count has held the seed to 32 bits, the games to 100000 and the jobs
  // to 256.
  const std::vector<Game> results =
      PlayAll(folder, opening, start, uint32_t(seed), int(games), int(jobs));

  int won = 0, lost = 0, stalled = 0;
  std::vector<int> turns;
  std::map<int, int> fellBy, fellAt, fights;
  const Game* shortest = nullptr;
  int failed = 0;
  for (const Game& g : results) {
    if (g.failed) {
      ++failed;
      continue;
    }
    if (g.end == GameEnd::Won) {
      ++won;
      turns.push_back(g.heroTurns);
      // The strict comparison keeps the earliest of equally short games, so the script chosen does
      // not depend on the number of jobs. The pointer stays valid because results is not changed
      // any more.
      if (!shortest || g.heroTurns < shortest->heroTurns) shortest = &g;
    } else if (g.end == GameEnd::Lost) {
      ++lost;
    } else {
      ++stalled;
    }
    for (size_t k = 0; k < g.fellHeroes.size(); ++k) {
      ++fellBy[g.fellHeroes[k]];
      ++fellAt[g.fellCells[k]];
    }
    for (const auto& [cell, n] : g.fights) fights[cell] += n;
  }
  if (failed > 0) {
    std::fprintf(stderr, "kwquest: %d of %lld games ended without a result: left out\n", failed,
                 games);
    // Failed games leave the total as well as the counts: 48 wins in 100 games of which 3 failed
    // give 48 of 97, shown as 49 %.
    games -= failed;
    // With no result left, the rate below would divide by zero.
    if (games == 0) return Faulty;
  }
  const double rate = double(won) / double(games);
  double low, high;
  WinInterval(won, int(games), low, high);

  std::string party;
  for (size_t k = 0; k < partyNames.size(); ++k) party += (k ? ", " : "") + partyNames[k];
  std::printf("quest: %s (%s), played by %s\n", name.c_str(), title.c_str(), party.c_str());
  std::printf("games: %lld: won %d, lost %d, stalled %d\n", games, won, lost, stalled);
  std::printf("win rate: %s (95 %% interval %s to %s)\n", Percent(rate).c_str(),
              Percent(low).c_str(), Percent(high).c_str());
  if (turns.empty()) {
    std::printf("hero turns of the won games: none won\n");
  } else {
    std::printf("hero turns of the won games: median %s, quartiles %s and %s\n",
                Number(Quantile(turns, 0.5)).c_str(), Number(Quantile(turns, 0.25)).c_str(),
                Number(Quantile(turns, 0.75)).c_str());
  }
  std::string fell;
  for (int j = 1; j <= 4; ++j) {
    if (!wanted[j]) continue;
    fell += (fell.empty() ? "" : ", ") + Entities[j].Name.str() + " " + Times(fellBy[j]);
  }
  std::printf("heroes fell: %s\n", fell.c_str());
  std::vector<std::pair<int, int>> places(fellAt.begin(), fellAt.end());
  // The pairs come from the map in order of cell, and the stable sort keeps that order among equal
  // counts, so the three places shown are the same on every run.
  std::stable_sort(places.begin(), places.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string where;
  for (size_t k = 0; k < places.size() && k < 3; ++k) {
    where += (k ? ", " : "") + CellName(places[k].first) + " " + Times(places[k].second);
  }
  std::printf("most heroes fell at: %s\n", where.empty() ? "nowhere" : where.c_str());
  std::printf("verdict: %s\n", Verdict(rate).c_str());
  // Puts the report out before any message about the files that follow and before WriteHeatMap
  // redirects the output.
  std::fflush(stdout);

  // The two files are independent: if the script cannot be written, the map is still tried, and
  // either failure makes the status Faulty.
  int status = Played;
  if (!scriptFile.empty()) {
    if (!shortest) {
      std::fprintf(stderr, "kwquest: no game was won: no winning script is written\n");
      status = Faulty;
    } else if (std::string why;
               !WriteBytes(scriptFile, WinningScript(*shortest, name, title), why)) {
      std::fprintf(stderr, "kwquest: %s\n", why.c_str());
      status = Faulty;
    }
  }
  if (!mapFile.empty()) {
    std::string why;
    // The heat comes from all games with a result, lost and stalled ones included, not only from
    // those won.
    if (!WriteHeatMap(name, graphics, mapFile, fights, fellAt, why)) {
      std::fprintf(stderr, "kwquest: %s\n", why.c_str());
      status = Faulty;
    }
  }
  return status;
}
