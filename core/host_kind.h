// The few points in which the two programs' lister cores differ. Each
// program passes its kind to listerMain; nothing else in the core asks which
// program it is.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lx {

enum class HostKind : uint8_t { Velora, Corvane };

// How a flagged name is written to the flag file.
enum class FlagRecordForm : uint8_t {
  BareName,           // 13-byte records: the name alone
  PathAndConference,  // 258-byte records: full path, conference byte, spare byte
};

// Who sends the cursor moves: the kit's DoorIo operations, or the core's own
// ANSI sequences through writeRaw (for a kit that has none).
enum class CursorMoveSource : uint8_t { Kit, Core };

struct HostTraits {
  HostKind kind;
  const char* configFileName;
  const char* flagFilePrefix;  // + the first command-line word
  // Where the new flag file is written before it replaces the old one.
  const char* flagTempPrefix;
  FlagRecordForm flagRecordForm;
  // The program word at the start of the banner's title.
  const char* bannerTitle;
  // Whether "0", "SYSOP" and "PRIVATE" open the sysop's private list, with
  // the second command-line word as the lowest security level.
  bool hasPrivateList;
  CursorMoveSource cursorMoves;
  // Whether the core's main routine starts the kit (lx_corvane's kit starts
  // itself among its module starts).
  bool coreCallsDoorStart;
};

const HostTraits& hostTraits(HostKind kind);

}  // namespace lx
