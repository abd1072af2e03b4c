/*
 * Changes lock bits in the BIOS data area and calls the video BIOS, keeping no state of its own.
 */
#include "kit_velora/serial/keyboard_lights.h"

#include <cstdint>

#include "platform/bios_data.h"
#include "platform/machine.h"
#include "platform/regs.h"
#include "platform/screen/video_bios.h"

namespace lx::velora {

namespace {

// Reads, changes and writes back the whole byte so the other flags survive: 20h with bit 40h
// switched on becomes 60h, and switched off again 20h.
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
  regs.setAh(pc::video::kAlternate);
  regs.setAl(pc::video::kRefreshOn);
  regs.setBl(pc::video::kAltRefresh);
  pc::machine().int86(pc::kIntVideo, regs);
}

}  // namespace lx::velora
