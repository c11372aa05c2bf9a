// The script language of the headless machine: keys, text, mouse, pauses, dumps, screens.
#include <cctype>
#include <cstring>

#include "host/headless/headless.h"

namespace headless {
namespace {

struct NamedKey {
  const char* name;
  uint16_t word;
};

// The high byte is the scan code and the low byte the character, zero for keys that type none.
// Left (0x4B00) and Num4 (0x4B34) share a scan code and differ only in the character. Names match
// exactly, including case.
constexpr NamedKey NamedKeys[] = {
    {"Up", 0x4800},    {"Down", 0x5000}, {"Left", 0x4B00}, {"Right", 0x4D00}, {"PgUp", 0x4900},
    {"PgDn", 0x5100},  {"Home", 0x4700}, {"End", 0x4F00},  {"Ins", 0x5200},   {"Del", 0x5300},
    {"Enter", 0x1C0D}, {"Esc", 0x011B},  {"Bksp", 0x0E08}, {"Tab", 0x0F09},   {"Space", 0x3920},
    {"Num2", 0x5032},  {"Num4", 0x4B34}, {"Num6", 0x4D36}, {"Num8", 0x4838},  {"F1", 0x3B00},
    {"F2", 0x3C00},    {"F3", 0x3D00},   {"F4", 0x3E00},   {"F5", 0x3F00},    {"F6", 0x4000},
    {"F7", 0x4100},    {"F8", 0x4200},   {"F9", 0x4300},   {"F10", 0x4400},
};

// Scan codes of the US keyboard for the printable characters (unshifted and shifted).
uint8_t ScanOf(char c) {
  // Both tables list the same keys in the same order, so a position gives one scan code for either
  // shift state: 'q' and 'Q' are both 0x10. The entries of first are the codes of each row's
  // leftmost key, and a row must hold consecutive codes.
  static const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  static const char* shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
  static const uint8_t first[] = {0x02, 0x10, 0x1E, 0x2B};
  if (c == ' ') return 0x39;
  for (int r = 0; r < 4; ++r) {
    const char* p = std::strchr(rows[r], c);
    // strchr also finds the terminating zero of a row, so a zero character has to be excluded by
    // the test of c.
    if (c && p) return uint8_t(first[r] + (p - rows[r]));
    p = std::strchr(shifted[r], c);
    if (c && p) return uint8_t(first[r] + (p - shifted[r]));
  }
  return 0;
}

bool ParseNumber(const std::string& token, long long& value) {
  // Nine digits at most keep the value below a thousand million. Signs are refused, so no script
  // number is negative.
  if (token.empty() || token.size() > 9) return false;
  value = 0;
  for (char c : token) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// quoted separates text to be typed from words: "close" in quotes is five keys, without them a
// command. line is kept for error messages and for the events made from the token.
struct Token {
  std::string text;
  int line;
  bool quoted;
};

bool Blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A script is plain text: printable ASCII, tabs and line ends; a comment may hold any text
// but the zero byte. Anything else (a file saved as UTF-16, a binary file) is named at once.
bool Readable(const std::string& text, std::string& error) {
  int line = 1;
  bool comment = false;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      ++line;
      comment = false;
      continue;
    }
    // The flag is set before the byte is judged and lasts to the end of the line. A zero byte is
    // refused even inside a comment.
    if (c == '#') comment = true;
    bool plain = (c >= 32 && c < 127) || c == '\t' || c == '\r';
    if (c == 0 || (!plain && !comment)) {
      static const char* hex = "0123456789ABCDEF";
      error = "line " + std::to_string(line) + ": a byte a script cannot hold (" +
              std::string{hex[c >> 4], hex[c & 15]} +
              "h): a script is plain text (was it saved as UTF-16?)";
      return false;
    }
  }
  return true;
}

// Splits the text into words and quoted texts, counting lines as it goes. Readable runs first, so
// the loop meets odd bytes only where that check lets them pass.
bool Tokenise(const std::string& text, std::vector<Token>& tokens, std::string& error) {
  if (!Readable(text, error)) return false;
  int line = 1;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '"') {
      size_t close = text.find('"', i + 1);
      size_t newline = text.find('\n', i + 1);
      // A text must close on its own line, and there is no escape for a quote inside it. Without
      // the newline test a forgotten quote would swallow the following lines up to the next one.
      if (close == std::string::npos || (newline != std::string::npos && newline < close)) {
        error = "line " + std::to_string(line) + ": unterminated text " +
                text.substr(i, std::min(newline, text.size()) - i);
        return false;
      }
      tokens.push_back({text.substr(i + 1, close - i - 1), line, true});
      i = close + 1;
    } else {
      // A word ends only at a blank, so '#' or a quote in its middle belongs to it: a#b is one
      // word.
      size_t start = i;
      while (i < text.size() && !Blank(text[i])) ++i;
      tokens.push_back({text.substr(start, i - start), line, false});
    }
  }
  return true;
}

}  // namespace

// Tries the table first, then any single printable character: "a" gives scan code 0x1E and
// character 0x61, so 0x1E61. word is untouched when the name is unknown.
bool KeyWord(const std::string& name, uint16_t& word) {
  for (const NamedKey& key : NamedKeys) {
    if (name == key.name) {
      word = key.word;
      return true;
    }
  }
  if (name.size() == 1 && static_cast<unsigned char>(name[0]) >= 32 &&
      static_cast<unsigned char>(name[0]) < 127) {
    word = uint16_t(ScanOf(name[0]) << 8 | static_cast<unsigned char>(name[0]));
    return true;
  }
  return false;
}

bool KeyName(uint16_t word, std::string& name) {
  for (const NamedKey& key : NamedKeys) {
    if (key.word == word) {
      name = key.name;
      return true;
    }
  }
  const auto c = char(word & 0xFF);
  uint16_t typed;
  // A blank, a quote and '#' cannot stand as bare words, because Tokenise gives them other
  // meanings. Converting the character back and comparing ensures the scan code agrees too: 0x1E61
  // is "a", but the same character with another scan code has no name.
  if (c != ' ' && c != '"' && c != '#' && KeyWord(std::string(1, c), typed) && typed == word) {
    name = std::string(1, c);
    return true;
  }
  return false;
}

// Turns tokens into events on a running clock in hundredths of a second. The script is cleared at
// the start, and after a failure it may hold the events placed before the error.
bool ParseScript(const std::string& text, Script& script, std::string& error) {
  script = Script{};
  std::vector<Token> tokens;
  if (!Tokenise(text, tokens, error)) return false;
  uint64_t cursor = 0, gap = 100;
  auto fail = [&](const Token& token, const std::string& why) {
    error = "line " + std::to_string(token.line) + ": " + why + " '" + token.text + "'";
    return false;
  };
  // The gap passes before each event, including the first. For gap 10 "ab" wait 50 Enter, the keys
  // come at 10, 20 and 80, and end becomes 1080.
  auto place = [&](Event event, const Token& token) {
    cursor += gap;
    event.at = uint32_t(cursor);
    event.line = token.line;
    script.events.push_back(event);
  };
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    if (cursor > 100000000) return fail(token, "script too long at");
    if (token.quoted) {
      for (char c : token.text) {
        Event event;
        if (!KeyWord(std::string(1, c), event.key)) return fail(token, "cannot type the text");
        place(event, token);
      }
      continue;
    }
    const std::string& word = token.text;
    // Takes the next token as a number and moves i past it; otherwise the main loop would read a
    // lone digit as a key. token still refers to the command, so its events carry the command's
    // line.
    auto argument = [&](long long& value, long long low, long long high) {
      if (i + 1 >= tokens.size() || tokens[i + 1].quoted) {
        return fail(token, "a number must follow");
      }
      ++i;
      if (!ParseNumber(tokens[i].text, value) || value < low || value > high) {
        return fail(tokens[i], "not a number from " + std::to_string(low) + " to " +
                                   std::to_string(high) + ":");
      }
      return true;
    };
    if (word == "gap" || word == "wait") {
      long long value;
      if (!argument(value, 0, 8640000)) return false;
      // gap changes the spacing of all later events until the next gap, while wait moves the clock
      // once. A gap of 0 puts events at the same time.
      if (word == "gap") {
        gap = uint64_t(value);
      } else {
        cursor += uint64_t(value);
      }
    } else if (word == "mouse") {
      long long x, y, b;
      if (!argument(x, 0, 32767) || !argument(y, 0, 32767) || !argument(b, 0, 7)) return false;
      Event event;
      event.kind = Event::Kind::Mouse;
      event.x = int(x);
      event.y = int(y);
      event.buttons = uint16_t(b);
      place(event, token);
    } else if (word == "close") {
      Event event;
      event.kind = Event::Kind::Close;
      place(event, token);
    } else if (word == "dump" || word == "screen") {
      if (i + 1 >= tokens.size()) return fail(token, "a file name must follow");
      ++i;
      Event event;
      event.kind = word == "dump" ? Event::Kind::Dump : Event::Kind::Screen;
      // The name may be quoted, which allows blanks in it; that is also how an empty name can
      // arise.
      event.file = tokens[i].text;
      if (event.file.empty()) return fail(tokens[i], "empty file name");
      place(event, token);
    } else {
      Event event;
      // Command words are tested before this point, so whatever remains must be a key name or a
      // single character.
      if (!KeyWord(word, event.key)) return fail(token, "unknown key or command");
      place(event, token);
    }
  }
  // cursor includes a wait after the last event, so a trailing wait lengthens the run.
  script.end = uint32_t(cursor + 1000);
  return true;
}

}  // namespace headless
