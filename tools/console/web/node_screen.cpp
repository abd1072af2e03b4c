/*
 * Holds the last known state of one node's screen, with cells in one row-by-row array. Input that
 * lies outside the screen is clipped, clamped or ignored, so the stored cursor always lies within
 * the current size.
 */
#include "tools/console/web/node_screen.h"

#include <algorithm>

namespace lx::tools::console::web {

void NodeScreen::resize(int rows, int columns) {
  // At least one row and column, so the upper bounds rows_ - 1 and columns_ - 1 never fall below
  // 0.
  rows_ = std::max(rows, 1);
  columns_ = std::max(columns, 1);
  cells_.assign(static_cast<size_t>(rows_) * static_cast<size_t>(columns_), Cell{});
  cursorRow_ = std::min(cursorRow_, rows_ - 1);
  cursorColumn_ = std::min(cursorColumn_, columns_ - 1);
}

void NodeScreen::setCells(int row, int column, const uint8_t* chAttr, size_t cells) {
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return;
  // Five cells from column 78 of an 80-column row: only 2 fit, the rest are dropped.
  size_t fits = std::min(cells, static_cast<size_t>(columns_ - column));
  for (size_t i = 0; i < fits; ++i) {
    Cell& cell = cells_[index(row, column + static_cast<int>(i))];
    cell.ch = chAttr[2 * i];
    cell.attribute = chAttr[2 * i + 1];
  }
}

void NodeScreen::setCursor(int row, int column, bool visible) {
  cursorRow_ = std::clamp(row, 0, rows_ - 1);
  cursorColumn_ = std::clamp(column, 0, columns_ - 1);
  cursorVisible_ = visible;
}

void NodeScreen::setDisplay(bool blink, bool visible) {
  blink_ = blink;
  visible_ = visible;
}

void NodeScreen::setSummary(NodeSummary summary) {
  summary_ = std::move(summary);
  hasSummary_ = true;
}

void NodeScreen::end(std::string reason) {
  // The first reason stays; later calls change nothing.
  if (ended_) return;
  ended_ = true;
  endReason_ = std::move(reason);
}

}  // namespace lx::tools::console::web
