// What the quest reader and writer have to tell the player. They show nothing themselves:
// the shell installs the message line as their sink (ResetGameState), and without a sink
// their reports go nowhere.
#pragma once

#include <cstdint>
#include <string_view>

using ReportSink = void (*)(std::string_view text, uint8_t colour);
inline ReportSink BoardReportSink = nullptr;

// One line for the message line, in the colour it is shown in.
inline void Report(std::string_view text, uint8_t colour) {
  if (BoardReportSink != nullptr) BoardReportSink(text, colour);
}
