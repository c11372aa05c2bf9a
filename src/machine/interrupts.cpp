// The interrupt controllers: master (lines 0-7, ports 20h/21h) and slave (8-15, A0h/A1h) on
// line 2 of the master; the processor's interrupt flag and the vectors.
#include <algorithm>
#include <iterator>

#include "machine/machine.h"
#include "machine/machine_internal.h"

namespace machine {
namespace {

struct Pic {
  uint8_t mask = 0;
  uint8_t inService = 0;
  uint8_t requested = 0;
};
Pic g_pic[2];
bool g_interruptsEnabled = true;
bool g_delivering = false;
InterruptHandler g_vectors[256];

// Lines by priority: the master's 0 and 1, the slave's 8-15 on the master's 2, then 3-7.
constexpr int LinesByPriority[15] = {0, 1, 8, 9, 10, 11, 12, 13, 14, 15, 3, 4, 5, 6, 7};

int LineOf(int irq, Pic*& pic) {
  pic = irq < 8 ? &g_pic[0] : &g_pic[1];
  return irq & 7;
}

uint8_t VectorOf(int irq) {
  return uint8_t(irq < 8 ? 8 + irq : 0x70 + irq - 8);
}

// Whether any line of this priority or higher is in service.
bool Blocked(const Pic& pic, int line) {
  return (pic.inService & uint8_t((2 << line) - 1)) != 0;
}

// Whether the controllers let a requested line in now.
bool Deliverable(int irq) {
  Pic* pic;
  int line = LineOf(irq, pic);
  uint8_t bit = uint8_t(1 << line);
  if (!(pic->requested & bit) || (pic->mask & bit) || Blocked(*pic, line)) return false;
  return irq < 8 || !((g_pic[0].mask & 4) || Blocked(g_pic[0], 2));
}

void EndOfInterrupt(Pic& pic) {
  // Non-specific: the highest-priority line in service.
  for (int line = 0; line < 8; ++line) {
    if (pic.inService & (1 << line)) {
      pic.inService &= uint8_t(~(1 << line));
      return;
    }
  }
}

}  // namespace

void InterruptsPowerOn() {
  g_pic[0] = Pic{0xB8, 0, 0};  // timer, keyboard, cascade and floppy enabled
  g_pic[1] = Pic{0x8D, 0, 0};  // clock, mouse, coprocessor and hard disk enabled
  g_interruptsEnabled = true;
  g_delivering = false;
  std::fill(std::begin(g_vectors), std::end(g_vectors), nullptr);
}

void RequestInterrupt(int irq) {
  Pic* pic;
  int line = LineOf(irq, pic);
  pic->requested |= uint8_t(1 << line);
}

// Runs the handler of the most urgent requested line when the controllers and the processor
// let it in.
void DeliverInterrupts() {
  if (!g_interruptsEnabled || g_delivering) return;
  // Almost always nothing is asked for.
  if ((g_pic[0].requested | g_pic[1].requested) == 0) return;
  const int* found = std::find_if(std::begin(LinesByPriority), std::end(LinesByPriority),
                                  [](int irq) { return Deliverable(irq); });
  if (found == std::end(LinesByPriority)) return;
  int irq = *found;
  Pic* pic;
  uint8_t bit = uint8_t(1 << LineOf(irq, pic));
  pic->requested &= uint8_t(~bit);
  pic->inService |= bit;
  if (irq >= 8) g_pic[0].inService |= 4;
  g_delivering = true;
  g_interruptsEnabled = false;
  InterruptHandler handler = g_vectors[VectorOf(irq)];
  if (handler) {
    handler();
  } else {
    // The BIOS's default handler only ends the interrupt.
    if (irq >= 8) OutPort(0xA0, 0x20);
    OutPort(0x20, 0x20);
  }
  g_interruptsEnabled = true;
  g_delivering = false;
}

bool InterruptOutPort(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x20:
    case 0xA0: {
      Pic& pic = g_pic[port == 0x20 ? 0 : 1];
      if ((value & 0xE0) == 0x20) EndOfInterrupt(pic);  // non-specific end of interrupt
      DeliverInterrupts();
      return true;
    }
    case 0x21:
    case 0xA1:
      g_pic[port == 0x21 ? 0 : 1].mask = value;
      DeliverInterrupts();
      return true;
    default:
      return false;
  }
}

bool InterruptInPort(uint16_t port, uint8_t& value) {
  switch (port) {
    case 0x20:
    case 0xA0:
      value = g_pic[port == 0x20 ? 0 : 1].requested;
      return true;
    case 0x21:
    case 0xA1:
      value = g_pic[port == 0x21 ? 0 : 1].mask;
      return true;
    default:
      return false;
  }
}

InterruptHandler GetInterruptVector(uint8_t vector) {
  return g_vectors[vector];
}

void SetInterruptVector(uint8_t vector, InterruptHandler handler) {
  g_vectors[vector] = handler;
}

void DisableInterrupts() {
  g_interruptsEnabled = false;
}

void EnableInterrupts() {
  if (g_delivering) return;  // a handler's flags come back with its return
  g_interruptsEnabled = true;
  DeliverInterrupts();
}

}  // namespace machine
