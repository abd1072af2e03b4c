/*
 * Turns a parsed LinkSpec into an open FdLink. The switch in openLink picks the opener for the
 * spec's kind; the opener gets hold of a descriptor, and codecFor supplies the codec that goes
 * into the link with it. A kind that cannot be opened gives nullptr with the reason in `error`. A
 * listen link blocks in here until a caller comes or the hooks give up, so its address is told
 * before the wait begins.
 */
#include "platform/link/open_link.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/link/pty.h"
#include "platform/link/tcp_socket.h"
#include "platform/link/telnet_codec.h"
#include "platform/link/tty_link.h"
#include "platform/link/utf8_codec.h"

namespace lx::pc {

namespace {

// Each link needs a codec of its own, because a telnet codec carries state from one read to the
// next.
std::unique_ptr<StreamCodec> codecFor(const LinkSpec& spec) {
  std::unique_ptr<StreamCodec> line;
  if (spec.protocol == LinkProtocol::Telnet) {
    line = std::make_unique<TelnetCodec>();
  } else {
    line = std::make_unique<RawCodec>();
  }
  // The protocol codec moves inside the UTF-8 one, so a telnet link with UTF-8 goes through both.
  if (spec.charset == Charset::Utf8) return std::make_unique<Utf8Codec>(std::move(line));
  return line;
}

std::string protocolName(LinkProtocol protocol) {
  return protocol == LinkProtocol::Telnet ? "telnet " : "tcp ";
}

// Either hook may be left empty, and calling an empty std::function throws, hence the two tests.
void tell(const LinkOpenHooks& hooks, const std::string& line) {
  if (hooks.notice) hooks.notice(line);
  if (hooks.announce) hooks.announce(line);
}

std::unique_ptr<FdLink> openListen(const LinkSpec& spec, const std::string& portName,
                                   const LinkOpenHooks& hooks, std::string& error) {
  int listenFd = openListener(spec.address, error);
  if (listenFd < 0) return nullptr;
  // Read back from the socket, not from the spec: with port 0 the system picks the port, and only
  // the bound socket knows it. The text must be taken while the listener is open, and it also
  // names the finished link.
  std::string where = localAddress(listenFd);
  tell(hooks, portName + ": waiting for a caller on " + where);
  int fd = acceptCaller(listenFd, hooks.keepWaiting);
  ::close(listenFd);
  if (fd < 0) {
    // acceptCaller returns -1 only when keepWaiting said no, so this is a wait given up, not a
    // socket error.
    error = "no caller came on " + where;
    return nullptr;
  }
  if (hooks.notice) hooks.notice(portName + ": caller connected from " + peerAddress(fd));
  return std::make_unique<FdLink>(fd, fd, FdOwnership::Owned, codecFor(spec),
                                  protocolName(spec.protocol) + where);
}

std::unique_ptr<FdLink> openConnect(const LinkSpec& spec, std::string& error) {
  int fd = connectTo(spec.address, kConnectTimeoutMs, error);
  if (fd < 0) return nullptr;
  return std::make_unique<FdLink>(
      fd, fd, FdOwnership::Owned, codecFor(spec),
      protocolName(spec.protocol) + spec.address.host + ":" + std::to_string(spec.address.port));
}

std::unique_ptr<FdLink> openDescriptor(const LinkSpec& spec, std::string& error) {
  // F_GETFD changes nothing and fails on a number that is not open, which also catches the default
  // of -1. What kind of descriptor it is goes unchecked.
  if (::fcntl(spec.fd, F_GETFD) < 0) {
    error = "descriptor " + std::to_string(spec.fd) + " is not open";
    return nullptr;
  }
  return std::make_unique<FdLink>(spec.fd, spec.fd, FdOwnership::Inherited, codecFor(spec),
                                  "fd " + std::to_string(spec.fd));
}

std::unique_ptr<FdLink> openPtyLink(const LinkSpec& spec, const std::string& portName,
                                    const LinkOpenHooks& hooks, std::string& error) {
  PtyMaster pty;
  if (!openPty(pty, error)) return nullptr;
  tell(hooks, portName + ": pseudo-terminal " + pty.slaveName);
  // PtyMaster has no destructor, so the master stays open when `pty` goes out of scope and the
  // link carries it on.
  return std::make_unique<FdLink>(pty.fd, pty.fd, FdOwnership::Owned, codecFor(spec),
                                  "pty " + pty.slaveName);
}

}  // namespace

std::unique_ptr<FdLink> openLink(const LinkSpec& spec, const std::string& portName,
                                 const LinkOpenHooks& hooks, std::string& error) {
  switch (spec.kind) {
    case LinkKind::Listen:
      return openListen(spec, portName, hooks, error);
    case LinkKind::Connect:
      return openConnect(spec, error);
    case LinkKind::Descriptor:
      return openDescriptor(spec, error);
    case LinkKind::Stdio:
      return std::make_unique<FdLink>(
          STDIN_FILENO, STDOUT_FILENO, FdOwnership::Inherited, codecFor(spec),
          spec.protocol == LinkProtocol::Telnet ? "telnet stdio" : "stdio");
    case LinkKind::Tty:
      return TtyLink::open(spec.device, codecFor(spec), error);
    case LinkKind::Pty:
      return openPtyLink(spec, portName, hooks, error);
  }
  // Every enumerator returns above; only a kind outside the enum gets here.
  error = "unknown link";
  return nullptr;
}

}  // namespace lx::pc
