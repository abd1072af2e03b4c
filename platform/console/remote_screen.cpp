/*
 * Keeps a console's copy of the node's screen current, one message at a time. A Welcome sets the
 * size and clears the cells; until one is accepted, other messages are refused. After that, cell
 * runs overwrite parts of the copy, while cursor, display and summary are replaced whole.
 */
#include "platform/console/remote_screen.h"

#include <algorithm>

#include "platform/screen/video.h"

namespace lx::pc::console {

bool RemoteScreen::apply(const Message& message, std::string& error) {
  if (const Welcome* welcome = std::get_if<Welcome>(&message)) {
    // Checked before any member changes, so a refused Welcome leaves the copy as it was.
    if (!Video::validRows(welcome->rows) || welcome->columns != Video::kColumns) {
      error = "the node's screen of " + std::to_string(welcome->rows) + " rows and " +
              std::to_string(welcome->columns) + " columns cannot be shown";
      return false;
    }
    rows_ = welcome->rows;
    columns_ = welcome->columns;
    cells_.assign(static_cast<size_t>(rows_) * columns_ * Video::kBytesPerCell, 0);
    return true;
  }
  if (!ready()) {
    error = "the node sent its screen before its greeting";
    return false;
  }
  if (const Cells* update = std::get_if<Cells>(&message)) {
    // Each run is checked just before it is copied; runs ahead of a refused one stay applied.
    for (const CellRun& run : update->runs) {
      const size_t count = run.cells.size() / Video::kBytesPerCell;
      // With 80 columns, two cells at column 78 end at 80 and fit; three would end at 81 and are
      // refused rather than wrapped.
      if (run.row >= rows_ || run.column + count > static_cast<size_t>(columns_)) {
        error = "the node sent cells outside its screen";
        return false;
      }
      std::copy(run.cells.begin(), run.cells.end(),
                cells_.begin() + static_cast<std::ptrdiff_t>(run.row * columns_ + run.column) *
                                     Video::kBytesPerCell);
    }
  } else if (const Cursor* cursor = std::get_if<Cursor>(&message)) {
    cursor_ = *cursor;
  } else if (const Display* display = std::get_if<Display>(&message)) {
    display_ = *display;
  } else if (const Summary* summary = std::get_if<Summary>(&message)) {
    summary_ = *summary;
  }
  return true;
}

ScreenView RemoteScreen::view() const {
  ScreenView view;
  view.rows = rows_;
  view.columns = columns_;
  // Points into cells_, so the view must not be used after a later Welcome or after this object is
  // gone.
  view.cells = cells_.empty() ? nullptr : cells_.data();
  view.blinkEnabled = display_.blink;
  view.visible = display_.visible;
  view.cursor = {cursor_.row, cursor_.column};
  view.cursorShown = cursor_.visible;
  return view;
}

}  // namespace lx::pc::console
