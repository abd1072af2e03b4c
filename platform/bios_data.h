// Addresses in the emulated PC's memory that programs and devices share.
#pragma once
#include <cstdint>

namespace lx::pc {

// Real-mode segment:offset pairs, and the linear addresses they make.
constexpr uint32_t linearAddress(uint16_t segment, uint16_t offset) {
  return (static_cast<uint32_t>(segment) << 4) + offset;
}

constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kBdaKeyboardFlags = 0x0017;  // shift/lock state bits
constexpr uint16_t kBdaKeyboardFlags2 = 0x0018;
constexpr uint16_t kBdaKeyBufferHead = 0x001A;  // offset (from 0040h) of next key
constexpr uint16_t kBdaKeyBufferTail = 0x001C;
constexpr uint16_t kBdaKeyBufferStart = 0x001E;  // 16 words: 15 keys + one gap
constexpr uint16_t kBdaKeyBufferEnd = 0x003E;
constexpr uint16_t kBdaVideoMode = 0x0049;
constexpr uint16_t kBdaVideoColumns = 0x004A;  // word
constexpr uint16_t kBdaCursorPos = 0x0050;     // 8 words, page 0 first: low col, high row
constexpr uint16_t kBdaCursorShape = 0x0060;   // word: end line, start line
constexpr uint16_t kBdaActivePage = 0x0062;
constexpr uint16_t kBdaCrtcPort = 0x0063;   // word: 3D4h colour, 3B4h mono
constexpr uint16_t kBdaTickCount = 0x006C;  // dword
constexpr uint16_t kBdaMidnightFlag = 0x0070;
constexpr uint16_t kBdaVideoRows = 0x0084;  // rows on screen minus one

constexpr uint8_t kKbFlagScrollLock = 0x10;
constexpr uint8_t kKbFlagNumLock = 0x20;
constexpr uint8_t kKbFlagCapsLock = 0x40;

constexpr uint16_t kColourTextSegment = 0xB800;
constexpr uint16_t kMonoTextSegment = 0xB000;

constexpr uint16_t kBiosRomSegment = 0xF000;
constexpr uint16_t kBiosModelByteOffset = 0xFFFE;
constexpr uint16_t kBiosConfigTableOffset = 0xE6F5;  // INT 15h C0h answer ES:BX

constexpr uint8_t kModelAt = 0xFC;
constexpr uint8_t kModelPs2Model30 = 0xFA;

// BIOS ticks: 1573040 a day, about 18.2 a second.
constexpr uint32_t kTicksPerDay = 1573040;
constexpr double kTicksPerSecond = 1573040.0 / 86400.0;

// Software interrupts the machine serves.
constexpr uint8_t kIntVideo = 0x10;
constexpr uint8_t kIntSerial = 0x14;  // FOSSIL when resident
constexpr uint8_t kIntSystem = 0x15;
constexpr uint8_t kIntKeyboard = 0x16;

// I/O ports of the 8259 pair.
constexpr uint16_t kPicMasterCommand = 0x20;
constexpr uint16_t kPicMasterData = 0x21;
constexpr uint16_t kPicSlaveCommand = 0xA0;
constexpr uint16_t kPicSlaveData = 0xA1;
constexpr uint8_t kPicEoi = 0x20;
constexpr uint8_t kMasterVectorBase = 0x08;
constexpr uint8_t kSlaveVectorBase = 0x70;

// Colour adapter status port: bit 0 display enable off, bit 3 vertical retrace.
constexpr uint16_t kCgaStatusPort = 0x3DA;

}  // namespace lx::pc
