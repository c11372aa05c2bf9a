// The quest library and the quest reader: the folder QUESTS, and a quest file
// QUESTS\<name>.QST read into the game state.
//
// A quest file is a DOS text file. Its header is read field by field: a line beginning with
// '|' is a comment, a field's value starts in column 8 (columns 1 to 7 hold a free label).
// Title, author, version (100), goal, tag, heroes in play, four briefing lines, then 23
// fields per entity. The first line beginning with '#' ends the header; after it come the
// floor, door and entity layers, each after one label line, one value per line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the last read of a quest found. The reader's messages are made from it, and the quest
// checker reads it.
struct QuestReadReport {
  enum Status : uint8_t {
    NotRead,       // nothing read since the reset
    CannotOpen,    // no such file
    WrongVersion,  // the version field is not 100: nothing after it was read
    Rejected,      // a value the board's tables cannot hold: the quest is not loaded
    WithoutMap,    // the header and the records were read, no '#' line came
    Read,          // header, records and map
  };
  Status status = NotRead;
  std::string fileName;      // as the messages name it, "<name>.QST"
  int16_t version = 0;       // of the header
  uint16_t fieldErrors = 0;  // number fields without a first digit; they keep earlier values
  uint8_t entities = 0;      // the records that count
  int line = 0;              // of the rejected value, counted from 1
  std::string value;         // the rejected value as it stands in the file
};
extern QuestReadReport ReadReport;

// The message line a read that failed ends with ("" for a read that did not fail).
std::string FailureMessage(const QuestReadReport& report);

// Forgets the last read.
void ResetReaderState();

// Fills QuestNames[1], QuestNames[2], ... with the names of the files matching the pattern,
// in the order the directory search gives them, at most 99; the entry after the last is
// empty.
void ListQuests(std::string_view pattern);

// Whether a file's text begins with a UTF-8 byte-order mark, which the reader skips.
bool HasByteOrderMark(const std::vector<uint8_t>& text);

// Forgets the last read and the quest loaded: MapSectionSeen and QuestLoaded are clear, so
// nothing can be played or edited until the next read.
void ForgetQuest();

// Reads QUESTS\<name>.QST into the game state and reports it (board/report.h). Afterwards
// MapSectionSeen tells whether the quest can be played, QuestLoaded whether it can be edited.
void LoadQuest(std::string_view name);

// The next header field of the file being read; true when it delivered a value. A text
// field gives the characters from column 8 on; the '#' line itself is delivered once as a
// text, after it every field read gives false.
bool ReadTextField(std::string& value);
// A number field: an optional '-' in column 8, then one to three digits (a fourth position
// is not read, a non-digit after the first digit counts as 0). A field without a first digit
// counts as an error and delivers nothing.
bool ReadNumberField(int16_t& value);
