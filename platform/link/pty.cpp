#include "platform/link/pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lx::pc {

bool openPty(PtyMaster& pty, std::string& error) {
  int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 || ::grantpt(fd) != 0 || ::unlockpt(fd) != 0) {
    error = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  char name[128] = {};
  if (::ptsname_r(fd, name, sizeof name) != 0) {
    error = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
    ::close(fd);
    return false;
  }
  // The line's mode lives on the pty pair; set from here it holds for
  // whoever opens the slave, until that program changes it.
  termios mode{};
  if (::tcgetattr(fd, &mode) == 0) {
    ::cfmakeraw(&mode);
    ::tcsetattr(fd, TCSANOW, &mode);
  }
  pty.fd = fd;
  pty.slaveName = name;
  return true;
}

}  // namespace lx::pc
