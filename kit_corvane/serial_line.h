// The kit's serial line: the start-up's double open of the port, the
// reopening at the caller's speed, and the close that leaves the modem
// line up for the BBS.
#pragma once
#include <cstdint>

#include "kit_corvane/kit_state.h"

namespace lx::corvane {

// Receive and transmit buffer sizes of the checking open and of the open
// used for the rest of the run.
constexpr uint16_t kCheckRxBuffer = 2148;
constexpr uint16_t kCheckTxBuffer = 4096;
constexpr uint16_t kRunRxBuffer = 1000;
constexpr uint16_t kRunTxBuffer = 1000;
// Ticks the close waits for the transmit buffer to drain (about 5.5 s).
constexpr int32_t kCloseDrainTicks = 100;

// An override text of the node configuration as a number (decimal, or
// hexadecimal after "$"); 0 (keep the port table's value) when it does not
// convert or does not fit.
uint16_t overrideValue(const ShortStr& text, uint16_t highest);

// Start-up: applies the node configuration's overrides, opens the port to
// check it, raises DTR and RTS, then openPort. A port that does not open
// ends the program with the driver's code.
void openSerialLine(KitState& kit);
// Closes the port if it is open and opens it again at the caller's speed
// (nothing in local mode).
void openPort(KitState& kit);
// Waits for the transmit buffer to drain (bounded) and closes the port;
// DTR and RTS stay as they are.
void closeSerialLine(KitState& kit);

}  // namespace lx::corvane
