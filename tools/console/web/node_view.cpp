/*
 * Turns the difference between a node's screen and what one browser already has into a JSON
 * object. update() compares each part with its remembered copy, writes the changed ones and
 * remembers them at once, so a caller must deliver every object it gets or the page falls out of
 * step. Text is converted from code page 437 to UTF-8 on the way.
 */
#include "tools/console/web/node_view.h"

#include "platform/screen/cp437.h"

namespace lx::tools::console::web {

namespace {

constexpr int kAttributeShift = 8;
constexpr int32_t kByteMask = 0xFF;

// Packed cells run from 0 to 0xFFFF, so a negative value can stand for a cell the page does not
// have.
constexpr int32_t kNotSent = -1;

// The character is the low byte and the attribute the next: 'A' (0x41) with attribute 0x07 gives
// 0x0741.
int32_t packed(const NodeScreen& screen, int row, int column) {
  return screen.ch(row, column) | (screen.attribute(row, column) << kAttributeShift);
}

nlohmann::json summaryJson(const NodeSummary& summary) {
  return {{"node", summary.node},
          {"program", glyphText(summary.program)},
          {"caller", glyphText(summary.caller)},
          {"timeLeft", summary.timeLeftSeconds},
          {"state", glyphText(summary.state)},
          {"idle", summary.idleSeconds}};
}

}  // namespace

std::string glyphText(const uint8_t* bytes, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) pc::appendCp437Utf8(text, bytes[i]);
  return text;
}

std::string glyphText(const std::string& bytes) {
  return glyphText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool NodeView::update(const NodeScreen& screen, nlohmann::json& out) {
  out = nlohmann::json::object();
  if (!sentOnce_ || rows_ != screen.rows() || columns_ != screen.columns()) {
    rows_ = screen.rows();
    columns_ = screen.columns();
    // No packed cell equals the mark, so the first update carries them all.
    cells_.assign(static_cast<size_t>(rows_) * static_cast<size_t>(columns_), kNotSent);
    out["rows"] = rows_;
    out["cols"] = columns_;
    sentOnce_ = true;
  }
  addRuns(screen, out);
  // The remembered cursor starts at -1, which no screen reports, so the first update carries it.
  if (screen.cursorRow() != cursorRow_ || screen.cursorColumn() != cursorColumn_ ||
      screen.cursorVisible() != cursorVisible_) {
    cursorRow_ = screen.cursorRow();
    cursorColumn_ = screen.cursorColumn();
    cursorVisible_ = screen.cursorVisible();
    out["cursor"] = {cursorRow_, cursorColumn_, cursorVisible_};
  }
  // The display state goes along with every new size, because its remembered flags start as false
  // and could match by chance.
  if (out.contains("rows") || screen.blink() != blink_ || screen.visible() != visible_) {
    blink_ = screen.blink();
    visible_ = screen.visible();
    out["display"] = {{"blink", blink_}, {"visible", visible_}};
  }
  if (screen.hasSummary() && (!summarySent_ || !(screen.summary() == summary_))) {
    summary_ = screen.summary();
    summarySent_ = true;
    out["summary"] = summaryJson(summary_);
  }
  // The end is reported once per view.
  if (screen.ended() && !endedSent_) {
    endedSent_ = true;
    out["ended"] = glyphText(screen.endReason());
  }
  return !out.empty();
}

// Gathers neighbouring changed cells of a row into runs of row, start column, text and attributes.
// If columns 3, 4 and 7 changed, the row gives two runs, one from 3 with two cells and one from 7
// with one. A run never crosses into the next row.
void NodeView::addRuns(const NodeScreen& screen, nlohmann::json& out) {
  nlohmann::json runs = nlohmann::json::array();
  for (int row = 0; row < rows_; ++row) {
    int column = 0;
    while (column < columns_) {
      size_t at = static_cast<size_t>(row) * static_cast<size_t>(columns_);
      if (cells_[at + static_cast<size_t>(column)] == packed(screen, row, column)) {
        ++column;
        continue;
      }
      int start = column;
      std::vector<uint8_t> chars;
      nlohmann::json attributes = nlohmann::json::array();
      while (column < columns_ &&
             cells_[at + static_cast<size_t>(column)] != packed(screen, row, column)) {
        int32_t cell = packed(screen, row, column);
        // Remembered before moving on, so the next update skips this cell unless it changes again.
        cells_[at + static_cast<size_t>(column)] = cell;
        chars.push_back(static_cast<uint8_t>(cell & kByteMask));
        attributes.push_back(cell >> kAttributeShift);
        ++column;
      }
      runs.push_back({row, start, glyphText(chars.data(), chars.size()), std::move(attributes)});
    }
  }
  if (!runs.empty()) out["runs"] = std::move(runs);
}

}  // namespace lx::tools::console::web
