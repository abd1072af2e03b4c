// A copy of the sysop's local screen (the text video memory and the
// cursor), taken before something draws over it and put back afterwards.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "records/host_records.h"

namespace lx::velora {

// A place on the local screen in screen coordinates, from 1.
struct ScreenPoint {
  int column = 1;
  int row = 1;
};

// The cursor in screen coordinates, and a move there through the current
// window (rows above or below the window go to its nearest row).
ScreenPoint localCursor();
void setLocalCursor(ScreenPoint point);
void setNormalCursorShape();

struct SavedScreen {
  std::vector<uint8_t> bytes;
  ScreenPoint cursor;
};

// How many bytes of video memory the screen-size settings say a screen
// holds (the first setting that is on wins; none on: nothing).
size_t screenSaveBytes(const records::NodeConfig& config);

SavedScreen saveLocalScreen(const records::NodeConfig& config);
// Puts the contents and the cursor back.
void restoreLocalScreen(const records::NodeConfig& config, const SavedScreen& saved);

}  // namespace lx::velora
