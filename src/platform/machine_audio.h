// The sound output of the machine: one output of 8-bit unsigned stereo frames at 11025 per
// second that asks for 2048 new frames each time it has played 2048. The speaker's square
// wave (machine.h) is mixed into the same output.
#pragma once

#include <cstdint>

namespace machine {}  // namespace machine
