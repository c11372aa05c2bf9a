/*
 * Parses a text source straight into the global board layers, then writes the quest file in two
 * stages: the header lines here, the board through WriteQuest. One Source travels through the
 * parsing helpers, carrying the lines, the read position and the first error, and each helper
 * returns false to stop the parse. A failed parse creates no file, but the layers may already be
 * changed.
 */
#include "questmake/questmake.h"

#include <cstring>
#include <map>
#include <sstream>
#include <vector>

#include "board/board.h"
#include "board/quest_writer.h"
#include "console/runtime.h"

namespace {

struct Source {
  std::vector<std::string> lines;
  size_t at = 0;
  std::string error;

  bool Fail(const std::string& what) {
    // Lines are taken with at++, so by the time a check fails, at is already the 1-based number of
    // the line last read.
    error = "line " + std::to_string(at) + ": " + what;
    return false;
  }
};

bool Legend(Source& s, const std::string& directive, std::map<char, int>& legend, int highest) {
  std::istringstream words(directive);
  std::string word;
  words >> word;  // the directive itself
  while (words >> word) {
    if (word.size() < 3 || word[1] != '=') return s.Fail("legend entry " + word);
    // atoi gives 0 for text that is not a number, so "A=x" falls to the lower bound check. A
    // letter given twice keeps its last value.
    int value = std::atoi(word.c_str() + 2);
    if (value < 1 || value > highest) return s.Fail("legend value " + word);
    legend[word[0]] = value;
  }
  return true;
}

bool Grid(Source& s, const std::map<char, int>& legend, bool dotIsEmpty, uint8_t* layer) {
  for (int y = 0; y < BoardRows; ++y) {
    if (s.at >= s.lines.size()) return s.Fail("the board has fewer than 19 rows");
    const std::string& row = s.lines[s.at++];
    if (row.size() != size_t(BoardColumns)) return s.Fail("a row of the board is not 26 long");
    for (int x = 0; x < BoardColumns; ++x) {
      auto found = legend.find(row[size_t(x)]);
      // Tested before the legend result, so in the entities grid '.' stays empty even if the
      // legend defines it. In the floors grid it needs a legend entry like any other character.
      if (dotIsEmpty && row[size_t(x)] == '.') {
        CellOf(layer, x, y) = 0;
      } else if (found == legend.end()) {
        return s.Fail(std::string("no legend for '") + row[size_t(x)] + "'");
      } else {
        CellOf(layer, x, y) = uint8_t(found->second);
      }
    }
  }
  return true;
}

bool Door(Source& s, const std::string& line) {
  std::istringstream words(line);
  int x = -1, y = -1;
  std::string side, kind;
  if (!(words >> x >> y >> side >> kind) || !OnBoard(int16_t(x), int16_t(y))) {
    return s.Fail("door " + line);
  }
  static const std::map<std::string, int> kinds = {
      {"plain", DoorOpen}, {"red", DoorRed}, {"blue", DoorBlue}, {"secret", DoorSecret}};
  auto bit = kinds.find(kind);
  if (bit == kinds.end()) return s.Fail("door kind " + kind);
  // East and south edges belong to the neighbour's west and north nibbles.
  if (side == "east") {
    ++x;
    side = "west";
  } else if (side == "south") {
    ++y;
    side = "north";
  }
  if (side != "west" && side != "north") return s.Fail("door side " + side);
  // The west edge uses the low four bits and the north edge the high four. "3 4 east red"
  // therefore puts DoorRed in the low bits of cell (4, 4). OR keeps the cell's other edge intact.
  DoorOf(x, y) |= uint8_t(side == "west" ? bit->second : bit->second << 4);
  return true;
}

bool Parse(Source& s) {
  std::vector<std::string> header;
  while (s.at < s.lines.size() && s.lines[s.at].rfind('%', 0) != 0) {
    header.push_back(s.lines[s.at++]);
    if (header.back().rfind('#', 0) == 0) return s.Fail("a header line begins with '#'");
  }
  // The %doors section is optional and Door only adds bits, so doors left from an earlier quest
  // would otherwise stay on this board.
  std::memset(FloorLayer, 0, sizeof FloorLayer);
  std::memset(DoorLayer, 0, sizeof DoorLayer);
  std::memset(SpecialLayer, 0, sizeof SpecialLayer);
  bool floors = false, entities = false;
  while (s.at < s.lines.size()) {
    const std::string directive = s.lines[s.at++];
    std::map<char, int> legend;
    if (directive.rfind("%floors", 0) == 0) {
      if (!Legend(s, directive, legend, 24) || !Grid(s, legend, false, FloorLayer)) return false;
      floors = true;
    } else if (directive.rfind("%entities", 0) == 0) {
      if (!Legend(s, directive, legend, InvisibleBlock) || !Grid(s, legend, true, SpecialLayer)) {
        return false;
      }
      entities = true;
    } else if (directive == "%doors") {
      while (s.at < s.lines.size() && s.lines[s.at].rfind('%', 0) != 0) {
        if (!Door(s, s.lines[s.at++])) return false;
      }
    } else if (!directive.empty()) {
      return s.Fail("unknown directive " + directive);
    }
  }
  if (!floors || !entities) return s.Fail("the floors or the entities are missing");
  // From here on lines holds just the header, which is what MakeQuest writes out.
  s.lines = header;
  return true;
}

}  // namespace

bool MakeQuest(const std::string& source, const std::string& name, std::string& error) {
  Source s;
  std::string line;
  std::istringstream in(source);
  while (std::getline(in, line)) {
    // A carriage return left in place would make a 26-character row count as 27 and be refused.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    s.lines.push_back(line);
  }
  if (!Parse(s)) {
    error = s.error;
    return false;
  }
  // The header alone, then the writer adds the board.
  const std::string base = "QUESTS\\" + name;
  DosFile file;
  if (CreateFile(file, base + ".QST") != 0) {
    error = "cannot create " + base + ".QST";
    return false;
  }
  uint16_t failed = 0;
  for (const std::string& headerLine : s.lines) failed |= WriteTextLine(file, headerLine);
  failed |= CloseFile(file);
  if (failed) {
    error = "cannot write " + base + ".QST";
    return false;
  }
  QuestFileName = name;
  WriteQuest();
  DeleteFile(base + ".BAK");
  return true;
}
