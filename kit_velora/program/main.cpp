// lx_velora: the reverse file lister with the Velora door kit.
#include <memory>
#include <optional>

#include "core/host_kind.h"
#include "core/lister_main.h"
#include "core/sysop_options.h"
#include "kit_velora/serial/uart_driver.h"
#include "kit_velora/velora_door.h"
#include "platform/dos/signals.h"
#include "platform/machine_setup.h"

int main(int argc, char** argv, char** envp) {
  lx::pc::dos::holdSignals();  // before anything slow: see holdSignals
  // The sysop's --help, --version and --check come before any machine.
  if (std::optional<int> code = lx::runSysopOption(argc, argv, envp, lx::HostKind::Velora)) {
    return *code;
  }
  std::unique_ptr<lx::pc::Machine> machine = lx::pc::bootMachine(argc, argv, envp);
  // The kit's lower module first: the UART driver starts with its port closed.
  lx::velora::uartReset();
  lx::velora::VeloraDoor door;
  lx::listerMain(door, lx::HostKind::Velora);
}
