// The emulated PC: memory, the CPU interrupt flag, the interrupt vector
// table, the I/O port bus, software-interrupt services, hardware interrupt
// delivery through the PIC pair, the clock and the idle wait.
//
// One thread, deterministic: pending unmasked IRQs are delivered only while
// the interrupt flag is set, and only at port accesses, service calls and
// idle waits.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "platform/coarse_clock.h"
#include "platform/cycle_counter.h"
#include "platform/regs.h"

struct pollfd;

namespace lx::pc {

class Clock;
class Pic;

// Hardware interrupt handlers and other vectors are plain functions.
using IsrHandler = void (*)();

// A device on the I/O port bus answers a range of port addresses; it is
// called with the offset of the access within its range.
// A driver's pass for one transmitted byte.
// Polled (the default): write the modem control register (mcr), read the
// modem status (and need CTS when told), read the line status (and need
// THRE), write the byte to the transmit holding register.
// Interrupt-driven: with interrupts off, enable the THRE interrupt, read the
// line status (and need THRE), write the byte; at the sti that follows, the
// chip's IRQ (irq, on the bus) is answered at once by handler, which reads
// the identification (THRE) and line status, writes IER back to ier, reads
// the identification again (nothing), ends the interrupt on the master (and
// on the slave too when slaveEoi) and may write ier to IER once more.
struct TransmitPass {
  uint8_t mcr = 0;
  bool needsCts = false;
  bool interruptDriven = false;
  uint8_t ier = 0;
  int irq = 0;
  bool slaveEoi = false;
  IsrHandler handler = nullptr;
};

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t portRead(uint16_t offset) = 0;
  virtual void portWrite(uint16_t offset, uint8_t value) = 0;
  // Sends bytes as that many TransmitPasses at the device's base would, as
  // long as each pass leaves the device as it found it but for the byte
  // gone to the line: a pass that raises no interrupt and changes no
  // register needs no port accesses of its own. Returns how many were sent;
  // the first byte not sent is left for a real pass. A device that cannot
  // tell sends none.
  virtual size_t transmitRun(const uint8_t* bytes, size_t count, const TransmitPass& pass) {
    (void)bytes;
    (void)count;
    (void)pass;
    return 0;
  }
};

// No source of a machine is due before dueNs (coarse host time): a
// lower bound of their quiet deadlines, so that a service point with
// nothing due compares once instead of asking each source. A wake lowers
// it at once; the machine raises it after serving, and `woken` tells it
// that a wake came meanwhile.
struct SourcesDue {
  std::atomic<int64_t> dueNs{0};
  std::atomic<bool> woken{false};
  static_assert(std::atomic<int64_t>::is_always_lock_free, "stored in a signal handler");
  static_assert(std::atomic<bool>::is_always_lock_free, "stored in a signal handler");

  void wake() {
    woken.store(true, std::memory_order_relaxed);
    dueNs.store(0, std::memory_order_relaxed);
  }
};

// Something the idle wait sleeps on (a link's descriptor, the keyboard).
class IdleSource {
 public:
  // A quiet source is served again only once it is woken.
  static constexpr int64_t kQuietForever = std::numeric_limits<int64_t>::max();

  virtual ~IdleSource() = default;
  // Adds the descriptors to wait on; may add none.
  virtual void addPollFds(std::vector<pollfd>& fds) = 0;
  // Called after every wait (and at every service point) to move bytes,
  // unless the source said it has nothing due yet (quietUntil).
  virtual void service() = 0;
  // True when the source has work that must not wait for a descriptor
  // (bytes held back, a timer of its own); the idle wait then does not sleep.
  virtual bool busy() const { return false; }

  // Whether a service point at `nowNs` (Machine::servicePointNs) serves the
  // source. Inline: it runs for every source at every service point.
  bool serviceDue(int64_t nowNs) const {
    return nowNs >= quietUntilNs_.load(std::memory_order_relaxed);
  }
  // Due at the next service point again. Safe in a signal handler.
  void wake() {
    quietUntilNs_.store(0, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (SourcesDue* due = machineDue_.load(std::memory_order_relaxed)) due->wake();
  }
  int64_t quietUntilNs() const { return quietUntilNs_.load(std::memory_order_relaxed); }

 protected:
  // Nothing is due before the coarse host time `ns` (kQuietForever: until
  // woken), so service points until then need not call service(). A source
  // says so before it looks for work, so that a wake that comes while it
  // looks is kept.
  void quietUntil(int64_t ns) {
    quietUntilNs_.store(ns, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }

 private:
  friend class Machine;
  // 0 (the default): served at every point.
  std::atomic<int64_t> quietUntilNs_{0};
  // The machine's bound, while the source is one of its sources.
  std::atomic<SourcesDue*> machineDue_{nullptr};
};

// Told before the memory changes by a path that is not its own: a poke, or
// a pointer from memory(), through which it may change at any time after.
class MemoryWatch {
 public:
  virtual ~MemoryWatch() = default;
  virtual void beforePoke() = 0;
  virtual void pointerHandedOut() = 0;
};

// A software-interrupt service (BIOS, FOSSIL).
using Service = std::function<void(Regs&)>;

class ServiceRun;
// A service's own way of making a run of calls (Machine::int86Each): each
// call of the run as int86 would make it, with run.point() before it and
// run.delivered() after it. Returns how many calls it made: fewer than
// asked (none, for a run it does not serve) leaves the rest to the machine.
using RunService =
    std::function<size_t(ServiceRun& run, Regs& regs, const uint8_t* bytes, size_t count)>;

class Machine {
 public:
  static constexpr uint32_t kMemorySize = 0x100000;
  static constexpr uint16_t kUnclaimedPortValue = 0xFF;

  explicit Machine(std::unique_ptr<Clock> clock);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Memory (1 MiB, real mode).
  uint8_t peek8(uint16_t segment, uint16_t offset) const;
  uint16_t peek16(uint16_t segment, uint16_t offset) const;
  uint32_t peek32(uint16_t segment, uint16_t offset) const;
  void poke8(uint16_t segment, uint16_t offset, uint8_t value);
  void poke16(uint16_t segment, uint16_t offset, uint16_t value);
  void poke32(uint16_t segment, uint16_t offset, uint32_t value);
  uint8_t* memory(uint16_t segment, uint16_t offset);
  // One watch at a time (the video adapter's); nullptr for none.
  void setMemoryWatch(MemoryWatch* watch) { memoryWatch_ = watch; }

  // CPU interrupt flag. sti() delivers what became deliverable.
  void cli();
  void sti();
  bool interruptFlag() const { return interruptFlag_; }

  // Interrupt vector table (256 entries).
  IsrHandler getVector(uint8_t vector) const;
  void setVector(uint8_t vector, IsrHandler handler);

  // I/O port bus. Ports no device claims read FFh and ignore writes.
  void attachPorts(uint16_t first, uint16_t count, PortDevice* device);
  void detachPorts(PortDevice* device);
  uint8_t in8(uint16_t port);
  void out8(uint16_t port, uint8_t value);
  // PortDevice::transmitRun of the device at a base port, while the
  // interrupt flag is set and nothing is waiting for delivery (a pass's
  // port accesses and sti would deliver nothing either). For an
  // interrupt-driven pass the PIC must also answer the pass's IRQ at once
  // with its handler and be left as it was by the handler's end of
  // interrupt; the run then counts as the interrupts it stands for.
  size_t transmitRun(uint16_t base, const uint8_t* bytes, size_t count, const TransmitPass& pass);

  // Software interrupts: a service call is also a delivery point. A
  // service set without a run form (a program hooking the vector) takes
  // the vector's runs too, one int86 per byte.
  void setService(uint8_t vector, Service service, RunService runForm = {});
  bool hasService(uint8_t vector) const;
  void int86(uint8_t vector, Regs& regs);
  // A run of calls that differ only in AL: for each byte in turn, int86
  // with regs as given but AL = the byte. regs is left as the last call
  // left it (as given when count is 0). The vector's run form makes the
  // calls where it has one.
  void int86Each(uint8_t vector, Regs& regs, const uint8_t* bytes, size_t count);

  // Hardware interrupts. Devices raise and lower their line; the PIC latches
  // the edge. deliverPending() runs every deliverable handler now.
  Pic& pic();
  void setIrqLine(int irq, bool level);
  // Inline: it runs at every port access, and nearly always finds nothing.
  void deliverPending() {
    if (interruptFlag_ && *picOutput_) deliverRaised();
  }

  // Every place the program "waits" calls servicePoint (cheap, no sleep) or
  // idle (sleeps at most one tick on the idle sources when nothing is busy).
  void addIdleSource(IdleSource* source);
  void removeIdleSource(IdleSource* source);
  // Inline: a point with nothing due is one clock read, two compares and
  // the interrupt check.
  void servicePoint() {
    if (nearATick_) {
      servicePointNearATick();
      return;
    }
    const int64_t now = serveDueSources();
    if (now >= ticksQuietUntilNs_) syncTicksIfDue(readPrecise());
    deliverPending();
  }
  void idle();
  // Something came in (bytes from a link, a key) or an interrupt ran: the
  // program has something new to look at, so the next idle wait does not
  // sleep before it has looked.
  void noteInput() { inputNoted_ = true; }
  bool inputNoted() const { return inputNoted_; }
  // The coarse host time (coarseNowNs) read once at the start of the
  // service point in progress, for its sources' intervals.
  int64_t servicePointNs() const { return servicePointNs_; }

  Clock& clock();
  // The host clocks the tick count is kept by: the precise one and the
  // cycle counter that may stand in for it (nullptr: none). For tests; a
  // machine starts with hostMonotonicNs and steadyCycleReader().
  void setHostReaders(PreciseReader precise, CycleReader cycles);
  // The coarse clock the points of a run read (coarseNowNs); for tests.
  using CoarseReader = int64_t (*)();
  void setRunCoarseReader(CoarseReader coarse) { runCoarseNs_ = coarse; }

  // Components (DOS, video, keyboard, UARTs, links, ...) belong to the
  // machine and go with it; each kind is found by its type. Components are
  // destroyed in the reverse order of their adding.
  // Drivers look their state up on every call, so a kind's place is a
  // number fixed once per program and the lookup is an array index.
  template <class T>
  T& addComponent(std::unique_ptr<T> component) {
    T& ref = *component;
    const size_t slot = componentSlot<T>();
    if (slot >= componentSlots_.size()) componentSlots_.resize(slot + 1, nullptr);
    componentSlots_[slot] = component.get();
    components_.push_back(std::shared_ptr<void>(std::move(component)));
    return ref;
  }
  template <class T>
  T* findComponent() const {
    const size_t slot = componentSlot<T>();
    return slot < componentSlots_.size() ? static_cast<T*>(componentSlots_[slot]) : nullptr;
  }

  // BIOS tick counter, also stored at 0040:006C; advances with the clock and
  // goes back to 0 at midnight.
  uint32_t biosTicks();

 private:
  static size_t nextComponentSlot();
  template <class T>
  static size_t componentSlot() {
    static const size_t slot = nextComponentSlot();
    return slot;
  }

  struct PortRange {
    uint16_t first;
    uint16_t count;
    PortDevice* device;
  };
  PortDevice* deviceAt(uint16_t port, uint16_t& offset) const;
  void rebuildPortMap();
  void syncTicks();
  void storeTicks(uint32_t ticks);
  // Reads the coarse clock for the point and serves the sources if any is
  // due; returns the reading.
  int64_t serveDueSources() {
    const int64_t now = coarseNowNs();
    servicePointNs_ = now;
    if (now >= sourcesDue_.dueNs.load(std::memory_order_relaxed)) serveSources();
    return now;
  }
  void servicePointNearATick();
  // A point near a move that the cycle counter could not settle.
  void servicePointByPreciseClock();
  // The point of a run near a move (ServiceRun::point).
  void runPointNearATick(ServiceRun& run);
  BracketedReading readPrecise() const;
  void syncTicksIfDue(const BracketedReading& reading);
  void keepSourcesBeingServed();
  void serveSources();
  void serve(IdleSource& source) {
    if (source.serviceDue(servicePointNs_)) source.service();
  }
  void deliverRaised();
  bool handlerAnswersAtOnce(const TransmitPass& pass) const;

  std::vector<uint8_t> memory_;
  MemoryWatch* memoryWatch_ = nullptr;
  bool interruptFlag_ = true;
  IsrHandler vectors_[256] = {};
  std::vector<PortRange> ports_;
  // For every port address, 1 + the index of the range that claims it (0:
  // none), so an access costs one lookup however many devices there are.
  std::vector<uint16_t> portMap_;
  std::vector<Service> services_;
  std::vector<RunService> runForms_;
  // Counts every setService, so that a run sees its vector hooked meanwhile.
  uint64_t serviceChanges_ = 0;
  std::unique_ptr<Pic> pic_;
  const bool* picOutput_ = nullptr;  // the PIC's INT pin, read without a call
  std::unique_ptr<Clock> clock_;
  std::vector<IdleSource*> idleSources_;
  // Service points under way (a source's service may reach another), and
  // the lists they read that a change meanwhile replaced.
  int servingDepth_ = 0;
  std::vector<std::vector<IdleSource*>> servedSources_;
  SourcesDue sourcesDue_;
  int deliveryDepth_ = 0;
  bool inputNoted_ = false;
  int64_t ticksQuietUntilNs_ = 0;  // coarse host time before which no tick is due
  // Past it, until the count has moved: only the precise clock can tell.
  bool nearATick_ = false;
  // Precise host time before which the count cannot move (kTickDueNow:
  // work it out again at the next point).
  static constexpr int64_t kTickDueNow = std::numeric_limits<int64_t>::min();
  int64_t tickDueNs_ = kTickDueNow;
  PreciseReader preciseNs_ = &hostMonotonicNs;
  CycleReader cycles_ = steadyCycleReader();
  CoarseReader runCoarseNs_ = &coarseNowNs;
  // Near a move, the counter value before which it surely has not come.
  CycleDeadline tickDeadline_;
  int64_t servicePointNs_ = 0;
  std::vector<void*> componentSlots_;
  std::vector<std::shared_ptr<void>> components_;

  friend class ServiceRun;
};

// The service points of one run of calls (Machine::int86Each), made by the
// vector's run form: point() before each call, delivered() after it. Each
// is the point int86 makes, but for the host time it decides on: a coarse
// clock reading (is a source due, may the tick count move) and, near a
// move of the count, a cycle counter reading serve for up to
// kPointsPerHostReading consecutive points. Those points follow each other
// within a few hundred nanoseconds, the coarse clock moves in steps of
// milliseconds and the counter's bound keeps tens of microseconds back, so
// a reused reading decides as a fresh one would. The first point of a run
// reads afresh, and so does the point after anything that may take longer:
// sources served, an interrupt delivered, the tick count worked out, or a
// call that waited (readAfresh). A wake still counts at the next point: it
// lowers the bound the reading is compared with.
class ServiceRun {
 public:
  static constexpr int kPointsPerHostReading = 8;

  // The point before the next call. False when the vector has been given
  // another service meanwhile (an interrupt handler hooked it): the run
  // form then makes no more calls, and the machine makes this one and the
  // rest through the vector's service.
  bool point() {
    Machine& m = machine_;
    if (m.nearATick_) {
      m.runPointNearATick(*this);
    } else {
      const int64_t now = coarseNs();
      serveDueSources(now);
      if (now >= m.ticksQuietUntilNs_) {
        m.syncTicksIfDue(m.readPrecise());
        readAfresh();
      }
      deliverPending();
    }
    pointMade_ = true;
    return m.serviceChanges_ == serviceChanges_;
  }
  // The delivery after a call.
  void delivered() {
    pointMade_ = false;
    deliverPending();
  }
  // The call took long (it waited): the next point reads the clocks.
  void readAfresh() {
    coarseUses_ = 0;
    cycleUses_ = 0;
  }

 private:
  friend class Machine;
  explicit ServiceRun(Machine& machine)
      : machine_(machine), serviceChanges_(machine.serviceChanges_) {}
  int64_t coarseNs() {
    if (coarseUses_ == 0) {
      coarseNs_ = machine_.runCoarseNs_();
      coarseUses_ = kPointsPerHostReading;
    }
    --coarseUses_;
    return coarseNs_;
  }
  uint64_t cycles(CycleReader read) {
    if (cycleUses_ == 0) {
      cycles_ = read();
      cycleUses_ = kPointsPerHostReading;
    }
    --cycleUses_;
    return cycles_;
  }
  void deliverPending() {
    Machine& m = machine_;
    if (m.interruptFlag_ && *m.picOutput_) {
      m.deliverRaised();
      readAfresh();
    }
  }
  void serveDueSources(int64_t now) {
    Machine& m = machine_;
    m.servicePointNs_ = now;
    if (now >= m.sourcesDue_.dueNs.load(std::memory_order_relaxed)) {
      m.serveSources();
      readAfresh();
    }
  }

  Machine& machine_;
  uint64_t serviceChanges_;
  // A point was made whose call has not been (the run form stopped there).
  bool pointMade_ = false;
  int64_t coarseNs_ = 0;
  int coarseUses_ = 0;
  uint64_t cycles_ = 0;
  int cycleUses_ = 0;
};

// Saves the interrupt flag, clears it, and restores it when it goes.
class InterruptGuard {
 public:
  explicit InterruptGuard(Machine& m);
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  Machine& machine_;
  bool saved_;
};

// The machine the DOS/BIOS-style functions reach. Set by the program's
// start-up or by a test; there is no default.
Machine& machine();
void setCurrentMachine(Machine* m);
bool hasMachine();

}  // namespace lx::pc
