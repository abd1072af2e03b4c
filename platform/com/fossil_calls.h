// The FOSSIL interface on interrupt 14h, as a program and the resident
// driver both see it: function numbers (AH), the answers and status bits,
// and the line setting byte of function 00h. Every call names its FOSSIL
// port (COM1 = 0) in DX.
#pragma once
#include <array>
#include <cstdint>

namespace lx::pc::fossil {

// Functions (AH).
constexpr uint8_t kSetLine = 0x00;
constexpr uint8_t kTransmit = 0x01;  // with wait
constexpr uint8_t kReceive = 0x02;   // with wait
constexpr uint8_t kStatus = 0x03;
constexpr uint8_t kInitialise = 0x04;
constexpr uint8_t kSetDtr = 0x06;
constexpr uint8_t kFlushOutput = 0x08;
constexpr uint8_t kPeek = 0x0C;

constexpr uint16_t kSignature = 0x1954;       // AX after a successful initialise
constexpr uint16_t kNothingWaiting = 0xFFFF;  // AX of a peek with an empty buffer
constexpr int kPortCount = 8;

// Status, AH: line status bits.
constexpr uint8_t kLineDataReady = 0x01;
constexpr uint8_t kLineThre = 0x20;
constexpr uint8_t kLineTsre = 0x40;
constexpr uint8_t kLineTimeout = 0x80;
// Status, AL: modem status bits.
constexpr uint8_t kModemAlwaysSet = 0x08;
constexpr uint8_t kModemCts = 0x10;
constexpr uint8_t kModemDsr = 0x20;
constexpr uint8_t kModemRi = 0x40;
constexpr uint8_t kModemDcd = 0x80;

// Function 00h line setting byte (AL): speed code in bits 7..5, parity in
// bits 4..3, two stop bits in bit 2, data bits minus 5 in bits 1..0.
constexpr uint8_t kParamSpeedShift = 5;
constexpr uint8_t kParamSpeedMask = 0xE0;
constexpr uint8_t kParamParityMask = 0x18;
constexpr uint8_t kParamParityNone = 0x00;
constexpr uint8_t kParamParityOdd = 0x08;
constexpr uint8_t kParamParityEven = 0x18;
constexpr uint8_t kParamTwoStopBits = 0x04;
constexpr uint8_t kParamDataBitsMask = 0x03;
constexpr uint8_t kFewestDataBits = 5;
// Bits per second by speed code. Code 000 stands for "19200 or faster",
// which has no code of its own: the line keeps the speed it runs at.
constexpr std::array<uint32_t, 8> kSpeedOfCode = {0, 150, 300, 600, 1200, 2400, 4800, 9600};

// Function 06h argument (AL).
constexpr uint8_t kDtrLower = 0;
constexpr uint8_t kDtrRaise = 1;

}  // namespace lx::pc::fossil
