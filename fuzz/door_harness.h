// An emulated PC for the fuzz targets that read the host's files through
// the lister core: a manual clock, the screen and keyboard the core's
// prompts reach, and drive C: on a fresh temporary directory. A program end
// (a runtime I/O error, say) throws ProgramEnded, as in the unit tests.
// The directory goes with the harness.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "platform/machine.h"
#include "platform/screen/crt.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/video.h"

namespace lx::fuzz {

class DoorHarness {
 public:
  static constexpr int kYear = 2024, kMonth = 5, kDay = 15, kHour = 12;

  DoorHarness() {
    char pattern[] = "/tmp/lx-fuzz-door-XXXXXX";
    const char* top = ::mkdtemp(pattern);
    if (!top) std::abort();
    root_ = std::filesystem::path(top) / "c";
    std::filesystem::create_directories(root_ / "BBS" / "CONF1");
    machine_ = std::make_unique<pc::Machine>(
        std::make_unique<pc::ManualClock>(pc::localMs(kYear, kMonth, kDay, kHour, 0, 0)));
    pc::setCurrentMachine(machine_.get());
    machine_->addComponent(std::make_unique<pc::Video>(*machine_, pc::Video::kDefaultRows))
        .install();
    machine_->addComponent(std::make_unique<pc::Keyboard>(*machine_)).install();
    pc::crt::installCrt(*machine_);
    pc::dos::DosState& dos = pc::dos::dosState();
    dos.drives.mapDrive('C', root_.string());
    dos.drives.setCurrentDirectory(root_.string());
    dos.args = {"LX", "1"};
    pc::dos::setExitHandler([](int code) { throw pc::dos::ProgramEnded{code}; });
    pc::dos::setRuntimeErrorWriter([](const std::string&) {});
  }

  ~DoorHarness() {
    machine_.reset();
    pc::setCurrentMachine(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(root_.parent_path(), ignored);
  }
  DoorHarness(const DoorHarness&) = delete;
  DoorHarness& operator=(const DoorHarness&) = delete;

  // Writes a file under drive C: ("BBS/CONF1/DIR1.TXT"); its DOS path.
  std::string writeFile(const std::string& relative, std::string_view bytes) const {
    std::filesystem::path p = root_ / relative;
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    std::string dos = "C:\\" + relative;
    for (char& c : dos) {
      if (c == '/') c = '\\';
    }
    return dos;
  }

  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  std::unique_ptr<pc::Machine> machine_;
};

}  // namespace lx::fuzz
