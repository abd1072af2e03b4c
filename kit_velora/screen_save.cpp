/*
 * Copies text video memory out of the machine and back, with the size taken from the node
 * configuration and the cursor kept in screen coordinates. The cursor functions convert between
 * those and the coordinates of the current window.
 */
#include "kit_velora/screen_save.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "kit_velora/status_bar.h"
#include "platform/bios_data.h"
#include "platform/machine.h"
#include "platform/regs.h"
#include "platform/screen/crt.h"
#include "platform/screen/video_bios.h"

namespace lx::velora {

namespace {

constexpr size_t kBytesPerRow = 160;  // 80 cells of character and attribute

struct SizeSetting {
  bool (records::NodeConfig::*isOn)() const;
  size_t rows;
};

// Order matters, as the search stops at the first setting that is on: with both 25 and 50 set, 25
// rows are saved, which is 4000 bytes.
constexpr std::array<SizeSetting, 6> kSizeSettings = {{
    {&records::NodeConfig::screen25Lines, 25},
    {&records::NodeConfig::screen30Lines, 30},
    {&records::NodeConfig::screen34Lines, 34},
    {&records::NodeConfig::screen43Lines, 43},
    {&records::NodeConfig::screen50Lines, 50},
    {&records::NodeConfig::screen60Lines, 60},
}};

uint8_t* videoMemory(const records::NodeConfig& config) {
  uint16_t segment = config.monochromeScreen() ? pc::kMonoTextSegment : pc::kColourTextSegment;
  return pc::machine().memory(segment, 0);
}

}  // namespace

// Both parts count from 1, hence the minus 1: row 2 in a window starting at row 3 is screen row 4.
ScreenPoint localCursor() {
  return {pc::crt::whereX() + pc::crt::windowLeft() - 1,
          pc::crt::whereY() + pc::crt::windowTop() - 1};
}

void setLocalCursor(ScreenPoint point) {
  int row = std::clamp(point.row, pc::crt::windowTop(), pc::crt::windowBottom());
  pc::crt::gotoXY(point.column - pc::crt::windowLeft() + 1, row - pc::crt::windowTop() + 1);
}

void setNormalCursorShape() {
  pc::Regs regs;
  regs.setAh(pc::video::kCursorShape);
  regs.cx = status_bar::kNormalCursorShape;
  pc::machine().int86(pc::kIntVideo, regs);
}

size_t screenSaveBytes(const records::NodeConfig& config) {
  for (const SizeSetting& setting : kSizeSettings) {
    if ((config.*setting.isOn)()) return setting.rows * kBytesPerRow;
  }
  return 0;
}

SavedScreen saveLocalScreen(const records::NodeConfig& config) {
  SavedScreen saved;
  const uint8_t* memory = videoMemory(config);
  saved.bytes.assign(memory, memory + screenSaveBytes(config));
  saved.cursor = localCursor();
  return saved;
}

// Pass the configuration used for saving, since it picks the segment written to. An empty copy
// skips memcpy, whose source could be null, but the cursor still moves.
void restoreLocalScreen(const records::NodeConfig& config, const SavedScreen& saved) {
  if (!saved.bytes.empty())
    std::memcpy(videoMemory(config), saved.bytes.data(), saved.bytes.size());
  setLocalCursor(saved.cursor);
}

}  // namespace lx::velora
