// TCP for the listen and connect links: a listener that waits for one
// caller, and a connection out to a waiting peer. Connections keep alive
// (a caller that vanishes without a word is found out) and send at once
// (no Nagle delay on a character-at-a-time line).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace lx::pc {

struct HostPort {
  std::string host;
  uint16_t port = 0;
};

// A listening socket on host:port (port 0: any free port); -1 with a
// message when it cannot be had.
int openListener(const HostPort& where, std::string& error);
// "ADDRESS:PORT" the socket is bound to.
std::string localAddress(int fd);
// "ADDRESS:PORT" of the other end of a connection.
std::string peerAddress(int fd);
// Waits for one caller and returns the connection; keepWaiting is asked
// several times a second and ends the wait (-1) when it says no.
int acceptCaller(int listenFd, const std::function<bool()>& keepWaiting);
// Connects to host:port within timeoutMs; -1 with a message when it fails.
int connectTo(const HostPort& where, int timeoutMs, std::string& error);
// Keep-alive on, Nagle off.
void tuneConnection(int fd);

}  // namespace lx::pc
