#include "platform/machine.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <stdexcept>

#include "platform/bios_data.h"
#include "platform/clock.h"
#include "platform/serial/pic.h"

namespace lx::pc {

namespace {
Machine* currentMachine = nullptr;
constexpr int kMaxNestedDeliveries = 8;
constexpr size_t kVectorCount = 256;
}  // namespace

Machine::Machine(std::unique_ptr<Clock> clock)
    : memory_(kMemorySize, 0),
      services_(kVectorCount),
      runForms_(kVectorCount),
      clock_(std::move(clock)) {
  pic_ = std::make_unique<Pic>(*this);
  picOutput_ = &pic_->outputLine();
  syncTicks();
}

Machine::~Machine() {
  // Later components may use earlier ones while they go.
  while (!components_.empty()) components_.pop_back();
  componentSlots_.clear();
  if (currentMachine == this) currentMachine = nullptr;
}

size_t Machine::nextComponentSlot() {
  static std::atomic<size_t> next{0};
  return next++;
}

uint8_t Machine::peek8(uint16_t segment, uint16_t offset) const {
  return memory_[linearAddress(segment, offset) % kMemorySize];
}
uint16_t Machine::peek16(uint16_t segment, uint16_t offset) const {
  return static_cast<uint16_t>(peek8(segment, offset) |
                               (peek8(segment, static_cast<uint16_t>(offset + 1)) << 8));
}
uint32_t Machine::peek32(uint16_t segment, uint16_t offset) const {
  return peek16(segment, offset) |
         (static_cast<uint32_t>(peek16(segment, static_cast<uint16_t>(offset + 2))) << 16);
}
void Machine::poke8(uint16_t segment, uint16_t offset, uint8_t value) {
  if (memoryWatch_) memoryWatch_->beforePoke();
  memory_[linearAddress(segment, offset) % kMemorySize] = value;
}
void Machine::poke16(uint16_t segment, uint16_t offset, uint16_t value) {
  poke8(segment, offset, static_cast<uint8_t>(value));
  poke8(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}
void Machine::poke32(uint16_t segment, uint16_t offset, uint32_t value) {
  poke16(segment, offset, static_cast<uint16_t>(value));
  poke16(segment, static_cast<uint16_t>(offset + 2), static_cast<uint16_t>(value >> 16));
}
uint8_t* Machine::memory(uint16_t segment, uint16_t offset) {
  if (memoryWatch_) memoryWatch_->pointerHandedOut();
  return &memory_[linearAddress(segment, offset) % kMemorySize];
}

void Machine::cli() {
  interruptFlag_ = false;
}
void Machine::sti() {
  interruptFlag_ = true;
  deliverPending();
}

IsrHandler Machine::getVector(uint8_t vector) const {
  return vectors_[vector];
}
void Machine::setVector(uint8_t vector, IsrHandler handler) {
  vectors_[vector] = handler;
}

void Machine::attachPorts(uint16_t first, uint16_t count, PortDevice* device) {
  ports_.push_back({first, count, device});
  rebuildPortMap();
}
void Machine::detachPorts(PortDevice* device) {
  std::erase_if(ports_, [device](const PortRange& r) { return r.device == device; });
  rebuildPortMap();
}

void Machine::rebuildPortMap() {
  constexpr size_t kPortCount = 0x10000;
  portMap_.assign(kPortCount, 0);
  // The range attached first wins where two overlap, as the scan it
  // replaces did.
  for (size_t i = ports_.size(); i-- > 0;) {
    const PortRange& r = ports_[i];
    for (uint32_t p = r.first; p < static_cast<uint32_t>(r.first) + r.count && p < kPortCount;
         ++p) {
      portMap_[p] = static_cast<uint16_t>(i + 1);
    }
  }
}

PortDevice* Machine::deviceAt(uint16_t port, uint16_t& offset) const {
  const uint16_t slot = portMap_.empty() ? 0 : portMap_[port];
  if (slot == 0) return nullptr;
  const PortRange& r = ports_[slot - 1];
  offset = static_cast<uint16_t>(port - r.first);
  return r.device;
}

uint8_t Machine::in8(uint16_t port) {
  deliverPending();
  uint16_t offset = 0;
  PortDevice* device = deviceAt(port, offset);
  uint8_t value = device ? device->portRead(offset) : static_cast<uint8_t>(kUnclaimedPortValue);
  deliverPending();
  return value;
}

void Machine::out8(uint16_t port, uint8_t value) {
  deliverPending();
  uint16_t offset = 0;
  if (PortDevice* device = deviceAt(port, offset)) device->portWrite(offset, value);
  deliverPending();
}

size_t Machine::transmitRun(uint16_t base, const uint8_t* bytes, size_t count,
                            const TransmitPass& pass) {
  if (!interruptFlag_ || *picOutput_) return 0;
  if (pass.interruptDriven && !handlerAnswersAtOnce(pass)) return 0;
  uint16_t offset = 0;
  PortDevice* device = deviceAt(base, offset);
  if (!device || offset != 0) return 0;
  const size_t sent = device->transmitRun(bytes, count, pass);
  // Each pass's interrupt would have been noted as it ran.
  if (pass.interruptDriven && sent > 0) inputNoted_ = true;
  return sent;
}

bool Machine::handlerAnswersAtOnce(const TransmitPass& pass) const {
  uint8_t vector = 0;
  return deliveryDepth_ < kMaxNestedDeliveries &&
         pic_->answersAtOnce(pass.irq, pass.slaveEoi, vector) && vectors_[vector] == pass.handler;
}

void Machine::setService(uint8_t vector, Service service, RunService runForm) {
  services_[vector] = std::move(service);
  runForms_[vector] = std::move(runForm);
  ++serviceChanges_;
}
bool Machine::hasService(uint8_t vector) const {
  return static_cast<bool>(services_[vector]);
}

void Machine::int86(uint8_t vector, Regs& regs) {
  servicePoint();
  if (services_[vector]) services_[vector](regs);
  deliverPending();
}

void Machine::int86Each(uint8_t vector, Regs& regs, const uint8_t* bytes, size_t count) {
  const Regs given = regs;
  size_t made = 0;
  if (runForms_[vector]) {
    ServiceRun run(*this);
    // The form is held for the run: a hook meanwhile replaces the machine's.
    const RunService form = runForms_[vector];
    made = form(run, regs, bytes, count);
    if (made < count && run.pointMade_) {
      // The form stopped after the point before this call.
      regs = given;
      regs.setAl(bytes[made++]);
      if (services_[vector]) services_[vector](regs);
      deliverPending();
    }
  }
  for (; made < count; ++made) {
    regs = given;
    regs.setAl(bytes[made]);
    int86(vector, regs);
  }
}

Pic& Machine::pic() {
  return *pic_;
}

void Machine::setIrqLine(int irq, bool level) {
  pic_->setLine(irq, level);
}

void Machine::deliverRaised() {
  // A handler that sets the interrupt flag itself may be interrupted by a
  // higher-priority IRQ; the depth bound only guards against runaway nesting.
  if (deliveryDepth_ >= kMaxNestedDeliveries) return;
  while (interruptFlag_) {
    uint8_t vector = 0;
    int irq = pic_->acknowledge(vector);
    if (irq == Pic::kNoIrq) return;
    ++deliveryDepth_;
    inputNoted_ = true;
    interruptFlag_ = false;  // INT clears IF; IRET restores it
    if (IsrHandler handler = vectors_[vector]) {
      handler();
    } else {
      // No handler installed: behave as the BIOS default handler, which
      // only acknowledges the controllers that hold the IRQ in service (a
      // spurious IRQ 7/15 has no in-service bit; an EOI for it would end
      // another handler's level).
      int masterLevel = irq >= 8 ? Pic::kCascadeIrq : irq;
      if (irq >= 8 && (pic_->inService(PicUnit::Slave) & (1u << (irq - 8)))) {
        out8(kPicSlaveCommand, kPicEoi);
      }
      if (pic_->inService(PicUnit::Master) & (1u << masterLevel)) out8(kPicMasterCommand, kPicEoi);
    }
    interruptFlag_ = true;
    --deliveryDepth_;
  }
}

void Machine::addIdleSource(IdleSource* source) {
  keepSourcesBeingServed();
  idleSources_.push_back(source);
  source->machineDue_.store(&sourcesDue_, std::memory_order_relaxed);
  sourcesDue_.wake();  // a point under way must not raise the bound past it
}
void Machine::removeIdleSource(IdleSource* source) {
  keepSourcesBeingServed();
  std::erase(idleSources_, source);
  source->machineDue_.store(nullptr, std::memory_order_relaxed);
}

void Machine::keepSourcesBeingServed() {
  if (servingDepth_ == 0) return;
  // The list keeps its storage where the point reads it; the change goes
  // to a copy.
  servedSources_.push_back(std::move(idleSources_));
  idleSources_ = servedSources_.back();
}

void Machine::serveSources() {
  // A source may add or remove sources while it is served (or end the
  // program): the ones there when the point began are served, from the
  // list as it was, which a change meanwhile leaves in place until the
  // outermost point is over.
  struct Serving {
    explicit Serving(Machine& m) : machine(m) { ++machine.servingDepth_; }
    ~Serving() {
      if (--machine.servingDepth_ == 0) machine.servedSources_.clear();
    }
    Serving(const Serving&) = delete;
    Serving& operator=(const Serving&) = delete;
    Machine& machine;
  } serving(*this);
  sourcesDue_.woken.store(false, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  IdleSource* const* sources = idleSources_.data();
  const size_t count = idleSources_.size();
  int64_t dueNs = IdleSource::kQuietForever;
  for (size_t i = 0; i < count; ++i) {
    serve(*sources[i]);
    dueNs = std::min(dueNs, sources[i]->quietUntilNs());
  }
  // A wake after a source's deadline was read (a later source's service, a
  // signal) is not in dueNs: it leaves the bound at 0.
  sourcesDue_.dueNs.store(dueNs, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (sourcesDue_.woken.load(std::memory_order_relaxed)) sourcesDue_.wake();
}

void Machine::idle() {
  servicePoint();
  // What came in since the program last looked is looked at before any sleep.
  bool busy = inputNoted_;
  inputNoted_ = false;
  std::vector<pollfd> fds;
  for (IdleSource* s : idleSources_) {
    s->addPollFds(fds);
    busy = busy || s->busy();
  }
  if (!busy) {
    double realMs = clock_->realMsPerClockMs();
    // Sleep at most one tick of the machine's time (no sleep for a manual
    // clock, whose time only a test or a delay moves).
    constexpr double kTickMs = 1000.0 / kTicksPerSecond;
    // A very slow clock would make a tick last for ages; a second of real
    // time bounds the wait so the host still sees the program alive.
    constexpr double kMaxWaitMs = 1000.0;
    int timeoutMs =
        realMs > 0 ? static_cast<int>(std::ceil(std::min(kTickMs * realMs, kMaxWaitMs))) : 0;
    if (timeoutMs > 0 || !fds.empty()) {
      int rc = ::poll(fds.data(), fds.size(), timeoutMs);
      (void)rc;  // EINTR (a signal) simply ends the wait early
    }
  }
  servicePoint();
}

Clock& Machine::clock() {
  return *clock_;
}

uint32_t Machine::biosTicks() {
  // Until the move the last service point foresaw, the count in memory is
  // the clock's: the kit reads it several times at every key poll.
  if (coarseNowNs() >= ticksQuietUntilNs_) syncTicks();
  return peek32(kBiosDataSegment, kBdaTickCount);
}

// Near a move of the tick count the precise clock is read at every point,
// and serves the sources too: the coarse clock never reads ahead of it, so
// until the precise one reaches the sources' bound, the coarse one has not.
// Where the cycle counter says the move cannot have come yet, the point is
// an ordinary one and leaves the count as it is.
void Machine::servicePointNearATick() {
  if (cycles_ && tickDeadline_.surelyBefore(cycles_())) {
    serveDueSources();
    deliverPending();
    return;
  }
  servicePointByPreciseClock();
}

void Machine::runPointNearATick(ServiceRun& run) {
  if (cycles_ && tickDeadline_.surelyBefore(run.cycles(cycles_))) {
    run.serveDueSources(run.coarseNs());
    run.deliverPending();
    return;
  }
  servicePointByPreciseClock();
  run.readAfresh();
}

void Machine::servicePointByPreciseClock() {
  const BracketedReading reading = readPrecise();
  const int64_t sourcesDueNs = sourcesDue_.dueNs.load(std::memory_order_relaxed);
  if (reading.preciseNs >= sourcesDueNs) {
    servicePointNs_ = coarseNowNs();
    if (servicePointNs_ >= sourcesDueNs) serveSources();
  }
  syncTicksIfDue(reading);
  deliverPending();
}

BracketedReading Machine::readPrecise() const {
  if (cycles_) return readBracketed(preciseNs_, cycles_);
  BracketedReading reading;
  reading.preciseNs = preciseNs_();
  return reading;
}

void Machine::setHostReaders(PreciseReader precise, CycleReader cycles) {
  preciseNs_ = precise;
  cycles_ = cycles;
  tickDeadline_ = CycleDeadline();
}

void Machine::syncTicksIfDue(const BracketedReading& reading) {
  // The count moves once every 55 ms of clock time. Until shortly before its
  // next move (by the coarse host clock, whose step the margin covers) there
  // is nothing to bring up to date, and reading the precise clock at every
  // service point would cost more than the rest of the point. Shortly
  // before, the precise host clock alone says whether the move has come,
  // or the cycle counter that it has not.
  nearATick_ = true;
  if (cycles_) tickDeadline_.noteReading(reading);
  const int64_t preciseNs = reading.preciseNs;
  if (tickDueNs_ != kTickDueNow && preciseNs < tickDueNs_) {
    tickDeadline_.arm(reading, tickDueNs_);
    return;
  }
  // One read of the clock both brings the count up to date and says when
  // it moves next; the host time before it bounds the time of that read.
  const int64_t clockMs = clock_->nowMs();
  const uint32_t ticks = Clock::ticksAtMs(clockMs);
  storeTicks(ticks);
  ticksQuietUntilNs_ = 0;
  tickDueNs_ = kTickDueNow;
  tickDeadline_.disarm();
  constexpr double kMsPerDay = 86400000.0;
  const double ms = static_cast<double>(clockMs % static_cast<int64_t>(kMsPerDay));
  const double nextTickMs = (ticks + 1.0) * kMsPerDay / kTicksPerDay;
  // A manual clock moves when a test says: nothing is left to tell then.
  const int64_t realNsLeft = realNsSurelyLeft(nextTickMs - ms, clock_->realMsPerClockMs());
  if (realNsLeft <= 0) return;
  tickDueNs_ = preciseNs + realNsLeft;
  // A coarse reading below this is at most the margin behind the precise
  // time, which is then still before the move.
  if (realNsLeft > coarseMarginNs()) {
    ticksQuietUntilNs_ = preciseNs + realNsLeft - coarseMarginNs();
    nearATick_ = false;
    return;
  }
  tickDeadline_.arm(reading, tickDueNs_);
}

void Machine::syncTicks() {
  storeTicks(clock_->ticksSinceMidnight());
}

void Machine::storeTicks(uint32_t ticks) {
  uint32_t old = peek32(kBiosDataSegment, kBdaTickCount);
  if (ticks < old) poke8(kBiosDataSegment, kBdaMidnightFlag, 1);
  poke32(kBiosDataSegment, kBdaTickCount, ticks);
}

InterruptGuard::InterruptGuard(Machine& m) : machine_(m), saved_(m.interruptFlag()) {
  m.cli();
}
InterruptGuard::~InterruptGuard() {
  if (saved_) machine_.sti();
}

Machine& machine() {
  if (!currentMachine) throw std::logic_error("no machine");
  return *currentMachine;
}
void setCurrentMachine(Machine* m) {
  currentMachine = m;
}
bool hasMachine() {
  return currentMachine != nullptr;
}

}  // namespace lx::pc
