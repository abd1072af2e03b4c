// The kit's side of the FOSSIL interface: the resident serial driver
// reached through interrupt 14h. Every call puts the function number in AH,
// the FOSSIL port (COM1 = 0) in DX and the argument in AL.
#pragma once
#include <cstdint>

#include "core/short_str.h"
#include "platform/com/fossil_calls.h"

namespace lx::velora {

namespace fossil = pc::fossil;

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
