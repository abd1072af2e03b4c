#include "platform/machine_setup.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/com/serial_setup.h"
#include "platform/console/console_setup.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_setup.h"
#include "platform/dos/signals.h"
#include "platform/screen/crt.h"
#include "platform/screen/screen_setup.h"

namespace lx::pc {

namespace {
constexpr int kBadSettingExitCode = 1;

[[noreturn]] void failSetting(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(kBadSettingExitCode);
}
}  // namespace

std::unique_ptr<Machine> bootMachine(int argc, char** argv, char** envp) {
  std::string error;
  std::unique_ptr<Clock> clock = dos::makeClockFromEnvironment(error);
  if (!clock) failSetting(error);

  auto m = std::make_unique<Machine>(std::move(clock));
  setCurrentMachine(m.get());
  if (dos::installDos(*m, argc, argv, envp, error) != 0) failSetting(error);
  // Every setting is checked before any of them takes effect on the host.
  if (!checkScreenSettings(error)) failSetting(error);
  if (!checkSerialSettings(error)) failSetting(error);
  if (!checkConsoleSettings(error)) failSetting(error);

  dos::installSignalHandlers(*m);
  if (!installScreen(*m, error)) failSetting(error);
  // Before the links: the sysop can watch a node that waits for its caller.
  if (!installConsole(*m, error)) failSetting(error);
  // Waiting for a listening link's caller and a failed connect are told on
  // the sysop's screen.
  auto notice = [](const std::string& text) { crt::writeLn(text); };
  if (!installSerialPorts(*m, error, notice)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    dos::terminate(kBadSettingExitCode);
  }
  return m;
}

}  // namespace lx::pc
