// The node's log file "LOG" + node + ".TXT" in the capture and log
// directory: one line per entry, the time of day, two spaces, the text.
#pragma once

#include "core/short_str.h"
#include "kit_velora/kit_state.h"

namespace lx::velora {

// The line as the log holds it: HH:MM:SS + two spaces + text.
ShortStr logLine(const ShortStr& text);

// Appends one line (the file is made when it is missing). Nothing in local
// mode; a log that cannot be written is passed over, since it must never
// end a call.
void writeLog(const KitState& kit, const ShortStr& text);

}  // namespace lx::velora
