/*
 * Lists, adds, changes and removes the records of a quest file, and holds a table of ready-made
 * monsters, objects and scenery to add. The commands get the quest from Open, which has the game's
 * reader load it and copies the records and the board out of the global game state. Those that
 * change it edit the header lines and the copied records side by side. Replace then reads the new
 * text through the game and writes the file only when it gives the records and board expected.
 * Each reading overwrites the global state of the one before.
 */
#include "kwquest/bestiary.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "board/board.h"
#include "board/quest_reader.h"
#include "machine/machine.h"
#include "shell/shell.h"

namespace fs = std::filesystem;

namespace {

// The reader counts at most this many records; a 99th would hide the board.
constexpr int MostRecords = 98;
// Records 1 to 4 are the heroes: Assign keeps their kind, EffectFits does not let a record become
// one of them, and RemoveRecord refuses to take them out.
constexpr int Heroes = 4;
// Effect codes that the tool looks into.
constexpr int EffectMove = 10;
constexpr int EffectShow = 11;
constexpr int EffectPut = 12;
constexpr int EffectPutAndShow = 13;
constexpr int EffectTrap = 15;
constexpr int EffectBecome = 16;
constexpr int EffectWin = 20;
constexpr int EffectWinAndShow = 21;
// Codes 12 and 13 always put this entity down.
constexpr int PutEntity = 9;
constexpr int RemoveAfterUse = 255;

// ---------------------------------------------------------------------------------------------
// The fields of a record, in file order, with the writer's labels, the names `set` takes and
// the values they may hold. For a text field `most` is its width.

enum FieldIndex {
  // This is the order of the lines in a record. Fields is indexed by it and QuestText::FieldLine
  // adds it to a line count, so a field in the wrong place would make the commands edit a
  // neighbouring line.
  FName,
  FPicture,
  FKind,
  FWalk,
  FOff,
  FDef,
  FLife,
  FMind,
  FGold,
  FRedKeys,
  FBlueKeys,
  FEffect,
  FAmount,
  FRow,
  FStays,
  FAfter,
  FMessage1,
  FMessage2,
  FOrientation,
  FOffsetA,
  FOffsetB,
  FShadow,
  FBrightness,
  FieldCount
};

// A label is seven characters with its padding, and the value follows directly. An empty alias
// means that there is no second name.
struct FieldInfo {
  const char* label;
  const char* name;
  const char* alias;
  int least, most;
};

// The rows follow FieldIndex. The size is fixed by FieldCount, so with a row left out the table
// would still compile, with null pointers in its last row. The limits -128 and 127 are those of
// the eight-bit members SetNumber writes.
const FieldInfo Fields[FieldCount] = {
    {"Name:  ", "Name", "", 1, 13},
    {"Pict:  ", "Pict", "Picture", 0, HighestPicture},
    {"Kind:  ", "Kind", "", 1, 4},
    {"Walk:  ", "Walk", "", 0, 127},
    {"Off:   ", "Off", "", -128, 127},
    {"Def:   ", "Def", "", 0, 127},
    {"Life:  ", "Life", "", 0, 127},
    {"Mind:  ", "Mind", "", 0, 127},
    {"Gold:  ", "Gold", "", 0, 999},
    {"Keys R:", "KeysR", "RedKeys", 0, 127},
    {"Keys B:", "KeysB", "BlueKeys", 0, 127},
    {"Effect:", "Effect", "", 0, 21},
    {"Amount:", "Amount", "", -999, 999},
    {"Row:   ", "Row", "", -999, 999},
    {"Stays: ", "Stays", "", 0, 1},
    {"After: ", "After", "", 0, RemoveAfterUse},
    {"Msg1:  ", "Msg1", "Message1", 0, 80},
    {"Msg2:  ", "Msg2", "Message2", 0, 80},
    {"Orient:", "Orient", "Orientation", 0, 2},
    {"OffA:  ", "OffA", "OffsetA", -128, 127},
    {"OffB:  ", "OffB", "OffsetB", -128, 127},
    {"Shadow:", "Shadow", "", 0, 127},
    {"Bright:", "Bright", "Brightness", -128, 127},
};

bool IsText(int field) {
  return field == FName || field == FMessage1 || field == FMessage2;
}

// An effect's numbers lie in Effect from index 1: code, Amount, Row, Stays, After. A field without
// a case here reads as 0, in the written text too, so a new number field needs a case both here
// and in SetNumber.
int NumberOf(const SpecialEntity& e, int field) {
  switch (field) {
    case FPicture:
      return e.Picture;
    case FKind:
      return e.Kind;
    case FWalk:
      return e.Walk;
    case FOff:
      return e.Off;
    case FDef:
      return e.Def;
    case FLife:
      return e.Life;
    case FMind:
      return e.Mind;
    case FGold:
      return e.Gold;
    case FRedKeys:
      return e.RedKeys;
    case FBlueKeys:
      return e.BlueKeys;
    case FEffect:
      return e.Effect[1];
    case FAmount:
      return e.Effect[2];
    case FRow:
      return e.Effect[3];
    case FStays:
      return e.Effect[4];
    case FAfter:
      return e.Effect[5];
    case FOrientation:
      return e.Orientation;
    case FOffsetA:
      return e.OffsetA;
    case FOffsetB:
      return e.OffsetB;
    case FShadow:
      return e.Shadow;
    case FBrightness:
      return e.Brightness;
    default:
      return 0;
  }
}

// The casts cut a value down without a check: 200 written to Life would become -56. Assign tests
// the range before it calls this, and a new caller would have to do the same.
void SetNumber(SpecialEntity& e, int field, int v) {
  switch (field) {
    case FPicture:
      e.Picture = int8_t(v);
      break;
    case FKind:
      e.Kind = int8_t(v);
      break;
    case FWalk:
      e.Walk = int8_t(v);
      break;
    case FOff:
      e.Off = int8_t(v);
      break;
    case FDef:
      e.Def = int8_t(v);
      break;
    case FLife:
      e.Life = int8_t(v);
      break;
    case FMind:
      e.Mind = int8_t(v);
      break;
    case FGold:
      e.Gold = int16_t(v);
      break;
    case FRedKeys:
      e.RedKeys = int8_t(v);
      break;
    case FBlueKeys:
      e.BlueKeys = int8_t(v);
      break;
    case FEffect:
      e.Effect[1] = int16_t(v);
      break;
    case FAmount:
      e.Effect[2] = int16_t(v);
      break;
    case FRow:
      e.Effect[3] = int16_t(v);
      break;
    case FStays:
      e.Effect[4] = int16_t(v);
      break;
    case FAfter:
      e.Effect[5] = int16_t(v);
      break;
    case FOrientation:
      e.Orientation = int8_t(v);
      break;
    case FOffsetA:
      e.OffsetA = int8_t(v);
      break;
    case FOffsetB:
      e.OffsetB = int8_t(v);
      break;
    case FShadow:
      e.Shadow = int8_t(v);
      break;
    case FBrightness:
      e.Brightness = int8_t(v);
      break;
    default:
      break;
  }
}

// The value as it stands in the file. The same string serves to write a field, to compare two
// records and to find the lines that SetRecord has to change.
std::string TextOf(const SpecialEntity& e, int field) {
  if (field == FName) return e.Name.str();
  if (field == FMessage1) return e.Message1.str();
  if (field == FMessage2) return e.Message2.str();
  return std::to_string(NumberOf(e, field));
}

// Compares the 23 fields a file holds, as text, and leaves out anything else a SpecialEntity may
// carry.
bool Same(const SpecialEntity& a, const SpecialEntity& b) {
  for (int f = 0; f < FieldCount; ++f) {
    if (TextOf(a, f) != TextOf(b, f)) return false;
  }
  return true;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The field a name of `set` means, or -1.
int FieldNamed(const std::string& name) {
  // The whole name must match, in any case: keysr and REDKEYS both give FRedKeys. The test for an
  // empty alias keeps "=5", whose name is empty, from matching the first field that has no alias.
  const std::string wanted = Lower(name);
  for (int f = 0; f < FieldCount; ++f) {
    if (wanted == Lower(Fields[f].name) || (*Fields[f].alias && wanted == Lower(Fields[f].alias))) {
      return f;
    }
  }
  return -1;
}

std::string FieldNames() {
  std::string all;
  for (const FieldInfo& f : Fields) all += std::string(all.empty() ? "" : ", ") + f.name;
  return all;
}

// Text the game shows as it stands: the PC character set is ASCII up to 126.
bool PlainText(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 32 && u < 127;
  });
}

// Takes an optional minus and one to four digits: "-12" and "0" pass, "", "-", "+5" and "12345" do
// not. Four digits cannot overflow std::stoi, and value is left alone on failure.
bool WholeNumber(const std::string& s, int& value) {
  size_t at = s.size() > 1 && s[0] == '-' ? 1 : 0;
  if (at == s.size() || s.size() - at > 4) return false;
  for (size_t i = at; i < s.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  value = std::stoi(s);
  return true;
}

// Applies "FIELD=VALUE" to a record; false with the one line that says what is wrong.
bool Assign(SpecialEntity& e, int number, const std::string& assignment, std::string& error) {
  // Only the first '=' splits, so a message may contain one: "Msg1=a=b" sets the text a=b.
  const size_t equals = assignment.find('=');
  if (equals == std::string::npos) {
    error = "'" + assignment + "' is no FIELD=VALUE";
    return false;
  }
  const std::string name = assignment.substr(0, equals), value = assignment.substr(equals + 1);
  const int field = FieldNamed(name);
  if (field < 0) {
    error = "unknown field '" + name + "': the fields are " + FieldNames();
    return false;
  }
  const FieldInfo& info = Fields[field];
  if (IsText(field)) {
    // An empty message becomes "-", as in the bestiary's records without a message. An empty name
    // stays empty and then fails the least length of 1.
    const std::string text = value.empty() && field != FName ? "-" : value;
    if (!PlainText(text) || int(text.size()) < info.least || int(text.size()) > info.most) {
      error = std::string(info.name) + "='" + value + "': " + info.name + " holds " +
              (field == FName ? "1" : "0") + " to " + std::to_string(info.most) +
              " characters of plain ASCII (letters, digits, spaces and signs)";
      return false;
    }
    if (field == FName) e.Name = text;
    if (field == FMessage1) e.Message1 = text;
    if (field == FMessage2) e.Message2 = text;
    return true;
  }
  int v = 0;
  std::string range = std::to_string(info.least) + " to " + std::to_string(info.most);
  bool fits = WholeNumber(value, v) && v >= info.least && v <= info.most;
  if (field == FAfter) {
    range = "0, a picture 1 to " + std::to_string(HighestPicture) + ", or 255 (off the board)";
    // The table lets After run to 255. The numbers between the highest picture and 255 are neither
    // a picture nor the removal code, and are refused here.
    fits = fits && (v <= HighestPicture || v == RemoveAfterUse);
  }
  if (field == FKind && number <= Heroes) {
    range = "1: records 1 to 4 are the heroes";
    fits = fits && v == KindHero;
  } else if (field == FKind) {
    range = "2 (monster), 3 (object) or 4 (scenery)";
    fits = fits && v != KindHero;
  }
  if (!fits) {
    error = std::string(info.name) + "=" + value + ": " + info.name + " holds " + range;
    return false;
  }
  // A refused value leaves the record as it was, but earlier assignments of the same command have
  // been applied by then. That is why the commands assign to copies.
  SetNumber(e, field, v);
  return true;
}

// What the record's effect asks of the others, once its fields are all set: a cell on the
// board, a record to put in its place.
bool EffectFits(const SpecialEntity& e, int number, int records, std::string& error) {
  // Runs after the last assignment and not inside Assign, because code, Amount and Row may come in
  // any order: Effect=10 would be refused too early while Amount and Row still held their old
  // values.
  const int code = e.Effect[1], amount = e.Effect[2], row = e.Effect[3];
  const bool cell = code == EffectMove || code == EffectShow || code == EffectPut ||
                    code == EffectPutAndShow || code == EffectWinAndShow;
  if (cell && !OnBoard(int16_t(amount), int16_t(row))) {
    error = "record " + std::to_string(number) + ": effect " + std::to_string(code) +
            " acts on the cell (Amount, Row) = (" + std::to_string(amount) + ", " +
            std::to_string(row) + "), which is off the board (0 to 25, 0 to 18)";
    return false;
  }
  // With 12 records, record 7 may become 5, 6 or 8 to 12: the heroes are left out, and so is the
  // record itself. InvisibleBlock is allowed although it is no record's number.
  if (code == EffectBecome && (amount <= Heroes || amount > records || amount == number) &&
      amount != InvisibleBlock) {
    error = "record " + std::to_string(number) +
            ": effect 16 puts record Amount = " + std::to_string(amount) +
            " in its place, which must be another record, 5 to " + std::to_string(records);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The bestiary.

struct Ready {
  // kind is the word typed on the command line, name the text put into the record. Row and Orient
  // have no column, so Made leaves them as a fresh SpecialEntity has them. cells does not go into
  // the quest; AddRecords uses it for its hint on larger pictures.
  const char* kind;
  const char* name;
  int8_t picture, entityKind, walk, off, def, life, mind;
  int16_t gold;
  int8_t redKeys, blueKeys;
  int16_t effect, amount, stays, after;
  int8_t offsetA, offsetB, shadow, brightness;
  int cells;
  const char* message;
};

constexpr int8_t M = KindMonster, O = KindObject, S = KindScenery;
constexpr int16_t Gone = RemoveAfterUse;  // taken off the board after use

// Monsters rise in strength with the pictures: the ghost and the cultist strike the mind,
// the golem shrugs off swords and crumbles under a spell. Usable things carry what their
// picture promises; furniture is scenery, in the way.
// clang-format off
const Ready Bestiary[] = {
//  kind             name            pic kind walk off def life mind gold R  B  effect amount stays after  A  B shadow bright cells
    {"rat",          "Giant rat",     5, M,   3,   2,  1,  3,   2,   5,  0, 0,  0,     0,  0,   0,     1, 1, 2, 0, 1, "-"},
    {"bat",          "Cave bat",      6, M,   7,   2,  1,  3,   2,   5,  0, 0,  0,     0,  0,   0,     1, 1, 2, 0, 1, "-"},
    {"spider",       "Spider",        7, M,   5,   3,  1,  3,   3,   5,  0, 0,  0,     0,  0,   0,     1, 1, 2, 0, 1, "-"},
    {"goblin",       "Goblin",        8, M,   5,   3,  2,  4,   3,  10,  0, 0,  0,     0,  0,   0,     1, 1, 2, 0, 1, "-"},
    {"skeleton",     "Skeleton",      9, M,   4,   4,  2,  5,   4,  15,  0, 0,  0,     0,  0,   0,     1, 1, 2, 0, 1, "-"},
    {"zombie",       "Zombie",       10, M,   3,   4,  2,  6,   3,  10,  0, 0,  0,     0,  0,   0,     1, 1, 2, 0, 1, "-"},
    {"orc",          "Orc",          11, M,   4,   4,  3,  6,   4,  15,  0, 0,  0,     0,  0,   0,     1, 1, 2, 0, 1, "-"},
    {"ooze",         "Ooze",         12, M,   2,   4,  3,  7,   3,  15,  0, 0,  0,     0,  0,   0,     1, 1, 2, 0, 1, "-"},
    {"ghost",        "Ghost",        13, M,   5,  -4,  6,  4,   4,  20,  0, 0,  0,     0,  0,   0,     1, 1, 2, 0, 1, "-"},
    {"cultist",      "Cultist",      14, M,   4,  -4,  2,  6,   6,  30,  0, 0,  0,     0,  0,   0,     1, 1, 2, 0, 1, "-"},
    {"troll",        "Troll",        15, M,   4,   5,  3,  8,   4,  60,  0, 0,  0,     0,  0,   0,     1, 1, 2, 0, 1, "-"},
    {"golem",        "Stone golem",  16, M,   3,   5,  9,  9,   2,  40,  0, 0,  0,     0,  0,   0,     1, 1, 2, 0, 1, "-"},
    {"fiend",        "Fiend",        17, M,   5,   6,  4, 12,   7, 200,  0, 0,  0,     0,  0,   0,     1, 1, 2, 0, 1, "-"},
    {"chest",        "Chest",        18, O,   0,   0,  0,  0,   0,  50,  0, 0,  1,     0,  0,  19,     1, 1, 2, 0, 1,
     "You open the chest and take the gold inside."},
    {"trapped-chest", "Chest",       18, O,   0,   0,  0,  0,   0,  60,  0, 0, EffectTrap, 4, 0, 19,   1, 1, 2, 0, 1,
     "A needle springs from the lock!"},
    {"gold",         "Gold",         20, O,   0,   0,  0,  0,   0,  25,  0, 0,  1,     0,  0, Gone,     2, 2, 1, 0, 1,
     "A heap of gold coins."},
    {"red-key",      "Red key",      21, O,   0,   0,  0,  0,   0,   0,  0, 0,  8,     0,  0, Gone,     2, 2, 1, 0, 1,
     "A red key. Red doors open for the one who carries it."},
    {"blue-key",     "Blue key",     22, O,   0,   0,  0,  0,   0,   0,  0, 0,  9,     0,  0, Gone,     2, 2, 1, 0, 1,
     "A blue key. Blue doors open for the one who carries it."},
    {"potion",       "Red potion",   23, O,   0,   0,  0,  0,   0,   0,  0, 0,  5,     3,  0, Gone,     1, 1, 2, 0, 1,
     "A red potion. Life + 3."},
    {"scroll",       "Scroll",       24, O,   0,   0,  0,  0,   0,   0,  0, 0,  6,     2,  0, Gone,     2, 2, 1, 0, 1,
     "A scroll of clarity. Mind + 2."},
    {"lever",        "Lever",        25, O,   0,   0,  0,  0,   0,   0,  0, 0,  1,     0,  0,  26,     1, 1, 2, 0, 1,
     "The lever clanks down."},
    {"altar",        "Altar",        27, O,   0,   0,  0,  0,   0,   0,  0, 0,  4,     1,  0,   0,     1, 1, 2, 4, 1,
     "The altar blesses you. Def + 1."},
    {"merchant",     "Merchant",     28, O,   0,   0,  0,  0,   0,   0,  0, 0, 17,     0,  1,   0,     1, 1, 2, 0, 1,
     "A travelling merchant opens his pack."},
    {"trap",         "Flagstone",    29, O,   0,   0,  0,  0,   0,   0,  0, 0, EffectTrap, 4, 0, 30,   2, 2, 0, 0, 1,
     "Spikes shoot up from under the stone!"},
    {"tripwire",     "Tripwire",     29, O,   0,   0,  0,  0,   0,   0,  0, 0, EffectTrap, 4, 0, Gone,  2, 2, 0, 0, 1,
     "A tripwire! Darts fly from the wall."},
    {"stairs",       "Stair",        32, O,   0,   0,  0,  0,   0,   0,  0, 0, EffectWin, 0, 1,  0,    2, 2, 0, 0, 1,
     "The heroes climb the stair into the daylight."},
    {"fountain",     "Fountain",     33, O,   0,   0,  0,  0,   0,   0,  0, 0,  5,     1,  1,   0,     1, 1, 2, 0, 1,
     "Clear water. Life + 1."},
    {"barrel",       "Barrel",       34, S,   0,   0,  0,  0,   0,   0,  0, 0,  0,     0,  0,   0,     1, 1, 2, 0, 1, "-"},
    {"crate",        "Crate",        35, S,   0,   0,  0,  0,   0,   0,  0, 0,  0,     0,  0,   0,     1, 1, 2, 0, 1, "-"},
    {"statue",       "Statue",       36, S,   0,   0,  0,  0,   0,   0,  0, 0,  0,     0,  0,   0,     1, 1, 2, 0, 1, "-"},
    {"pillar",       "Pillar",       37, S,   0,   0,  0,  0,   0,   0,  0, 0,  0,     0,  0,   0,     1, 1, 2, 0, 1, "-"},
    {"rubble",       "Rubble",       38, S,   0,   0,  0,  0,   0,   0,  0, 0,  0,     0,  0,   0,     1, 1, 2, 0, 1, "-"},
    {"bookcase",     "Bookcase",     39, S,   0,   0,  0,  0,   0,   0,  0, 0,  0,     0,  0,   0,     1, 2, 2, 0, 2, "-"},
    {"sarcophagus",  "Sarcophagus",  40, S,   0,   0,  0,  0,   0,   0,  0, 0,  0,     0,  0,   0,     1, 2, 2, 0, 2, "-"},
    {"table",        "Table",        41, S,   0,   0,  0,  0,   0,   0,  0, 0,  0,     0,  0,   0,     1, 2, 2, 0, 2, "-"},
    {"banquet-table", "Banquet table", 42, S, 0,   0,  0,  0,   0,   0,  0, 0,  0,     0,  0,   0,     1, 1, 2, 0, 4, "-"},
};
// clang-format on

SpecialEntity Made(const Ready& r) {
  SpecialEntity e;
  e.Name = r.name;
  e.Picture = r.picture;
  e.Kind = r.entityKind;
  e.Walk = r.walk;
  e.Off = r.off;
  e.Def = r.def;
  e.Life = r.life;
  e.Mind = r.mind;
  e.Gold = r.gold;
  e.RedKeys = r.redKeys;
  e.BlueKeys = r.blueKeys;
  e.Effect[1] = r.effect;
  e.Effect[2] = r.amount;
  e.Effect[4] = r.stays;
  e.Effect[5] = r.after;
  e.Message1 = r.message;
  e.Message2 = "-";
  e.OffsetA = r.offsetA;
  e.OffsetB = r.offsetB;
  e.Shadow = r.shadow;
  e.Brightness = r.brightness;
  return e;
}

// ---------------------------------------------------------------------------------------------
// The quest file as text: the header lines before the first '#' line, which records are edited
// in, and the map part from that line on, kept as it stands unless the board changes.

struct QuestText {
  // Parse takes line ends off and Text puts them back, so edits deal with bare lines. The
  // positions in fields are those of the header as parsed: removing header lines makes later ones
  // wrong, which is why RemoveRecord looks them up in the unchanged copy.
  std::string eol = "\r\n";
  std::string start;                // a byte-order mark the reader skips
  std::vector<std::string> header;  // without their line ends
  std::string map;                  // from the '#' line on
  std::vector<size_t> fields;       // the header line of every field, in order

  // Ten quest fields stand before the first record, and a record has 23. The Amount (12) of record
  // 2 is field 10 + 23 + 12 = 45. Records count from 1, and the sum holds only once Open has
  // checked the number of fields.
  size_t FieldLine(int number, int field) const {
    return fields[size_t(10 + (number - 1) * FieldCount + field)];
  }
  std::string Text() const {
    std::string s = start;
    for (const std::string& line : header) s += line + eol;
    return s + map;
  }
};

QuestText Parse(const std::string& text) {
  QuestText q;
  size_t at = 0;
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
    q.start = text.substr(0, 3);
    at = 3;
  }
  const size_t firstEnd = text.find('\n', at);
  // The first line decides for the whole header, and text without a line end keeps CRLF. The test
  // firstEnd == at comes first, so that an empty first line does not make the code look at the
  // character before it.
  if (firstEnd != std::string::npos && (firstEnd == at || text[firstEnd - 1] != '\r')) q.eol = "\n";
  while (at < text.size()) {
    // at stands at the beginning of a line here, so a '#' inside a name or message does not start
    // the map part.
    if (text[at] == '#') {
      q.map = text.substr(at);
      break;
    }
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only a '|' at the start makes a comment. An empty line counts as a field and so changes the
    // number that Open checks.
    if (line.empty() || line[0] != '|') q.fields.push_back(q.header.size());
    q.header.push_back(line);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return q;
}

// label may be a whole old line, of which only the first seven characters are kept: "Amount:4"
// with the value 12 gives "Amount:12". A shorter label is padded, so that the value starts in the
// eighth column.
std::string FieldLineText(const std::string& label, const std::string& value) {
  std::string l = label.substr(0, 7);
  l.resize(7, ' ');
  return l + value;
}

std::vector<std::string> RecordLines(const SpecialEntity& e, const std::string& comment) {
  std::vector<std::string> lines{"| " + comment};
  for (int f = 0; f < FieldCount; ++f)
    lines.push_back(FieldLineText(Fields[f].label, TextOf(e, f)));
  return lines;
}

// The map part as the game's writer puts it.
std::string MapPart(const std::string& eol) {
  // Writes from the game's global layers, one cell to a line, so the caller must have the wanted
  // board in them. The '#' line has to come first: it is where Parse cuts the header off.
  std::string s = std::string(56, '#') + eol + "| mapflr:" + eol;
  for (uint8_t v : FloorLayer) s += std::to_string(v) + eol;
  s += "| mapdor:" + eol;
  for (uint8_t v : DoorLayer) s += std::to_string(v) + eol;
  s += "| mapspc:" + eol;
  for (uint8_t v : SpecialLayer) s += std::to_string(v) + eol;
  return s + "| end of file." + eol;
}

// ---------------------------------------------------------------------------------------------
// Reading through the game.

// Reads the text as a quest of a scratch game folder through the game's own reader; the game
// state holds it afterwards. False with a message when the scratch copy cannot be written.
bool ReadThrough(const std::string& text, std::string& error) {
  std::error_code ec;
  const fs::path folder =
      fs::temp_directory_path(ec) / ("kwquest_records_" + std::to_string(::getpid()));
  fs::remove_all(folder, ec);
  fs::create_directories(folder / "QUESTS", ec);
  std::ofstream out(folder / "QUESTS" / "QUEST.QST", std::ios::binary);
  out << text;
  // Closing before the test lets a full disk show, as buffered bytes may be written only here.
  out.close();
  if (!out) {
    fs::remove_all(folder, ec);
    error = "cannot write a scratch copy of the quest in " + folder.parent_path().string();
    return false;
  }
  machine::SetWorkingFolder(folder.string());
  machine::SetDataFolder("");
  // A command that changes a quest comes through here twice, from Open and from Replace. The state
  // is reset first, so that nothing of the first reading can pass for part of the second.
  ResetGameState();
  InitEntityDefaults();
  LoadQuest("QUEST");
  // The quest now lives in the game state, so the scratch copy can go. The result true means only
  // that the reader ran: callers still have to look at ReadReport.status.
  fs::remove_all(folder, ec);
  return true;
}

// Code 2 marks a refused command. Replace gives 1 when checking or writing the new text failed,
// and 0 when the file was written.
RecordsResult Refused(const std::string& line) {
  return {2, {line}};
}

// A quest as a command found it, read through the game.
struct Opened {
  // Records, board and goal are copies, because Replace runs the reader again and overwrites the
  // global ones.
  std::string file;
  std::string text;
  QuestText parsed;
  int records = 0;
  std::vector<SpecialEntity> entities;  // 1 to records; 0 unused
  std::vector<uint8_t> special;
  int16_t goal = 0;
};

// Returns at the first failure, when q may be half filled. After true there are at least four
// records, the number of field lines fits them, as FieldLine needs, and the global game state
// holds this quest.
bool Open(const AuthorFolders& folders, const std::string& quest, bool toWrite, Opened& q,
          std::string& error) {
  q.file = FindQuestFile(folders, quest);
  if (q.file.empty()) {
    error = "no quest " + quest + " (neither a file nor a quest of the game)";
    return false;
  }
  const fs::path path(q.file);
  std::string extension = path.extension().string();
  for (char& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (DosQuestName(path.filename().string()).empty() || extension != ".QST") {
    error = q.file +
            " is no DOS quest name (up to 8 letters, digits, '_' or '-', then .QST): "
            "the game does not list it";
    return false;
  }
  std::error_code ec;
  // Without a data folder the game folder holds the shipped quests itself, and they may be
  // changed. Reading a shipped quest is allowed in either case.
  if (toWrite && !folders.data.empty()) {
    const fs::path data = fs::weakly_canonical(folders.data, ec);
    const fs::path canonical = fs::weakly_canonical(path, ec);
    // A file inside the data folder gives a path such as QUESTS/CRYPT.QST, one outside it a path
    // that begins with "..", or an empty one when the two have no common root. Both are canonical
    // by now, so symbolic links and ".." in the typed name are resolved before they are compared.
    const std::string relative = canonical.lexically_relative(data).string();
    if (!relative.empty() && relative.rfind("..", 0) != 0) {
      error = q.file +
              " is a shipped quest, which stays as shipped: make a copy of your own with "
              "kwquest new NAME --from " +
              DosQuestName(path.filename().string());
      return false;
    }
  }
  std::ifstream in(path, std::ios::binary);
  q.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    error = q.file + ": cannot read the file";
    return false;
  }
  if (!ReadThrough(q.text, error)) return false;
  if (ReadReport.status != QuestReadReport::Read) {
    const std::string failure = FailureMessage(ReadReport);
    error = q.file + " cannot be read by the game: " +
            (failure.empty() ? std::string("it has no map part (no '#' line and board)") : failure);
    return false;
  }
  q.parsed = Parse(q.text);
  q.records = EntityCount;
  // Five records need 10 + 5 * 23 = 125 field lines. With stray ones after the last record, a
  // record appended by AddRecords would not begin where FieldLine expects it.
  const size_t wanted = 10 + size_t(q.records) * FieldCount;
  if (q.records < Heroes) {
    error = q.file + " holds " + std::to_string(q.records) +
            " records, fewer than the four heroes: mend it by hand";
    return false;
  }
  if (q.parsed.fields.size() != wanted) {
    error = q.file + " holds field lines after its " + std::to_string(q.records) +
            " records that make no whole record, which the game skips: mend it by hand";
    return false;
  }
  // Element 0 comes along unused, so that entities[n] is record n.
  q.entities.assign(Entities, Entities + q.records + 1);
  q.special.assign(std::begin(SpecialLayer), std::end(SpecialLayer));
  q.goal = QuestGoal;
  return true;
}

// Writes the new text once the game reads from it exactly the records and board expected.
RecordsResult Replace(const Opened& q, const std::string& text,
                      const std::vector<SpecialEntity>& entities,
                      const std::vector<uint8_t>& special, std::vector<std::string> lines) {
  std::string error;
  if (!ReadThrough(text, error)) return {1, {error}};
  // entities counts the unused element 0, hence the + 1. The sizes are compared before the loop,
  // which therefore stays within the records that were read.
  bool same = ReadReport.status == QuestReadReport::Read &&
              EntityCount + 1 == int(entities.size()) &&
              std::equal(special.begin(), special.end(), std::begin(SpecialLayer));
  for (size_t n = 1; same && n < entities.size(); ++n) same = Same(Entities[n], entities[n]);
  if (!same)
    return {1, {q.file + ": the changed quest would not read back as meant: left as it is"}};
  // The player's file is touched only here, with its previous text kept as the backup; the
  // failures above leave it alone.
  if (!ReplacePlayerFile(q.file, text, error)) return {1, {error}};
  return {0, std::move(lines)};
}

bool RecordNumber(const std::string& text, const Opened& q, int& number, std::string& error) {
  if (!WholeNumber(text, number) || number < 1 || number > q.records) {
    error = "no record " + text + " in " + q.file + ": its records are 1 to " +
            std::to_string(q.records);
    return false;
  }
  return true;
}

// The cells of the board that show entity n.
std::vector<std::pair<int, int>> CellsOf(const std::vector<uint8_t>& special, int n) {
  std::vector<std::pair<int, int>> cells;
  for (int y = 0; y < BoardRows; ++y) {
    for (int x = 0; x < BoardColumns; ++x) {
      if (special[size_t(CellIndex(x, y))] == n) cells.emplace_back(x, y);
    }
  }
  return cells;
}

std::string Cells(const std::vector<std::pair<int, int>>& cells) {
  if (cells.empty()) return "not on the board";
  std::string s = "at ";
  // At most four cells are written out: with six, the text ends in "and 2 more cells".
  for (size_t i = 0; i < cells.size() && i < 4; ++i) {
    s += (i ? ", (" : "(") + std::to_string(cells[i].first) + ", " +
         std::to_string(cells[i].second) + ")";
  }
  if (cells.size() > 4) s += " and " + std::to_string(cells.size() - 4) + " more cells";
  return s;
}

std::string Signed(int v) {
  return (v >= 0 ? "+" : "") + std::to_string(v);
}

std::string Cell(int c, int r) {
  return "(" + std::to_string(c) + ", " + std::to_string(r) + ")";
}

std::string NameOf(const std::vector<SpecialEntity>& entities, int n) {
  // The invisible block comes first, as its number stands for no record. A number beyond the
  // records can stand in a file edited by hand, so it gets words here and is not used as an index.
  if (n == InvisibleBlock) return "the invisible block";
  if (n >= 1 && n < int(entities.size()))
    return std::to_string(n) + " " + entities[size_t(n)].Name.str();
  return std::to_string(n) + ", which has no record";
}

// The effect in words.
std::string EffectWords(const SpecialEntity& e, const std::vector<SpecialEntity>& entities) {
  // What v and r mean depends on the code: an amount, a cell or a record number. Codes without
  // words here, such as 0 and 1, give an empty text, and Describe then leaves the effect out.
  const int code = e.Effect[1], v = e.Effect[2], r = e.Effect[3];
  switch (code) {
    case 2:
      return "walk " + Signed(v);
    case 3:
      return "attack " + Signed(v);
    case 4:
      return "def " + Signed(v);
    case 5:
      return "life " + Signed(v);
    case 6:
      return "mind " + Signed(v);
    case 7:
      return "gold " + Signed(v);
    case 8:
      return "a red key";
    case 9:
      return "a blue key";
    case EffectMove:
      return "moves the taker to " + Cell(v, r);
    case EffectShow:
      return "shows the area around " + Cell(v, r);
    case EffectPut:
      return "puts " + NameOf(entities, PutEntity) + " at " + Cell(v, r);
    case EffectPutAndShow:
      return "puts " + NameOf(entities, PutEntity) + " at " + Cell(v, r) + " and shows it";
    case 14:
      return "shows the whole board";
    case EffectTrap:
      // The sign chooses what is struck: 4 reads "a trap of power 4 against life", and -4 has the
      // same power against the mind.
      return std::string("a trap of power ") + std::to_string(v < 0 ? -v : v) +
             (v < 0 ? " against the mind" : " against life");
    case EffectBecome:
      return "becomes " + NameOf(entities, v);
    case 17:
      return "the bargains shop";
    case 18:
      return "kills the taker";
    case 19:
      return "loses the quest";
    case EffectWin:
      return "wins the quest";
    case EffectWinAndShow:
      return "wins the quest and shows the area around " + Cell(v, r);
    default:
      return "";
  }
}

std::string Describe(const SpecialEntity& e, const std::vector<SpecialEntity>& entities) {
  std::vector<std::string> parts;
  const bool figure = e.Kind == KindHero || e.Kind == KindMonster;
  if (figure) {
    parts.push_back("Life " + std::to_string(e.Life) + " Off " + std::to_string(e.Off) +
                    (e.Off < 0 ? " (magic)" : "") + " Def " + std::to_string(e.Def) + " Mind " +
                    std::to_string(e.Mind) + " Walk " + std::to_string(e.Walk));
  }
  if (e.Gold) parts.push_back(std::to_string(e.Gold) + " gold");
  if (e.RedKeys)
    parts.push_back(std::to_string(e.RedKeys) + " red key" + (e.RedKeys > 1 ? "s" : ""));
  if (e.BlueKeys) {
    parts.push_back(std::to_string(e.BlueKeys) + " blue key" + (e.BlueKeys > 1 ? "s" : ""));
  }
  const std::string effect = EffectWords(e, entities);
  if (!effect.empty()) parts.push_back(effect);
  if (!figure && e.Kind == KindObject) {
    // The lever, with effect 1 and no gold, says "nothing". Scenery without gold, keys or effect
    // gives an empty text, for which ListRecords leaves out the semicolon.
    if (parts.empty()) parts.push_back("nothing");
    const int code = e.Effect[1];
    const bool ends = code == 19 || code == EffectWin || code == EffectWinAndShow;
    // Stays matters only if the game goes on after the effect. The fountain reads "life +1, again
    // and again", while the stair, which also has Stays = 1, reads just "wins the quest".
    if (e.Effect[4] != 0 && !ends) parts.push_back("again and again");
  }
  std::string s;
  for (const std::string& p : parts) s += (s.empty() ? "" : ", ") + p;
  return s;
}

const char* KindWord(int kind) {
  switch (kind) {
    case KindHero:
      return "hero";
    case KindMonster:
      return "monster";
    case KindObject:
      return "object";
    case KindScenery:
      return "scenery";
    default:
      return "kind?";
  }
}

}  // namespace

std::vector<std::string> BestiaryKinds() {
  std::vector<std::string> kinds;
  for (const Ready& r : Bestiary) kinds.push_back(r.kind);
  return kinds;
}

RecordsResult AddRecords(const AuthorFolders& folders, const std::string& quest,
                         const std::string& kind, const std::string& count, const std::string& name,
                         const std::vector<std::string>& assignments) {
  const Ready* ready = nullptr;
  for (const Ready& r : Bestiary) {
    if (Lower(kind) == r.kind) ready = &r;
  }
  if (!ready) {
    std::string kinds;
    for (const std::string& k : BestiaryKinds()) kinds += (kinds.empty() ? "" : " ") + k;
    return Refused("unknown kind '" + kind + "': the kinds are " + kinds);
  }
  int many = 1;
  if (!count.empty() && (!WholeNumber(count, many) || many < 1 || many > MostRecords)) {
    return Refused("--count " + count + ": a number 1 to 98 is wanted");
  }
  Opened q;
  std::string error;
  if (!Open(folders, quest, true, q, error)) return Refused(error);
  // Number 98 is the last that fits: 96 records and a count of 3 would make 99 and are refused.
  if (q.records + many > MostRecords) {
    return Refused(q.file + " holds " + std::to_string(q.records) + " records; " +
                   std::to_string(many) + " more would make " + std::to_string(q.records + many) +
                   ", and the game reads at most 98");
  }
  SpecialEntity e = Made(*ready);
  // A stair wins the quest where that is the goal; in a quest won by clearing the board it is
  // only the way the heroes came.
  if (ready->effect == EffectWin && q.goal == 1) {
    // Done before the assignments below, so a Kind or Effect given on the command line still has
    // the last word.
    e.Kind = KindScenery;
    e.Effect[1] = e.Effect[4] = 0;
    e.Message1 = "-";
  }
  const int first = q.records + 1, last = q.records + many;
  std::vector<SpecialEntity> entities = q.entities;
  // The name goes through the same checks as Name=VALUE, and a Name among the assignments replaces
  // it. Checking with the first new number is enough, as the new records are all above 4.
  if (!name.empty() && !Assign(e, first, "Name=" + name, error)) return Refused(error);
  for (const std::string& a : assignments) {
    if (!Assign(e, first, a, error)) return Refused(error);
  }
  for (int n = first; n <= last; ++n) entities.push_back(e);
  // The copies are equal, but the test depends on the number: added to 10 records with a count of
  // 2, Effect=16 and Amount=12, record 11 could become 12, but record 12 would become itself, so
  // the command is refused.
  for (int n = first; n <= last; ++n) {
    if (!EffectFits(e, n, last, error)) return Refused(error);
  }
  QuestText text = q.parsed;
  // The new lines go to the end of the header, directly before the '#' line. The positions in
  // text.fields do not cover them, and Text does not need them.
  for (int n = first; n <= last; ++n) {
    for (const std::string& line : RecordLines(e, ready->kind)) text.header.push_back(line);
  }
  std::string line = "added " + std::to_string(first) +
                     (many > 1 ? " to " + std::to_string(last) : "") + ": " + e.Name.str();
  if (ready->cells == 2) {
    line +=
        " (two cells: in the editor, b puts the invisible block into the cell east of it, or "
        "south with Orient=2)";
  } else if (ready->cells == 4) {
    line +=
        " (four cells: in the editor, b puts the invisible block into the cells east, south and "
        "south-east of it)";
  }
  // The board goes in unchanged, since the new records stand nowhere on it until the author paints
  // them.
  return Replace(q, text.Text(), entities, q.special, {line});
}

RecordsResult ListRecords(const AuthorFolders& folders, const std::string& quest) {
  Opened q;
  std::string error;
  if (!Open(folders, quest, false, q, error)) return Refused(error);
  RecordsResult result;
  for (int n = 1; n <= q.records; ++n) {
    const SpecialEntity& e = q.entities[size_t(n)];
    char head[64];
    // The name column is 13 wide, the most Assign lets a name hold, and snprintf cuts off anything
    // beyond the buffer.
    std::snprintf(head, sizeof head, "%2d  %-13s  %-7s  ", n, e.Name.str().c_str(),
                  KindWord(e.Kind));
    std::string what = Describe(e, q.entities);
    result.lines.push_back(head + what + (what.empty() ? "" : "; ") + Cells(CellsOf(q.special, n)));
  }
  return result;
}

RecordsResult SetRecord(const AuthorFolders& folders, const std::string& quest,
                        const std::string& number, const std::vector<std::string>& assignments) {
  Opened q;
  std::string error;
  if (!Open(folders, quest, true, q, error)) return Refused(error);
  int n = 0;
  if (!RecordNumber(number, q, n, error)) return Refused(error);
  if (assignments.empty()) return Refused("set wants FIELD=VALUE after the record's number");
  std::vector<SpecialEntity> entities = q.entities;
  SpecialEntity& e = entities[size_t(n)];
  for (const std::string& a : assignments) {
    if (!Assign(e, n, a, error)) return Refused(error);
  }
  if (!EffectFits(e, n, q.records, error)) return Refused(error);
  QuestText text = q.parsed;
  for (int f = 0; f < FieldCount; ++f) {
    // Unchanged fields keep their line as the author typed it, and comments stay. No line is added
    // or removed, so FieldLine stays right for the whole loop.
    if (TextOf(e, f) == TextOf(q.entities[size_t(n)], f)) continue;
    std::string& line = text.header[text.FieldLine(n, f)];
    line = FieldLineText(line, TextOf(e, f));
  }
  return Replace(
      q, text.Text(), entities, q.special,
      {"record " + std::to_string(n) + ", " + e.Name.str() + ": " + Describe(e, entities)});
}

RecordsResult RemoveRecord(const AuthorFolders& folders, const std::string& quest,
                           const std::string& number) {
  Opened q;
  std::string error;
  if (!Open(folders, quest, true, q, error)) return Refused(error);
  int n = 0;
  if (!RecordNumber(number, q, n, error)) return Refused(error);
  const std::string which = "record " + std::to_string(n) + ", " + q.entities[size_t(n)].Name.str();
  if (n <= Heroes) return Refused(which + ", is one of the four heroes, who always stay");
  // A cell left with this number would show whichever record moved into it, so the board must be
  // free of it first. The shift below can then rely on no cell holding n.
  const auto cells = CellsOf(q.special, n);
  if (!cells.empty()) {
    return Refused(which + ", stands on the board " + Cells(cells) +
                   ": clear it there in the editor first");
  }
  for (int m = 1; m <= q.records; ++m) {
    const SpecialEntity& e = q.entities[size_t(m)];
    // After the shift the number would mean the next record. The removed record's own effect does
    // not count, since it goes too.
    if (m != n && e.Effect[1] == EffectBecome && e.Effect[2] == n) {
      return Refused(which + ", is what record " + std::to_string(m) + ", " + e.Name.str() +
                     ", becomes (effect 16): change that first");
    }
  }
  // Effects 12 and 13 name no record but put down number 9, so taking out one of the records 5 to
  // 9 changes what they put. With 12 records, removing 7 makes the old 10 the new 9. With fewer
  // than nine records there is no record 9 to change.
  if (n <= PutEntity && q.records >= PutEntity) {
    for (int m = 1; m <= q.records; ++m) {
      const SpecialEntity& e = q.entities[size_t(m)];
      if (m != n && (e.Effect[1] == EffectPut || e.Effect[1] == EffectPutAndShow)) {
        return Refused(which + ": record " + std::to_string(m) + ", " + e.Name.str() +
                       ", puts record 9 on the board (effect " + std::to_string(e.Effect[1]) +
                       "), and removing it would make another record number 9");
      }
    }
  }
  // The records after it move down, and with them the board's numbers and effect 16's.
  std::vector<SpecialEntity> entities = q.entities;
  entities.erase(entities.begin() + n);
  for (size_t m = 1; m < entities.size(); ++m) {
    SpecialEntity& e = entities[m];
    // Removing record 6 turns an Amount of 8 into 7 and leaves 5 as it is. InvisibleBlock is no
    // place in the list and must not shift.
    if (e.Effect[1] == EffectBecome && e.Effect[2] > n && e.Effect[2] < InvisibleBlock) {
      --e.Effect[2];
    }
  }
  std::vector<uint8_t> special = q.special;
  for (uint8_t& v : special) {
    if (v > n && v < InvisibleBlock) --v;
  }
  QuestText text = q.parsed;
  // The record's lines go, with the comments just before it.
  const size_t from = text.FieldLine(n - 1, FieldCount - 1) + 1;
  // The lines from the end of the record before up to this record's last field go. Comments after
  // that field belong to the next record and stay.
  const size_t to = text.FieldLine(n, FieldCount - 1) + 1;
  text.header.erase(text.header.begin() + long(from), text.header.begin() + long(to));
  for (size_t m = 1; m < entities.size(); ++m) {
    // Where the record's Amount line stands now: those after the removed one moved up.
    const int old = int(m) < n ? int(m) : int(m) + 1;
    if (entities[m].Effect[2] == q.entities[size_t(old)].Effect[2]) continue;
    size_t at = q.parsed.FieldLine(old, FAmount);
    if (old > n) at -= to - from;
    text.header[at] = FieldLineText(text.header[at], TextOf(entities[m], FAmount));
  }
  // MapPart writes from the global layers. Floor and doors are still as Open read them, so only
  // the shifted numbers have to be put in first. The other commands keep the map part byte for
  // byte; here it is written anew because the board's numbers may have changed.
  std::copy(special.begin(), special.end(), std::begin(SpecialLayer));
  text.map = MapPart(text.eol);
  return Replace(q, text.Text(), entities, special,
                 {"removed " + which + "; the records after it are one lower"});
}
