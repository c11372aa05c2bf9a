#include "view/status.h"

PString<80> MessageLines[8];
uint8_t MessageColours[8];
