// What the web console knows of one node: its screen cells as video memory
// holds them, cursor, display state, the --list summary, and whether the
// node has ended. Filled from the node's console messages; read by every
// browser attached.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lx::tools::console::web {

struct NodeSummary {
  int node = 0;
  std::string program;
  std::string caller;  // code page 437 bytes, as the door keeps them
  int timeLeftSeconds = -1;
  std::string state;
  int idleSeconds = -1;
  bool operator==(const NodeSummary&) const = default;
};

class NodeScreen {
 public:
  static constexpr int kDefaultRows = 25;
  static constexpr int kDefaultColumns = 80;
  static constexpr uint8_t kBlankAttribute = 0x07;

  NodeScreen() { resize(kDefaultRows, kDefaultColumns); }

  // A new screen size clears the cells.
  void resize(int rows, int columns);
  // Cells from (row, column) on, ch and attribute bytes in turn; what falls
  // off the row is dropped.
  void setCells(int row, int column, const uint8_t* chAttr, size_t cells);
  void setCursor(int row, int column, bool visible);
  void setDisplay(bool blink, bool visible);
  void setSummary(NodeSummary summary);
  void end(std::string reason);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  uint8_t ch(int row, int column) const { return cells_[index(row, column)].ch; }
  uint8_t attribute(int row, int column) const { return cells_[index(row, column)].attribute; }
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  bool cursorVisible() const { return cursorVisible_; }
  bool blink() const { return blink_; }
  bool visible() const { return visible_; }
  bool hasSummary() const { return hasSummary_; }
  const NodeSummary& summary() const { return summary_; }
  bool ended() const { return ended_; }
  const std::string& endReason() const { return endReason_; }

 private:
  struct Cell {
    uint8_t ch = ' ';
    uint8_t attribute = kBlankAttribute;
  };
  size_t index(int row, int column) const {
    return static_cast<size_t>(row) * static_cast<size_t>(columns_) + static_cast<size_t>(column);
  }

  int rows_ = 0;
  int columns_ = 0;
  std::vector<Cell> cells_;
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  bool cursorVisible_ = true;
  bool blink_ = true;
  bool visible_ = true;
  bool hasSummary_ = false;
  NodeSummary summary_;
  bool ended_ = false;
  std::string endReason_;
};

}  // namespace lx::tools::console::web
