// The DOS part of the machine's set-up: drives, environment and command
// line from the process, and the PC clock from LX_CLOCK.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/machine.h"

namespace lx::pc::dos {

// Gives the machine its DosState: the environment as the process got it,
// the command line split into words at spaces and tabs (as DOS splits its
// command tail), and a drive for every LX_DRIVE_<L>. Returns 0, or 1 with
// `error` a one-line message naming the variable that is wrong.
int installDos(Machine& m, int argc, char** argv, char** envp, std::string& error);

// The clock LX_CLOCK asks for (the host's local time when it is not set);
// nullptr with `error` naming LX_CLOCK when its value is malformed.
std::unique_ptr<Clock> makeClockFromEnvironment(std::string& error);
// The same for a given value of LX_CLOCK (empty: not set).
std::unique_ptr<Clock> makeClockFromSetting(std::string_view setting, std::string& error);

}  // namespace lx::pc::dos
