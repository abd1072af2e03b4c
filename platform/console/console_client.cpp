/*
 * Drives one console's side of the socket. open() connects, sends Hello and waits for a Welcome;
 * from then on receive() turns the bytes that have come into messages, while send() and sendKeys()
 * write frames. fd_ carries the state: -1 means not connected, and receive() sets it so when the
 * connection ends. A failed send() leaves the descriptor open for receive() or close() to finish
 * with.
 */
#include "platform/console/console_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/console/console_socket.h"

namespace lx::pc::console {

namespace {
constexpr size_t kReadChunkBytes = 16384;
}  // namespace

ConsoleConnection::~ConsoleConnection() {
  close();
}

void ConsoleConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool ConsoleConnection::open(const std::string& path, AttachMode mode, std::string& error) {
  close();
  path_ = path;
  // Decoder errors are final and half a frame may be left over, so each connection starts with a
  // fresh one.
  decoder_ = Decoder();
  fd_ = connectSocket(path, error);
  if (fd_ < 0) return false;
  if (!send(Hello{kProtocolVersion, mode})) {
    error = path + ": the node closed the connection";
    close();
    return false;
  }
  // One deadline covers the whole greeting. If part of a Welcome comes after 1200 ms, the loop
  // waits at most the remaining 1800.
  const auto end = std::chrono::steady_clock::now() + kGreetingTimeout;
  std::vector<Message> messages;
  std::string reason;
  while (messages.empty()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      error = path + ": the node did not answer";
      close();
      return false;
    }
    // A node may greet and hang up at once, as it does for a summary. The messages then count
    // although the result is false.
    if (!receiveWithin(left, messages, reason) && messages.empty()) {
      error = path + ": " + reason;
      close();
      return false;
    }
  }
  const Welcome* welcome = std::get_if<Welcome>(&messages.front());
  if (!welcome) {
    const Bye* bye = std::get_if<Bye>(&messages.front());
    error = path + ": " + (bye ? bye->reason : std::string("the node did not greet"));
    close();
    return false;
  }
  if (welcome->version != kProtocolVersion) {
    send(Bye{"this console speaks protocol version " + std::to_string(kProtocolVersion)});
    error = path + ": the node speaks console protocol version " +
            std::to_string(welcome->version) + ", this console version " +
            std::to_string(kProtocolVersion);
    close();
    return false;
  }
  welcome_ = *welcome;
  // Whatever came with the greeting is read again by the first receive.
  pending_.assign(messages.begin() + 1, messages.end());
  return true;
}

bool ConsoleConnection::receive(std::vector<Message>& messages, std::string& reason) {
  // Kept messages go first, even when the descriptor is already closed.
  messages.insert(messages.end(), pending_.begin(), pending_.end());
  pending_.clear();
  if (fd_ < 0) {
    reason = "not connected";
    return false;
  }
  char buffer[kReadChunkBytes];
  for (;;) {
    ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // Leaves the loop instead of returning, so whole frames that came before the end are still
    // decoded; fd_ is -1 by then, which makes the final result false.
    if (got <= 0) {
      reason = got == 0 ? "the node closed the connection" : std::strerror(errno);
      close();
      break;
    }
    decoder_.feed(buffer, static_cast<size_t>(got));
  }
  Message message;
  for (;;) {
    Decoder::Result result = decoder_.next(message);
    if (result == Decoder::Result::NeedMore) break;
    if (result == Decoder::Result::Error) {
      reason = "the node sent " + decoder_.error();
      close();
      return false;
    }
    if (const Bye* bye = std::get_if<Bye>(&message)) {
      reason = bye->reason;
      close();
      return false;
    }
    messages.push_back(std::move(message));
  }
  return fd_ >= 0;
}

bool ConsoleConnection::receiveWithin(std::chrono::milliseconds timeout,
                                      std::vector<Message>& messages, std::string& reason) {
  // Kept messages are handed over without waiting. After a timeout receive() finds nothing and
  // still returns true, so callers must look at `messages`.
  if (fd_ >= 0 && pending_.empty()) {
    pollfd p{fd_, POLLIN, 0};
    int rc;
    do {
      rc = ::poll(&p, 1, static_cast<int>(timeout.count()));
    } while (rc < 0 && errno == EINTR);
  }
  return receive(messages, reason);
}

bool ConsoleConnection::send(const Message& message) {
  if (fd_ < 0) return false;
  const std::string bytes = encode(message);
  size_t done = 0;
  while (done < bytes.size()) {
    // The kernel may take only part of a frame. MSG_NOSIGNAL turns a vanished peer into an error
    // return instead of a SIGPIPE.
    ssize_t put = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

bool ConsoleConnection::sendKeys(const std::vector<uint16_t>& keys) {
  for (const Keys& frame : splitKeys(keys)) {
    if (!send(frame)) return false;
  }
  return true;
}

}  // namespace lx::pc::console
