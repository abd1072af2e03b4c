// An emulated PC for the fuzz targets that read the host's files through
// the lister core: a manual clock, the screen and keyboard the core's
// prompts reach, and drive C: on a fresh temporary directory. A program end
// (a runtime I/O error, say) throws ProgramEnded, as in the unit tests.
// The directory goes with the harness.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/machine.h"
#include "tests/support/temp_drive.h"
#include "tests/support/test_machine.h"

namespace lx::fuzz {

class DoorHarness {
 public:
  static constexpr int kYear = 2024, kMonth = 5, kDay = 15, kHour = 12;

  DoorHarness() : drive_(test_support::tempPattern("lx-fuzz-door"), {"BBS/CONF1"}) {
    machine_ = test_support::currentMachineAt(pc::localMs(kYear, kMonth, kDay, kHour, 0, 0));
    test_support::installLocalConsole(*machine_);
    drive_.mapAsDriveC();
    pc::dos::dosState().args = {"LX", "1"};
    test_support::throwAtProgramEnd();
    pc::dos::setRuntimeErrorWriter([](const std::string&) {});
  }

  ~DoorHarness() {
    machine_.reset();
    pc::setCurrentMachine(nullptr);
  }
  DoorHarness(const DoorHarness&) = delete;
  DoorHarness& operator=(const DoorHarness&) = delete;

  // Writes a file under drive C: ("BBS/CONF1/DIR1.TXT"); its DOS path.
  std::string writeFile(const std::string& relative, std::string_view bytes) const {
    if (!drive_.writeFile(relative, bytes)) std::abort();
    return test_support::TempDrive::dosPath(relative);
  }

  const std::filesystem::path& root() const { return drive_.root(); }

 private:
  test_support::TempDrive drive_;
  std::unique_ptr<pc::Machine> machine_;
};

// The one harness of a fuzz target: built by the target's initialisation,
// its temporary drive removed when the process ends.
inline DoorHarness* harness = nullptr;

inline int startHarness() {
  harness = new DoorHarness;
  std::atexit([] { delete harness; });
  return 0;
}

}  // namespace lx::fuzz
