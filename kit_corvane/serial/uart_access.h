// Register access to a UART through the machine's port bus, and the waits
// on its line status.
#pragma once
#include <cstdint>

#include "platform/machine.h"
#include "platform/serial/uart_regs.h"

namespace lx::corvane::chip {

inline uint8_t readReg(uint16_t base, uint16_t reg) {
  return pc::machine().in8(static_cast<uint16_t>(base + reg));
}

// A real chip wants a short recovery delay after every write before the
// next access; the emulated chip is ready at once, so none is spent here.
inline void writeReg(uint16_t base, uint16_t reg, uint8_t value) {
  pc::machine().out8(static_cast<uint16_t>(base + reg), value);
}

// Reads the registers whose reading clears a pending condition: line
// status, modem status, receive buffer and interrupt identification.
void clearPending(uint16_t base);

// Waits until the line status has `bit` set. The emulated transmitter moves
// while the machine runs, so a wait that finds it busy lets the machine idle
// (at most one tick, sleeping only when nothing moves) instead of spinning.
void waitLineStatus(uint16_t base, uint8_t bit);

// The same with a limit of `maxPolls` reads, between which the machine only
// services its devices; false when the bit never came.
bool waitLineStatusPolls(uint16_t base, uint8_t bit, int maxPolls);

}  // namespace lx::corvane::chip
