// The sysop's two-row status bar at the top of the local screen, written
// straight into video memory through the video BIOS so that it ignores the
// text window and its scrolling. Row 1 is always the user, the minutes left
// and the flags; row 2 shows the page the sysop picked.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kit_velora/kit_state.h"

namespace lx::velora {

namespace status_bar {
constexpr uint16_t kHiddenCursorShape = 0x2607;
constexpr uint16_t kNormalCursorShape = 0x0506;
constexpr size_t kNameWidth = 30;
constexpr uint8_t kTimeWidth = 10;
constexpr int kNameColumn = 7;   // where row 1 shows the user name
constexpr int kTimeColumn = 47;  // where row 1 shows the minutes left

// Pages with a layout of their own; every other page shows the location
// and the free memory.
constexpr uint8_t kPageHeap = 1;
constexpr uint8_t kPageTransfers = 2;
constexpr uint8_t kPageNextEvent = 3;
constexpr uint8_t kPageAccess = 4;
constexpr uint8_t kPageUserFlags = 9;
constexpr uint8_t kPageUserPassword = 10;
constexpr uint8_t kPageSystemPassword = 11;
constexpr uint8_t kPageSecondSystemPassword = 12;
constexpr uint8_t kPageNewUserPasswords = 14;
constexpr uint8_t kPageIncomingCall = 16;

// The heap a door of this kind has left in conventional memory once DOS,
// the BBS's resident parts and the program itself are loaded.
constexpr size_t kProgramHeapBytes = 409600;
}  // namespace status_bar

// Row 1 as the bar shows it: the user, the minutes left and the flags.
ShortStr statusRowOne(const KitState& kit);
// Row 2 for the current status page, as it is written from column 1 (a
// text longer than the screen is cut at column 80 when drawn).
ShortStr statusRowTwo(KitState& kit);
ShortStr statusPageText(KitState& kit, uint8_t page);

// A password as the bar shows it: the whole field asterisks when one is
// set, spaces when none is; neither the text nor its length shows.
ShortStr maskedPassword(const ShortStr& password, uint8_t width);
// The free heap of the program in kilobytes: what the kit's own heap data
// (the string table blocks, the record of the visit) leaves of it.
size_t freeHeapKb(const KitState& kit);

// Redraws both rows from the current data; with the bar hidden only the
// normal cursor shape is set.
void drawStatusBar(KitState& kit);
// Redraws only the minutes left, when they differ from what the bar shows.
void drawStatusTime(KitState& kit);

}  // namespace lx::velora
