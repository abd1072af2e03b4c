// The state the scan loop, the listing output, the prompt and the tagging
// screen share for the whole run.
#pragma once
#include <array>
#include <cstdint>

#include "core/colours.h"
#include "core/short_str.h"
#include "platform/dos/dos.h"

namespace lx {

// The paging mode; its number is what the "M" command steps through.
enum class ScanMode : uint16_t { Screen = 1, FileId = 2, Line = 3 };

// The "SC", "ID" or "LN" the prompt bar shows.
const char* scanModeName(ScanMode mode);
ScanMode nextScanMode(ScanMode mode);

// A file the listing showed with a number, for flagging by number.
struct NumberedFile {
  static constexpr size_t kPathWidth = 128;
  ShortStr path;
  uint8_t conference = 0;
};

// The numbered files last shown, numbers 1..50.
class ShownFiles {
 public:
  static constexpr uint8_t kCount = 50;
  NumberedFile& operator[](uint8_t number) { return files_[number - 1]; }
  const NumberedFile& operator[](uint8_t number) const { return files_[number - 1]; }
  void clear() { files_.fill(NumberedFile{}); }

 private:
  std::array<NumberedFile, kCount> files_{};
};

struct TagEntry {
  ShortStr name;    // the file line's first 12 characters
  int16_t row = 0;  // rowCount just after the file line was written
  bool tagged = false;
};

// The last file lines written, oldest first, for the tagging screen. A
// ring: a full buffer drops its oldest entry by moving where entry 1 is,
// not by moving the other entries.
class TagBuffer {
 public:
  static constexpr uint8_t kCapacity = 50;
  uint8_t count() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Entry n, 1-based. An empty buffer still has a (blank) entry 1.
  TagEntry& entry(uint16_t n) { return entries_[slot(n)]; }
  const TagEntry& entry(uint16_t n) const { return entries_[slot(n)]; }
  // A new newest entry; when full, the oldest is dropped first.
  void add(std::string_view name, int16_t row);
  void clear();

 private:
  size_t slot(uint16_t n) const { return (oldest_ + n - 1) % kCapacity; }

  std::array<TagEntry, kCapacity> entries_{};
  uint8_t oldest_ = 0;  // the slot of entry 1
  uint8_t count_ = 0;
};

// The lines of the entry being gathered, in the order they were read: its
// last line first, its first line last.
class FileEntry {
 public:
  static constexpr uint8_t kMaxLines = 50;
  static constexpr size_t kLineWidth = 120;
  uint8_t count() const { return count_; }
  bool full() const { return count_ == kMaxLines; }
  // A new last line, for the caller to write in place.
  ShortStr& addLine() { return lines_[count_++]; }
  // Line i in read order, 1-based.
  const ShortStr& readOrder(uint8_t i) const { return lines_[i - 1]; }
  void clear() { count_ = 0; }

 private:
  std::array<ShortStr, kMaxLines> lines_{};
  uint8_t count_ = 0;
};

// Adds rows written to a row count. The count stops at its top instead of
// wrapping round to a negative number, so that a long nonstop run still
// ends in a full page and the prompt.
void countRows(int16_t& rowCount, int rows = 1);

struct ListingState {
  // The bar, the banner and the rows they take.
  static constexpr int16_t kBannerRows = 3;

  ScanMode scanMode = ScanMode::Screen;
  int16_t rowCount = kBannerRows;
  bool quitRequested = false;
  bool nonstop = false;
  bool rescanRequested = true;
  bool jumpOlder = false;
  bool jumpNewer = false;
  int32_t recordsRead = 0;
  int32_t percentRead = 0;
  ShortStr previousDate;
  uint8_t fileNumber = 0;
  uint8_t currentArea = 0;
  bool colourOn = true;

  ShortStr bannerText;
  Colours colours;
  Colours savedColours;

  ShownFiles shownFiles;
  TagBuffer tagBuffer;
  FileEntry entry;

  // The list being shown, read in 1000-byte records.
  pc::dos::File listFile;
};

}  // namespace lx
