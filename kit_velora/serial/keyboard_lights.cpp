#include "kit_velora/serial/keyboard_lights.h"

#include <cstdint>

#include "platform/bios_data.h"
#include "platform/machine.h"
#include "platform/regs.h"

namespace lx::velora {

namespace {

constexpr uint8_t kVideoAlternateSelect = 0x12;
constexpr uint8_t kRefreshControl = 0x36;  // BL of the alternate-select call
constexpr uint8_t kRefreshOn = 0x00;

void setKeyboardFlag(uint8_t bit, bool on) {
  pc::Machine& m = pc::machine();
  uint8_t flags = m.peek8(pc::kBiosDataSegment, pc::kBdaKeyboardFlags);
  flags = on ? static_cast<uint8_t>(flags | bit) : static_cast<uint8_t>(flags & ~bit);
  m.poke8(pc::kBiosDataSegment, pc::kBdaKeyboardFlags, flags);
}

}  // namespace

void setCapsLight(bool on) {
  setKeyboardFlag(pc::kKbFlagCapsLock, on);
}
void setNumLight(bool on) {
  setKeyboardFlag(pc::kKbFlagNumLock, on);
}
void setScrollLight(bool on) {
  setKeyboardFlag(pc::kKbFlagScrollLock, on);
}

void videoOn() {
  pc::Regs regs;
  regs.setAh(kVideoAlternateSelect);
  regs.setAl(kRefreshOn);
  regs.setBl(kRefreshControl);
  pc::machine().int86(pc::kIntVideo, regs);
}

}  // namespace lx::velora
