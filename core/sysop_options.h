// The sysop's own options of a door program, taken only when one is the
// whole first argument (a BBS starts the door with the node number there,
// never with these): --help, --version and --check NODE.
#pragma once
#include <optional>
#include <string>

#include "core/host_kind.h"

namespace lx {

// The exit code when the first argument is a sysop's option and it has
// run; nullopt when the program is to start as a door.
std::optional<int> runSysopOption(int argc, char** argv, char** envp, HostKind kind);

// The texts of --help and --version.
std::string helpText(HostKind kind);
std::string versionText(HostKind kind);

}  // namespace lx
