// The FOSSIL interface: the resident serial driver reached through
// interrupt 14h. Every call puts the function number in AH, the FOSSIL port
// (COM1 = 0) in DX and the argument in AL.
#pragma once
#include <cstdint>

#include "core/short_str.h"

namespace lx::velora {

namespace fossil {
constexpr uint8_t kFnSetLine = 0x00;
constexpr uint8_t kFnTransmitWait = 0x01;
constexpr uint8_t kFnReceiveWait = 0x02;
constexpr uint8_t kFnStatus = 0x03;
constexpr uint8_t kFnInitialise = 0x04;
constexpr uint8_t kFnSetDtr = 0x06;
constexpr uint8_t kFnFlushOutput = 0x08;
constexpr uint8_t kFnPeek = 0x0C;

constexpr uint16_t kPresentSignature = 0x1954;  // AX after a successful initialise
constexpr uint16_t kNothingWaiting = 0xFFFF;    // AX of a peek with an empty buffer
constexpr uint8_t kStatusCarrier = 0x80;        // AL bit 7 of the status call

// Line setting byte of function 00h.
constexpr int kSpeedShift = 5;
constexpr int kParityShift = 3;
constexpr uint8_t kParityNone = 0b00;
constexpr uint8_t kParityOdd = 0b01;
constexpr uint8_t kParityEven = 0b11;
constexpr uint8_t kTwoStopBits = 0x04;
constexpr uint8_t kMinDataBits = 5;
}  // namespace fossil

// The line setting byte for a speed, data bits, parity letter and stop bits.
uint8_t fossilLineCode(int32_t speed, uint8_t dataBits, char parity, uint8_t stopBits);

// One FOSSIL port, addressed by its configured number (COM1 = 1).
class Fossil {
 public:
  explicit Fossil(uint8_t portNumber) : port_(static_cast<uint16_t>(portNumber - 1)) {}

  // Initialises the driver; a missing driver ends the program (exit code 1).
  void fossilCheck();
  void fossilSetLine(int32_t speed, uint8_t dataBits, char parity, uint8_t stopBits);
  void fossilSetDtr(bool raised);
  // Drops DTR for a moment, then tries the modem's escape and hang-up
  // commands while the carrier stays; true when the carrier is gone.
  bool fossilHangUp();

  void sendChar(uint8_t byte);
  void send(const ShortStr& text);
  uint8_t receiveChar();
  // The byte waiting next, without taking it; kNothingWaiting when none.
  uint16_t peek();
  bool carrier();
  void flushOutput();

 private:
  uint16_t call(uint8_t function, uint8_t argument = 0);

  uint16_t port_;
};

}  // namespace lx::velora
