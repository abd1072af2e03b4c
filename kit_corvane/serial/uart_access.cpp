/*
 * Reads UART registers for their side effects and polls line status, letting the machine run
 * between reads so the awaited bit can change.
 */
#include "kit_corvane/serial/uart_access.h"

namespace lx::corvane::chip {

using namespace pc::uart;

void clearPending(uint16_t base) {
  readReg(base, kLsr);
  readReg(base, kMsr);
  readReg(base, kRbr);
  readReg(base, kIir);
}

void waitLineStatus(uint16_t base, uint8_t bit) {
  while (!(readReg(base, kLsr) & bit)) pc::machine().idle();
}

bool waitLineStatusPolls(uint16_t base, uint8_t bit, int maxPolls) {
  // With maxPolls 0 the chip is not read.
  for (int poll = 0; poll < maxPolls; ++poll) {
    if (readReg(base, kLsr) & bit) return true;
    pc::machine().servicePoint();
  }
  return false;
}

}  // namespace lx::corvane::chip
