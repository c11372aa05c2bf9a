#include "board/quest_reader.h"

#include "board/quest_writer.h"

#include <cstring>

#include "board/board.h"
#include "board/report.h"
#include "console/console.h"
#include "console/runtime.h"

namespace {

constexpr int FloorCount = BoardRows * BoardColumns;
constexpr int DoorCount = DoorRows * DoorColumns;

// The state of one read; the rest is in the report.
DosFile g_file;
std::string g_line = " ";  // the current line, at most 255 characters
int g_lineNumber = 0;      // of the current line, counted from 1

// The character in a column of the current line, counted from 1; past its end a space.
char Column(size_t column) {
  return column <= g_line.size() ? g_line[column - 1] : ' ';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool AtEnd() {
  return EndOfText(g_file);
}

bool ReadLine(std::string& line) {
  if (!ReadTextLine(g_file, line)) return false;
  ++g_lineNumber;
  return true;
}

// Reads lines into the current line until one is not a comment or the file ends.
void ReadFieldLine() {
  g_line.assign(12, ' ');
  do {
    if (!ReadLine(g_line)) break;
  } while (Column(1) == '|' && !AtEnd());
}

int8_t LowByte(int value) {
  return int8_t(value);
}

void Finish() {
  CloseFile(g_file);
}

// A value the board's tables cannot hold: the quest is not loaded.
void Reject(int lineNumber, std::string_view value) {
  ReadReport.status = QuestReadReport::Rejected;
  ReadReport.line = lineNumber;
  ReadReport.value = value;
  Report(FailureMessage(ReadReport), MessagePlain);
  QuestLoaded = false;
  MapSectionSeen = false;
  Finish();
}

// One value of the map part: a decimal integer after optional blanks (blank lines before it
// are skipped), the rest of its line ignored; 0 once the file has ended.
enum class MapValue { Number, EndOfFile, NotANumber };

MapValue ReadMapValue(int& value, std::string& text) {
  value = 0;
  std::string line;
  for (;;) {
    if (!ReadLine(line)) {
      text = "end of file";
      return MapValue::EndOfFile;
    }
    size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos) continue;
    size_t start = p;
    bool negative = false;
    if (line[p] == '-' || line[p] == '+') negative = line[p++] == '-';
    if (p >= line.size() || !IsDigit(line[p])) {
      text = line;
      return MapValue::NotANumber;
    }
    uint32_t magnitude = 0;  // only its low 8 bits are kept
    while (p < line.size() && IsDigit(line[p]))
      magnitude = magnitude * 10 + uint32_t(line[p++] - '0');
    value = int(uint8_t(negative ? 0u - magnitude : magnitude));
    text = line.substr(start, p - start);
    return MapValue::Number;
  }
}

// Reads count values of one layer after its label line; false when the quest was rejected.
template <typename Valid>
bool ReadLayer(uint8_t* layer, int count, Valid valid) {
  std::string skipped;
  ReadLine(skipped);
  for (int i = 0; i < count; ++i) {
    int value;
    std::string text;
    MapValue kind = ReadMapValue(value, text);
    if (kind == MapValue::NotANumber || !valid(value)) {
      Reject(g_lineNumber + (kind == MapValue::EndOfFile ? 1 : 0), text);
      return false;
    }
    layer[i] = uint8_t(value);
  }
  return true;
}

void FillDefaultBoard() {
  for (int y = 0; y < BoardRows; ++y) {
    for (int x = 0; x < BoardColumns; ++x) {
      // round(x / 13) + round(y / 9.5) + 2; neither quotient is ever exactly a half.
      int floor = (2 * x + 13) / 26 + (4 * y + 19) / 38 + 2;
      CellOf(FloorLayer, x, y) = uint8_t(floor);
    }
  }
  std::memset(DoorLayer, 0, sizeof DoorLayer);
  std::memset(SpecialLayer, 0, sizeof SpecialLayer);
}

void StartRead() {
  g_line = " ";
  MapSectionSeen = false;
  QuestLoaded = false;
  ReadReport = QuestReadReport{};
  g_lineNumber = 0;
}

// The 23 fields of one entity record.
void ReadEntity(int n) {
  SpecialEntity& e = Entities[n];
  std::string text;
  int16_t v;
  if (ReadTextField(text)) e.Name = text;
  // The low byte, as every small field; a number no picture has is drawn as none.
  if (ReadNumberField(v)) e.Picture = LowByte(v);
  int8_t* small[] = {&e.Kind, &e.Walk, &e.Off, &e.Def, &e.Life, &e.Mind};
  for (int8_t* field : small) {
    if (ReadNumberField(v)) *field = LowByte(v);
  }
  if (ReadNumberField(v)) e.Gold = v;
  if (ReadNumberField(v)) e.RedKeys = LowByte(v);
  if (ReadNumberField(v)) e.BlueKeys = LowByte(v);
  for (int i = 1; i <= 5; ++i) {
    if (ReadNumberField(v)) e.Effect[i] = v;
  }
  if (ReadTextField(text)) e.Message1 = text;
  if (ReadTextField(text)) e.Message2 = text;
  int8_t* placing[] = {&e.Orientation, &e.OffsetA, &e.OffsetB, &e.Shadow};
  for (int8_t* field : placing) {
    if (ReadNumberField(v)) *field = LowByte(v);
  }
  if (ReadNumberField(v)) {
    e.Brightness = LowByte(v);
  } else {
    e.Picture = 0;
  }
}

}  // namespace

QuestReadReport ReadReport;

std::string FailureMessage(const QuestReadReport& report) {
  switch (report.status) {
    case QuestReadReport::CannotOpen:
      return "Cannot open quest " + report.fileName;
    case QuestReadReport::WrongVersion:
      return "Incompatible mapversion! Map will not load.";
    case QuestReadReport::Rejected:
      return "Quest not loaded, bad value in line " + IntToStr(report.line) + ": " + report.value;
    default:
      return "";
  }
}

void ResetReaderState() {
  g_file = DosFile{};  // its handle went with the machine it was opened on
  StartRead();
}

bool ReadTextField(std::string& value) {
  value.clear();
  if (AtEnd() || Column(1) == '#') return false;
  ReadFieldLine();
  if (Column(1) == '#') MapSectionSeen = true;
  if (g_line.size() >= 8) value = g_line.substr(7);
  return true;
}

bool ReadNumberField(int16_t& value) {
  value = 0;
  if (AtEnd() || Column(1) == '#') return false;
  ReadFieldLine();
  bool negative = Column(8) == '-';
  size_t k = negative ? 1 : 0;
  if (Column(1) == '#') {
    MapSectionSeen = true;
    return false;
  }
  char first = Column(8 + k);
  if (!IsDigit(first)) {
    ++ReadReport.fieldErrors;
    return false;
  }
  int number = first - '0';
  if (Column(9 + k) != ' ') {
    number = number * 10 + DigitsValue(std::string(1, Column(9 + k)));
    if (Column(10 + k) != ' ') number = number * 10 + DigitsValue(std::string(1, Column(10 + k)));
  }
  value = int16_t(negative ? -number : number);
  return true;
}

bool HasByteOrderMark(const std::vector<uint8_t>& text) {
  return text.size() >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF;
}

void ListQuests(std::string_view pattern) {
  int count = 0;
  DirSearch search;
  uint16_t result = FindFirst(pattern, 0x3F, search);
  while (result == 0 && count < 99) {
    QuestNames[++count] = FoundName(search);
    result = FindNext(search);
  }
  if (count < 99) QuestNames[count + 1] = "";
}

void ForgetQuest() {
  StartRead();
}

void LoadQuest(std::string_view name) {
  StartRead();
  QuestFileName = name;
  const std::string fileName = QuestFileName.str() + ".QST";
  ReadReport.fileName = fileName;
  if (OpenForReading(g_file, "QUESTS\\" + fileName) != 0) {
    ReadReport.status = QuestReadReport::CannotOpen;
    Report(FailureMessage(ReadReport), MessagePlain);
    return;
  }
  if (uint16_t error = LoadTextFile(g_file)) RunError(error);
  // Many editors of today begin a text file with a UTF-8 byte-order mark; it is no part of a
  // DOS text file and would shift every field of the first lines.
  if (HasByteOrderMark(g_file.readBuffer)) g_file.readPos = 3;

  for (int i = 0; i < 4; ++i) Report("", MessagePlain);
  Report("Loading quest " + fileName, MessageTitle);

  std::string text;
  int16_t number;
  if (ReadTextField(text)) QuestTitle = text;
  if (ReadTextField(text)) QuestAuthor = text;
  if (ReadNumberField(number)) ReadReport.version = number;
  if (ReadNumberField(number)) QuestGoal = number;
  if (ReadTextField(text)) QuestTag = text;
  Report("Quest version " + IntToStr(ReadReport.version), MessagePlain);
  if (ReadReport.version != 100) {
    ReadReport.status = QuestReadReport::WrongVersion;
    Report(FailureMessage(ReadReport), MessagePlain);
    // A '#' line among the first fields does not make the quest playable.
    MapSectionSeen = false;
    Finish();
    return;
  }
  if (ReadTextField(text)) {
    for (size_t j = 1; j <= 4; ++j)
      HeroInPlay[j] = uint8_t(DigitsValue(std::string(1, Column(7 + j))));
  }
  for (int i = 1; i <= 4; ++i) {
    if (ReadTextField(text)) Briefing[i] = text;
  }

  int n = 1;
  for (;; ++n) {
    ReadEntity(n);
    if (Column(1) == '#' || AtEnd() || n == EntitySlots) break;
  }
  EntityCount = uint8_t(n - 1);
  ReadReport.entities = EntityCount;
  Entities[InvisibleBlock].Name = "invis. block";
  Entities[InvisibleBlock].Picture = 0;
  Report("Special entities data loaded (" + IntToStr(EntityCount) + "). " +
             IntToStr(ReadReport.fieldErrors) + " errors.",
         MessagePlain);
  if (EntityCount > 0) QuestLoaded = true;

  if (MapSectionSeen) {
    // Read into a copy first, so a rejected map leaves the board as it was.
    uint8_t floors[FloorCount], doors[DoorCount], specials[FloorCount];
    if (!ReadLayer(floors, FloorCount, [](int v) { return v >= 1 && v <= FloorKinds; })) return;
    if (!ReadLayer(doors, DoorCount, [](int) { return true; })) return;
    if (!ReadLayer(specials, FloorCount, [](int v) { return v <= InvisibleBlock; })) return;
    std::memcpy(FloorLayer, floors, sizeof floors);
    std::memcpy(DoorLayer, doors, sizeof doors);
    std::memcpy(SpecialLayer, specials, sizeof specials);
    ReadReport.status = QuestReadReport::Read;
    Report("Map data loaded.", MessagePlain);
    Report("Current map is " + QuestTitle.str() + " by " + QuestAuthor.str() + ".", MessagePlain);
  } else {
    FillDefaultBoard();
    ReadReport.status = QuestReadReport::WithoutMap;
    Report("Map data not loaded.", MessagePlain);
  }
  Finish();
}
