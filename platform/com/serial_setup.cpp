#include "platform/com/serial_setup.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "platform/com/chip_side.h"
#include "platform/com/fossil.h"
#include "platform/dos/dos.h"
#include "platform/dos/signals.h"
#include "platform/link/open_link.h"
#include "platform/serial/system_board.h"
#include "platform/serial/uart.h"
#include "platform/serial/uart_regs.h"

namespace lx::pc {

namespace {

// Everything the serial set-up builds, as one component of the machine.
// Members go in reverse order: the FOSSIL and the chips before the lines
// they use.
class SerialHardware {
 public:
  explicit SerialHardware(Machine& machine) : machine_(machine) {}
  ~SerialHardware() {
    fossil.reset();
    takeOvers.clear();
    uarts.clear();
    chipSides.clear();
    for (const auto& line : lines) machine_.removeIdleSource(line.get());
  }
  SerialHardware(const SerialHardware&) = delete;
  SerialHardware& operator=(const SerialHardware&) = delete;

  std::vector<std::unique_ptr<FdLink>> lines;
  std::vector<std::unique_ptr<ChipSideLink>> chipSides;
  std::vector<std::unique_ptr<Uart>> uarts;
  std::vector<std::unique_ptr<TakeOverPorts>> takeOvers;
  std::unique_ptr<Fossil> fossil;

 private:
  Machine& machine_;
};

void noticeOnStderr(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
}

bool isStandardDescriptor(const LinkSpec& spec) {
  return spec.kind == LinkKind::Stdio ||
         (spec.kind == LinkKind::Descriptor && spec.fd <= STDERR_FILENO);
}

// One COM port: its line, and the chip that answers at its address. With a
// FOSSIL resident the chip gets the line once the program programs it.
bool installComPort(Machine& machine, SerialHardware& hw, int comNumber, const ComSetting& com,
                    const LinkOpenHooks& hooks, std::string& error) {
  std::string why;
  std::unique_ptr<FdLink> line = openLink(com.link, "COM" + std::to_string(comNumber), hooks, why);
  if (!line) {
    error = comVariable(comNumber) + ": " + why;
    return false;
  }
  // The line serves before the chip at every service point, so bytes it
  // reads reach the chip at the same point.
  machine.addIdleSource(line.get());
  auto start = hw.fossil ? ChipSideLink::Start::Waiting : ChipSideLink::Start::TakenOver;
  auto side = std::make_unique<ChipSideLink>(*line, start);
  auto uart = std::make_unique<Uart>(machine, com.uart, com.base, com.irq, *side);
  if (hw.fossil) {
    hw.takeOvers.push_back(
        std::make_unique<TakeOverPorts>(machine, *uart, com.base, uart::kRegisterCount, *side));
    hw.fossil->addPort(static_cast<uint16_t>(comNumber - 1), *line);
  }
  hw.lines.push_back(std::move(line));
  hw.chipSides.push_back(std::move(side));
  hw.uarts.push_back(std::move(uart));
  return true;
}

}  // namespace

bool checkSerialSettings(const SettingLookup& lookup, std::string& error) {
  SerialSettings settings;
  return readSerialSettings(lookup, settings, error);
}

bool checkSerialSettings(std::string& error) {
  return checkSerialSettings(environmentSetting, error);
}

bool stdioLinkConfigured(const SettingLookup& lookup) {
  SerialSettings settings;
  std::string error;
  if (!readSerialSettings(lookup, settings, error)) return false;
  for (const auto& com : settings.com) {
    if (com && isStandardDescriptor(com->link)) return true;
  }
  return false;
}

bool comPortHasLink(int port, const SettingLookup& lookup) {
  SerialSettings settings;
  std::string error;
  if (port < 1 || port > kComPortCount || !readSerialSettings(lookup, settings, error)) {
    return false;
  }
  return settings.com[static_cast<size_t>(port - 1)].has_value();
}

bool installSerialPorts(Machine& machine, std::string& error, SerialNotice notice) {
  return installSerialPorts(machine, environmentSetting, error, std::move(notice));
}

bool installSerialPorts(Machine& machine, const SettingLookup& lookup, std::string& error,
                        SerialNotice notice) {
  SerialSettings settings;
  if (!readSerialSettings(lookup, settings, error)) return false;
  installSystemBoard(machine, settings.ps2);

  auto& hw = machine.addComponent(std::make_unique<SerialHardware>(machine));
  if (settings.fossil) hw.fossil = std::make_unique<Fossil>(machine);

  LinkOpenHooks hooks;
  // Notices for the sysop's screen also go to stderr when that is not a
  // terminal (a BBS script or a test reads it); on a terminal the screen
  // shows them already.
  if (notice && !::isatty(STDERR_FILENO)) hooks.announce = noticeOnStderr;
  hooks.notice = notice ? std::move(notice) : SerialNotice(noticeOnStderr);
  // While a listening link waits, the machine's service points still run:
  // SIGTERM ends the program, SIGHUP gives up the wait.
  hooks.keepWaiting = [&machine] {
    machine.servicePoint();
    return !dos::hangupSignalled();
  };
  for (int n = 1; n <= kComPortCount; ++n) {
    const auto& com = settings.com[n - 1];
    if (com && !installComPort(machine, hw, n, *com, hooks, error)) return false;
  }
  if (hw.fossil) hw.fossil->install();
  if (hasMachine()) dos::addExitProc([&machine] { finishSerialLinks(machine); });
  return true;
}

void finishSerialLinks(Machine& machine) {
  auto* hw = machine.findComponent<SerialHardware>();
  if (!hw) return;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExitDrainMs);
  for (const auto& line : hw->lines) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    line->drain(static_cast<int>(std::max<int64_t>(0, left.count())));
  }
  for (const auto& line : hw->lines) line->release();
}

std::vector<int> serialLinkDescriptors(Machine& machine) {
  std::vector<int> fds;
  if (auto* hw = machine.findComponent<SerialHardware>()) {
    for (const auto& line : hw->lines) {
      for (int fd : line->descriptors()) fds.push_back(fd);
    }
  }
  return fds;
}

}  // namespace lx::pc
