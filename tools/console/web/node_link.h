// One node's console socket, seen from the web console: connects, greets,
// keeps the node's screen up to date from its messages, and passes the
// sysop's keys on. It reads whatever the door sends at once, so a browser
// that is slow or gone never holds the door up.
#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/console/console_protocol.h"
#include "tools/console/web/node_screen.h"

namespace lx::tools::console::web {

class NodeLink : public std::enable_shared_from_this<NodeLink> {
 public:
  enum class State : uint8_t { Connecting, Attached, Ended, Refused };
  // Called after every change of the screen or the state.
  using Changed = std::function<void()>;

  // serial tells this attachment apart from an earlier one on the same path.
  NodeLink(boost::asio::io_context& io, std::string path, uint64_t serial,
           pc::console::AttachMode mode, Changed changed);
  NodeLink(const NodeLink&) = delete;
  NodeLink& operator=(const NodeLink&) = delete;

  void start();
  // Ignored unless attached to drive.
  void sendKeys(const std::vector<uint16_t>& keys);
  // Says goodbye and closes; no more calls of Changed.
  void close();

  uint64_t serial() const { return serial_; }
  State state() const { return state_; }
  const NodeScreen& screen() const { return screen_; }
  // Why the node could not be attached (Refused) or why it ended.
  const std::string& reason() const { return reason_; }

 private:
  void onConnected(const boost::system::error_code& error);
  void read();
  void onRead(const boost::system::error_code& error, size_t bytes);
  void handle(const pc::console::Message& message);
  void finish(State state, std::string reason);
  void send(const pc::console::Message& message);
  void write();

  boost::asio::local::stream_protocol::socket socket_;
  std::string path_;
  uint64_t serial_;
  pc::console::AttachMode mode_;
  Changed changed_;
  State state_ = State::Connecting;
  std::string reason_;
  NodeScreen screen_;
  pc::console::Decoder decoder_;
  std::vector<uint8_t> readBuffer_;
  std::deque<std::string> outgoing_;
  size_t outgoingBytes_ = 0;
  bool writing_ = false;
};

}  // namespace lx::tools::console::web
