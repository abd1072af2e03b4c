// A kit for the input and supervision tests: the host records of a BBS
// tree, the local screen, the output pipeline and the key input wired as
// the door wires them, a serial line through the built-in UART driver on an
// in-memory link (or local mode), services that record what they are asked
// to do, and a clock that runs while the kit waits.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit_fixture.h"
#include "kit_velora/key_input.h"
#include "kit_velora/kit_services.h"
#include "kit_velora/kit_state.h"
#include "kit_velora/local_screen.h"
#include "kit_velora/output.h"
#include "kit_velora/velora_door.h"
#include "platform/screen/scan_codes.h"
#include "platform/serial/uart_regs.h"
#include "support/program_end.h"

namespace lx::velora::testing {

namespace nc = records::node_config;
namespace dr = records::drop_record;

// Moves the manual clock on by a step at every service point, so that a
// waiting kit sees time pass.
class ClockRunner final : public pc::IdleSource {
 public:
  ClockRunner(pc::Machine& machine, pc::ManualClock& clock) : machine_(machine), clock_(clock) {
    machine_.addIdleSource(this);
  }
  ~ClockRunner() override { machine_.removeIdleSource(this); }
  ClockRunner(const ClockRunner&) = delete;
  ClockRunner& operator=(const ClockRunner&) = delete;

  int64_t stepMs = 0;
  // Called after every step, with the clock's time.
  std::function<void(int64_t nowMs)> onStep;
  void addPollFds(std::vector<pollfd>&) override {}
  void service() override {
    clock_.advanceMs(stepMs);
    if (onStep) onStep(clock_.nowMs());
  }

 private:
  pc::Machine& machine_;
  pc::ManualClock& clock_;
};

class RecordingServices final : public KitServices {
 public:
  explicit RecordingServices(KitState& kit) : kit_(kit) {}
  std::vector<std::string> calls;
  // Makes the next event that runs end the call.
  bool eventEndsCall = false;
  // What an event does while it runs (take time, say).
  std::function<void()> duringEvent;

  bool showFile(const ShortStr& name) override { return record("showFile " + name.str()); }
  bool showFileRaw(const ShortStr& name) override { return record("showFileRaw " + name.str()); }
  void lineChat(uint8_t style) override { record("lineChat " + std::to_string(style)); }
  void splitChat() override { record("splitChat"); }
  void localFileView() override { record("localFileView"); }
  void runEvent() override {
    record("runEvent");
    if (duringEvent) duringEvent();
    kit_.online().eventDoneTime = kit_.online().eventTime;
    kit_.online().eventForcesLogoff = eventEndsCall;
  }
  void readEvents() override { record("readEvents"); }

 private:
  bool record(const std::string& call) {
    calls.push_back(call);
    return false;
  }
  KitState& kit_;
};

enum class Line : uint8_t { Uart, None };

constexpr uint16_t kComBase = 0x3F8;
constexpr char kStartTime[] = "12:00:00";
constexpr char kLanguageDirectory[] = "C:\\VELORA\\TEXT";
constexpr char kModemHangUp[] = "ATH";
constexpr char kModemOffHook[] = "ATM0H1";

class InputRig {
 public:
  explicit InputRig(Line line = Line::Uart) {
    tree.config.setStr(nc::languageDirectoryOffset(1), nc::kDirectoryCapacity, kLanguageDirectory);
    tree.config.setStr(nc::kModemHangUpText, nc::kModemTextCapacity, kModemHangUp);
    tree.config.setStr(nc::kModemOffHookText, nc::kModemTextCapacity, kModemOffHook);
    tree.drop.setStr(dr::kSecondsLeftSince, dr::kSecondsLeftSinceCapacity, kStartTime);
    if (line == Line::Uart) {
      tree.useUartOnCom1();
      machine.addUart();
      // The BBS hands the line over with DTR and RTS up.
      machine.machine().out8(kComBase + pc::uart::kMcr, pc::uart::kMcrDtr | pc::uart::kMcrRts);
    } else {
      tree.drop.setU8(dr::kLocalMode, 1);
    }
    tree.write();
    tree.install({"1"});
    kit.node = 1;
    kit.nodeWord = "1";
    kit.nodeConfig = tree.config;
    kit.drop = tree.drop;
    kit.strings.allocate();
    kit.strings.load("C:\\VELORA\\SYS\\STRS1.1");
    kit.allocateOnline();
    kit.online().screenLines = OnlineState::kShortScreenLines;
    kit.online().startSecondsLeft = kit.drop.secondsLeft();
    kit.port.configure(portSettingsOf(kit.nodeConfig));
    kit.port.portInit();
    kit.port.portOpen();
    local.setOutputWindow();
  }
  ~InputRig() { kit.port.portClose(); }
  InputRig(const InputRig&) = delete;
  InputRig& operator=(const InputRig&) = delete;

  // Runs f and returns the exit code of the program end it makes; fails
  // the test when the program goes on.
  int exitCodeOf(const std::function<void()>& f) { return test_support::exitCodeOf(f); }

  void callerSends(const std::string& bytes) {
    machine.link().send(bytes);
    machine.run();
  }
  // What the caller received since the last call.
  std::string received() {
    std::string bytes = machine.link().fromChip;
    machine.link().fromChip.clear();
    return bytes;
  }
  void pressExtended(uint8_t scanCode) { keyboard().pushKey(pc::keys::extendedKey(scanCode)); }
  void pressKeys(const std::string& keys) { machine.pressKeys(keys); }
  pc::Keyboard& keyboard() { return *machine.machine().findComponent<pc::Keyboard>(); }
  pc::Video& video() { return *machine.machine().findComponent<pc::Video>(); }
  // The local screen's rows 1..rows, "|" between them.
  std::string screen(int rows = 6) { return machine.screenText(rows); }
  int64_t nowMs() { return machine.clock().nowMs(); }

  KitMachine machine;
  BbsTree tree;
  KitState kit;
  LocalScreen local{kit};
  RecordingServices services{kit};
  Output output{kit, local, input};
  KeyInput input{kit, output, local, services};
};

}  // namespace lx::velora::testing
