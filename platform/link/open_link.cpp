#include "platform/link/open_link.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/link/pty.h"
#include "platform/link/tcp_socket.h"
#include "platform/link/telnet_codec.h"
#include "platform/link/tty_link.h"

namespace lx::pc {

namespace {

std::unique_ptr<StreamCodec> codecFor(LinkProtocol protocol) {
  if (protocol == LinkProtocol::Telnet) return std::make_unique<TelnetCodec>();
  return std::make_unique<RawCodec>();
}

std::string protocolName(LinkProtocol protocol) {
  return protocol == LinkProtocol::Telnet ? "telnet " : "tcp ";
}

std::unique_ptr<FdLink> openListen(const LinkSpec& spec, const std::string& portName,
                                   const LinkOpenHooks& hooks, std::string& error) {
  int listenFd = openListener(spec.address, error);
  if (listenFd < 0) return nullptr;
  std::string where = localAddress(listenFd);
  if (hooks.notice) hooks.notice(portName + ": waiting for a caller on " + where);
  int fd = acceptCaller(listenFd, hooks.keepWaiting);
  ::close(listenFd);
  if (fd < 0) {
    error = "no caller came on " + where;
    return nullptr;
  }
  if (hooks.notice) hooks.notice(portName + ": caller connected from " + peerAddress(fd));
  return std::make_unique<FdLink>(fd, fd, FdOwnership::Owned, codecFor(spec.protocol),
                                  protocolName(spec.protocol) + where);
}

std::unique_ptr<FdLink> openConnect(const LinkSpec& spec, std::string& error) {
  int fd = connectTo(spec.address, kConnectTimeoutMs, error);
  if (fd < 0) return nullptr;
  return std::make_unique<FdLink>(
      fd, fd, FdOwnership::Owned, codecFor(spec.protocol),
      protocolName(spec.protocol) + spec.address.host + ":" + std::to_string(spec.address.port));
}

std::unique_ptr<FdLink> openDescriptor(const LinkSpec& spec, std::string& error) {
  if (::fcntl(spec.fd, F_GETFD) < 0) {
    error = "descriptor " + std::to_string(spec.fd) + " is not open";
    return nullptr;
  }
  return std::make_unique<FdLink>(spec.fd, spec.fd, FdOwnership::Inherited, codecFor(spec.protocol),
                                  "fd " + std::to_string(spec.fd));
}

std::unique_ptr<FdLink> openPtyLink(const std::string& portName, const LinkOpenHooks& hooks,
                                    std::string& error) {
  PtyMaster pty;
  if (!openPty(pty, error)) return nullptr;
  if (hooks.notice) hooks.notice(portName + ": pseudo-terminal " + pty.slaveName);
  return std::make_unique<FdLink>(pty.fd, pty.fd, FdOwnership::Owned, nullptr,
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
      return std::make_unique<FdLink>(STDIN_FILENO, STDOUT_FILENO, FdOwnership::Inherited, nullptr,
                                      "stdio");
    case LinkKind::Tty:
      return TtyLink::open(spec.device, error);
    case LinkKind::Pty:
      return openPtyLink(portName, hooks, error);
  }
  error = "unknown link";
  return nullptr;
}

}  // namespace lx::pc
