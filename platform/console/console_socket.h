// The Unix stream socket a node's console is served on: made owner-only,
// a stale one (left by a node that was killed) replaced, a live one (another
// node answers there) refused; and the consoles' side of it.
#pragma once
#include <string>

namespace lx::pc::console {

// The directory of `path` exists and this process may make files in it.
bool socketDirectoryUsable(const std::string& path, std::string& error);

enum class SocketState : uint8_t { Absent, Stale, Live, NotASocket };
// What is at `path` now: nothing, a socket nobody answers on, a socket a
// process accepts on, or some other file.
SocketState probeSocket(const std::string& path);

// Binds and listens at `path` with mode 0600, non-blocking. A stale socket
// there is removed first. -1 with `error` otherwise.
int listenSocket(const std::string& path, std::string& error);

// Connects to the socket at `path` (blocking). -1 with `error`.
int connectSocket(const std::string& path, std::string& error);

// Removes the socket at `path` on the ways out that skip the exit chain:
// an exit elsewhere (an atexit hook) and a fault (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT), where nothing else runs. One path at a time; disarm
// once the socket has been removed.
void armSocketRemoval(const std::string& path);
void disarmSocketRemoval();

}  // namespace lx::pc::console
