// The console's end of a connection to a node: greets it, then sends keys
// and takes the node's messages as they come. For lx_console and its web
// mode alike.
#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "platform/console/console_protocol.h"

namespace lx::pc::console {

class ConsoleConnection {
 public:
  static constexpr std::chrono::milliseconds kGreetingTimeout{3000};

  ConsoleConnection() = default;
  ~ConsoleConnection();
  ConsoleConnection(const ConsoleConnection&) = delete;
  ConsoleConnection& operator=(const ConsoleConnection&) = delete;

  // Connects to the node's socket and greets it; waits for the node's
  // greeting. false with a one-line reason (naming the socket) otherwise.
  bool open(const std::string& path, AttachMode mode, std::string& error);
  void close();
  int fd() const { return fd_; }
  const Welcome& welcome() const { return welcome_; }

  // Reads what the socket has now (without waiting) and appends the whole
  // messages. false once the connection is over: `reason` then says why
  // (the node's Bye, its going away, or a message that made no sense).
  bool receive(std::vector<Message>& messages, std::string& reason);
  // Waits up to `timeout` for messages; the same results as receive.
  bool receiveWithin(std::chrono::milliseconds timeout, std::vector<Message>& messages,
                     std::string& reason);

  bool send(const Message& message);
  bool sendKeys(const std::vector<uint16_t>& keys);

 private:
  int fd_ = -1;
  std::string path_;
  Decoder decoder_;
  Welcome welcome_;
  std::vector<Message> pending_;
};

}  // namespace lx::pc::console
