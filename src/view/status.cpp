#include "view/status.h"

PString<80> MessageLines[8];
uint8_t MessageColours[8];

void ShowMessage(std::string_view text, uint8_t colour) {
  MessageLines[7] = text;
  MessageColours[7] = colour;
  for (int k = 1; k <= 6; ++k) {
    MessageLines[k] = MessageLines[k + 1];
    MessageColours[k] = MessageColours[k + 1];
  }
}
