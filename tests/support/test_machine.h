// The pieces every test machine is built from: an emulated PC on a manual
// clock made the current machine, the local console, and a program end that
// throws ProgramEnded (so that a test sees the exit code instead of losing
// its process). Free of the test framework, so that the fuzz targets can use
// it too.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "platform/machine.h"
#include "platform/screen/crt.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/video.h"

namespace lx::test_support {

// A machine on a manual clock that starts at startMs, made the current
// machine; `clock` is set to the clock, which the machine owns.
inline std::unique_ptr<pc::Machine> currentMachineAt(int64_t startMs, pc::ManualClock*& clock) {
  auto manual = std::make_unique<pc::ManualClock>(startMs);
  clock = manual.get();
  auto machine = std::make_unique<pc::Machine>(std::move(manual));
  pc::setCurrentMachine(machine.get());
  return machine;
}
inline std::unique_ptr<pc::Machine> currentMachineAt(int64_t startMs) {
  pc::ManualClock* unused = nullptr;
  return currentMachineAt(startMs, unused);
}

// The local console: a video adapter of `rows` rows, the keyboard and the
// console routines over them.
inline void installLocalConsole(pc::Machine& machine, int rows = pc::Video::kDefaultRows) {
  machine.addComponent(std::make_unique<pc::Video>(machine, rows)).install();
  machine.addComponent(std::make_unique<pc::Keyboard>(machine)).install();
  pc::crt::installCrt(machine);
}

// Row r (from 1) of the local screen, as its character bytes.
inline std::string screenRow(const pc::Machine& machine, int r) {
  const pc::Video& video = *machine.findComponent<pc::Video>();
  std::string row;
  for (int c = 0; c < pc::Video::kColumns; ++c) row += static_cast<char>(video.cell(r - 1, c).ch);
  return row;
}
// The colour attribute at row r, column c (both from 1) of the local screen.
inline uint8_t attributeAt(const pc::Machine& machine, int r, int c) {
  return machine.findComponent<pc::Video>()->cell(r - 1, c - 1).attribute;
}
// Types the keys on the local keyboard, one plain key a character.
inline void pressKeys(const pc::Machine& machine, const std::string& keys) {
  pc::Keyboard& keyboard = *machine.findComponent<pc::Keyboard>();
  for (unsigned char c : keys) keyboard.pushKey(c);
}

inline void throwAtProgramEnd() {
  pc::dos::setExitHandler([](int code) { throw pc::dos::ProgramEnded{code}; });
}

}  // namespace lx::test_support
