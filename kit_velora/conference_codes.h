// The conference look-ups behind the display codes CONFNUM (position
// setting), CONFNAME and LASTDIR. A file that cannot be read gives the
// "not found" value: a display code never ends the program.
#pragma once
#include <cstdint>
#include <string>

#include "core/short_str.h"

namespace lx::velora {

// The conference's 1-based place among the access file's "CONFERENCE"
// lines with a non-zero number; 0 for conference 0, -1 when not listed.
int32_t conferencePosition(const std::string& accessFilePath, int32_t conference);

// The conference's name from the conference names file: up to 20
// characters from column 20, "_" shown as a space; empty when not listed.
ShortStr conferenceName(const std::string& namesFilePath, int32_t conference);

// The highest file-area number in the conference's data file, found
// through its directory in the conference file; 0 when there is none.
int32_t lastFileArea(const std::string& conferenceFilePath, int32_t conference,
                     const ShortStr& node);

}  // namespace lx::velora
