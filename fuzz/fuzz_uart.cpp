// The UART chip models under random register accesses and line events from
// the far side. Properties: IIR always names one of the chip's conditions
// and the FIFO bits its type has; the IRQ line is up exactly when OUT2 is
// set, loopback is off and a condition is pending; LSR's TEMT implies THRE;
// registers read back what was written; and, with loopback, FIFO clears,
// resets and injected bytes left out, every byte the peer sends is read
// from RBR once, in order.
#include <fuzzer/FuzzedDataProvider.h>

#include <deque>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "platform/clock.h"
#include "platform/link/memory_link.h"
#include "platform/machine.h"
#include "platform/serial/uart.h"
#include "platform/serial/uart_regs.h"

namespace {

using namespace lx::pc;
using namespace lx::pc::uart;
using lx::fuzz::mustHold;

constexpr uint16_t kBase = 0x3F8;
constexpr int kIrq = 4;
constexpr uint8_t kIirReservedBits = 0x30;
// Keeps the no-interrupt bit beside the cause bits, so that checkIir can compare one value with a
// cause or with kIirNoInterrupt.
constexpr uint8_t kIirIdBits = kIirIdMask | kIirNoInterrupt;
constexpr uint8_t kIerReservedBits = static_cast<uint8_t>(~kIerMask);
constexpr uint8_t kMcrReservedBits = static_cast<uint8_t>(~kMcrMask);
constexpr size_t kMaxBurst = 20;

// run() draws each step from 0 to kCount - 1, so kCount must stay last and a new step needs its
// own case in Harness::step.
enum class Op : uint8_t {
  Write,
  Read,
  PeerSends,
  PeerLineCondition,
  ServicePoint,
  ModemLines,
  PeerTakes,
  Inject,
  Reset,
  kCount,
};

// What the harness knows the chip must show.
struct Expected {
  uint8_t lcr = 0, scr = 0, dll = 0, dlm = 0;
  bool inOrder = true;       // the receive order can still be checked
  std::deque<uint8_t> peer;  // sent by the peer, not yet read from RBR
  void reset() { lcr = scr = dll = dlm = 0; }
};

// Drives the chip and the Expected model side by side. Steps other than Read change state without
// checking anything, so a fault they cause shows only when a later Read looks at the register
// concerned.
class Harness {
 public:
  Harness(UartType type, bool strict)
      : machine_(std::make_unique<ManualClock>(0)), type_(type), strict_(strict) {
    chip_ = std::make_unique<Uart>(machine_, type, kBase, kIrq, link_);
  }

  // Goes straight to the chip, since write() drops FCR writes in a strict run. It must come before
  // the first received byte, because it leaves inOrder set.
  void setUpFifo(uint8_t fcr) { chip_->write(kFcr, fcr); }

  void run(FuzzedDataProvider& in) {
    // Drawing the op takes at least one byte, so the loop ends. Arguments drawn after the data has
    // run out come back as the low end of their range.
    while (in.remaining_bytes() > 0) {
      auto op = static_cast<Op>(in.ConsumeIntegralInRange<uint8_t>(0, uint8_t(Op::kCount) - 1));
      step(op, in);
    }
  }

 private:
  bool dlab() const { return (expected_.lcr & kLcrDlab) != 0; }

  void step(Op op, FuzzedDataProvider& in) {
    switch (op) {
      case Op::Write:
        write(in.ConsumeIntegralInRange<uint16_t>(0, kRegisterCount - 1),
              in.ConsumeIntegral<uint8_t>());
        break;
      case Op::Read:
        read(in.ConsumeIntegralInRange<uint16_t>(0, kRegisterCount - 1));
        break;
      case Op::PeerSends:
        for (size_t n = in.ConsumeIntegralInRange<size_t>(1, kMaxBurst); n > 0; --n) {
          peerSends({RxItem::Kind::Byte, in.ConsumeIntegral<uint8_t>()});
        }
        break;
      case Op::PeerLineCondition: {
        // The links report a break with a NUL, as the line shows it.
        auto kind = static_cast<RxItem::Kind>(in.ConsumeIntegralInRange<uint8_t>(1, 3));
        uint8_t byte = in.ConsumeIntegral<uint8_t>();
        peerSends({kind, kind == RxItem::Kind::Break ? uint8_t{0} : byte});
        break;
      }
      case Op::ServicePoint:
        machine_.servicePoint();
        break;
      case Op::ModemLines: {
        uint8_t lines = in.ConsumeIntegral<uint8_t>();
        link_.lines = {(lines & 1) != 0, (lines & 2) != 0, (lines & 4) != 0, (lines & 8) != 0};
        break;
      }
      case Op::PeerTakes:
        link_.txCapacity = in.ConsumeBool() ? SIZE_MAX : in.ConsumeIntegralInRange<size_t>(0, 40);
        break;
      case Op::Inject:
        // An injected byte is not in expected_.peer, so the order could no longer be compared.
        if (strict_) break;
        chip_->inject({static_cast<RxItem::Kind>(in.ConsumeIntegralInRange<uint8_t>(0, 3)),
                       in.ConsumeIntegral<uint8_t>()});
        expected_.inOrder = false;
        break;
      case Op::Reset:
        if (strict_) break;
        chip_->reset();
        expected_.reset();
        expected_.inOrder = false;
        break;
      case Op::kCount:
        break;
    }
  }

  void peerSends(RxItem item) {
    link_.toChip.push_back(item);
    // The value alone is recorded, so a byte that comes with a line condition, or the NUL of a
    // break, must still be read in its turn.
    expected_.peer.push_back(item.byte);
  }

  void write(uint16_t offset, uint8_t value) {
    if (strict_ && offset == kMcr) value &= static_cast<uint8_t>(~kMcrLoopback);
    if (strict_ && offset == kFcr) return;  // enabling or clearing the FIFO drops received bytes
    // Nothing sets inOrder again, so the order check stays off for the rest of the run. An FCR
    // write of 0 need not clear it: outside strict runs a FIFO can be on only after an earlier
    // enable, which already did.
    if (offset == kMcr && (value & kMcrLoopback)) expected_.inOrder = false;
    if (offset == kFcr && (value & (kFcrEnable | kFcrClearRx))) expected_.inOrder = false;
    switch (offset) {
      case kLcr:
        expected_.lcr = value;
        break;
      case kScr:
        expected_.scr = value;
        break;
      case kDll:
        // Offset 0 is the divisor latch under DLAB and the transmit register otherwise, so the
        // model changes in the first case alone.
        if (dlab()) expected_.dll = value;
        break;
      case kDlm:
        if (dlab()) expected_.dlm = value;
        break;
      default:
        break;
    }
    chip_->write(offset, value);
  }

  void read(uint16_t offset) {
    // Taken before the register access, because reading IIR can itself withdraw a THRE interrupt
    // and drop the line.
    const bool lineBefore = chip_->irqLine();
    const uint8_t mcr = chip_->read(kMcr);
    mustHold((mcr & kMcrReservedBits) == 0);
    switch (offset) {
      case kRbr:
        if (dlab()) {
          mustHold(chip_->read(kDll) == expected_.dll);
        } else {
          readReceived();
        }
        break;
      case kIer:
        if (dlab()) {
          mustHold(chip_->read(kDlm) == expected_.dlm);
        } else {
          mustHold((chip_->read(kIer) & kIerReservedBits) == 0);
        }
        break;
      case kIir:
        checkIir(chip_->read(kIir), lineBefore, mcr);
        break;
      case kLcr:
        mustHold(chip_->read(kLcr) == expected_.lcr);
        break;
      case kLsr:
        checkLsr(chip_->read(kLsr));
        break;
      case kScr:
        mustHold(chip_->read(kScr) ==
                 (type_ == UartType::Uart8250B ? kAbsentRegister : expected_.scr));
        break;
      default:
        (void)chip_->read(offset);
        break;
    }
  }

  void readReceived() {
    // LSR comes first: it tells whether RBR holds a byte, and reading RBR can clear that.
    const uint8_t lsr = chip_->read(kLsr);
    checkLsr(lsr);
    const bool ready = (lsr & kLsrDataReady) != 0;
    const uint8_t byte = chip_->read(kRbr);
    if (!expected_.inOrder) return;
    mustHold((lsr & kLsrOverrun) == 0);
    if (!ready) return;
    // After the peer sends 41h and 42h, the first ready read must give 41h and the next 42h; a
    // byte the peer never sent meets an empty queue and traps. Bytes still waiting when the run
    // ends are not checked.
    mustHold(!expected_.peer.empty() && expected_.peer.front() == byte);
    expected_.peer.pop_front();
  }

  void checkLsr(uint8_t lsr) {
    if (lsr & kLsrTemt) mustHold((lsr & kLsrThre) != 0);
    if (type_ != UartType::Uart16550A) mustHold((lsr & kLsrFifoError) == 0);
  }

  void checkIir(uint8_t iir, bool lineBefore, uint8_t mcr) {
    mustHold((iir & kIirReservedBits) == 0);
    const uint8_t id = iir & kIirIdBits;
    const uint8_t fifo = iir & kIirFifoMask;
    mustHold(id == kIirNoInterrupt || id == kIirModemStatus || id == kIirThre || id == kIirRxData ||
             id == kIirLineStatus || id == kIirRxTimeout);
    switch (type_) {
      case UartType::Uart8250B:
      case UartType::Uart16450:
        mustHold(fifo == 0);
        break;
      case UartType::Uart16550:
        mustHold(fifo == 0 || fifo == kIirFifoBroken);
        break;
      case UartType::Uart16550A:
        mustHold(fifo == 0 || fifo == kIirFifoEnabled);
        break;
    }
    // Together with the switch above, this allows a receive time-out on the 16550A alone, as no
    // other type may show kIirFifoEnabled.
    if (id == kIirRxTimeout) mustHold(fifo == kIirFifoEnabled);
    const bool gated = (mcr & kMcrOut2) != 0 && (mcr & kMcrLoopback) == 0;
    // With OUT2 set (MCR 08h) and a THRE condition pending, the line must have been up; with
    // loopback as well (18h) it must have been down, though IIR still names the condition.
    mustHold(lineBefore == (gated && id != kIirNoInterrupt));
  }

  Machine machine_;
  MemoryLink link_;
  // Declared after the machine and the link it is built on, so that it is destroyed before them.
  std::unique_ptr<Uart> chip_;
  const UartType type_;
  // A strict run leaves out loopback, FCR writes after the set-up, injected bytes and resets, so
  // inOrder holds to the end.
  const bool strict_;
  Expected expected_;
};

}  // namespace

// The order of the draws is the layout of a saved input; changing it gives stored inputs another
// meaning.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  auto type = static_cast<UartType>(in.ConsumeIntegralInRange<uint8_t>(0, 3));
  bool strict = in.ConsumeBool();
  Harness harness(type, strict);
  // One FIFO set-up before any byte arrives loses nothing.
  if (strict && in.ConsumeBool()) harness.setUpFifo(in.ConsumeIntegral<uint8_t>());
  harness.run(in);
  return 0;
}
