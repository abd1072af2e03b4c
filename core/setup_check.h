// --check NODE: the node's set-up tested without a caller, one line per
// item ("OK" or "FAIL" with the reason and the fix) on stdout. Reads the
// machine settings, the door's environment and every file the start-up
// reads for the node; never changes a file.
#pragma once
#include <string>
#include <vector>

#include "core/host_kind.h"

namespace lx {

// Exit code 0 when every item passes, 1 otherwise.
int checkSetup(HostKind kind, const std::string& nodeWord, char** envp);

// A file list's first lines against the layout the lister reads: a file
// line has its name from column 1, the size ending in column 21, two
// spaces, the date MM-DD-YY in columns 24 to 31; a line that starts with a
// space continues the file above. Empty when they fit, else what is wrong
// with the first line that does not.
std::string fileListLayoutFault(const std::vector<std::string>& lines);

}  // namespace lx
