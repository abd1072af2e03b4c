// Bytes per second from an interrupt-driven sender through a 16550A model
// to a reader on the far end of a socketpair; and the processor time a
// program waiting on a connected, silent line costs.
//
// The sender is a driver as a DOS program writes one: the main line puts
// bytes into a ring with interrupts off and enables the THRE interrupt; the
// handler (installed with setVector) feeds the FIFO from the ring and turns
// the THRE interrupt off when the ring is empty.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <thread>

#include "platform/bios_data.h"
#include "platform/clock.h"
#include "platform/link/fd_link.h"
#include "platform/machine.h"
#include "platform/serial/pic.h"
#include "platform/serial/uart.h"
#include "platform/serial/uart_regs.h"

namespace lx::pc {
namespace {

using namespace uart;

constexpr uint16_t kBase = 0x3F8;
constexpr int kIrq = 4;
constexpr uint8_t kVector = kMasterVectorBase + kIrq;
constexpr size_t kRingSize = 8192;
constexpr size_t kBytesPerRun = 4 * 1024 * 1024;
constexpr size_t kReadChunk = 64 * 1024;

// The sender's ring, shared by the main line and the handler.
struct Sender {
  std::array<uint8_t, kRingSize> ring{};
  size_t head = 0;  // next slot the main line fills
  size_t tail = 0;  // next slot the handler sends
  size_t count = 0;
  bool armed = false;  // THRE interrupt enabled
  uint8_t next = 0;    // pattern: every byte value in turn
};

// A hardware interrupt handler is a plain function, so it finds its sender
// here; the benchmark sets it before it installs the handler.
Sender* sender = nullptr;

void threInterrupt() {
  Machine& m = machine();
  Sender& s = *sender;
  for (uint8_t iir = m.in8(kBase + kIir); !(iir & kIirNoInterrupt); iir = m.in8(kBase + kIir)) {
    if ((iir & kIirIdMask) != kIirThre) continue;
    if (s.count == 0) {
      m.out8(kBase + kIer, 0);
      s.armed = false;
      continue;
    }
    for (int i = 0; i < kFifoSize && s.count > 0; ++i) {
      m.out8(kBase + kThr, s.ring[s.tail]);
      s.tail = (s.tail + 1) % kRingSize;
      --s.count;
    }
  }
  m.out8(kPicMasterCommand, kPicEoi);
}

// Queues what fits and starts the transmitter if it is idle.
void queueBytes(Machine& m, Sender& s, size_t& left) {
  InterruptGuard guard(m);
  while (left > 0 && s.count < kRingSize) {
    s.ring[s.head] = s.next++;
    s.head = (s.head + 1) % kRingSize;
    ++s.count;
    --left;
  }
  if (!s.armed && s.count > 0) {
    s.armed = true;
    m.out8(kBase + kIer, kIerThre);
  }
}

// Reads the far end until it has seen `total` bytes, checking the pattern.
class Reader {
 public:
  Reader(int fd, size_t total) : thread_([this, fd, total] { run(fd, total); }) {}
  ~Reader() { thread_.join(); }
  size_t received() const { return received_.load(std::memory_order_acquire); }
  bool intact() const { return intact_.load(); }

 private:
  void run(int fd, size_t total) {
    std::array<uint8_t, kReadChunk> buffer;
    uint8_t expected = 0;
    while (received_.load(std::memory_order_relaxed) < total) {
      ssize_t got = ::read(fd, buffer.data(), buffer.size());
      if (got <= 0) break;
      for (ssize_t i = 0; i < got; ++i) {
        if (buffer[static_cast<size_t>(i)] != expected++) intact_ = false;
      }
      received_.fetch_add(static_cast<size_t>(got), std::memory_order_release);
    }
  }

  std::atomic<size_t> received_{0};
  std::atomic<bool> intact_{true};
  std::thread thread_;
};

void BM_InterruptDrivenSend16550A(benchmark::State& state) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
    state.SkipWithError("socketpair failed");
    return;
  }
  Machine m(std::make_unique<RealClock>());
  setCurrentMachine(&m);
  FdLink link(fds[0], fds[0], FdOwnership::Owned, std::make_unique<RawCodec>(), "bench");
  m.addIdleSource(&link);
  Uart chip(m, UartType::Uart16550A, kBase, kIrq, link);
  Sender s;
  sender = &s;
  m.setVector(kVector, threInterrupt);
  m.out8(kBase + kLcr, kLcrWord8);
  m.out8(kBase + kFcr, kFcrEnable | kFcrClearRx | kFcrClearTx | kFcrTrigger14);
  m.out8(kBase + kMcr, kMcrDtr | kMcrRts | kMcrOut2);
  m.out8(kPicMasterData, m.in8(kPicMasterData) & ~(1 << kIrq));

  size_t total = 0;
  bool intact = true;
  for (auto _ : state) {
    Reader reader(fds[1], kBytesPerRun);
    size_t left = kBytesPerRun;
    while (left > 0) {
      queueBytes(m, s, left);
      if (s.count == kRingSize) m.idle();
    }
    while (reader.received() < kBytesPerRun) m.idle();
    intact = intact && reader.intact();
    total += kBytesPerRun;
  }
  state.SetBytesProcessed(static_cast<int64_t>(total));
  if (!intact) state.SkipWithError("the reader saw other bytes than were sent");

  m.removeIdleSource(&link);
  ::close(fds[1]);
  setCurrentMachine(nullptr);
  sender = nullptr;
}
BENCHMARK(BM_InterruptDrivenSend16550A)->Unit(benchmark::kMillisecond)->UseRealTime();

// A program that waits for a key with the line open and the caller silent:
// the idle wait must sleep, so the process uses (almost) no processor time.
void BM_IdleWithSilentLink(benchmark::State& state) {
  constexpr int kIdleWaits = 36;  // about two seconds of ticks
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
    state.SkipWithError("socketpair failed");
    return;
  }
  Machine m(std::make_unique<RealClock>());
  FdLink link(fds[0], fds[0], FdOwnership::Owned, std::make_unique<RawCodec>(), "bench");
  m.addIdleSource(&link);
  Uart chip(m, UartType::Uart16550A, kBase, kIrq, link);
  m.out8(kBase + kFcr, kFcrEnable | kFcrTrigger14);
  m.out8(kBase + kIer, kIerRxData | kIerLineStatus | kIerModemStatus);
  m.out8(kBase + kMcr, kMcrDtr | kMcrRts | kMcrOut2);

  double cpuSeconds = 0;
  double realSeconds = 0;
  for (auto _ : state) {
    std::clock_t cpuStart = std::clock();
    auto realStart = std::chrono::steady_clock::now();
    for (int i = 0; i < kIdleWaits; ++i) m.idle();
    cpuSeconds += static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    realSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
  }
  state.counters["cpu_percent"] = realSeconds > 0 ? 100.0 * cpuSeconds / realSeconds : 0;
  m.removeIdleSource(&link);
  ::close(fds[1]);
}
BENCHMARK(BM_IdleWithSilentLink)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace lx::pc

BENCHMARK_MAIN();
