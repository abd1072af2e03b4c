// The node status record "NODE." + node that tells the BBS's who-is-online
// display what this node is doing.
#pragma once
#include <cstdint>

#include "core/short_str.h"
#include "kit_velora/kit_state.h"
#include "records/node_status_record.h"

namespace lx::velora {

records::NodeStatusRecord makeNodeStatus(const KitState& kit, uint8_t status,
                                         const ShortStr& activity);
// Replaces the file with the one record. A failure is passed over: the
// who-is-online display is a courtesy, never a reason to end a call.
void writeNodeStatus(const KitState& kit, uint8_t status, const ShortStr& activity);

}  // namespace lx::velora
