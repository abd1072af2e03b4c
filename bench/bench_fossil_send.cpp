// What one transmitted byte costs lx_velora over the resident FOSSIL driver:
// the kit's send makes one INT 14h function 01h call per byte, the machine
// serves its service point and the driver puts the byte on the line, which
// is one end of a socketpair. The machine's serial hardware is built from
// the settings the program would be given (LX_COM1=fd:N, the FOSSIL
// resident), so the UART beside the FOSSIL is there as in the program. A
// reader thread drains the other end and checks the bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bench/socket_peer.h"
#include "core/short_str.h"
#include "kit_velora/serial/fossil.h"
#include "platform/clock.h"
#include "platform/com/serial_setup.h"
#include "platform/machine.h"

namespace lx::velora {
namespace {

constexpr uint8_t kCom1 = 1;
constexpr size_t kTextBytes = 80;  // one listed line's worth per send
constexpr size_t kBytesPerRun = 8 * 1024 * 1024;

// A machine whose COM1 is the program's end of a socketpair, served by the
// FOSSIL as port 0.
class FossilBench {
 public:
  FossilBench() {
    if (!pair_.open()) return;
    machine_ = std::make_unique<pc::Machine>(std::make_unique<pc::RealClock>());
    pc::setCurrentMachine(machine_.get());
    const std::string com1 = "fd:" + std::to_string(pair_.programEnd());
    auto lookup = [&com1](const std::string& name) {
      return name == "LX_COM1" ? com1 : std::string();
    };
    std::string error;
    ready_ = pc::installSerialPorts(*machine_, lookup, error, [](const std::string&) {});
  }
  ~FossilBench() {
    machine_.reset();
    pc::setCurrentMachine(nullptr);
    ::close(pair_.peerEnd());
  }
  FossilBench(const FossilBench&) = delete;
  FossilBench& operator=(const FossilBench&) = delete;

  bool ready() const { return ready_; }
  pc::Machine& machine() { return *machine_; }
  int peerEnd() const { return pair_.peerEnd(); }

 private:
  bench::SocketPair pair_;
  std::unique_ptr<pc::Machine> machine_;
  bool ready_ = false;
};

// `length` bytes of the pattern from byte `first` on.
ShortStr patternText(size_t first, size_t length) {
  ShortStr text;
  for (size_t i = 0; i < length; ++i) text += static_cast<char>(bench::patternByte(first + i));
  return text;
}

void BM_FossilSendToSocket(benchmark::State& state) {
  FossilBench b;
  if (!b.ready()) {
    state.SkipWithError("the serial hardware could not be built");
    return;
  }
  Fossil fossil(kCom1);
  fossil.fossilCheck();
  // The pattern repeats every 256 bytes, so texts of 80 start at 16
  // different places in it (16 x 80 is 5 x 256) and a run cycles them.
  constexpr size_t kTexts = 16;
  ShortStr texts[kTexts];
  for (size_t i = 0; i < kTexts; ++i) texts[i] = patternText(i * kTextBytes, kTextBytes);
  size_t total = 0;
  bool intact = true;
  for (auto _ : state) {
    bench::PeerReader reader(b.peerEnd(), kBytesPerRun, bench::Check::Pattern);
    size_t sent = 0;
    for (size_t n = 0; sent + kTextBytes <= kBytesPerRun; ++n, sent += kTextBytes) {
      fossil.send(texts[n % kTexts]);
    }
    fossil.send(patternText(sent, kBytesPerRun - sent));
    intact =
        bench::waitUntilReceived([&b] { b.machine().idle(); }, reader, kBytesPerRun, b.peerEnd()) &&
        reader.intact() && intact;
    total += kBytesPerRun;
    if (!intact) break;
  }
  state.SetBytesProcessed(static_cast<int64_t>(total));
  state.counters["ns_per_byte"] = benchmark::Counter(
      static_cast<double>(total), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (!intact) state.SkipWithError("the reader saw other bytes, or fewer, than were sent");
}
// A fixed number of runs, so that counting instructions compares builds.
BENCHMARK(BM_FossilSendToSocket)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

// A service point with nothing due on the same machine: what every INT 14h
// call pays before the driver's own work.
void BM_ServicePointNothingDue(benchmark::State& state) {
  constexpr int kPointsPerIteration = 100'000;
  FossilBench b;
  if (!b.ready()) {
    state.SkipWithError("the serial hardware could not be built");
    return;
  }
  for (auto _ : state) {
    for (int i = 0; i < kPointsPerIteration; ++i) b.machine().servicePoint();
  }
  state.SetItemsProcessed(state.iterations() * kPointsPerIteration);
}
BENCHMARK(BM_ServicePointNothingDue);

}  // namespace
}  // namespace lx::velora

BENCHMARK_MAIN();
