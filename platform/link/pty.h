// The pseudo-terminal a `pty` link makes: the machine holds the master, a
// caller's program opens the slave by its name.
#pragma once
#include <string>

namespace lx::pc {

struct PtyMaster {
  int fd = -1;
  std::string slaveName;  // e.g. /dev/pts/4
};

// A new pty whose line passes bytes untouched (raw, no echo); false with a
// message when the host has none to give.
bool openPty(PtyMaster& pty, std::string& error);

}  // namespace lx::pc
