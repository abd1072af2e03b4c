#include "platform/serial/pic.h"

#include <bit>

#include "platform/bios_data.h"

namespace lx::pc {

namespace {

constexpr int kLevels = 8;
constexpr unsigned kAllLevels = 0xFF;
constexpr int kNoLevel = -1;
constexpr int kSpuriousLevel = 7;
constexpr int kSlaveIrqBase = 8;
constexpr int kBusIrq2 = 2;
constexpr int kBusIrq2Redirect = 9;  // an AT wires the bus's IRQ 2 pin to IRQ 9

// Offsets within each controller's two ports.
constexpr uint16_t kCommandOffset = 0;
constexpr uint16_t kDataOffset = 1;
constexpr uint16_t kPortCount = 2;

// Command port: ICW1 has bit 4; otherwise bit 3 tells OCW3 from OCW2.
constexpr uint8_t kIcw1 = 0x10;
constexpr uint8_t kIcw1NeedsIcw4 = 0x01;
constexpr uint8_t kIcw1Single = 0x02;  // no ICW3 follows
constexpr uint8_t kIcw2VectorMask = 0xF8;
constexpr uint8_t kIcw4AutoEoi = 0x02;
constexpr uint8_t kOcw3 = 0x08;
constexpr uint8_t kOcw3ReadRegister = 0x02;  // with kOcw3ReadIsr: which register reads back
constexpr uint8_t kOcw3ReadIsr = 0x01;
constexpr int kOcw2CommandShift = 5;
constexpr uint8_t kOcw2LevelMask = 0x07;
constexpr uint8_t kOcw2NonSpecificEoi = 1;
constexpr uint8_t kOcw2SpecificEoi = 3;
constexpr uint8_t kOcw2RotateNonSpecificEoi = 5;
constexpr uint8_t kOcw2RotateSpecificEoi = 7;

constexpr uint8_t levelBit(int level) {
  return static_cast<uint8_t>(1u << level);
}

// One 8259. Priority rotation, special mask mode, poll mode and level
// triggering are accepted as commands but not modelled: no PC software of
// the kind this machine runs uses them.
struct Controller {
  enum class InitStep { Ready, Icw2, Icw3, Icw4 };

  uint8_t vectorBase = 0;
  uint8_t lines = 0;  // input levels, to see edges
  uint8_t irr = 0;
  uint8_t isr = 0;
  uint8_t imr = 0;
  bool output = false;  // INT pin: raised until the CPU acknowledges
  bool autoEoi = false;
  bool readIsr = false;
  InitStep step = InitStep::Ready;
  bool expectIcw3 = false;
  bool expectIcw4 = false;

  void reset(uint8_t base, uint8_t mask) {
    *this = Controller{};
    vectorBase = base;
    imr = mask;
  }

  // The request the controller would answer with now: the highest-priority
  // unmasked one above every level in service.
  int resolve() const {
    unsigned requested = static_cast<unsigned>(irr & ~imr) & kAllLevels;
    if (isr) {
      // Only levels above the highest-priority one in service (the lowest
      // set bit) may interrupt.
      unsigned inService = isr;
      requested &= (inService & (0u - inService)) - 1u;
    }
    return requested ? std::countr_zero(requested) : kNoLevel;
  }

  void setLine(int level, bool high) {
    uint8_t bit = levelBit(level);
    if (high && !(lines & bit)) irr |= bit;
    if (!high) irr &= static_cast<uint8_t>(~bit);
    lines = high ? (lines | bit) : (lines & static_cast<uint8_t>(~bit));
  }

  // Nothing in service or signalled, and a rising edge on level would be a
  // fresh, unmasked request.
  bool quietAndOpen(int level) const {
    const uint8_t bit = levelBit(level);
    return isr == 0 && !output && !(lines & bit) && !(irr & bit) && !(imr & bit);
  }

  void raiseOutputIfRequested() {
    if (resolve() != kNoLevel) output = true;
  }

  void accept(int level) {
    irr &= static_cast<uint8_t>(~levelBit(level));
    if (!autoEoi) isr |= levelBit(level);
  }

  void endOfInterrupt() {
    for (int level = 0; level < kLevels; ++level) {
      if (isr & levelBit(level)) {
        isr &= static_cast<uint8_t>(~levelBit(level));
        return;
      }
    }
  }

  void writeCommand(uint8_t value) {
    if (value & kIcw1) {
      startInit(value);
    } else if (value & kOcw3) {
      if (value & kOcw3ReadRegister) readIsr = (value & kOcw3ReadIsr) != 0;
    } else {
      writeOcw2(value);
    }
  }

  void startInit(uint8_t icw1) {
    // The edge sense is reset: a line already high must fall and rise again.
    irr = 0;
    isr = 0;
    imr = 0;
    output = false;
    readIsr = false;
    autoEoi = false;
    expectIcw3 = !(icw1 & kIcw1Single);
    expectIcw4 = (icw1 & kIcw1NeedsIcw4) != 0;
    step = InitStep::Icw2;
  }

  void writeOcw2(uint8_t value) {
    switch (value >> kOcw2CommandShift) {
      case kOcw2NonSpecificEoi:
      case kOcw2RotateNonSpecificEoi:
        endOfInterrupt();
        break;
      case kOcw2SpecificEoi:
      case kOcw2RotateSpecificEoi:
        isr &= static_cast<uint8_t>(~levelBit(value & kOcw2LevelMask));
        break;
      default:
        break;
    }
  }

  void writeData(uint8_t value) {
    switch (step) {
      case InitStep::Icw2:
        vectorBase = value & kIcw2VectorMask;
        step = expectIcw3 ? InitStep::Icw3 : nextAfterIcw3();
        break;
      case InitStep::Icw3:
        // The cascade wiring of an AT is fixed; ICW3 only has to be consumed.
        step = nextAfterIcw3();
        break;
      case InitStep::Icw4:
        autoEoi = (value & kIcw4AutoEoi) != 0;
        step = InitStep::Ready;
        break;
      case InitStep::Ready:
        imr = value;
        break;
    }
  }

  InitStep nextAfterIcw3() const { return expectIcw4 ? InitStep::Icw4 : InitStep::Ready; }

  uint8_t readCommand() const { return readIsr ? isr : irr; }
  uint8_t readData() const { return imr; }
};

// What an acknowledge would answer now.
struct Resolution {
  int irq = Pic::kNoIrq;
  uint8_t vector = 0;
  int masterLevel = kNoLevel;  // kNoLevel: spurious on the master
  int slaveLevel = kNoLevel;   // kNoLevel with masterLevel 2: spurious on the slave
};

}  // namespace

struct Pic::Impl {
  // The ports of one controller on the bus.
  struct Ports final : PortDevice {
    Impl& impl;
    Controller& chip;
    Ports(Impl& owner, Controller& c) : impl(owner), chip(c) {}
    uint8_t portRead(uint16_t offset) override {
      return offset == kCommandOffset ? chip.readCommand() : chip.readData();
    }
    void portWrite(uint16_t offset, uint8_t value) override {
      if (offset == kCommandOffset) {
        chip.writeCommand(value);
      } else if (offset == kDataOffset) {
        chip.writeData(value);
      }
      impl.update();
    }
  };

  Machine& machine;
  Controller master;
  Controller slave;
  Ports masterPorts{*this, master};
  Ports slavePorts{*this, slave};

  explicit Impl(Machine& m) : machine(m) {}

  // The slave's output is the master's IRQ 2 input.
  void update() {
    slave.raiseOutputIfRequested();
    master.setLine(Pic::kCascadeIrq, slave.output);
    master.raiseOutputIfRequested();
  }

  Resolution resolve() const {
    Resolution r;
    if (!master.output) return r;
    r.masterLevel = master.resolve();
    if (r.masterLevel == kNoLevel) {
      r.irq = kSpuriousMasterIrq;
      r.vector = static_cast<uint8_t>(master.vectorBase + kSpuriousLevel);
    } else if (r.masterLevel == Pic::kCascadeIrq) {
      r.slaveLevel = slave.resolve();
      int level = r.slaveLevel == kNoLevel ? kSpuriousLevel : r.slaveLevel;
      r.irq = kSlaveIrqBase + level;
      r.vector = static_cast<uint8_t>(slave.vectorBase + level);
    } else {
      r.irq = r.masterLevel;
      r.vector = static_cast<uint8_t>(master.vectorBase + r.masterLevel);
    }
    return r;
  }

  const Controller& unit(PicUnit u) const { return u == PicUnit::Master ? master : slave; }
};

Pic::Pic(Machine& machine) : impl_(std::make_unique<Impl>(machine)) {
  reset();
  machine.attachPorts(kPicMasterCommand, kPortCount, &impl_->masterPorts);
  machine.attachPorts(kPicSlaveCommand, kPortCount, &impl_->slavePorts);
}

Pic::~Pic() {
  impl_->machine.detachPorts(&impl_->masterPorts);
  impl_->machine.detachPorts(&impl_->slavePorts);
}

void Pic::reset() {
  impl_->master.reset(kMasterVectorBase, kBiosMasterMask);
  impl_->slave.reset(kSlaveVectorBase, kBiosSlaveMask);
}

void Pic::setLine(int irq, bool level) {
  if (irq == kBusIrq2) irq = kBusIrq2Redirect;
  if (irq < 0 || irq >= kIrqCount) return;
  if (irq < kSlaveIrqBase) {
    impl_->master.setLine(irq, level);
  } else {
    impl_->slave.setLine(irq - kSlaveIrqBase, level);
  }
  impl_->update();
}

const bool& Pic::outputLine() const {
  return impl_->master.output;
}

bool Pic::answersAtOnce(int irq, bool slaveEoi, uint8_t& vector) const {
  if (irq == kBusIrq2) irq = kBusIrq2Redirect;
  if (irq < 0 || irq >= kIrqCount) return false;
  const Controller& master = impl_->master;
  const Controller& slave = impl_->slave;
  if (irq < kSlaveIrqBase) {
    // A slave EOI is harmless with nothing in service there.
    vector = static_cast<uint8_t>(master.vectorBase + irq);
    return master.quietAndOpen(irq) && slave.isr == 0;
  }
  const int level = irq - kSlaveIrqBase;
  vector = static_cast<uint8_t>(slave.vectorBase + level);
  return slaveEoi && slave.quietAndOpen(level) && master.quietAndOpen(kCascadeIrq);
}

int Pic::pendingIrq() const {
  return impl_->resolve().irq;
}

int Pic::acknowledge(uint8_t& vector) {
  Resolution r = impl_->resolve();
  if (r.irq == kNoIrq) return kNoIrq;
  impl_->master.output = false;
  if (r.masterLevel != kNoLevel) impl_->master.accept(r.masterLevel);
  if (r.masterLevel == kCascadeIrq) {
    impl_->slave.output = false;
    if (r.slaveLevel != kNoLevel) impl_->slave.accept(r.slaveLevel);
  }
  impl_->update();
  vector = r.vector;
  return r.irq;
}

uint8_t Pic::masterMask() const {
  return impl_->master.imr;
}
uint8_t Pic::slaveMask() const {
  return impl_->slave.imr;
}
uint8_t Pic::inService(PicUnit unit) const {
  return impl_->unit(unit).isr;
}
uint8_t Pic::requests(PicUnit unit) const {
  return impl_->unit(unit).irr;
}

}  // namespace lx::pc
