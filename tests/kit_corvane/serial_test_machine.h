// A machine for the serial driver's tests: a manual clock, UART models on
// in-memory links, the system board, and a program end that throws.
#pragma once
#include <memory>
#include <vector>

#include "kit_corvane/serial/corvane_serial.h"
#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "platform/link/memory_link.h"
#include "platform/machine.h"
#include "platform/serial/system_board.h"
#include "platform/serial/uart.h"
#include "support/test_machine.h"

namespace lx::corvane::testing {

struct SerialTestMachine {
  enum class Board { At, Ps2 };

  explicit SerialTestMachine(Board board = Board::At,
                             int64_t startMs = pc::localMs(2024, 3, 5, 12, 0, 0)) {
    machine = test_support::currentMachineAt(startMs, clock);
    pc::installSystemBoard(*machine, board == Board::Ps2);
    test_support::throwAtProgramEnd();
  }
  ~SerialTestMachine() {
    uarts.clear();
    links.clear();
  }

  // A chip at base on irq, with its own in-memory link.
  pc::Uart& addUart(pc::UartType type, uint16_t base, int irq) {
    links.push_back(std::make_unique<pc::MemoryLink>());
    uarts.push_back(std::make_unique<pc::Uart>(*machine, type, base, irq, *links.back()));
    return *uarts.back();
  }
  pc::MemoryLink& linkOf(size_t chip = 0) { return *links[chip]; }

  // Lets the machine run until the peers' bytes have all reached the chips
  // and the handler has taken them (a chip without FIFO takes one byte per
  // service point).
  void run(int servicePoints = 4) {
    for (int guard = 0; guard < 100000 && anyPending(); ++guard) machine->servicePoint();
    for (int i = 0; i < servicePoints; ++i) machine->servicePoint();
  }

  uint8_t reg(uint16_t base, uint16_t offset) {
    pc::InterruptGuard noInterrupts(*machine);
    return machine->in8(static_cast<uint16_t>(base + offset));
  }

  pc::ManualClock* clock = nullptr;
  std::unique_ptr<pc::Machine> machine;
  std::vector<std::unique_ptr<pc::MemoryLink>> links;
  std::vector<std::unique_ptr<pc::Uart>> uarts;

 private:
  bool anyPending() const {
    for (const auto& l : links) {
      if (!l->toChip.empty()) return true;
    }
    return false;
  }
};

}  // namespace lx::corvane::testing
