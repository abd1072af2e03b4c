// The start-up failure exits: messages on the local console only, nothing
// to the caller, exit code 0 (the BBS goes on as if the door had run).
#pragma once
#include <cstdint>
#include <string>

#include "core/short_str.h"

namespace lx::corvane {

// The message mark, CP437's small square.
inline constexpr const char* kMessageMark = "\xFE";

// Clears the local screen, writes the kit's banner, a rule and the message;
// the message and `hint` (what to set or fix) go to the sysop's report on
// stderr.
[[noreturn]] void kitFail(const ShortStr& message, const std::string& hint = {});
// "Failed to open port: " and the driver's code (no banner, no clearing).
[[noreturn]] void portFail(uint16_t code);

}  // namespace lx::corvane
