// Pieces the UART driver's modules share; not for the kit.
#pragma once
#include <cstdint>

#include "kit_corvane/serial/com_port.h"
#include "kit_corvane/serial/serial_state.h"
#include "kit_corvane/serial/uart_access.h"

namespace lx::corvane::detail {

// Interrupt enable values: idle (data, line status, modem status) and
// sending (those plus transmit-empty).
constexpr uint8_t kIerIdle =
    pc::uart::kIerRxData | pc::uart::kIerLineStatus | pc::uart::kIerModemStatus;
constexpr uint8_t kIerSending = kIerIdle | pc::uart::kIerThre;

// Modem status delta bits that gather until comModemBits clears them.
constexpr uint8_t kMsrKeptDeltas =
    pc::uart::kMsrDeltaCts | pc::uart::kMsrDeltaDsr | pc::uart::kMsrDeltaDcd;

// Sets comStatus to 0 for a port to work on; a nil port gets "bad argument".
bool startCall(ComPort* port);

inline void advance(uint8_t*& p, uint8_t* start, uint8_t* end) {
  if (++p == end) p = start;
}

// Gathers a line status the driver read: its bits into lineErrors, and a
// break into breakSeen, so that no read of the register loses one.
inline void noteLineStatus(ComPort& port, uint8_t lsr) {
  port.lineErrors |= lsr;
  if (lsr & pc::uart::kLsrBreak) port.breakSeen = 1;
}

// Line status into lineErrors and modem status into modemStatus (replacing
// both), then the receive and identification registers, so nothing stale
// stays pending.
void refreshStatus(ComPort& port);

inline void writeModemControl(ComPort& port) {
  chip::writeReg(port.base, pc::uart::kMcr, port.mcrShadow);
}

}  // namespace lx::corvane::detail
