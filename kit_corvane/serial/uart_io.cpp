// The main line's side of the rings: reading, peeking, queueing, purging.
#include <algorithm>

#include "kit_corvane/serial/com_status.h"
#include "kit_corvane/serial/uart_driver.h"
#include "kit_corvane/serial/uart_internal.h"

namespace lx::corvane {

using namespace pc::uart;
using detail::advance;
using detail::startCall;

namespace {

constexpr uint8_t kNoByte = 0xFF;
constexpr uint8_t kLineErrorBits = kLsrOverrun | kLsrParityError | kLsrFramingError;

// The line error that came with or before the byte just taken, in order of
// precedence, then a receive overflow; each is reported once.
uint16_t takeReceiveError(ComPort& p) {
  uint16_t status = kComOk;
  if (p.lineErrors & kLsrOverrun) {
    status = kComOverrun;
  } else if (p.lineErrors & kLsrParityError) {
    status = kComParityError;
  } else if (p.lineErrors & kLsrFramingError) {
    status = kComFramingError;
  }
  if (status != kComOk) p.lineErrors &= static_cast<uint8_t>(~kLineErrorBits);
  if (status == kComOk && p.rxLost > 0) {
    status = kComBufferFull;
    p.rxLost = 0;
  }
  return status;
}

// Raises again the lines that receive flow control lowered, once the ring
// has drained below the resume level.
void releaseReceiveLines(ComPort& p) {
  pc::InterruptGuard noInterrupts(pc::machine());
  if (p.hwRxLines != 0 && p.rxHeld && p.rxCount < p.hwResumeAt) {
    p.mcrShadow ^= p.hwRxLines;
    detail::writeModemControl(p);
    p.rxHeld = 0;
  }
}

void noByte(ComPort* port, uint8_t& c) {
  c = kNoByte;
  comReportError(port, reported(kComNothingToRead));
  setComStatus(kComNothingToRead);
}

// A line of receive flow control back at its configured level; a line
// that flow control does not own keeps its present state.
bool restoredLevel(const ComPort& p, uint8_t line, uint8_t mcrBit) {
  if (p.hwRxLines & line) return (p.hwRxLevels & line) != 0;
  return (p.mcrShadow & mcrBit) != 0;
}

}  // namespace

void comRead(ComPort* port, uint8_t& c) {
  if (!startCall(port)) {
    c = kNoByte;
    return;
  }
  ComPort& p = *port;
  if (p.rxCount == 0) {
    noByte(port, c);
    return;
  }
  c = *p.rxTail;
  advance(p.rxTail, p.rxBuffer, p.rxEnd);
  --p.rxCount;  // no port access lies between the handler's view and this
  uint16_t status = takeReceiveError(p);
  if (status != kComOk) comReportError(port, reported(status));
  releaseReceiveLines(p);
  if (p.swFlow != 0 && p.xoffSent && p.rxCount < p.swResumeAt) {
    p.xoffSent = 0;
    comTxByte(p, p.xonChar);
  }
}

void comPeek(ComPort* port, uint8_t& c, uint16_t n) {
  if (!startCall(port)) {
    c = kNoByte;
    return;
  }
  ComPort& p = *port;
  if (p.rxCount < n) {
    noByte(port, c);
  } else if (n == 0 || n > p.rxSize) {
    comReportError(port, kComBadArgument);
  } else {
    size_t offset = static_cast<size_t>(p.rxTail - p.rxBuffer) + n - 1;
    c = p.rxBuffer[offset % p.rxSize];
  }
}

void comWrite(ComPort* port, uint8_t c) {
  if (!startCall(port)) return;
  ComPort& p = *port;
  bool sent = false;
  if (p.buffered) {
    pc::InterruptGuard noInterrupts(pc::machine());
    if (p.txCount < p.txSize) {
      *p.txHead = c;
      ++p.txCount;
      advance(p.txHead, p.txBuffer, p.txEnd);
      comTxKick(port);
      sent = true;
    }
  } else if (chip::readReg(p.base, kLsr) & kLsrThre) {
    chip::writeReg(p.base, kThr, c);
    sent = true;
  }
  if (!sent) comReportError(port, reported(kComBufferFull));
}

void comTxKick(ComPort* port) {
  if (!startCall(port)) return;
  pc::InterruptGuard noInterrupts(pc::machine());
  // An empty ring has nothing to start; sending from it would send a stale
  // byte and wrap the count.
  if (port->txIdle && port->txCount > 0) comTxNext(*port);
}

namespace {

// The handler at this port's vector ends on this port: the entry of its slot
// finds it there.
pc::IsrHandler ownHandler(const SerialState& s, const ComPort& p) {
  return s.portTable[p.isrSlot] == &p ? s.isrEntry[p.isrSlot] : nullptr;
}

// As the handler leaves a port between two bytes of an empty ring: the
// transmitter idle and disarmed, and nothing holding the next byte back.
bool ringPassIsFixedPoint(const ComPort& p) {
  const bool idle = p.buffered && p.txCount == 0 && p.txIdle && !p.thrArmed;
  const bool linesAllow = ((p.modemStatus ^ p.hwExpect) & p.hwMask) == 0;
  const bool peerAllows = !((p.swFlow & kSwFlowObeyPeer) && p.xoffReceived);
  return idle && p.txHeld == kTxNotHeld && linesAllow && peerAllows;
}

// Each byte of a run put into the ring from the head on, as the passes put
// them one by one: where a run is longer than the ring, the last ring-full
// is what stays.
void copyThroughRing(ComPort& p, const uint8_t* bytes, size_t count) {
  const auto size = static_cast<size_t>(p.txEnd - p.txBuffer);
  const auto head = static_cast<size_t>(p.txHead - p.txBuffer);
  const size_t skipped = count > size ? count - size : 0;
  const size_t at = (head + skipped) % size;
  const size_t kept = count - skipped;
  const size_t first = std::min(kept, size - at);
  std::copy_n(bytes + skipped, first, p.txBuffer + at);
  std::copy_n(bytes + skipped + first, kept - first, p.txBuffer);
  p.txHead = p.txBuffer + (head + count) % size;
}

// What the passes of a run leave in the driver: the bytes went through the
// ring, and the handler's line status read noted an empty transmitter.
void recordRun(SerialState& s, ComPort& p, const uint8_t* bytes, size_t count) {
  copyThroughRing(p, bytes, count);
  p.txTail = p.txHead;
  detail::noteLineStatus(p, kLsrThre | kLsrTemt);
  s.comStatus = kComOk;
}

}  // namespace

size_t comWriteRun(ComPort& p, const uint8_t* bytes, size_t count) {
  if (count == 0 || !ringPassIsFixedPoint(p)) return 0;
  pc::TransmitPass pass;
  pass.interruptDriven = true;
  pass.ier = p.ierValue;
  pass.irq = p.irq;
  pass.slaveEoi = (p.options & kOptSlavePic) != 0;
  SerialState& s = serialState();
  pass.handler = ownHandler(s, p);
  if (!pass.handler) return 0;
  const size_t sent = pc::machine().transmitRun(p.base, bytes, count, pass);
  if (sent > 0) recordRun(s, p, bytes, sent);
  return sent;
}

bool comRxReady(ComPort* port) {
  return startCall(port) && port->rxCount > 0;
}

bool comTxReady(ComPort* port) {
  if (!startCall(port)) return false;
  if (port->buffered) return port->txCount < port->txSize;
  return (chip::readReg(port->base, kLsr) & kLsrThre) != 0;
}

void comCounts(ComPort* port, uint16_t& rxFree, uint16_t& txFree, uint16_t& rxUsed,
               uint16_t& txUsed) {
  if (!startCall(port)) return;
  pc::InterruptGuard noInterrupts(pc::machine());
  rxUsed = port->rxCount;
  txUsed = port->txCount;
  rxFree = static_cast<uint16_t>(port->rxSize - rxUsed);
  txFree = static_cast<uint16_t>(port->txSize - txUsed);
}

void comPurge(ComPort* port, bool rx, bool tx) {
  if (!startCall(port)) return;
  ComPort& p = *port;
  if (rx) {
    bool wasHeld = false;
    {
      pc::InterruptGuard noInterrupts(pc::machine());
      p.rxTail = p.rxHead;
      p.rxCount = 0;
      wasHeld = p.rxHeld != 0;
      p.rxHeld = 0;
    }
    if (wasHeld) {
      comSetModem(port, restoredLevel(p, kRxLineDtr, kMcrDtr),
                  restoredLevel(p, kRxLineRts, kMcrRts));
    }
    if (p.swFlow != 0 && p.xoffSent) {
      p.xoffSent = 0;
      comWrite(port, p.xonChar);
    }
  }
  if (tx) {
    pc::InterruptGuard noInterrupts(pc::machine());
    p.txTail = p.txHead;
    p.txCount = 0;
  }
}

}  // namespace lx::corvane
