// The sysop's two-row status bar at the top of the local screen, written
// straight into video memory through the video BIOS so that it ignores the
// text window and its scrolling.
#pragma once
#include <cstdint>

#include "kit_velora/kit_state.h"

namespace lx::velora {

namespace status_bar {
constexpr uint16_t kHiddenCursorShape = 0x2607;
constexpr uint16_t kNormalCursorShape = 0x0506;
constexpr size_t kNameWidth = 30;
constexpr uint8_t kTimeWidth = 10;
}  // namespace status_bar

// Row 1 as the bar shows it: the user, the minutes left and the flags.
ShortStr statusRowOne(const KitState& kit);
// Row 2: the user's location (the page of the status pages that start-up
// and the pages without their own layout show).
ShortStr statusRowTwo(const KitState& kit);

void drawStatusBar(KitState& kit);

}  // namespace lx::velora
