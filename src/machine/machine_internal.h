// Pieces of the machine shared between its own source files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Machine time in microseconds (the backend's clock), as the program sees it at this moment
// (a recording takes note).
uint64_t MachineElapsed();
// The same clock without the recording taking note: the recorder's own pacing of its writes.
uint64_t HostElapsed();
// The time of day at boot, hundredths.
uint32_t BootHundredths();

// What a recording of the session takes (record.cpp); nothing while none is made.
void RecordPollStart();
void RecordPollClock(uint64_t now, uint64_t audioDeadline);
void RecordTimeRead(uint64_t now);
void RecordKey(uint16_t word);
void RecordMouse(int x, int y, uint16_t buttons);
void RecordClose();
void RecordEnv(const std::string& name, const std::string& value);
void RecordFileRead(const std::string& dosPath, const std::string& hostPath);
// A file the program could not open to read; a listing and the names it found.
void RecordFileMissing(const std::string& dosPath);
void RecordListing(const std::string& pattern, uint8_t attributes,
                   const std::vector<std::string>& names);
// A file the program is about to change, create, rename or remove (before it does).
void RecordFileChanging(const std::string& dosPath, const std::string& hostPath);
// Bytes of physical memory; what lies outside every block from GetMem reads as 80h.
void ReadPhysicalMemory(uint32_t address, uint8_t* out, uint32_t count);

// The interrupt controllers (interrupts.cpp): a device raises its line, and the handler runs
// when the controllers and the processor let it in.
void InterruptsPowerOn();
void RequestInterrupt(int irq);
void DeliverInterrupts();
bool InterruptOutPort(uint16_t port, uint8_t value);
bool InterruptInPort(uint16_t port, uint8_t& value);

// The DMA controllers (dma.cpp).
void DmaPowerOn();
void DmaRead(int channel, uint8_t* out, uint32_t n);
void DmaStepBack(int channel, uint32_t bytes);
bool DmaOutPort(uint16_t port, uint8_t value);

// The sound card and the queue of what is heard (sound_card.cpp); its power-on also powers
// on the interrupt and DMA controllers, and its ports take theirs.
void AudioPowerOn();
// A poll point at machine time now: the card plays on and its interrupts are delivered.
void AudioPoll(uint64_t now);
void AudioSpeakerChanged(const SpeakerEvent& event);
bool AudioOutPort(uint16_t port, uint8_t value);
bool AudioInPort(uint16_t port, uint8_t& value);
}  // namespace machine
