// The values of the word codes that show host data: names and numbers from
// the host records, the time and date, and the conference look-ups.
#pragma once
#include "core/short_str.h"
#include "kit_velora/expand_codes.h"
#include "kit_velora/kit_state.h"

namespace lx::velora {

ShortStr codeValue(const KitState& kit, WordCode code);

// What the caller may still download today, as the ratio settings say.
ShortStr bytesAvailable(const records::DropRecord& drop);

}  // namespace lx::velora
