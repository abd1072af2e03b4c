// Speed and framing, modem control, break, and the status procedures.
#include "kit_corvane/serial/com_status.h"
#include "kit_corvane/serial/heap.h"
#include "kit_corvane/serial/uart_driver.h"
#include "kit_corvane/serial/uart_internal.h"

namespace lx::corvane {

using namespace pc::uart;
using chip::readReg;
using chip::writeReg;
using detail::startCall;

namespace {

// Both tables are indexed by the parity value, so their order must match. The bits already sit in
// the line control field: index 2, Even, is 0x18.
constexpr uint8_t kParityBits[] = {0x00, 0x08, 0x18, 0x28, 0x38};
constexpr const char* kParityNames[] = {"None", "Odd", "Even", "Mark", "Space"};
constexpr uint8_t kMinDataBits = 5;
constexpr uint8_t kMaxDataBits = 8;
constexpr uint8_t kMinStopBits = 1;
constexpr uint8_t kMaxStopBits = 2;

// Line control parity field (bits 5..3) back to a parity value.
constexpr uint8_t kParityFieldShift = 3;
// The field's lowest bit enables parity, so fields 0, 2, 4 and 6 come back as none whatever their
// upper bits hold. Field 5, from 0x28, is mark.
constexpr uint8_t kParityFromField[8] = {kParityNone, kParityOdd,  kParityNone, kParityEven,
                                         kParityNone, kParityMark, kParityNone, kParitySpace};

// Polls of the transmitter before the divisor is read back.
constexpr int kDrainPolls = 30000;

bool framingValid(uint8_t parity, uint8_t dataBits, uint8_t stopBits) {
  return parity <= kParitySpace && dataBits >= kMinDataBits && dataBits <= kMaxDataBits &&
         stopBits >= kMinStopBits && stopBits <= kMaxStopBits;
}

// Needs values that passed framingValid, since parity indexes the table unchecked. Even parity, 7
// data bits and 1 stop bit give 0x18 | 2 = 0x1A.
uint8_t lineControlOf(uint8_t parity, uint8_t dataBits, uint8_t stopBits) {
  uint8_t value = kParityBits[parity] | static_cast<uint8_t>(dataBits - kMinDataBits);
  if (stopBits == kMaxStopBits) value |= kLcrTwoStopBits;
  return value;
}

// While DLAB is set, the chip's first two registers are the divisor latch, so an interrupt routine
// reading data there would get the divisor; hence the guard. The last write puts back the old
// framing, which comSetLine then replaces.
void writeDivisor(ComPort& p, uint16_t divisor) {
  pc::InterruptGuard noInterrupts(pc::machine());
  writeReg(p.base, kLcr, kLcrDlab);
  writeReg(p.base, kDll, static_cast<uint8_t>(divisor));
  writeReg(p.base, kDlm, static_cast<uint8_t>(divisor >> 8));
  writeReg(p.base, kLcr, p.lcrShadow);
}

}  // namespace

const char* parityName(uint8_t parity) {
  return parity <= kParitySpace ? kParityNames[parity] : kParityNames[kParityNone];
}

// Both checks come before the first line register write, so a refused speed or framing leaves the
// line as it was. Speed 0 keeps the present speed and changes only the framing.
void comSetLine(ComPort* port, uint32_t speed, uint8_t parity, uint8_t dataBits, uint8_t stopBits) {
  if (!startCall(port)) return;
  ComPort& p = *port;
  if (speed != 0 && (speed < kMinSpeed || speed > kMaxSpeed)) {
    comReportError(port, kComBadSpeed);
    return;
  }
  // The framing values index the line control tables; one outside them
  // changes nothing rather than programming a random value.
  if (!framingValid(parity, dataBits, stopBits)) {
    comReportError(port, kComBadArgument);
    return;
  }
  if (speed != 0) {
    writeDivisor(p, static_cast<uint16_t>(kBaudClock / speed));
    // This is the speed asked for. A later comGetLine from the chip replaces it with one worked
    // out from the divisor, which can differ because the division drops its remainder.
    p.speed = speed;
  }
  p.lcrShadow = lineControlOf(parity, dataBits, stopBits);
  writeReg(p.base, kLcr, p.lcrShadow);
  p.parity = parity;
  p.dataBits = dataBits;
  p.stopBits = stopBits;
  if (speed != 0) detail::refreshStatus(p);
}

void comGetLine(ComPort* port, uint32_t& speed, uint8_t& parity, uint8_t& dataBits,
                uint8_t& stopBits, bool fromChip) {
  if (!startCall(port)) return;
  ComPort& p = *port;
  if (fromChip) {
    uint8_t lineControl = 0;
    uint16_t divisor = 0;
    {
      pc::InterruptGuard noInterrupts(pc::machine());
      // Writing DLAB alone clears the word length bits, which would spoil a character still being
      // shifted out, so the transmitter has to run empty first. The poll limit keeps a stalled
      // transmitter from holding the call for good.
      chip::waitLineStatusPolls(p.base, kLsrTemt, kDrainPolls);
      lineControl = readReg(p.base, kLcr);
      writeReg(p.base, kLcr, kLcrDlab);
      divisor = readReg(p.base, kDll);
      divisor |= static_cast<uint16_t>(readReg(p.base, kDlm) << 8);
      writeReg(p.base, kLcr, lineControl);
    }
    // A divisor of 0 is treated as 1, which avoids a division by zero.
    p.speed = divisor == 0 ? kBaudClock : kBaudClock / divisor;
    p.dataBits = static_cast<uint8_t>((lineControl & kLcrWordLengthMask) + kMinDataBits);
    p.stopBits = (lineControl & kLcrTwoStopBits) ? kMaxStopBits : kMinStopBits;
    p.parity = kParityFromField[(lineControl & kLcrParityMask) >> kParityFieldShift];
  }
  speed = p.speed;
  parity = p.parity;
  dataBits = p.dataBits;
  stopBits = p.stopBits;
}

void comSetModem(ComPort* port, bool dtr, bool rts) {
  if (!startCall(port)) return;
  pc::InterruptGuard noInterrupts(pc::machine());
  // On a PC, OUT2 connects the chip's interrupt output to the controller, so it goes into every
  // value written here; without it the port would fall silent.
  port->mcrShadow = static_cast<uint8_t>(kMcrOut2 | (dtr ? kMcrDtr : 0) | (rts ? kMcrRts : 0));
  detail::writeModemControl(*port);
}

void comGetModem(ComPort* port, bool& dtr, bool& rts) {
  if (!startCall(port)) return;
  pc::InterruptGuard noInterrupts(pc::machine());
  port->mcrShadow = readReg(port->base, kMcr);
  dtr = (port->mcrShadow & kMcrDtr) != 0;
  rts = (port->mcrShadow & kMcrRts) != 0;
}

// The zero byte serves as a timer. Once it has moved into the shift register the break bit is set,
// and when the transmitter is empty the old line control returns, so the break lasts about one
// character.
void comBreak(ComPort* port) {
  if (!startCall(port)) return;
  uint16_t base = port->base;
  uint8_t lineControl = readReg(base, kLcr);
  pc::InterruptGuard noInterrupts(pc::machine());
  chip::waitLineStatus(base, kLsrThre);
  writeReg(base, kThr, 0);
  chip::waitLineStatus(base, kLsrThre);
  writeReg(base, kLcr, lineControl | kLcrBreak);
  chip::waitLineStatus(base, kLsrTemt);
  writeReg(base, kLcr, lineControl);
}

uint8_t comReadLsr(ComPort* port) {
  if (!startCall(port)) return 0;
  pc::InterruptGuard noInterrupts(pc::machine());
  // Reading this register clears the chip's error bits, so the value is kept in the record.
  port->lineErrors = readReg(port->base, kLsr);
  return port->lineErrors;
}

uint8_t comReadMsr(ComPort* port) {
  if (!startCall(port)) return 0;
  // Returns the last value stored in the record and does not touch the chip, where a read would
  // clear the change bits.
  return port->modemStatus;
}

// The code is stored first, then the error procedure gets it by reference and may change it. With
// plainCodes set, only the remainder below kComReported stays. A null port just records the code.
void comReportError(ComPort* port, uint16_t code) {
  SerialState& s = serialState();
  s.comStatus = code;
  if (!port) return;
  if (port->errorProc && port->errorProc != comDefaultErrorProc) {
    port->errorProc(port->errorData, s.comStatus);
  }
  if (port->plainCodes) s.comStatus %= kComReported;
}

}  // namespace lx::corvane
