/*
 * Makes, probes and connects to the Unix sockets consoles are served on, and removes a socket left
 * at exit or on a fault. Both the probe and the console side go through tryConnect(); a probe is a
 * real connection, closed at once. Listening probes first and unlinks only a socket judged stale.
 * One global slot holds the path to remove, with a flag that says whether it counts.
 */
#include "platform/console/console_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/fatal_signals.h"

namespace lx::pc::console {

namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
constexpr mode_t kHideFromOthers = S_IRWXG | S_IRWXO;
constexpr int kListenBacklog = 8;

// "a.sock" gives ".", "/a.sock" gives "/", and "/run/lx/a.sock" gives "/run/lx".
std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool makeAddress(const std::string& path, sockaddr_un& address, std::string& error) {
  address = {};
  address.sun_family = AF_UNIX;
  // The >= keeps a byte for the terminating zero, which the cleared address supplies: an array of
  // 108 bytes takes a path of 107.
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    error =
        path + ": a socket path has 1 to " + std::to_string(sizeof address.sun_path - 1) + " bytes";
    return false;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

int tryConnect(const std::string& path, int& err) {
  sockaddr_un address{};
  std::string ignored;
  if (!makeAddress(path, address, ignored)) {
    err = ENAMETOOLONG;
    return -1;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    err = errno;
    return -1;
  }
  int rc;
  // A signal can interrupt a connect that is waiting; that says nothing about the listener, so it
  // is tried again.
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    err = errno;
    ::close(fd);
    return -1;
  }
  return fd;
}

// A signal handler reaches only what is global: the one path to remove.
struct ArmedSocket {
  volatile bool armed = false;
  // A fixed array as large as the address field: the handler needs no allocation, and a path that
  // could be bound fits with its zero.
  char path[sizeof(sockaddr_un::sun_path)] = {};
};
ArmedSocket armed;

void removeArmedSocket() {
  // Only async-signal-safe calls here.
  if (armed.armed) ::unlink(armed.path);
}

}  // namespace

bool socketDirectoryUsable(const std::string& path, std::string& error) {
  const std::string directory = directoryOf(path);
  struct stat st {};
  if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = "the directory " + directory + " does not exist";
    return false;
  }
  // Making a socket adds a directory entry, which takes both write and search permission.
  if (::access(directory.c_str(), W_OK | X_OK) != 0) {
    error = "the directory " + directory + " is not writable";
    return false;
  }
  // A path too long for a socket address fails here too, before it is probed.
  sockaddr_un address{};
  return makeAddress(path, address, error);
}

SocketState probeSocket(const std::string& path) {
  struct stat st {};
  // lstat() does not follow a symbolic link, so a link counts as a file in the way even when it
  // points to a socket.
  if (::lstat(path.c_str(), &st) != 0) return SocketState::Absent;
  if (!S_ISSOCK(st.st_mode)) return SocketState::NotASocket;
  int err = 0;
  int fd = tryConnect(path, err);
  // Only a refused connection, or a socket that vanished since the lstat(), counts as stale. Other
  // errors, such as EACCES, count as live, so that a socket which may be in use is not unlinked.
  if (fd < 0) return err == ECONNREFUSED || err == ENOENT ? SocketState::Stale : SocketState::Live;
  ::close(fd);
  return SocketState::Live;
}

int listenSocket(const std::string& path, std::string& error) {
  sockaddr_un address{};
  if (!makeAddress(path, address, error)) return -1;
  switch (probeSocket(path)) {
    case SocketState::Absent:
      break;
    case SocketState::Stale:
      ::unlink(path.c_str());
      break;
    case SocketState::Live:
      error = path + ": another node is serving its console there";
      return -1;
    case SocketState::NotASocket:
      error = path + ": a file that is not a socket is in the way";
      return -1;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return -1;
  }
  // The socket is owner-only from the moment it exists: a console there is
  // the sysop's keyboard.
  const mode_t oldMask = ::umask(kHideFromOthers | S_IXUSR);
  // The mask is 0177, which leaves 0600 of 0777. It applies to the whole process, so it is put
  // back right after the bind, even a failed one.
  int rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int bindErrno = errno;
  ::umask(oldMask);
  // The first failure skips the rest, so errno still belongs to the step that failed. Listening
  // comes last: no console can connect before the mode is set.
  if (rc != 0 || ::chmod(path.c_str(), kOwnerOnly) != 0 || ::listen(fd, kListenBacklog) != 0) {
    error = path + ": " + std::strerror(rc != 0 ? bindErrno : errno);
    // After a failed bind, whatever is at the path is not this call's to remove.
    if (rc == 0) ::unlink(path.c_str());
    ::close(fd);
    return -1;
  }
  return fd;
}

int connectSocket(const std::string& path, std::string& error) {
  sockaddr_un address{};
  if (!makeAddress(path, address, error)) return -1;
  int err = 0;
  int fd = tryConnect(path, err);
  if (fd < 0) {
    switch (err) {
      case ECONNREFUSED:
        error = path + ": no node answers there (a stale socket)";
        break;
      case ENOENT:
        error = path + ": no such socket";
        break;
      default:
        error = path + ": " + std::strerror(err);
    }
  }
  return fd;
}

void armSocketRemoval(const std::string& path) {
  // The flag is cleared before the path is rewritten and set again only after it is complete, so a
  // fault in between does not unlink a half-written path.
  disarmSocketRemoval();
  // An atexit hook cannot be withdrawn, so it is registered once and relies on the flag from then
  // on.
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    std::atexit(removeArmedSocket);
  }
  const size_t length = std::min(path.size(), sizeof armed.path - 1);
  std::memcpy(armed.path, path.data(), length);
  armed.path[length] = '\0';
  armed.armed = true;
  addFatalHook(removeArmedSocket);
}

void disarmSocketRemoval() {
  armed.armed = false;
  removeFatalHook(removeArmedSocket);
}

}  // namespace lx::pc::console
