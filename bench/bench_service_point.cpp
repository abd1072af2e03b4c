// What a service point costs when nothing is due, and what one FOSSIL
// transmit call (INT 14h function 01h) costs with everything it serves: the
// machine built as lx_velora's is for a FOSSIL caller (LX_COM1=fd:N, the
// FOSSIL resident, the chip at COM1 that no program takes over, the signal
// watcher), the caller's end of a socketpair drained by a reader thread.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bench/socket_peer.h"
#include "platform/bios_data.h"
#include "platform/clock.h"
#include "platform/com/fossil_calls.h"
#include "platform/com/serial_setup.h"
#include "platform/dos/signals.h"
#include "platform/machine.h"

namespace lx::pc {
namespace {

constexpr uint16_t kFossilCom1 = 0;
constexpr size_t kBytesPerIteration = 64 * 1024;
constexpr int kServicePointsPerIteration = 100'000;

class FossilMachine {
 public:
  FossilMachine() {
    if (!pair_.open()) return;
    machine_ = std::make_unique<Machine>(std::make_unique<RealClock>());
    setCurrentMachine(machine_.get());
    dos::installSignalHandlers(*machine_);
    const std::string com1 = "fd:" + std::to_string(pair_.programEnd());
    auto lookup = [com1](const std::string& name) {
      return name == "LX_COM1" ? com1 : std::string();
    };
    std::string error;
    ready_ = installSerialPorts(*machine_, lookup, error, [](const std::string&) {});
  }
  ~FossilMachine() {
    if (machine_) {
      ::shutdown(pair_.peerEnd(), SHUT_RDWR);
      setCurrentMachine(nullptr);
      machine_.reset();
    }
    if (pair_.peerEnd() >= 0) ::close(pair_.peerEnd());
  }
  FossilMachine(const FossilMachine&) = delete;
  FossilMachine& operator=(const FossilMachine&) = delete;

  bool ready() const { return ready_; }
  Machine& machine() { return *machine_; }
  int peerEnd() const { return pair_.peerEnd(); }

  void transmit(uint8_t byte) {
    Regs regs;
    regs.setAh(fossil::kTransmit);
    regs.setAl(byte);
    regs.dx = kFossilCom1;
    machine_->int86(kIntSerial, regs);
  }

 private:
  bench::SocketPair pair_;
  std::unique_ptr<Machine> machine_;
  bool ready_ = false;
};

void BM_ServicePointNothingDue(benchmark::State& state) {
  FossilMachine fm;
  if (!fm.ready()) {
    state.SkipWithError("the serial set-up failed");
    return;
  }
  for (auto _ : state) {
    for (int i = 0; i < kServicePointsPerIteration; ++i) fm.machine().servicePoint();
  }
  state.SetItemsProcessed(state.iterations() * kServicePointsPerIteration);
}
BENCHMARK(BM_ServicePointNothingDue);

void BM_FossilTransmit(benchmark::State& state) {
  FossilMachine fm;
  if (!fm.ready()) {
    state.SkipWithError("the serial set-up failed");
    return;
  }
  bench::PeerReader reader(fm.peerEnd(), SIZE_MAX, bench::Check::CountOnly);
  for (auto _ : state) {
    for (size_t i = 0; i < kBytesPerIteration; ++i) fm.transmit(bench::patternByte(i));
  }
  // Ends the reader; the program's end of the pair stays usable for the close.
  ::shutdown(fm.peerEnd(), SHUT_RD);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kBytesPerIteration));
}
BENCHMARK(BM_FossilTransmit);

}  // namespace
}  // namespace lx::pc

BENCHMARK_MAIN();
