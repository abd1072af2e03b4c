// Throughput of lx_corvane's serial driver on a 16550A model whose line is
// one end of a socketpair:
// - sending: comWrite fills the transmit ring, the THRE interrupt handler
//   empties it into the chip, the link hands the bytes to the socket, and a
//   reader thread on the other end drains and checks them;
// - receiving: a thread writes into the socket, the link and the chip pass
//   the bytes on, the receive interrupt fills the ring, and the benchmark
//   takes them with comRead and checks them.
// The port is opened the way the kit opens it (ring sizes, line settings,
// DTR and RTS up). The kit leaves the chip's FIFO as it found it, which on
// a freshly started machine is off; the FIFO-on case shows what the chip's
// buffer is worth.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "bench/socket_peer.h"
#include "kit_corvane/serial/com_status.h"
#include "kit_corvane/serial/corvane_serial.h"
#include "kit_corvane/serial/port_layer.h"
#include "kit_corvane/serial/uart_detect.h"
#include "kit_corvane/serial/uart_driver.h"
#include "kit_corvane/serial_line.h"
#include "platform/clock.h"
#include "platform/link/fd_link.h"
#include "platform/machine.h"
#include "platform/serial/system_board.h"
#include "platform/serial/uart.h"

namespace lx::corvane {
namespace {

constexpr uint8_t kCom1Index = 0;
constexpr uint16_t kCom1Base = 0x3F8;
constexpr int kCom1Irq = 4;
constexpr uint32_t kLineSpeed = 115200;
constexpr uint8_t kDataBits = 8;
constexpr uint8_t kStopBits = 1;
constexpr size_t kBytesPerRun = 4 * 1024 * 1024;
// A run that makes no progress for this long has lost bytes; it ends with
// an error instead of waiting for ever.
constexpr auto kStallLimit = std::chrono::seconds(10);

enum class ChipFifo : int64_t { AsFound = 0, On = 1 };

// A machine with COM1 on the program's end of a socketpair and the driver
// started; the port is open for the life of the object.
class DriverBench {
 public:
  explicit DriverBench(ChipFifo fifo) {
    if (!pair_.open()) return;
    machine_ = std::make_unique<pc::Machine>(std::make_unique<pc::RealClock>());
    pc::setCurrentMachine(machine_.get());
    pc::installSystemBoard(*machine_, false);
    link_ =
        std::make_unique<pc::FdLink>(pair_.programEnd(), pair_.programEnd(), pc::FdOwnership::Owned,
                                     std::make_unique<pc::RawCodec>(), "bench");
    machine_->addIdleSource(link_.get());
    chip_ = std::make_unique<pc::Uart>(*machine_, pc::UartType::Uart16550A, kCom1Base, kCom1Irq,
                                       *link_);
    startCorvaneSerial();
    comOpen(port_, kCom1Index, kRunRxBuffer, kRunTxBuffer);
    if (comStatus() != kComOk) return;
    comSetLine(port_, kLineSpeed, kParityNone, kDataBits, kStopBits);
    comSetDtr(port_, true);
    comSetRts(port_, true);
    if (fifo == ChipFifo::On) uartSetFifo(kCom1Base, Fifo::On, kFifoTrigger14);
  }

  ~DriverBench() {
    if (port_) comClose(port_);
    chip_.reset();
    if (link_) machine_->removeIdleSource(link_.get());
    link_.reset();
    if (machine_) pc::setCurrentMachine(nullptr);
    machine_.reset();
    if (pair_.peerEnd() >= 0) ::close(pair_.peerEnd());
  }

  bool ready() const { return port_ != nullptr; }
  pc::Machine& machine() { return *machine_; }
  ComPort* port() { return port_; }
  int peerEnd() const { return pair_.peerEnd(); }

 private:
  bench::SocketPair pair_;
  std::unique_ptr<pc::Machine> machine_;
  std::unique_ptr<pc::FdLink> link_;
  std::unique_ptr<pc::Uart> chip_;
  ComPort* port_ = nullptr;
};

// What a program does to send a block: write while the ring takes more,
// wait when it is full.
void sendPattern(DriverBench& b, size_t total) {
  size_t n = 0;
  while (n < total) {
    if (comTxReady(b.port())) {
      comWrite(b.port(), bench::patternByte(n));
      ++n;
    } else {
      b.machine().idle();
    }
  }
}

// Notices a run that has stopped moving.
class StallWatch {
 public:
  void progressed() { last_ = std::chrono::steady_clock::now(); }
  bool stalled() const { return std::chrono::steady_clock::now() - last_ > kStallLimit; }

 private:
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// Lets the machine hand its batched output to the socket until the reader
// has it all; false when the reader stops getting anything.
bool waitUntilReceived(DriverBench& b, const bench::PeerReader& reader, size_t total) {
  StallWatch watch;
  size_t last = reader.received();
  while (reader.received() < total) {
    b.machine().idle();
    if (reader.received() != last) {
      last = reader.received();
      watch.progressed();
    } else if (watch.stalled()) {
      ::shutdown(b.peerEnd(), SHUT_RDWR);  // lets the reader thread end
      return false;
    }
  }
  return true;
}

// What a program does to read a block: take what the ring holds, wait when
// it is empty. False when the driver reported an error, a byte differed or
// nothing more came.
bool receivePattern(DriverBench& b, size_t total) {
  StallWatch watch;
  size_t n = 0;
  while (n < total) {
    size_t before = n;
    while (n < total && comRxReady(b.port())) {
      uint8_t c = 0;
      comRead(b.port(), c);
      if (comStatus() != kComOk || c != bench::patternByte(n)) return false;
      ++n;
    }
    if (n != before) {
      watch.progressed();
    } else if (watch.stalled()) {
      return false;
    }
    if (n < total) b.machine().idle();
  }
  return true;
}

// Each direction runs with the chip's FIFO as the kit leaves it and on.
void withAndWithoutFifo(benchmark::internal::Benchmark* b) {
  b->ArgName("fifo")
      ->Arg(static_cast<int64_t>(ChipFifo::AsFound))
      ->Arg(static_cast<int64_t>(ChipFifo::On))
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

void BM_ComWriteToSocket(benchmark::State& state) {
  DriverBench b(static_cast<ChipFifo>(state.range(0)));
  if (!b.ready()) {
    state.SkipWithError("the port did not open");
    return;
  }
  size_t total = 0;
  bool intact = true;
  for (auto _ : state) {
    bench::PeerReader reader(b.peerEnd(), kBytesPerRun, bench::Check::Pattern);
    sendPattern(b, kBytesPerRun);
    intact = waitUntilReceived(b, reader, kBytesPerRun) && reader.intact() && intact;
    total += kBytesPerRun;
    if (!intact) break;
  }
  state.SetBytesProcessed(static_cast<int64_t>(total));
  if (!intact) state.SkipWithError("the reader saw other bytes, or fewer, than were sent");
}
BENCHMARK(BM_ComWriteToSocket)->Apply(withAndWithoutFifo);

void BM_ComReadFromSocket(benchmark::State& state) {
  DriverBench b(static_cast<ChipFifo>(state.range(0)));
  if (!b.ready()) {
    state.SkipWithError("the port did not open");
    return;
  }
  size_t total = 0;
  bool intact = true;
  for (auto _ : state) {
    bench::PeerWriter writer(b.peerEnd(), kBytesPerRun);
    intact = receivePattern(b, kBytesPerRun) && intact;
    // A writer still blocked on a full socket gives up once its end shuts.
    if (!intact) ::shutdown(b.peerEnd(), SHUT_RDWR);
    total += kBytesPerRun;
    if (!intact) break;
  }
  state.SetBytesProcessed(static_cast<int64_t>(total));
  if (!intact) state.SkipWithError("a byte was lost, changed or reported as an error");
}
BENCHMARK(BM_ComReadFromSocket)->Apply(withAndWithoutFifo);

}  // namespace
}  // namespace lx::corvane

BENCHMARK_MAIN();
