// The normal close of host kit B (doorClose): the capture file closed, the
// seconds left and everything else the run changed written back to the
// drop file for the BBS, the port closed with the modem line kept up. The
// kit runs it itself before every end it decides on.
#pragma once
#include "kit_corvane/kit_state.h"

namespace lx::corvane {

// Runs once; a second call does nothing (the seconds left would otherwise
// be counted down twice).
void closeKit(KitState& kit);

}  // namespace lx::corvane
