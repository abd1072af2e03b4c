// Everything one run of the lister works with, passed to each part of it:
// the kit, the program's differences, the listing state and the flag list.
#pragma once
#include <cstdint>
#include <string>

#include "core/area_paths.h"
#include "core/cursor_moves.h"
#include "core/door_io.h"
#include "core/flag_list.h"
#include "core/host_kind.h"
#include "core/key_reader.h"
#include "core/listing_state.h"

namespace lx {

struct Lister {
  Lister(DoorIo& door, HostKind kind)
      : io(door), host(hostTraits(kind)), cursor(door, host.cursorMoves) {}
  Lister(const Lister&) = delete;
  Lister& operator=(const Lister&) = delete;

  // The first command-line word exactly as typed: the extension of the
  // flag file and of the start-up's conference data file.
  std::string nodeWord() const;
  // The caller's screen length: the low 8 bits of the lines per page.
  uint8_t screenLength() const;
  // The low 8 bits of the current conference.
  uint8_t conference() const;
  // A colour string as it is now (empty while colours are off).
  const ShortStr& colour(Colour c) const { return state.colours[c]; }
  // One key, upper-cased, with the arrow flags set.
  uint8_t readKey();

  DoorIo& io;
  const HostTraits& host;
  CursorMoves cursor;
  ListingState state;
  FlagList flags;
  ArrowFlags arrows;
  AreaPaths areaPaths;
};

}  // namespace lx
