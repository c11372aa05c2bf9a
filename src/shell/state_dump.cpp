/*
 * Turns the game's global state into one JSON text. DumpState walks the globals in a fixed order
 * and hands each to a Writer, which puts the separators between members and appends to a single
 * string; EntityObject writes the nested objects straight into that string. All strings pass
 * through Text, so the result is plain ASCII. The fixed order and layout let two dumps be compared
 * as text.
 */
#include <string>

#include "board/board.h"
#include "console/console.h"
#include "gfx/font.h"
#include "gfx/video.h"
#include "shell/state_dump.h"
#include "sound/sound.h"
#include "view/status.h"

namespace {

void Text(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  // The loop variable is unsigned so that bytes from 0x80 up stay positive; c >> 4 then stays
  // within the 16 hex digits.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c >= 0x7F) {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += char(c);
    }
  }
  out += '"';
}

// Builds the outer object. Key writes the comma before every member but the first, so each Key
// call must be followed by exactly one value, and the caller adds the closing brace.
struct Writer {
  std::string out = "{";
  bool first = true;
  void Key(const char* name) {
    out += first ? "\n  " : ",\n  ";
    first = false;
    Text(out, name);
    out += ": ";
  }
  void Number(const char* name, long long v) {
    Key(name);
    out += std::to_string(v);
  }
  void String(const char* name, std::string_view s) {
    Key(name);
    Text(out, s);
  }
  // Writes values[from] to values[from + count - 1]. Tables whose entry 0 is not wanted pass 1 and
  // the count: 1, 4 gives entries 1 to 4.
  template <typename T>
  void Array(const char* name, const T* values, int from, int count) {
    Key(name);
    out += "[";
    for (int i = 0; i < count; ++i) {
      if (i) out += ", ";
      out += std::to_string(static_cast<long long>(values[from + i]));
    }
    out += "]";
  }
  template <size_t N>
  void Strings(const char* name, const PString<N>* values, int from, int count) {
    Key(name);
    out += "[";
    for (int i = 0; i < count; ++i) {
      if (i) out += ", ";
      Text(out, values[from + i].str());
    }
    out += "]";
  }
  // The layer must be rows * columns bytes stored row by row: with 10 columns, row 3 and column 2
  // are at index 32. Each row gets its own line of text, so a changed cell shows up in one line.
  void Layer(const char* name, const uint8_t* layer, int rows, int columns) {
    Key(name);
    out += "[";
    for (int y = 0; y < rows; ++y) {
      out += y ? ",\n    [" : "\n    [";
      for (int x = 0; x < columns; ++x) {
        if (x) out += ",";
        out += std::to_string(layer[y * columns + x]);
      }
      out += "]";
    }
    out += "]";
  }
};

void EntityObject(std::string& out, const SpecialEntity& e) {
  // Adds the comma after the value, unlike Writer::Key, so the final field must pass last = true.
  // A field added after Brightness has to take that flag over, or the JSON breaks.
  auto field = [&](const char* name, long long v, bool last = false) {
    Text(out, name);
    out += ": " + std::to_string(v) + (last ? "" : ", ");
  };
  out += "{";
  Text(out, "Name");
  out += ": ";
  Text(out, e.Name.str());
  out += ", ";
  field("Picture", e.Picture);
  field("Kind", e.Kind);
  field("Walk", e.Walk);
  field("Off", e.Off);
  field("Def", e.Def);
  field("Life", e.Life);
  field("Mind", e.Mind);
  field("Gold", e.Gold);
  field("RedKeys", e.RedKeys);
  field("BlueKeys", e.BlueKeys);
  Text(out, "Effect");
  out += ": [";
  // Entry 0 is left out, and the fifth entry closes the array and adds the comma for the next
  // member.
  for (int i = 1; i <= 5; ++i) out += std::to_string(e.Effect[i]) + (i < 5 ? ", " : "], ");
  Text(out, "Message1");
  out += ": ";
  Text(out, e.Message1.str());
  out += ", ";
  Text(out, "Message2");
  out += ": ";
  Text(out, e.Message2.str());
  out += ", ";
  field("Orientation", e.Orientation);
  field("OffsetA", e.OffsetA);
  field("OffsetB", e.OffsetB);
  field("Shadow", e.Shadow);
  field("Brightness", e.Brightness, true);
  out += "}";
}

}  // namespace

std::string DumpState(int exitCode) {
  Writer w;
  w.Number("QuestEndState", QuestEndState);
  w.Number("CurrentEntity", CurrentEntity);
  w.Number("MonsterAiLevel", MonsterAiLevel);
  w.Number("EntityCount", EntityCount);
  w.Number("QuestLoaded", QuestLoaded ? 1 : 0);
  w.Number("MapSectionSeen", MapSectionSeen ? 1 : 0);
  w.String("QuestTitle", QuestTitle.str());
  w.String("QuestAuthor", QuestAuthor.str());
  w.Number("QuestGoal", QuestGoal);
  w.String("QuestTag", QuestTag.str());
  w.String("QuestFileName", QuestFileName.str());
  w.Array("HeroInPlay", HeroInPlay, 1, 4);
  w.Strings("Briefing", Briefing, 1, 4);
  w.Key("Entities");
  w.out += "[";
  // Dumps every slot from 1 to EntitySlots, not just the first EntityCount. The array is written
  // by hand, with Key having already placed the member's comma.
  for (int n = 1; n <= EntitySlots; ++n) {
    w.out += n > 1 ? ",\n    " : "\n    ";
    EntityObject(w.out, Entities[n]);
  }
  w.out += "]";
  w.Layer("FloorLayer", FloorLayer, BoardRows, BoardColumns);
  w.Layer("SpecialLayer", SpecialLayer, BoardRows, BoardColumns);
  w.Layer("SeenLayer", SeenLayer, BoardRows, BoardColumns);
  w.Layer("WorkLayer", WorkLayer, BoardRows, BoardColumns);
  w.Layer("DoorLayer", DoorLayer, DoorRows, DoorColumns);
  w.Strings("MessageLines", MessageLines, 1, 6);
  w.Array("MessageColours", MessageColours, 1, 6);
  w.Number("RandomSeed", RandomSeed);
  w.Number("BlasterOn", BlasterOn);
  w.Number("BlasterFound", BlasterFound);
  w.Number("SpeakerOn", SpeakerOn);
  w.Number("SkipDetection", SkipDetection);
  w.Number("VideoMode", AdapterMode());
  w.Number("ScreenOff", ScreenIsOff() ? 1 : 0);
  w.Number("MaxX", MaxX);
  w.Number("MaxY", MaxY);
  w.Number("BitsPerPixel", BitsPerPixel);
  w.Number("FillColour", FillColour);
  w.Number("DrawColour", DrawColour);
  w.Number("TransparentKey", TransparentKey);
  w.Number("FontAdvance", CurrentFont.advance);
  w.Number("FontHeight", CurrentFont.height);
  w.Number("Time", ClockNow());
  w.Key("ExitCode");
  // A negative code means no exit yet and becomes null; 0 stays 0, so a normal end can be told
  // from a running program.
  w.out += exitCode < 0 ? "null" : std::to_string(exitCode);
  w.out += "\n}\n";
  return w.out;
}
