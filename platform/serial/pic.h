// The two cascaded 8259 interrupt controllers of an AT: master at 20h/21h
// (IRQ 0..7, vectors 08h..0Fh), slave at A0h/A1h (IRQ 8..15, vectors
// 70h..77h) cascaded on master IRQ 2. Edge-triggered: a rising line latches
// a request, which waits (even while masked) until it is acknowledged or the
// line drops again.
//
// Fixed priority, IRQ 0 highest; the slave's IRQs take the master's IRQ 2
// place. The controller's interrupt output, once raised, stays raised until
// the CPU acknowledges it: a request that went away in between (line dropped,
// masked) is then answered as the spurious IRQ 7 (or 15 from the slave),
// which sets no in-service bit, as the chip does.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/machine.h"

namespace lx::pc {

enum class PicUnit { Master, Slave };

class Pic {
 public:
  static constexpr int kNoIrq = -1;
  static constexpr int kIrqCount = 16;
  static constexpr int kCascadeIrq = 2;
  static constexpr int kSpuriousMasterIrq = 7;
  static constexpr int kSpuriousSlaveIrq = 15;
  // What a PC BIOS leaves after its start: timer, keyboard and the cascade
  // open on the master, everything on the slave closed; a driver opens the
  // line it uses.
  static constexpr uint8_t kBiosMasterMask = 0xF8;
  static constexpr uint8_t kBiosSlaveMask = 0xFF;

  explicit Pic(Machine& machine);
  ~Pic();
  Pic(const Pic&) = delete;
  Pic& operator=(const Pic&) = delete;

  // A device's interrupt line; a rising edge latches the request. IRQ 2 is
  // the cascade input, so a device on the bus's IRQ 2 arrives as IRQ 9, as
  // an AT wires it.
  void setLine(int irq, bool level);
  // The controller's INT pin to the CPU: while it is low, acknowledge()
  // finds nothing. The reference stays valid as long as the Pic.
  const bool& outputLine() const;
  // The IRQ the CPU would be interrupted with now, or kNoIrq.
  int pendingIrq() const;
  // Acknowledges the pending IRQ (moves it in service) and returns it with
  // its vector; kNoIrq when nothing is pending.
  int acknowledge(uint8_t& vector);
  // True when a rising edge on irq (a bus IRQ, as setLine takes it) would
  // now be answered at once as irq, and its handler's end of interrupt (on
  // the master, and on the slave when slaveEoi) would leave both controllers
  // as they are: nothing requested or in service, the line low and open
  // (with the cascade for a slave IRQ). vector is the one it would run.
  bool answersAtOnce(int irq, bool slaveEoi, uint8_t& vector) const;
  // Power-on state as the BIOS leaves it: vector bases 08h/70h, the masks
  // above, nothing requested or in service.
  void reset();

  uint8_t masterMask() const;
  uint8_t slaveMask() const;
  uint8_t inService(PicUnit unit) const;
  uint8_t requests(PicUnit unit) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lx::pc
