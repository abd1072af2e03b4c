// What one browser has been sent of one node, so that each update carries
// only the cells, cursor, display state and summary that changed since.
// A browser that reads slowly simply gets fewer, larger updates: nothing
// queues up behind it.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/console/web/node_screen.h"

namespace lx::tools::console::web {

// The page's text for bytes of code page 437: each byte as the glyph the
// PC's font draws for it (0 as a space).
std::string glyphText(const uint8_t* bytes, size_t count);
std::string glyphText(const std::string& bytes);

class NodeView {
 public:
  // Sets `out` to the changes since the last call (the whole screen the
  // first time, or after a size change); false when nothing changed.
  bool update(const NodeScreen& screen, nlohmann::json& out);

 private:
  void addRuns(const NodeScreen& screen, nlohmann::json& out);

  bool sentOnce_ = false;
  int rows_ = 0;
  int columns_ = 0;
  std::vector<int32_t> cells_;  // ch low byte, attribute next; what the page has
  int cursorRow_ = -1;
  int cursorColumn_ = -1;
  bool cursorVisible_ = false;
  bool blink_ = false;
  bool visible_ = false;
  bool summarySent_ = false;
  NodeSummary summary_;
  bool endedSent_ = false;
};

}  // namespace lx::tools::console::web
