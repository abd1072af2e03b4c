// The two cascaded 8259 interrupt controllers of an AT: master at 20h/21h
// (IRQ 0..7, vectors 08h..0Fh), slave at A0h/A1h (IRQ 8..15, vectors
// 70h..77h) cascaded on master IRQ 2. Edge-triggered: a rising line latches
// a request, which waits (even while masked) until it is acknowledged.
#pragma once
#include <cstdint>

#include "platform/machine.h"

namespace lx::pc {

class Pic {
 public:
  static constexpr int kNoIrq = -1;
  static constexpr int kIrqCount = 16;
  static constexpr int kCascadeIrq = 2;

  explicit Pic(Machine& machine);
  ~Pic();
  Pic(const Pic&) = delete;
  Pic& operator=(const Pic&) = delete;

  // A device's interrupt line; a rising edge latches the request.
  void setLine(int irq, bool level);
  // The IRQ the CPU would be interrupted with now, or kNoIrq.
  int pendingIrq() const;
  // Acknowledges the pending IRQ (moves it in service) and returns it with
  // its vector; kNoIrq when nothing is pending.
  int acknowledge(uint8_t& vector);
  void reset();

  uint8_t masterMask() const;
  uint8_t slaveMask() const;
  uint8_t inService(bool slave) const;
  uint8_t requests(bool slave) const;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace lx::pc
