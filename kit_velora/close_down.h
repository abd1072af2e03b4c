// The one end of every call the kit decides itself (carrier lost, time-outs,
// time used up, forced logoff, the sysop's hang-up and exit keys): tell the
// node list the node is done, hang up when asked, restore the serial port,
// report on the sysop's screen and end with an exit code for the BBS's
// batch file.
#pragma once
#include <cstdint>

#include "core/short_str.h"
#include "kit_velora/kit_state.h"

namespace lx::velora {

enum class HangUp : uint8_t { No, Yes };

namespace close_code {
constexpr uint8_t kNormal = 0;
constexpr uint8_t kFileNotFound = 2;
constexpr uint8_t kPathNotFound = 3;
constexpr uint8_t kAccessDenied = 5;
constexpr uint8_t kStringTableInvalid = 11;
constexpr uint8_t kStringTableOutdated = 12;
constexpr uint8_t kDirectoryNotMade = 13;
// Ends with exit code 27, but closes as code 0 does.
constexpr uint8_t kEscape = 27;
// Hangs up and then takes the modem off hook.
constexpr uint8_t kOffHook = 99;
// The sysop sends the caller back to the BBS: the line stays up.
constexpr uint8_t kSysopExit = 100;
}  // namespace close_code

// The closing line for the code the close ended up with; empty for none.
ShortStr closingLine(uint8_t code);

// Never returns. Steps that fail are passed over: the program always ends
// with the code given.
[[noreturn]] void closeDown(KitState& kit, uint8_t code, const ShortStr& message, HangUp hangUp);

}  // namespace lx::velora
