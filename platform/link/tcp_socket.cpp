/*
 * Opens TCP sockets for both directions and puts their addresses into words. openListener and
 * connectTo each resolve the host to a list and try its addresses in order until one works.
 * Failures travel through errno, which describeErrno turns into the message, so it has to run
 * before anything else can change errno. An address that failed may leave its message in `error`
 * even when a later one succeeds, so the returned descriptor is what tells success.
 */
#include "platform/link/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace lx::pc {

namespace {

// The longest wait between two questions to keepWaiting: 250 ms makes about four a second.
constexpr int kWaitSliceMs = 250;
constexpr int kListenBacklog = 1;

struct AddrInfoDeleter {
  void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoDeleter>;

// Returns IPv4 and IPv6 addresses alike. The port is passed as digits, and AI_NUMERICSERV keeps it
// from being looked up as a service name. A null result means `error` is already set.
AddrInfoList resolve(const HostPort& where, int flags, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  std::string port = std::to_string(where.port);
  int rc = ::getaddrinfo(where.host.c_str(), port.c_str(), &hints, &list);
  if (rc != 0) {
    error = "cannot resolve " + where.host + ": " + ::gai_strerror(rc);
    return nullptr;
  }
  return AddrInfoList(list);
}

std::string describeErrno(const std::string& what, const HostPort& where) {
  return what + " " + where.host + ":" + std::to_string(where.port) + ": " + std::strerror(errno);
}

// Connects one address within timeoutMs; sets errno on failure.
bool connectOne(int fd, const addrinfo& ai, int timeoutMs) {
  if (::connect(fd, ai.ai_addr, ai.ai_addrlen) == 0) return true;
  // On a non-blocking socket EINPROGRESS means the attempt goes on in the background; any other
  // errno is a real failure.
  if (errno != EINPROGRESS) return false;
  pollfd wait{fd, POLLOUT, 0};
  int rc;
  do {
    rc = ::poll(&wait, 1, timeoutMs);
  } while (rc < 0 && errno == EINTR);
  if (rc == 0) {
    // poll does not set errno when time runs out, so it is set here for the caller's message.
    errno = ETIMEDOUT;
    return false;
  }
  // Writable only means the attempt has ended. SO_ERROR tells how: 0 is connected, and a code such
  // as ECONNREFUSED goes into errno for describeErrno.
  int soError = 0;
  socklen_t len = sizeof soError;
  if (rc < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) return false;
  errno = soError;
  return soError == 0;
}

}  // namespace

void tuneConnection(int fd) {
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int openListener(const HostPort& where, std::string& error) {
  AddrInfoList list = resolve(where, AI_PASSIVE, error);
  if (!list) return -1;
  for (addrinfo* ai = list.get(); ai; ai = ai->ai_next) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) continue;
    // Has to be set before bind; it lets a restarted program take the port again while old
    // connections on it are still in TIME_WAIT.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd, kListenBacklog) == 0) {
      return fd;
    }
    // Built before close, which may overwrite errno.
    error = describeErrno("cannot listen on", where);
    ::close(fd);
  }
  // Still empty when no socket could even be created, since the loop then skipped every address
  // without a message.
  if (error.empty()) error = describeErrno("cannot listen on", where);
  return -1;
}

namespace {
// IPv6 gets brackets so that its own colons stay apart from the port's, as in [::1]:2323. Any
// family but AF_INET is read as IPv6.
std::string formatAddress(const sockaddr_storage& addr) {
  char host[INET6_ADDRSTRLEN] = "?";
  if (addr.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(in->sin_port));
  }
  const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
  ::inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
  return "[" + std::string(host) + "]:" + std::to_string(ntohs(in6->sin6_port));
}
}  // namespace

std::string localAddress(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return "?";
  return formatAddress(addr);
}

std::string peerAddress(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return "?";
  return formatAddress(addr);
}

int acceptCaller(int listenFd, const std::function<bool()>& keepWaiting) {
  for (;;) {
    pollfd wait{listenFd, POLLIN, 0};
    int rc = ::poll(&wait, 1, kWaitSliceMs);
    if (rc > 0) {
      // If accept fails, control falls through to keepWaiting and the wait starts over.
      int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        tuneConnection(fd);
        return fd;
      }
    }
    // An empty keepWaiting means waiting without end.
    if (keepWaiting && !keepWaiting()) return -1;
  }
}

int connectTo(const HostPort& where, int timeoutMs, std::string& error) {
  AddrInfoList list = resolve(where, 0, error);
  if (!list) return -1;
  for (addrinfo* ai = list.get(); ai; ai = ai->ai_next) {
    // Non-blocking, so that connectOne can limit the wait with poll; the socket is still
    // non-blocking when returned.
    int fd =
        ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (fd < 0) continue;
    // The timeout counts for each address separately: two silent ones at 10000 ms take about 20
    // seconds.
    if (connectOne(fd, *ai, timeoutMs)) {
      tuneConnection(fd);
      return fd;
    }
    error = describeErrno("cannot connect to", where);
    ::close(fd);
  }
  if (error.empty()) error = describeErrno("cannot connect to", where);
  return -1;
}

}  // namespace lx::pc
