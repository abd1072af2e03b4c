// The prompt bar: where the caller steers the listing with one key.
#pragma once
#include "core/lister.h"

namespace lx {

// Writes the bar, reads keys and carries out commands until one ends the
// prompt; the bar is then erased. The requests it leaves in the listing
// state (quit, nonstop, jumps, rescan) are the scan loop's to act on.
void runPrompt(Lister& lister);

}  // namespace lx
