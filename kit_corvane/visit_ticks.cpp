/*
 * Builds a 64-bit running count from a counter that restarts daily, taking a reading below the
 * previous one as exactly one midnight.
 */
#include "kit_corvane/visit_ticks.h"

#include "platform/bios_data.h"
#include "platform/machine.h"

namespace lx::corvane {

int64_t VisitTicks::now() {
  const uint32_t counter = pc::machine().biosTicks();
  if (started_ && counter < lastCounter_) ++midnightsPassed_;
  started_ = true;
  lastCounter_ = counter;
  last_ = midnightsPassed_ * static_cast<int64_t>(pc::kTicksPerDay) + counter;
  return last_;
}

}  // namespace lx::corvane
