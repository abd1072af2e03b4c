// The names the caller has marked for download: flagString, shown and
// tested, and the 50 slots that go to the flag file at the normal end. The
// two are kept side by side, not in step: removing a name from flagString
// leaves its slot alone.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "core/short_str.h"

namespace lx {

struct FlagSlot {
  ShortStr name;           // at most kNameWidth characters; empty: free
  uint8_t conference = 0;  // where it was flagged (used by lx_velora's file)
  uint8_t area = 0;        // the file area listed when it was flagged
};

struct FlagList {
  static constexpr size_t kSlotCount = 50;
  // A DOS 8.3 name, wildcards included.
  static constexpr size_t kNameWidth = 12;

  ShortStr flagString;
  std::array<FlagSlot, kSlotCount> flagFileNames{};  // slot n at index n-1
  uint16_t flagFileIndex = 0;                        // the slot written last
  // Byte 257 of the last 258-byte record read at start, written back in
  // every record of the new file.
  uint8_t spareByte = 0;
};

// Puts a name in the next slot (after the 50th the first again), cut to 12
// characters, with the conference and file area it was flagged in.
void addToFlagFileNames(FlagList& list, const ShortStr& name, uint8_t conference, uint8_t area);
// The prompt's flag command: the slot, and the name and one space at the
// end of flagString.
void addFlagged(FlagList& list, const ShortStr& name, uint8_t conference, uint8_t area);
// Some word of flagString equals the name, both cut or padded to 12
// characters and upper-cased.
bool isFlagged(const FlagList& list, std::string_view name);
// Rebuilds flagString from its words without those equal to the name (as
// isFlagged compares), every kept word upper-cased and followed by a space.
void unflag(FlagList& list, const ShortStr& name);
void clearFlagString(FlagList& list);

}  // namespace lx
