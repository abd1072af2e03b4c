// XON/XOFF and hardware flow control.
#include "kit_corvane/serial/com_status.h"
#include "kit_corvane/serial/heap.h"
#include "kit_corvane/serial/uart_driver.h"
#include "kit_corvane/serial/uart_internal.h"

namespace lx::corvane {

using namespace pc::uart;
using detail::startCall;

namespace {

// Flow states reported by comHwFlowState and comSwFlowState.
constexpr uint8_t kFlowOff = 0;
constexpr uint8_t kFlowOn = 1;
constexpr uint8_t kFlowTxHeld = 2;
constexpr uint8_t kFlowRxHeld = 3;
constexpr uint8_t kFlowBothHeld = 4;

// A hold in both directions is tested first, or it would be reported as a receive hold alone.
uint8_t flowState(bool on, bool txHeld, bool rxHeld) {
  if (!on) return kFlowOff;
  if (txHeld && rxHeld) return kFlowBothHeld;
  if (rxHeld) return kFlowRxHeld;
  if (txHeld) return kFlowTxHeld;
  return kFlowOn;
}

// resumeAt is checked against stopAt, not the ring size: in a ring of 1000, stop 800 with resume
// 200 passes, stop 200 with resume 800 fails.
bool thresholdsValid(const ComPort& p, uint16_t stopAt, uint16_t resumeAt) {
  return inRange(stopAt, kMinBufferSize, p.rxSize) && inRange(resumeAt, kMinBufferSize, stopAt);
}

// Sending held by a flow rule that has just been changed or switched off
// would otherwise wait for the next write: try to start it now.
void resumeHeldSending(ComPort* port) {
  // comTxNext tests both kinds of flow control again, so a byte the other kind still blocks stays
  // held.
  if (port->txHeld != kTxNotHeld && port->txCount > 0) comTxKick(port);
}

}  // namespace

void comSetHwFlow(ComPort* port, bool enable, uint16_t stopAt, uint16_t resumeAt, uint8_t options) {
  if (!startCall(port)) return;
  ComPort& p = *port;
  if (!enable) {
    p.hwRxLines = 0;
    // With the mask 0, the line test in comTxNext passes whatever the modem inputs show, so the
    // kick below can send.
    p.hwMask = 0;
    resumeHeldSending(port);
    return;
  }
  if (options == 0) {
    comReportError(port, kComBadArgument);
    return;
  }
  if (!thresholdsValid(p, stopAt, resumeAt)) {
    comReportError(port, kComBadThresholds);
    return;
  }
  // comTxNext sends only while (modemStatus ^ hwExpect) & hwMask is 0. For DSR, CTS and CTS-low
  // together, the mask holds both inputs but expect only DSR, so sending needs DSR high and CTS
  // low.
  uint8_t expect = 0, mask = 0, levels = 0, lines = 0;
  if (options & kHwFlowDsr) {
    mask |= kMsrDsr;
    if (!(options & kHwFlowDsrLow)) expect |= kMsrDsr;
  }
  if (options & kHwFlowCts) {
    mask |= kMsrCts;
    if (!(options & kHwFlowCtsLow)) expect |= kMsrCts;
  }
  if (options & kHwFlowDtr) {
    lines |= kRxLineDtr;
    if (!(options & kHwFlowDtrLow)) levels |= kRxLineDtr;
  }
  if (options & kHwFlowRts) {
    lines |= kRxLineRts;
    if (!(options & kHwFlowRtsLow)) levels |= kRxLineRts;
  }
  {
    // The interrupt handler uses these fields together; an interrupt between two of the writes
    // would judge the lines by half-changed rules.
    pc::InterruptGuard noInterrupts(pc::machine());
    p.hwExpect = expect;
    p.hwMask = mask;
    p.hwRxLevels = levels;
    p.hwRxLines = lines;
    p.hwStopAt = stopAt;
    p.hwResumeAt = resumeAt;
  }
  resumeHeldSending(port);
}

uint8_t comHwFlowState(ComPort* port) {
  if (!startCall(port)) return kFlowOff;
  // Sending held by XOFF does not count here; comSwFlowState reports that.
  return flowState(port->hwMask != 0 || port->hwRxLines != 0, port->txHeld == kTxHeldByLines,
                   port->rxHeld != 0);
}

void comSetSwFlow(ComPort* port, bool enable, uint16_t stopAt, uint16_t resumeAt, uint8_t options) {
  if (!startCall(port)) return;
  ComPort& p = *port;
  if (!enable) {
    p.swFlow = 0;
    resumeHeldSending(port);
    return;
  }
  // The thresholds matter only when the driver paces the peer; merely obeying its XON/XOFF accepts
  // any values.
  if ((options & kSwFlowPacePeer) && !thresholdsValid(p, stopAt, resumeAt)) {
    comReportError(port, kComBadThresholds);
    return;
  }
  {
    pc::InterruptGuard noInterrupts(pc::machine());
    p.swFlow = options;
    p.swStopAt = stopAt;
    p.swResumeAt = resumeAt;
    // An XOFF received under the earlier settings is forgotten, so the kick below can restart what
    // it held.
    p.xoffReceived = 0;
    p.xoffSent = 0;
  }
  resumeHeldSending(port);
}

uint8_t comSwFlowState(ComPort* port) {
  if (!startCall(port)) return kFlowOff;
  return flowState(port->swFlow != 0, port->xoffReceived != 0, port->xoffSent != 0);
}

void comSetFlowChars(ComPort* port, uint8_t xon, uint8_t xoff, bool resume) {
  if (!startCall(port)) return;
  ComPort& p = *port;
  if (resume) {
    pc::InterruptGuard noInterrupts(pc::machine());
    if (p.xoffReceived) {
      // Cleared before the kick, or comTxNext would hold the byte again.
      p.xoffReceived = 0;
      if (p.txCount > 0) comTxKick(port);
    }
  }
  // Equal characters are ignored without an error: takeFlowChar tests for XOFF first, so XON would
  // never be recognised.
  if (xon != xoff) {
    p.xonChar = xon;
    p.xoffChar = xoff;
  }
}

}  // namespace lx::corvane
