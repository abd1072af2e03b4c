// The record of one open serial port and the saved state of its chip.
#pragma once
#include <cstdint>

#include "platform/machine.h"

namespace lx::corvane {

// The chip's registers and interrupt vector as found at open, put back on
// close when the port asks for it.
struct UartState {
  uint8_t interruptEnable = 0;
  uint8_t modemControl = 0;
  uint8_t lineControl = 0;
  uint8_t divisorLow = 0;
  uint8_t divisorHigh = 0;
  uint8_t interruptId = 0;  // FIFO bits; only read on a chip with a working FIFO
  pc::IsrHandler vector = nullptr;
};

struct ComPort;

using ComCloseProc = void (*)(ComPort*& port);
using ComErrorProc = void (*)(void* data, uint16_t& code);
using ComAbortFunc = bool (*)();

// Option bits of a port.
constexpr uint16_t kOptRestoreUart = 0x0010;     // close writes `saved` back
constexpr uint16_t kOptDropModemLines = 0x0020;  // close drops DTR, RTS and OUT2
constexpr uint16_t kOptRaiseDtrRts = 0x0040;     // comOpenSet raises DTR and RTS
constexpr uint16_t kOptSlavePic = 0x1000;        // the IRQ is 8..15
constexpr uint16_t kDefaultOptions = 0x0077;

constexpr uint8_t kDefaultXon = 0x11;
constexpr uint8_t kDefaultXoff = 0x13;

// swFlow bits.
constexpr uint8_t kSwFlowPacePeer = 0x01;  // send XOFF/XON for the receive side
constexpr uint8_t kSwFlowObeyPeer = 0x02;  // stop sending on the peer's XOFF

// txHeld values.
constexpr uint8_t kTxNotHeld = 0;
constexpr uint8_t kTxHeldByLines = 1;
constexpr uint8_t kTxHeldByXoff = 2;

// Receive flow lines (hwRxLines, hwRxLevels): the modem control bits they name.
constexpr uint8_t kRxLineDtr = 0x01;
constexpr uint8_t kRxLineRts = 0x02;

// One open port, allocated on the heap by comOpen. The interrupt handler and
// the main line share it; see the driver for who may change what when.
struct ComPort {
  uint16_t base = 0;
  uint16_t options = 0;
  uint16_t rxSize = 0;
  uint16_t rxCount = 0;
  uint16_t txSize = 0;
  uint16_t txCount = 0;
  uint16_t rxLost = 0;
  uint16_t swStopAt = 0;
  uint16_t swResumeAt = 0;
  uint16_t hwStopAt = 0;
  uint16_t hwResumeAt = 0;
  uint32_t speed = 0;
  uint8_t* rxBuffer = nullptr;
  uint8_t* rxHead = nullptr;
  uint8_t* rxTail = nullptr;
  uint8_t* rxEnd = nullptr;
  uint8_t* txBuffer = nullptr;
  uint8_t* txHead = nullptr;
  uint8_t* txTail = nullptr;
  uint8_t* txEnd = nullptr;
  uint8_t comIndex = 0;
  uint8_t vector = 0;
  uint8_t irq = 0;
  uint8_t ierValue = 0;
  uint8_t tableSlot = 0;
  uint8_t isrSlot = 0;
  uint8_t modemStatus = 0;
  uint8_t mcrShadow = 0;
  uint8_t lineErrors = 0;
  uint8_t lcrShadow = 0;
  uint8_t swFlow = 0;
  uint8_t xoffReceived = 0;
  uint8_t xoffSent = 0;
  uint8_t xonChar = 0;
  uint8_t xoffChar = 0;
  uint8_t breakSeen = 0;
  uint8_t txIdle = 0;
  uint8_t buffered = 0;
  uint8_t thrArmed = 0;
  uint8_t is8250B = 0;
  uint8_t parity = 0;
  uint8_t dataBits = 0;
  uint8_t stopBits = 0;
  uint8_t lastRx = 0;
  uint8_t txHeld = 0;
  uint8_t hwExpect = 0;
  uint8_t hwMask = 0;
  uint8_t hwRxLevels = 0;
  uint8_t hwRxLines = 0;
  uint8_t rxHeld = 0;
  uint8_t plainCodes = 0;
  ComCloseProc closeProc = nullptr;
  ComErrorProc errorProc = nullptr;
  void* errorData = nullptr;
  ComAbortFunc abortFunc = nullptr;
  UartState saved;
};

}  // namespace lx::corvane
