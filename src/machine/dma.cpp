// The DMA controllers: channels 0-3 (byte transfers, ports 00h-0Fh) and 4-7 (word
// transfers, C0h-DEh), with their page registers.
#include <algorithm>
#include <cstring>

#include "machine/machine_internal.h"

namespace machine {
namespace {

struct DmaChannel {
  uint16_t baseAddress = 0;
  uint16_t baseCount = 0;
  uint8_t page = 0;
  uint8_t mode = 0;
  bool masked = true;
  uint32_t position = 0;  // bytes transferred since the last auto-initialisation
};
DmaChannel g_dma[8];
bool g_flipFlopHigh[2];

constexpr uint8_t PagePorts[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};

uint32_t DmaStart(int channel) {
  const DmaChannel& c = g_dma[channel];
  if (channel < 4) return uint32_t(c.page) << 16 | c.baseAddress;
  return uint32_t(c.page & 0xFE) << 16 | uint32_t(c.baseAddress) << 1;
}

uint32_t DmaLength(int channel) {
  uint32_t units = uint32_t(g_dma[channel].baseCount) + 1;
  return channel < 4 ? units : units * 2;
}

// The DMA controller a port belongs to, with its register number; -1 for none.
int DmaRegister(uint16_t port, int& controller) {
  if (port <= 0x0F) {
    controller = 0;
    return port;
  }
  if (port >= 0xC0 && port <= 0xDE && (port & 1) == 0) {
    controller = 1;
    return (port - 0xC0) / 2;
  }
  return -1;
}

void DmaOut(int controller, int reg, uint8_t value) {
  int first = controller * 4;
  bool& high = g_flipFlopHigh[controller];
  if (reg < 8) {
    DmaChannel& c = g_dma[first + reg / 2];
    uint16_t& word = reg % 2 == 0 ? c.baseAddress : c.baseCount;
    word = high ? uint16_t((word & 0x00FF) | (value << 8)) : uint16_t((word & 0xFF00) | value);
    high = !high;
    c.position = 0;
    return;
  }
  switch (reg) {
    case 0x0A:  // single mask bit
      g_dma[first + (value & 3)].masked = (value & 4) != 0;
      break;
    case 0x0B:  // mode
      g_dma[first + (value & 3)].mode = value;
      g_dma[first + (value & 3)].position = 0;
      break;
    case 0x0C:  // clear the byte flip-flop
      high = false;
      break;
    case 0x0D:  // master clear
      high = false;
      for (int i = 0; i < 4; ++i) g_dma[first + i].masked = true;
      break;
    case 0x0E:  // clear all mask bits
      for (int i = 0; i < 4; ++i) g_dma[first + i].masked = false;
      break;
    case 0x0F:  // write all mask bits
      for (int i = 0; i < 4; ++i) g_dma[first + i].masked = (value >> i) & 1;
      break;
    default:
      break;
  }
}

}  // namespace

void DmaPowerOn() {
  for (DmaChannel& c : g_dma) c = DmaChannel{};
  g_flipFlopHigh[0] = g_flipFlopHigh[1] = false;
}

// Takes the next n bytes of an 8-bit transfer on a channel; silence while the channel is
// masked, not set up to read memory, or past its count without auto-initialising.
void DmaRead(int channel, uint8_t* out, uint32_t n) {
  DmaChannel& c = g_dma[channel];
  if (c.masked || (c.mode & 0x0C) != 0x08) {
    std::memset(out, 0x80, n);
    return;
  }
  uint32_t length = DmaLength(channel);
  while (n > 0) {
    if (c.position >= length) {
      std::memset(out, 0x80, n);
      return;
    }
    uint32_t run = std::min(n, length - c.position);
    ReadPhysicalMemory(DmaStart(channel) + c.position, out, run);
    out += run;
    n -= run;
    c.position += run;
    if (c.position >= length && (c.mode & 0x10)) c.position = 0;
  }
}

// An auto-initialised transfer steps back by `bytes` (a card fetching again what it had).
void DmaStepBack(int channel, uint32_t bytes) {
  DmaChannel& c = g_dma[channel];
  uint32_t length = DmaLength(channel);
  if (c.mode & 0x10) c.position = (c.position + length - bytes % length) % length;
}

bool DmaOutPort(uint16_t port, uint8_t value) {
  int controller;
  int reg = DmaRegister(port, controller);
  if (reg >= 0) {
    DmaOut(controller, reg, value);
    return true;
  }
  for (int channel = 0; channel < 8; ++channel) {
    if (PagePorts[channel] == port) {
      g_dma[channel].page = value;
      return true;
    }
  }
  return false;
}

}  // namespace machine
