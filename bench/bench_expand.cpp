// Bytes per second of lx_velora's output pipeline on a list-like text: each
// line goes through expandCodes (colour codes to ANSI sequences), the local
// screen's ANSI mirror, and the port layer to a socketpair whose far end a
// reader thread drains. Both drivers are measured: FOSSIL (INT 14h) and the
// kit's own UART driver on a 16550A model.
//
// The kit is set up as doorStart leaves it for a caller in ANSI mode, but
// from records filled in here rather than read from a BBS tree: what is
// measured is the output, not the start.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/socket_peer.h"
#include "kit_velora/serial/uart_driver.h"
#include "kit_velora/velora_door.h"
#include "platform/clock.h"
#include "platform/com/fossil.h"
#include "platform/link/fd_link.h"
#include "platform/machine.h"
#include "platform/screen/crt.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/video.h"
#include "platform/serial/system_board.h"
#include "platform/serial/uart.h"
#include "records/host_records.h"

namespace lx::velora {
namespace {

namespace nc = records::node_config;
namespace dr = records::drop_record;

constexpr uint16_t kCom1Base = 0x3F8;
constexpr int kCom1Irq = 4;
constexpr uint16_t kFossilCom1 = 0;
constexpr int32_t kLineSpeed = 38400;
constexpr uint8_t kDataBits = 8;
constexpr uint8_t kStopBits = 1;
constexpr uint16_t kLinesPerPage = 24;
constexpr int kListLines = 4000;
constexpr int kFilesPerDate = 6;
constexpr int kContinuationEvery = 4;

// A link that counts what the chip or the FOSSIL sends, so that the
// benchmark knows how much the reader must see; everything else passes.
class CountingLink final : public pc::Link {
 public:
  explicit CountingLink(pc::Link& inner) : inner_(inner) {}
  size_t sent() const { return sent_; }

  bool rxAvailable() override { return inner_.rxAvailable(); }
  pc::RxItem rxTake() override { return inner_.rxTake(); }
  bool txReady() override { return inner_.txReady(); }
  void txPut(uint8_t byte) override {
    ++sent_;
    inner_.txPut(byte);
  }
  void flush() override { inner_.flush(); }
  bool txIdle() override { return inner_.txIdle(); }
  pc::ModemLines modemLines() override { return inner_.modemLines(); }
  void setModemControl(bool dtr, bool rts) override { inner_.setModemControl(dtr, rts); }
  void setLineSettings(const pc::LineSettings& s) override { inner_.setLineSettings(s); }
  std::string describe() const override { return inner_.describe(); }
  void addPollFds(std::vector<pollfd>& fds) override { inner_.addPollFds(fds); }
  void service() override { inner_.service(); }
  bool busy() const override { return inner_.busy(); }

 private:
  pc::Link& inner_;
  size_t sent_ = 0;
};

// File lines as the lister writes them (colour codes before name, size,
// date and description, the file number after the name, the colour reset
// at the end), a date header before every few files, and continuation
// lines of longer descriptions.
std::vector<ShortStr> listLikeText() {
  std::vector<ShortStr> lines;
  for (int n = 0; lines.size() < static_cast<size_t>(kListLines); ++n) {
    std::string day = std::to_string(10 + (n / kFilesPerDate) % 18);
    if (n % kFilesPerDate == 0) {
      lines.emplace_back(
          "@X0C@X09[@X02-@X09[@X0D   3@X0B days old @X09]@X02"
          "-----------------------------------------@X09[@X0BDate: "
          "@X0D05-" +
          day + "-24@X09]@X02-@X09]");
    }
    std::string number = std::to_string(n % 100);
    if (number.size() < 2) number.insert(0, "0");
    lines.emplace_back("@X0EFILE" + std::to_string(1000 + n) + ".ZIP  @X03#" + number + " @X0A  " +
                       std::to_string(10000 + n * 37) + "@X03 05-" + day +
                       "-24@X0B Useful utility number " + std::to_string(n) +
                       ", shareware for every sysop@X07");
    if (n % kContinuationEvery == 0) {
      lines.emplace_back(
          "                                  @X07"
          "with a second line of description text");
    }
  }
  return lines;
}

enum class Driver : int64_t { Fossil = nc::kPortDriverFossil, Uart = nc::kPortDriverUart };

// A machine with the local console and COM1 on the program's end of a
// socketpair, and the kit's records and serial line set up for a caller.
class OutputBench {
 public:
  explicit OutputBench(Driver driver) {
    if (!pair_.open()) return;
    machine_ = std::make_unique<pc::Machine>(std::make_unique<pc::RealClock>());
    pc::setCurrentMachine(machine_.get());
    pc::installSystemBoard(*machine_, false);
    machine_->addComponent(std::make_unique<pc::Video>(*machine_, pc::Video::kDefaultRows))
        .install();
    machine_->addComponent(std::make_unique<pc::Keyboard>(*machine_)).install();
    pc::crt::installCrt(*machine_);
    uartReset();
    socketLink_ =
        std::make_unique<pc::FdLink>(pair_.programEnd(), pair_.programEnd(), pc::FdOwnership::Owned,
                                     std::make_unique<pc::RawCodec>(), "bench");
    link_ = std::make_unique<CountingLink>(*socketLink_);
    machine_->addIdleSource(link_.get());
    if (driver == Driver::Fossil) {
      fossil_ = std::make_unique<pc::Fossil>(*machine_);
      fossil_->addPort(kFossilCom1, *link_);
      fossil_->install();
    } else {
      chip_ = std::make_unique<pc::Uart>(*machine_, pc::UartType::Uart16550A, kCom1Base, kCom1Irq,
                                         *link_);
    }
    door_ = std::make_unique<VeloraDoor>();
    setUpKit(door_->kit(), driver);
  }

  ~OutputBench() {
    if (door_) door_->kit().port.portClose();
    door_.reset();
    fossil_.reset();
    chip_.reset();
    if (link_) machine_->removeIdleSource(link_.get());
    link_.reset();
    socketLink_.reset();
    if (machine_) pc::setCurrentMachine(nullptr);
    machine_.reset();
    if (pair_.peerEnd() >= 0) ::close(pair_.peerEnd());
  }

  bool ready() const { return door_ != nullptr; }
  VeloraDoor& door() { return *door_; }
  pc::Machine& machine() { return *machine_; }
  size_t sent() const { return link_->sent(); }
  int peerEnd() const { return pair_.peerEnd(); }

  // Hands what the link holds to the socket until the reader has all that
  // was sent; false when it stops getting anything.
  bool drainTo(const bench::PeerReader& reader) {
    return bench::waitUntilReceived([this] { machine_->idle(); }, reader, sent(), pair_.peerEnd());
  }

 private:
  static void setUpKit(KitState& kit, Driver driver) {
    kit.node = 1;
    kit.nodeWord = "1";
    kit.nodeConfig.setU8(nc::kPortDriver, static_cast<uint8_t>(driver));
    kit.nodeConfig.setU8(nc::kPortNumber, 1);
    kit.nodeConfig.setI32(nc::kPortSpeed, kLineSpeed);
    kit.nodeConfig.setU8(nc::kDataBits, kDataBits);
    kit.nodeConfig.setU8(nc::kParity, 'N');
    kit.nodeConfig.setU8(nc::kStopBits, kStopBits);
    kit.nodeConfig.setScreen25Lines(true);
    kit.drop.setStr(dr::kTerminalMode, dr::kTerminalModeCapacity, "ANS");
    kit.drop.setU16(dr::kLinesPerPage, kLinesPerPage);
    kit.drop.setLocalMode(false);
    kit.strings.allocate();
    kit.allocateOnline();
    // A caller who answered the more prompt with "NS" (nonstop).
    kit.online().pauseOn = false;
    kit.port.configure(portSettingsOf(kit.nodeConfig));
    kit.port.portInit();
    kit.port.portOpen();
  }

  bench::SocketPair pair_;
  std::unique_ptr<pc::Machine> machine_;
  std::unique_ptr<pc::FdLink> socketLink_;
  std::unique_ptr<CountingLink> link_;
  std::unique_ptr<pc::Fossil> fossil_;
  std::unique_ptr<pc::Uart> chip_;
  std::unique_ptr<VeloraDoor> door_;
};

void BM_ExpandAndSendListText(benchmark::State& state) {
  OutputBench b(static_cast<Driver>(state.range(0)));
  if (!b.ready()) {
    state.SkipWithError("the socketpair did not open");
    return;
  }
  const std::vector<ShortStr> text = listLikeText();
  size_t textBytes = 0;
  for (const ShortStr& line : text) textBytes += line.length();

  // One reader for the whole benchmark: it counts everything the program
  // ever sent, so the check is against the link's total.
  bench::PeerReader reader(b.peerEnd(), SIZE_MAX, bench::Check::CountOnly);
  bool delivered = b.drainTo(reader);  // what opening the port sent
  size_t runs = 0;
  size_t sentBefore = b.sent();
  for (auto _ : state) {
    for (const ShortStr& line : text) b.door().writeLine(line);
    delivered = delivered && b.drainTo(reader);
    ++runs;
    if (!delivered) break;
  }
  // Ends the reader; the program's end of the pair stays usable for the close.
  ::shutdown(b.peerEnd(), SHUT_RD);
  state.SetBytesProcessed(static_cast<int64_t>(runs * textBytes));
  state.counters["wire_bytes_per_second"] =
      benchmark::Counter(static_cast<double>(b.sent() - sentBefore), benchmark::Counter::kIsRate);
  state.counters["lines"] = static_cast<double>(text.size());
  if (!delivered) state.SkipWithError("the caller did not get everything that was sent");
}
BENCHMARK(BM_ExpandAndSendListText)
    ->ArgName("driver")
    ->Arg(static_cast<int64_t>(Driver::Fossil))
    ->Arg(static_cast<int64_t>(Driver::Uart))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace lx::velora

BENCHMARK_MAIN();
