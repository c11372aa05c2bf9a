// Makes a quest file from its source: the header part as it stands in the file, then the
// board drawn as text. The file is written by the game's own quest writer, so it is exactly
// what the editor would save.
//
// Source layout:
//   header lines (copied unchanged; none may begin with '#' or '%')
//   %floors L=N ...     a legend, then 19 rows of 26 characters, one floor area per letter
//   %doors              then lines "X Y SIDE KIND": SIDE west, north, east or south of
//                       cell (X, Y); KIND plain, red, blue or secret
//   %entities L=N ...   a legend, then 19 rows of 26 characters; '.' is an empty cell
#pragma once

#include <string>

// Writes QUESTS\<name>.QST in the machine's working folder. False with a message naming the
// source line on a fault of the source; nothing is written then.
bool MakeQuest(const std::string& source, const std::string& name, std::string& error);
