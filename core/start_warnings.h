// Warnings for the sysop at start (stderr; the door still runs): set-ups
// that work but are most likely not what was meant.
#pragma once
#include <cstdint>

namespace lx {

// The node configuration's COM port while not in local mode, when no
// LX_COM<n> gives that port a link: the caller would never be reached.
void warnIfPortHasNoLink(uint8_t portNumber);
// SYSTEM unset: the flag file goes to the door's current directory, where
// the BBS will not look for it.
void warnIfSystemUnset();

}  // namespace lx
