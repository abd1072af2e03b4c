// A console's copy of a node's screen, kept from the messages the node
// sends: the cells, the cursor, how they are shown, the node's summary.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/console/console_protocol.h"
#include "platform/screen/renderer.h"

namespace lx::pc::console {

class RemoteScreen {
 public:
  // Takes in a screen message (Welcome, Cells, Cursor, Display, Summary);
  // others are left to the caller. false with `error` when the message
  // does not fit the screen (a cell outside it, a size no screen has).
  bool apply(const Message& message, std::string& error);

  bool ready() const { return !cells_.empty(); }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  const std::vector<uint8_t>& cells() const { return cells_; }
  const Cursor& cursor() const { return cursor_; }
  const Display& display() const { return display_; }
  const Summary& summary() const { return summary_; }
  ScreenView view() const;

 private:
  int rows_ = 0;
  int columns_ = 0;
  std::vector<uint8_t> cells_;
  Cursor cursor_;
  Display display_;
  Summary summary_;
};

}  // namespace lx::pc::console
