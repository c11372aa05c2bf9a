// Pieces of the machine shared between its own source files.
#pragma once

#include <cstdint>
#include <string>

namespace machine {
struct SpeakerEvent;

void TeletypeOut(uint8_t c);
void CloseAllFiles();
// What DOS does when a program ends: its files closed, its memory released (for tools that
// run many short programs in one process).
void ReleaseProgram();
// Tells the backend that the game folder changed at hostPath (Host::FilesChanged); false when
// its storage refused.
bool HostFilesChanged(const std::string& hostPath);

// Machine time in microseconds (the backend's clock).
uint64_t MachineElapsed();
// Bytes of physical memory; what lies outside every block from GetMem reads as 80h.
void ReadPhysicalMemory(uint32_t address, uint8_t* out, uint32_t count);

// The sound hardware (audio.cpp).
void AudioPowerOn();
// A poll point at machine time now: the card plays on and its interrupts are delivered.
void AudioPoll(uint64_t now);
void AudioSpeakerChanged(const SpeakerEvent& event);
bool AudioOutPort(uint16_t port, uint8_t value);
bool AudioInPort(uint16_t port, uint8_t& value);
}  // namespace machine
