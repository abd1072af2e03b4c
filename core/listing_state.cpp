/*
 * Steps the paging mode round, counts screen rows, and keeps the ring of recent file lines the
 * tagging screen picks from.
 */
#include "core/listing_state.h"

#include <algorithm>
#include <limits>

namespace lx {

const char* scanModeName(ScanMode mode) {
  switch (mode) {
    case ScanMode::Screen:
      return "SC";
    case ScanMode::FileId:
      return "ID";
    case ScanMode::Line:
      return "LN";
  }
  return "SC";
}

ScanMode nextScanMode(ScanMode mode) {
  switch (mode) {
    case ScanMode::Screen:
      return ScanMode::FileId;
    case ScanMode::FileId:
      return ScanMode::Line;
    case ScanMode::Line:
      return ScanMode::Screen;
  }
  return ScanMode::Screen;
}

void countRows(int16_t& rowCount, int rows) {
  constexpr int kTop = std::numeric_limits<int16_t>::max();
  // The sum is made in int and capped before the cast, so 32767 + 1 stays 32767.
  rowCount = static_cast<int16_t>(std::min(rowCount + rows, kTop));
}

void TagBuffer::add(std::string_view name, int16_t row) {
  TagEntry* entry = nullptr;
  if (count_ == kCapacity) {
    // The oldest entry's slot takes the new one, which becomes entry 50.
    entry = &entries_[oldest_];
    // With entry 1 in slot 0, the new line takes slot 0 and entry 1 moves to slot 1; entry 50 is
    // then slot (1 + 49) % 50 = 0.
    oldest_ = static_cast<uint8_t>((oldest_ + 1) % kCapacity);
  } else {
    entry = &entries_[slot(++count_)];
  }
  entry->name.setLength(0);
  entry->name += name;
  entry->row = row;
  entry->tagged = false;
}

void TagBuffer::clear() {
  entries_.fill(TagEntry{});
  oldest_ = 0;
  count_ = 0;
}

}  // namespace lx
