// The visit's time: seconds since a tick mark, the seconds the caller has
// left, and the sysop's changes to them.
#pragma once
#include <cstdint>

#include "kit_corvane/kit_state.h"

namespace lx::corvane {

// Whole seconds in a number of ticks, at 18.2 ticks a second, truncated.
int32_t ticksToSeconds(int64_t ticks);

// Whole seconds since the tick mark.
int32_t elapsedSeconds(KitState& kit, int64_t mark);

// The seconds left in the drop record minus the seconds since the start.
int32_t secondsLeft(KitState& kit);
// The same at a tick count the caller has just read.
int32_t secondsLeftAt(const KitState& kit, int64_t ticks);

// Adds n seconds to the drop record's seconds left (the status line's time
// is the caller's to redraw).
void addSecondsToRecord(KitState& kit, int16_t n);

}  // namespace lx::corvane
