// lx_corvane: the reverse file lister with the Corvane door kit.
#include <memory>
#include <optional>

#include "core/host_kind.h"
#include "core/lister_main.h"
#include "core/sysop_options.h"
#include "kit_corvane/corvane_door.h"
#include "kit_corvane/serial/corvane_serial.h"
#include "kit_corvane/serial/heap.h"
#include "platform/dos/signals.h"
#include "platform/machine_setup.h"

namespace {
// The heap a door of this kind has left in conventional memory once DOS,
// the BBS's resident parts and the program itself are loaded.
constexpr size_t kProgramHeapBytes = 409600;
}  // namespace

int main(int argc, char** argv, char** envp) {
  lx::pc::dos::holdSignals();  // before anything slow: see holdSignals
  // The sysop's --help, --version and --check come before any machine.
  if (std::optional<int> code = lx::runSysopOption(argc, argv, envp, lx::HostKind::Corvane)) {
    return *code;
  }
  std::unique_ptr<lx::pc::Machine> machine = lx::pc::bootMachine(argc, argv, envp);
  auto heap = std::make_unique<lx::corvane::HeapAccount>();
  heap->limit = kProgramHeapBytes;
  machine->addComponent(std::move(heap));

  // The module starts in their order: the local screen, the port layer with
  // its exit procedure and the UART driver's table (the tick timer reads
  // the BIOS counter and needs no start), and last the kit itself.
  lx::corvane::CorvaneDoor door;
  door.startLocalScreen();
  lx::corvane::startCorvaneSerial();
  door.doorStart();
  lx::listerMain(door, lx::HostKind::Corvane);
}
