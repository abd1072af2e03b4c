// Test helpers for links over real descriptors: the peer's end (raw, or a
// telnet client made with libtelnet) and a loop that moves bytes both ways
// until each side has what the other sent.
#pragma once
// libtelnet.h uses size_t without including its header.
#include <fcntl.h>
#include <libtelnet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/link/fd_link.h"
#include "platform/link/open_link.h"

namespace lx::pc::test {

// A descriptor that closes itself.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

inline void setNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Both ends of a connected stream socket pair.
inline std::pair<Fd, Fd> socketPair() {
  int fds[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return {};
  return {Fd(fds[0]), Fd(fds[1])};
}

// A TCP connection to 127.0.0.1:port (completes against the listener's
// backlog, before anyone accepts).
inline Fd connectLoopback(uint16_t port) {
  Fd fd(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return Fd();
  return fd;
}

// A listening socket on 127.0.0.1, any free port.
inline Fd listenLoopback(uint16_t& port) {
  Fd fd(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd.get(), 1) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return Fd();
  }
  port = ntohs(addr.sin_port);
  return fd;
}

// The number after the last ':' of a notice ("... on 127.0.0.1:40123").
inline uint16_t portIn(const std::string& text) {
  return static_cast<uint16_t>(std::stoi(text.substr(text.rfind(':') + 1)));
}

// A listen link on a free loopback port whose caller (`peer`) dials in
// while the link waits; the sysop's lines go to `notices`.
inline std::unique_ptr<FdLink> listenAndCall(LinkProtocol protocol, Fd& peer,
                                             std::vector<std::string>& notices,
                                             std::string& error) {
  LinkSpec spec;
  spec.kind = LinkKind::Listen;
  spec.protocol = protocol;
  spec.address = {"127.0.0.1", 0};
  LinkOpenHooks hooks;
  hooks.notice = [&](const std::string& text) {
    if (notices.empty()) peer = connectLoopback(portIn(text));
    notices.push_back(text);
  };
  return openLink(spec, "COM1", hooks, error);
}

// A connect link to a peer waiting on a loopback port.
inline std::unique_ptr<FdLink> connectOut(LinkProtocol protocol, Fd& peer, std::string& error) {
  uint16_t port = 0;
  Fd listener = listenLoopback(port);
  LinkSpec spec;
  spec.kind = LinkKind::Connect;
  spec.protocol = protocol;
  spec.address = {"127.0.0.1", port};
  auto link = openLink(spec, "COM1", {}, error);
  if (link) peer = Fd(::accept(listener.get(), nullptr, nullptr));
  return link;
}

// Deterministic noise: every byte value, every pair of values.
inline std::string randomBytes(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  uint32_t x = seed ? seed : 1;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

inline bool holdsEveryByteValue(const std::string& bytes) {
  std::vector<bool> seen(256, false);
  for (unsigned char c : bytes) seen[c] = true;
  for (bool s : seen) {
    if (!s) return false;
  }
  return true;
}

// How the peer puts data on the wire and takes it off.
class PeerProtocol {
 public:
  virtual ~PeerProtocol() = default;
  virtual std::string encode(const std::string& data) = 0;
  // Wire bytes in: data to `data`, protocol answers to `reply`.
  virtual void decode(const char* wire, size_t size, std::string& data, std::string& reply) = 0;
};

class RawPeer final : public PeerProtocol {
 public:
  std::string encode(const std::string& data) override { return data; }
  void decode(const char* wire, size_t size, std::string& data, std::string&) override {
    data.append(wire, size);
  }
};

// A telnet client as Debian's telnet behaves in character mode: it agrees
// to the server's echo and go-ahead suppression and to binary both ways.
class TelnetPeer final : public PeerProtocol {
 public:
  TelnetPeer() { telnet_ = telnet_init(kOptions, &TelnetPeer::onEvent, 0, this); }
  ~TelnetPeer() override { telnet_free(telnet_); }
  TelnetPeer(const TelnetPeer&) = delete;
  TelnetPeer& operator=(const TelnetPeer&) = delete;

  std::string encode(const std::string& data) override {
    std::string wire;
    wire_ = &wire;
    telnet_send(telnet_, data.data(), data.size());
    wire_ = nullptr;
    return wire;
  }
  void decode(const char* wire, size_t size, std::string& data, std::string& reply) override {
    data_ = &data;
    wire_ = &reply;
    telnet_recv(telnet_, wire, size);
    data_ = nullptr;
    wire_ = nullptr;
  }
  std::vector<std::pair<int, int>> negotiations;  // (event type, option) as received

 private:
  static constexpr telnet_telopt_t kOptions[] = {
      {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
      {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
      {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
      {-1, 0, 0},
  };
  static void onEvent(telnet_t*, telnet_event_t* ev, void* self) {
    auto* peer = static_cast<TelnetPeer*>(self);
    switch (ev->type) {
      case TELNET_EV_DATA:
        if (peer->data_) peer->data_->append(ev->data.buffer, ev->data.size);
        break;
      case TELNET_EV_SEND:
        if (peer->wire_) peer->wire_->append(ev->data.buffer, ev->data.size);
        break;
      case TELNET_EV_WILL:
      case TELNET_EV_WONT:
      case TELNET_EV_DO:
      case TELNET_EV_DONT:
        peer->negotiations.emplace_back(ev->type, ev->neg.telopt);
        break;
      default:
        break;
    }
  }
  telnet_t* telnet_ = nullptr;
  std::string* data_ = nullptr;
  std::string* wire_ = nullptr;
};

// Moves bytes between a link and its peer's descriptor: the link transmits
// `linkSends`, the peer `peerSends`; returns when both sides have received
// at least `expect*` bytes (or `done` says so), false after `limit`.
class Exchange {
 public:
  Exchange(FdLink& link, int peerFd, PeerProtocol& peer) : Exchange(link, peerFd, peerFd, peer) {}
  // A peer that reads and writes on different descriptors (a pipe pair).
  Exchange(FdLink& link, int peerReadFd, int peerWriteFd, PeerProtocol& peer)
      : link_(link), fd_(peerReadFd), writeFd_(peerWriteFd), peer_(peer) {
    setNonBlocking(fd_);
    setNonBlocking(writeFd_);
  }

  std::string linkGot;  // data bytes the link received
  std::string peerGot;  // data the peer decoded

  void linkSends(const std::string& data) { linkOut_ += data; }
  void peerSends(const std::string& data) { peerWire_ += peer_.encode(data); }

  bool run(const std::function<bool()>& done,
           std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (!step()) waitForDescriptors();
    }
    return true;
  }
  bool runUntilReceived(size_t linkBytes, size_t peerBytes) {
    return run([&] { return linkGot.size() >= linkBytes && peerGot.size() >= peerBytes; });
  }

 private:
  bool step() {
    bool progress = false;
    while (linkSent_ < linkOut_.size() && link_.txReady()) {
      link_.txPut(static_cast<uint8_t>(linkOut_[linkSent_++]));
      progress = true;
    }
    link_.flush();
    if (peerWritten_ < peerWire_.size()) {
      ssize_t n =
          ::write(writeFd_, peerWire_.data() + peerWritten_, peerWire_.size() - peerWritten_);
      if (n > 0) {
        peerWritten_ += static_cast<size_t>(n);
        progress = true;
      }
    }
    link_.service();
    while (link_.rxAvailable()) {
      linkGot.push_back(static_cast<char>(link_.rxTake().byte));
      progress = true;
    }
    char buffer[65536];
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      peer_.decode(buffer, static_cast<size_t>(n), peerGot, peerWire_);
      progress = true;
    }
    return progress;
  }
  void waitForDescriptors() {
    std::vector<pollfd> fds;
    link_.addPollFds(fds);
    fds.push_back({fd_, POLLIN, 0});
    if (peerWritten_ < peerWire_.size()) fds.push_back({writeFd_, POLLOUT, 0});
    ::poll(fds.data(), fds.size(), 10);
  }

  FdLink& link_;
  int fd_;
  int writeFd_;
  PeerProtocol& peer_;
  std::string linkOut_;
  size_t linkSent_ = 0;
  std::string peerWire_;
  size_t peerWritten_ = 0;
};

}  // namespace lx::pc::test
