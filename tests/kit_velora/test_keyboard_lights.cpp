// The keyboard lights are bits of the BIOS keyboard flag byte; videoOn
// switches the display's refresh back on through the video BIOS.
#include <gtest/gtest.h>

#include "kit_fixture.h"
#include "kit_velora/serial/keyboard_lights.h"

namespace lx::velora {
namespace {

using testing::KitMachine;

uint8_t keyboardFlags(KitMachine& kit) {
  return kit.machine().peek8(pc::kBiosDataSegment, pc::kBdaKeyboardFlags);
}

TEST(KeyboardLights, EachSetsOrClearsItsBitOnly) {
  KitMachine kit;
  kit.machine().poke8(pc::kBiosDataSegment, pc::kBdaKeyboardFlags, 0x83);
  uint8_t next = kit.machine().peek8(pc::kBiosDataSegment, pc::kBdaKeyboardFlags + 1);
  setCapsLight(true);
  EXPECT_EQ(keyboardFlags(kit), 0x83 | 0x40);
  setNumLight(true);
  setScrollLight(true);
  EXPECT_EQ(keyboardFlags(kit), 0x83 | 0x70);
  setCapsLight(false);
  setNumLight(false);
  EXPECT_EQ(keyboardFlags(kit), 0x83 | 0x10);
  setScrollLight(false);
  EXPECT_EQ(keyboardFlags(kit), 0x83);
  EXPECT_EQ(kit.machine().peek8(pc::kBiosDataSegment, pc::kBdaKeyboardFlags + 1), next);
}

TEST(KeyboardLights, VideoOnEnablesTheRefresh) {
  KitMachine kit;
  pc::Regs off;
  off.ax = 0x1201;  // alternate select, AL 1: refresh off
  off.setBl(0x36);
  kit.machine().int86(pc::kIntVideo, off);
  pc::Video& video = *kit.machine().findComponent<pc::Video>();
  ASSERT_FALSE(video.refreshEnabled());
  videoOn();
  EXPECT_TRUE(video.refreshEnabled());
}

}  // namespace
}  // namespace lx::velora
