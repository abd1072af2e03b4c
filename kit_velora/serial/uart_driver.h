// The kit's own interrupt-driven driver for 8250/16450-compatible UARTs.
// Received bytes reach an 8193-slot ring from the receive interrupt; XON
// and XOFF from the caller hold back and release output.
//
// The driver's state is a component of the current machine, so that the
// plain-function interrupt handler finds it and every machine (each test's
// included) has its own.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/short_str.h"
#include "platform/machine.h"

namespace lx::velora {

// How a watched transmit wait is going: its first pass, or a later one.
enum class TransmitWait : uint8_t { Starts, GoesOn };

struct UartUnit {
  static constexpr size_t kRingSlots = 8193;
  static constexpr uint16_t kRingCapacity = 8192;

  bool open = false;
  bool xoffReceived = false;  // output held back until XON
  bool waitForCts = true;
  // Set when an unwatched transmit wait ran out: bytes are then dropped at
  // once until the line is ready again.
  bool transmitStalled = false;
  // The kit's watch over a call whose caller does not take output: called
  // on every pass of a transmit wait while the carrier is present, and may
  // end the program. With it a byte waits for as long as the line holds
  // it back (the link bounds what is held); without it, or from inside the
  // watch itself, a wait ends after kTransmitWaitLimitMs.
  std::function<void(TransmitWait)> transmitWaitWatch;
  bool watchRunning = false;
  bool exitProcInstalled = false;

  std::array<uint8_t, kRingSlots> ring{};
  uint16_t head = 0;  // next slot the interrupt writes
  uint16_t tail = 0;  // next slot the reader takes
  uint16_t count = 0;

  uint16_t base = 0;
  uint8_t irq = 0;
  uint8_t vector = 0;

  // Restored by uartClose.
  uint8_t savedLcr = 0;
  uint8_t savedIer = 0;
  uint8_t savedPicMask = 0;
  pc::IsrHandler savedVector = nullptr;
};

// Where the port is and how its line is set.
struct UartSettings {
  uint8_t portNumber = 1;  // COM1 = 1
  int32_t speed = 0;
  // Non-zero: the IRQ, and the base address and vector from the two texts
  // (decimal or "$" hexadecimal), replace the port table's.
  uint8_t irqOverride = 0;
  ShortStr baseText;
  ShortStr vectorText;
  uint8_t dataBits = 8;
  char parity = 'N';
  uint8_t stopBits = 1;
};

namespace uart_driver {
constexpr uint8_t kXon = 0x11;
constexpr uint8_t kXoff = 0x13;
constexpr int kPortCount = 8;
constexpr uint8_t kIrqVectorOffset = 8;  // vector of IRQ n is n + 8
constexpr int kCarrierReads = 1000;
constexpr uint32_t kHangUpMs = 1000;
// How long a byte waits for CTS and for the transmit holding register
// when no watch is set, or while the watch itself sends.
constexpr uint32_t kTransmitWaitLimitMs = 10000;
constexpr uint8_t kMcrTransmit = 0x0B;  // DTR, RTS, OUT2
constexpr uint8_t kMcrLinesUp = 0x03;   // DTR, RTS
}  // namespace uart_driver

// The driver state of the current machine (made on first use).
UartUnit& uartUnit();
// Program start: port closed, ring empty, XOFF off, wait-for-CTS on.
void uartReset();

// The line control value for data bits, parity letter and stop bits.
uint8_t uartLineControl(uint8_t dataBits, char parity, uint8_t stopBits);

void uartOpen(const UartSettings& settings);
void uartReceiveInterrupt();
bool uartCharReady();
// The byte at the ring's tail; callers read only when uartCharReady.
uint8_t uartReadChar();
void uartFlushInput();
void uartSendChar(uint8_t byte);
// uartSendChar for each byte in turn.
void uartSendChars(const uint8_t* bytes, size_t count);
bool uartCarrier();
bool uartRingIndicator();
bool uartHangUp();
void uartClose();

}  // namespace lx::velora
