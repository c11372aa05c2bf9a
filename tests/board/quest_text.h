// Quest files for the tests, built line by line.
#pragma once

#include <string>
#include <vector>

#include "board/board.h"

using Lines = std::vector<std::string>;

// A header line: the label in columns 1 to 7, the value from column 8 on.
inline std::string Field(std::string label, const std::string& value) {
  label.resize(7, ' ');
  return label + value;
}

inline Lines Header(const std::string& version = "100") {
  return {Field("Title:", "Tests"), Field("Author:", "Us"), Field("Versn:", version),
          Field("Goal:", "1"),      Field("Tag:", "T1"),    Field("Heroes:", "1010"),
          Field("Brief:", "one"),   Field("Brief:", "two"), Field("Brief:", "three"),
          Field("Brief:", "four")};
}

// The 23 lines of an entity record; fields are numbered from 1 as in the file.
inline Lines Record(const std::string& name, int kind = 1) {
  return {Field("Name:", name),  Field("Pict:", "3"),  Field("Kind:", std::to_string(kind)),
          Field("Walk:", "6"),   Field("Off:", "4"),   Field("Def:", "3"),
          Field("Life:", "9"),   Field("Mind:", "2"),  Field("Gold:", "10"),
          Field("RedK:", "0"),   Field("BlueK:", "0"), Field("Eff1:", "0"),
          Field("Eff2:", "0"),   Field("Eff3:", "0"),  Field("Eff4:", "0"),
          Field("Eff5:", "0"),   Field("Msg1:", "-"),  Field("Msg2:", "-"),
          Field("Orient:", "0"), Field("OffA:", "2"),  Field("OffB:", "3"),
          Field("Shadow:", "2"), Field("Bright:", "0")};
}

// The map part as the writer puts it, from the three layers given.
inline Lines MapPart(const uint8_t* floors, const uint8_t* doors, const uint8_t* specials) {
  Lines lines = {std::string(56, '#'), "| mapflr:"};
  for (int i = 0; i < BoardRows * BoardColumns; ++i) lines.push_back(std::to_string(floors[i]));
  lines.push_back("| mapdor:");
  for (int i = 0; i < DoorRows * DoorColumns; ++i) lines.push_back(std::to_string(doors[i]));
  lines.push_back("| mapspc:");
  for (int i = 0; i < BoardRows * BoardColumns; ++i) lines.push_back(std::to_string(specials[i]));
  lines.push_back("| end of file.");
  return lines;
}

// A map part with every floor 1, no doors and no entities.
inline Lines PlainMap() {
  static uint8_t floors[BoardRows * BoardColumns], doors[DoorRows * DoorColumns],
      specials[BoardRows * BoardColumns];
  for (uint8_t& f : floors) f = 1;
  return MapPart(floors, doors, specials);
}

inline Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline std::string Join(const Lines& lines, const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}
