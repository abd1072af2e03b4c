// The tagging screen: the caller marks files of the tag buffer with the
// cursor keys and the space bar, either on the listing itself (screen by
// screen and file_id modes) or one name at a time inside a bar (line by
// line mode and nonstop scanning, where the files may have scrolled away).
#pragma once
#include <cstdint>

#include "core/lister.h"

namespace lx {

// Called with the cursor at the first column of the prompt bar's row, and
// returns it there. rowCount is the bar's row; the tagged names join the
// flag list on leaving.
void runTagging(Lister& lister, int16_t& rowCount);

}  // namespace lx
