// The interrupt handler and the transmitter steps it shares with the main
// line. The handler runs with interrupts off from entry to return.
#include "kit_corvane/serial/uart_driver.h"
#include "kit_corvane/serial/uart_internal.h"
#include "platform/bios_data.h"

namespace lx::corvane {

using namespace pc::uart;
using chip::readReg;
using chip::writeReg;
using detail::advance;
using detail::noteLineStatus;

namespace {

// Interrupt identification bits 2..1: what is pending.
constexpr uint8_t kIirCauseMask = 0x06;
constexpr uint8_t kCauseLineStatus = 0x06;
constexpr uint8_t kCauseRxData = 0x04;
constexpr uint8_t kCauseThre = 0x02;
constexpr uint8_t kCauseModemStatus = 0x00;

void receiveFlowStop(ComPort& p) {
  if ((p.swFlow & kSwFlowPacePeer) && p.rxCount >= p.swStopAt && !p.xoffSent) {
    p.xoffSent = 1;
    comTxByte(p, p.xoffChar);
  }
  if (p.hwRxLines != 0 && p.rxCount >= p.hwStopAt && !p.rxHeld) {
    p.mcrShadow ^= p.hwRxLines;  // lowers the raised lines
    p.rxHeld = 1;
    detail::writeModemControl(p);
  }
}

// The peer's XON/XOFF when sending obeys it; true when c was one of them
// (such a byte is not stored).
bool takeFlowChar(ComPort& p, uint8_t c) {
  if (!(p.swFlow & kSwFlowObeyPeer)) return false;
  if (c == p.xoffChar) {
    p.xoffReceived = 1;
    return true;
  }
  if (c == p.xonChar) {
    p.xoffReceived = 0;
    if (p.txCount > 0) comTxNext(p);
    return true;
  }
  return false;
}

// Stores c; false when the ring is full and c is lost.
bool storeReceived(ComPort& p, uint8_t c) {
  if (p.rxCount >= p.rxSize) {
    ++p.rxLost;
    return false;
  }
  *p.rxHead = c;
  ++p.rxCount;
  advance(p.rxHead, p.rxBuffer, p.rxEnd);
  return true;
}

bool moreInFifo(ComPort& p) {
  uint8_t lsr = readReg(p.base, kLsr);
  noteLineStatus(p, lsr);
  return (lsr & kLsrDataReady) != 0;
}

// Takes the received byte and, with the FIFO on, every byte waiting behind
// it. A byte lost to a full ring ends the pass; the handler then looks at
// the identification register again.
void receive(ComPort& p, uint8_t iir) {
  bool fifoOn = (iir & kIirFifoMask) != 0;
  do {
    uint8_t c = readReg(p.base, kRbr);
    p.lastRx = c;
    if (!takeFlowChar(p, c)) {
      receiveFlowStop(p);
      if (!storeReceived(p, c)) return;
    }
  } while (fifoOn && moreInFifo(p));
}

void transmitterEmpty(ComPort& p) {
  p.txIdle = 1;
  noteLineStatus(p, readReg(p.base, kLsr));
  if (p.txCount > 0 && p.txHeld == kTxNotHeld) {
    comTxNext(p);
  } else {
    writeReg(p.base, kIer, p.ierValue);
    p.thrArmed = 0;
  }
}

void modemStatusChanged(ComPort& p) {
  p.modemStatus =
      static_cast<uint8_t>(readReg(p.base, kMsr) | (p.modemStatus & detail::kMsrKeptDeltas));
  if (p.txCount > 0) comTxNext(p);  // sending may resume
}

void dispatch(ComPort& p, uint8_t iir) {
  switch (iir & kIirCauseMask) {
    case kCauseLineStatus:
      noteLineStatus(p, readReg(p.base, kLsr));
      break;
    case kCauseRxData:
      receive(p, iir);
      break;
    case kCauseThre:
      transmitterEmpty(p);
      break;
    case kCauseModemStatus:
      modemStatusChanged(p);
      break;
  }
}

void acknowledge(ComPort& p) {
  pc::Machine& m = pc::machine();
  if (p.options & kOptSlavePic) m.out8(pc::kPicSlaveCommand, pc::kPicEoi);
  m.out8(pc::kPicMasterCommand, pc::kPicEoi);
  // Toggling the interrupt enable makes the chip raise its line afresh for
  // anything still pending; the 8250B does not need it.
  if (!p.is8250B) {
    uint8_t ier = readReg(p.base, kIer);
    writeReg(p.base, kIer, 0);
    writeReg(p.base, kIer, ier);
  }
}

}  // namespace

void comIsr(ComPort& p) {
  for (uint8_t iir = readReg(p.base, kIir); !(iir & kIirNoInterrupt); iir = readReg(p.base, kIir)) {
    dispatch(p, iir);
  }
  acknowledge(p);
}

void comTxNext(ComPort& p) {
  if ((p.modemStatus ^ p.hwExpect) & p.hwMask) {
    p.txHeld = kTxHeldByLines;
    return;
  }
  if ((p.swFlow & kSwFlowObeyPeer) && p.xoffReceived) {
    p.txHeld = kTxHeldByXoff;
    return;
  }
  writeReg(p.base, kIer, detail::kIerSending);
  p.thrArmed = 1;
  comTxByte(p, *p.txTail);
  p.txHeld = kTxNotHeld;
  --p.txCount;
  advance(p.txTail, p.txBuffer, p.txEnd);
}

void comTxByte(ComPort& p, uint8_t c) {
  if (p.thrArmed) p.txIdle = 0;
  // The wait holds no lock, but the last look at the holding register and
  // the write go together: the handler must not fill it in between.
  pc::Machine& m = pc::machine();
  for (;;) {
    {
      pc::InterruptGuard noInterrupts(m);
      uint8_t lsr = readReg(p.base, kLsr);
      noteLineStatus(p, lsr & kLsrErrorMask);
      if (lsr & kLsrThre) {
        writeReg(p.base, kThr, c);
        return;
      }
    }
    m.idle();
  }
}

}  // namespace lx::corvane
