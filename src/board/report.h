// What the quest reader and writer have to tell the player. They show nothing themselves:
// the shell installs the message line as their sink (ResetGameState), and without a sink
// their reports go nowhere. Also the colours of the message line, which everybody who writes
// on it uses.
#pragma once

#include <cstdint>
#include <string_view>

// The colours of the lines of the message area, by what they say: the empty lines that scroll
// it clear, plain text, the turn's notes ("No targets..."), the good news and the effects'
// messages, the titles ("Keyboard layout:", "Loading quest ...").
enum MessageColour : uint8_t {
  MessageClear = 1,
  MessagePlain = 2,
  MessageNote = 5,
  MessageNews = 16,
  MessageTitle = 32,
};

using ReportSink = void (*)(std::string_view text, uint8_t colour);
inline ReportSink BoardReportSink = nullptr;

// One line for the message line, in the colour it is shown in.
inline void Report(std::string_view text, uint8_t colour) {
  if (BoardReportSink != nullptr) BoardReportSink(text, colour);
}
