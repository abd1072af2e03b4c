// A machine for host kit B's tests: a manual clock, the local console
// (video, keyboard, console), the serial modules started as the program
// starts them, an optional UART at COM1 on an in-memory link, a program end
// that throws, and a BBS tree in a temporary directory mapped as drive C:
//
//   C:\DOOR                 current directory
//   C:\BBS\CONFIG.n         the node configuration (SYSTEM = C:\BBS)
//   C:\BBS\NODE\CVDOOR.n    the drop file (node directory)
//   C:\BBS\CAP              capture directory
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit_corvane/corvane_door.h"
#include "kit_corvane/serial/corvane_serial.h"
#include "kit_corvane/serial/heap.h"
#include "kit_corvane/serial/port_layer.h"
#include "platform/bios_data.h"
#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "platform/link/memory_link.h"
#include "platform/machine.h"
#include "platform/screen/crt.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/scan_codes.h"
#include "platform/screen/video.h"
#include "platform/serial/system_board.h"
#include "platform/serial/uart.h"
#include "records/host_records.h"
#include "support/program_end.h"
#include "support/temp_drive.h"
#include "support/test_machine.h"

namespace lx::corvane::kit_test {

using records::DropRecord;
using records::NodeConfig;
using test_support::bytesOf;
namespace nc = records::node_config;
namespace dr = records::drop_record;

constexpr uint16_t kCom1Base = 0x3F8;
constexpr int kCom1Irq = 4;

namespace keys = pc::keys;

// Lets the manual clock run while the program idles, so that waits with a
// time limit come to their end, and lets a test act at the program's idle
// waits (a key that comes while the program waits).
class TickingIdle final : public pc::IdleSource {
 public:
  explicit TickingIdle(pc::ManualClock& clock) : clock_(clock) {}
  int64_t stepMs = 0;
  std::function<void()> hook;
  void addPollFds(std::vector<pollfd>&) override {
    if (stepMs) clock_.advanceMs(stepMs);
    if (hook) hook();
  }
  void service() override {}

 private:
  pc::ManualClock& clock_;
};

class KitMachine {
 public:
  explicit KitMachine(int64_t startMs = pc::localMs(2024, 5, 10, 12, 0, 0)) {
    machine_ = test_support::currentMachineAt(startMs, clock_);
    pc::installSystemBoard(*machine_, false);
    test_support::installLocalConsole(*machine_);
    test_support::throwAtProgramEnd();
    pc::dos::setRuntimeErrorWriter([this](const std::string& text) { runtimeErrors += text; });
    ticking_ = std::make_unique<TickingIdle>(*clock_);
    machine_->addIdleSource(ticking_.get());
  }
  ~KitMachine() {
    closeOpenPorts();
    machine_->removeIdleSource(ticking_.get());
    uarts_.clear();
    machine_.reset();
    links_.clear();
    pc::setCurrentMachine(nullptr);
  }
  KitMachine(const KitMachine&) = delete;
  KitMachine& operator=(const KitMachine&) = delete;

  pc::Machine& machine() { return *machine_; }
  pc::ManualClock& clock() { return *clock_; }
  // Every idle wait moves the clock on by this much.
  void tickWhileIdle(int64_t ms) { ticking_->stepMs = ms; }
  // Called at every idle wait of the program.
  void onIdle(std::function<void()> hook) { ticking_->hook = std::move(hook); }
  // Runs the action once, at the program's next idle wait.
  void atNextIdle(const std::function<void()>& action) {
    onIdle([this, action] {
      const std::function<void()> once = action;  // the hook goes before it runs
      ticking_->hook = nullptr;
      once();
    });
  }

  pc::Uart& addUart(pc::UartType type = pc::UartType::Uart16550A) {
    links_.push_back(std::make_unique<pc::MemoryLink>());
    uarts_.push_back(
        std::make_unique<pc::Uart>(*machine_, type, kCom1Base, kCom1Irq, *links_.back()));
    return *uarts_.back();
  }
  pc::MemoryLink& link() { return *links_.front(); }

  // Lets the peer's bytes reach the chip and the interrupt handler.
  void run(int servicePoints = 8) {
    for (int guard = 0; guard < 100000 && !links_.empty() && !link().toChip.empty(); ++guard) {
      machine_->servicePoint();
    }
    for (int i = 0; i < servicePoints; ++i) machine_->servicePoint();
  }

  // Moves the BIOS tick counter on by exactly `ticks` (the kit counts 18.2
  // of them a second).
  void advanceTicks(int64_t ticks) {
    const uint32_t now = machine_->biosTicks();
    const int64_t dayMs = static_cast<int64_t>(86400) * 1000;
    const int64_t midnight = clock_->nowMs() - clock_->nowMs() % dayMs;
    const int64_t target = static_cast<int64_t>(now) + ticks;
    // The first millisecond at which the counter shows the target.
    const int64_t ms = (target * dayMs + pc::kTicksPerDay - 1) / pc::kTicksPerDay;
    clock_->set(midnight + ms);
  }
  // The fewest BIOS ticks the kit counts as that many seconds (18.2 a second).
  static int64_t ticksOfSeconds(int64_t seconds) { return (seconds * 182 + 9) / 10; }

  // Row r (from 1) of the local screen, as its 80 character bytes.
  std::string screenRow(int r) { return test_support::screenRow(*machine_, r); }
  std::string trimmedRow(int r) {
    std::string row = screenRow(r);
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
  }
  uint8_t attributeAt(int r, int c) { return test_support::attributeAt(*machine_, r, c); }
  void pressKeys(const std::string& keys) { test_support::pressKeys(*machine_, keys); }
  void pressScan(uint8_t scan) {
    machine_->findComponent<pc::Keyboard>()->pushKey(static_cast<uint16_t>(scan << 8));
  }

  std::string runtimeErrors;

 private:
  pc::ManualClock* clock_ = nullptr;
  std::unique_ptr<pc::Machine> machine_;
  std::unique_ptr<TickingIdle> ticking_;
  std::vector<std::unique_ptr<pc::MemoryLink>> links_;
  std::vector<std::unique_ptr<pc::Uart>> uarts_;
};

// The BBS tree and the records the kit reads from it.
class BbsTree : public test_support::TempDrive {
 public:
  BbsTree() : TempDrive(test_support::tempPattern("lx_corvane"), {"DOOR", "BBS/NODE", "BBS/CAP"}) {
    config.setStr(nc::kSystemDirectory, nc::kDirectoryCapacity, "C:\\BBS");
    config.setStr(nc::kNodeDirectory, nc::kDirectoryCapacity, "C:\\BBS\\NODE");
    config.setStr(nc::kCaptureDirectory, nc::kDirectoryCapacity, "C:\\BBS\\CAP");
    config.setU8(nc::kPortNumber, 1);
    config.setU8(nc::kStatusTextColour, 15);
    config.setU8(nc::kStatusBackgroundColour, 1);
    config.setU8(nc::kStatusAlertColour, 14);
    drop.setStr(dr::kUserName, dr::kNameCapacity, "Bob Caller");
    drop.setStr(dr::kUserLocation, dr::kNameCapacity, "Springfield");
    drop.setStr(dr::kTerminalMode, dr::kTerminalModeCapacity, "ANS");
    drop.setU16(dr::kLinesPerPage, 24);
    drop.setI32(dr::kSecondsLeft, 3600);
    drop.setI32(dr::kConnectSpeed, 38400);
  }
  void write(const std::string& node = "1") {
    writeFile("BBS/CONFIG." + node, bytesOf(config));
    writeFile("BBS/NODE/CVDOOR." + node, bytesOf(drop));
  }
  // The drop file as the BBS finds it after the door.
  DropRecord readDrop(const std::string& node = "1") const {
    DropRecord d;
    const std::string bytes = readFile("BBS/NODE/CVDOOR." + node);
    EXPECT_EQ(bytes.size(), DropRecord::kSize);
    std::copy_n(bytes.begin(), std::min(bytes.size(), DropRecord::kSize), d.bytes());
    return d;
  }
  // Maps drive C and sets SYSTEM and the command line of the current machine;
  // a SYSTEM of nullopt leaves it unset.
  void install(const std::vector<std::string>& words,
               const std::optional<std::string>& system = "C:\\BBS") {
    mapAsDriveC("DOOR");
    pc::dos::DosState& dos = pc::dos::dosState();
    dos.environment.clear();
    if (system) dos.environment.push_back("SYSTEM=" + *system);
    dos.args = {"LX_CORVANE"};
    dos.args.insert(dos.args.end(), words.begin(), words.end());
  }

  NodeConfig config;
  DropRecord drop;
};

// A machine, a tree and the kit, started as the program starts them.
class CorvaneKitTest : public ::testing::Test {
 protected:
  CorvaneKitTest() {
    door_ = std::make_unique<CorvaneDoor>();
    door_->startLocalScreen();
    startCorvaneSerial();
  }
  ~CorvaneKitTest() override { door_.reset(); }

  CorvaneDoor& door() { return *door_; }
  KitState& kit() { return door_->kit(); }

  // A caller on COM1 (unless local mode is set in the drop record).
  void withCaller() {
    tree.drop.setLocalMode(false);
    m.addUart();
  }
  void inLocalMode() { tree.drop.setLocalMode(true); }

  // Writes the tree's files for `node` and runs doorStart for the command line.
  void start(const std::vector<std::string>& words = {"1"}, const std::string& node = "1") {
    tree.write(node);
    tree.install(words);
    door().doorStart();
  }
  // What the caller got since the last call.
  std::string sent() {
    m.run();
    std::string bytes = m.link().fromChip;
    m.link().fromChip.clear();
    return bytes;
  }
  // Runs f, which must end the program; returns the exit code.
  int exitCodeOf(const std::function<void()>& f) { return test_support::exitCodeOf(f); }

  KitMachine m;
  BbsTree tree;

 private:
  std::unique_ptr<CorvaneDoor> door_;
};

}  // namespace lx::corvane::kit_test
