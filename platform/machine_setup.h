// Builds the program's machine from the machine settings (LX_* variables)
// and makes it the current one. A bad setting ends the program before
// anything else: one line naming the variable on stderr, exit code 1.
#pragma once
#include <memory>

#include "platform/machine.h"

namespace lx::pc {

std::unique_ptr<Machine> bootMachine(int argc, char** argv, char** envp);

}  // namespace lx::pc
