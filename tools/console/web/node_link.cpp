/*
 * Runs one node's connection as a chain of asio callbacks: connect, send a Hello, then read and
 * decode until the state is Ended or Refused. Incoming messages update the screen and are
 * announced through the changed callback; outgoing ones wait in a queue whose front frame alone is
 * being written. finish() ends the link on a failed connect or read or the node's goodbye, close()
 * ends it for the owner. The object must be held by a shared_ptr before start(), because pending
 * handlers keep it alive through shared_from_this().
 */
#include "tools/console/web/node_link.h"

#include <boost/asio/write.hpp>
#include <variant>

namespace lx::tools::console::web {

namespace pcc = pc::console;
namespace asio = boost::asio;

namespace {

constexpr size_t kReadBufferBytes = 65536;
// Keys the door has not taken yet. A door that stops reading its console
// socket loses the keys beyond this, rather than this program's memory.
constexpr size_t kMaxOutgoingBytes = 65536;

// Joins several lambdas into one callable for std::visit. A lambda that names the exact message
// type wins over the generic one, which catches the rest.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

NodeLink::NodeLink(asio::io_context& io, std::string path, uint64_t serial, pcc::AttachMode mode,
                   Changed changed)
    : socket_(io),
      path_(std::move(path)),
      serial_(serial),
      mode_(mode),
      changed_(std::move(changed)) {}

void NodeLink::start() {
  readBuffer_.resize(kReadBufferBytes);
  socket_.async_connect(asio::local::stream_protocol::endpoint(path_),
                        [self = shared_from_this()](const boost::system::error_code& error) {
                          self->onConnected(error);
                        });
}

void NodeLink::onConnected(const boost::system::error_code& error) {
  // close() may have run while the connect was pending; its result no longer matters then.
  if (state_ != State::Connecting) return;
  if (error) {
    finish(State::Refused, error.message());
    return;
  }
  // The state stays Connecting until the node's Welcome arrives, so sendKeys() drops keys until
  // then.
  send(pcc::Hello{pcc::kProtocolVersion, mode_});
  read();
}

void NodeLink::read() {
  socket_.async_read_some(
      asio::buffer(readBuffer_),
      [self = shared_from_this()](const boost::system::error_code& error, size_t bytes) {
        self->onRead(error, bytes);
      });
}

void NodeLink::onRead(const boost::system::error_code& error, size_t bytes) {
  // A read still pending when the link ended completes here; returning without a new read lets the
  // handler's reference go.
  if (state_ == State::Ended || state_ == State::Refused) return;
  if (error) {
    finish(state_ == State::Attached ? State::Ended : State::Refused,
           error == asio::error::eof ? "the node closed its console" : error.message());
    return;
  }
  // One read may bring several messages or only part of one, so messages are drawn until NeedMore
  // and a single notification covers them all.
  decoder_.feed(readBuffer_.data(), bytes);
  pcc::Message message;
  bool changed = false;
  for (;;) {
    auto result = decoder_.next(message);
    if (result == pcc::Decoder::Result::NeedMore) break;
    if (result == pcc::Decoder::Result::Error) {
      // Sent before finish(): a write under way makes finish() leave the closing of the socket to
      // the write handler.
      send(pcc::Bye{decoder_.error()});
      finish(state_ == State::Attached ? State::Ended : State::Refused, decoder_.error());
      return;
    }
    handle(message);
    // handle() may have ended the link, and finish() has then already told the owner.
    if (state_ == State::Ended || state_ == State::Refused) return;
    changed = true;
  }
  if (changed && state_ == State::Attached && changed_) changed_();
  read();
}

void NodeLink::handle(const pcc::Message& message) {
  std::visit(Overloaded{
                 [&](const pcc::Welcome& m) {
                   if (m.version != pcc::kProtocolVersion) {
                     std::string reason = "the node speaks console protocol version " +
                                          std::to_string(m.version) + ", this console version " +
                                          std::to_string(pcc::kProtocolVersion);
                     send(pcc::Bye{reason});
                     finish(State::Refused, reason);
                     return;
                   }
                   screen_.resize(m.rows, m.columns);
                   state_ = State::Attached;
                 },
                 [&](const pcc::Cells& m) {
                   for (const auto& run : m.runs) {
                     // Each cell is two bytes, so a run of 10 bytes sets 5 cells.
                     screen_.setCells(run.row, run.column, run.cells.data(), run.cells.size() / 2);
                   }
                 },
                 [&](const pcc::Cursor& m) { screen_.setCursor(m.row, m.column, m.visible); },
                 [&](const pcc::Display& m) { screen_.setDisplay(m.blink, m.visible); },
                 [&](const pcc::Summary& m) {
                   screen_.setSummary(
                       {m.node, m.program, m.caller, m.timeLeftSeconds, m.state, m.idleSeconds});
                 },
                 [&](const pcc::Bye& m) {
                   // A goodbye before the Welcome counts as a refusal, a later one as the end of
                   // an attached node.
                   finish(state_ == State::Attached ? State::Ended : State::Refused, m.reason);
                 },
                 // A bell has nothing to draw; greetings and keys never come this way.
                 [](const auto&) {},
             },
             message);
}

// The state, reason and screen are set before changed_ is called, so the callback sees the link as
// it finally is.
void NodeLink::finish(State state, std::string reason) {
  state_ = state;
  reason_ = std::move(reason);
  if (state == State::Ended) screen_.end(reason_);
  boost::system::error_code ignored;
  // Whatever is still queued (a Bye) goes first when it can; a door that
  // ended takes nothing more anyway.
  if (!writing_) socket_.close(ignored);
  if (changed_) changed_();
}

void NodeLink::close() {
  // Cleared first, so that handlers completing after this have nobody to call.
  changed_ = nullptr;
  if (state_ == State::Attached || state_ == State::Connecting) {
    state_ = State::Ended;
    boost::system::error_code ignored;
    socket_.close(ignored);
  }
}

void NodeLink::sendKeys(const std::vector<uint16_t>& keys) {
  if (state_ != State::Attached || mode_ != pcc::AttachMode::Drive || keys.empty()) return;
  for (const auto& part : pcc::splitKeys(keys)) send(part);
}

void NodeLink::send(const pcc::Message& message) {
  std::string frame = pcc::encode(message);
  // A frame is dropped whole, never cut: with 65530 bytes queued, a frame of 10 is left out while
  // one of 6 still fits.
  if (outgoingBytes_ + frame.size() > kMaxOutgoingBytes) return;
  outgoingBytes_ += frame.size();
  outgoing_.push_back(std::move(frame));
  if (!writing_) write();
}

void NodeLink::write() {
  writing_ = true;
  // The buffer points into the front string; a deque leaves that in place while send() pushes more
  // behind it.
  asio::async_write(socket_, asio::buffer(outgoing_.front()),
                    [self = shared_from_this()](const boost::system::error_code& error, size_t) {
                      self->writing_ = false;
                      self->outgoingBytes_ -= self->outgoing_.front().size();
                      self->outgoing_.pop_front();
                      bool open =
                          self->state_ == State::Attached || self->state_ == State::Connecting;
                      if (!error && !self->outgoing_.empty() && open) {
                        self->write();
                      } else if (!open || error) {
                        // Closing also ends the pending read, so after a write error it is
                        // onRead() that reports the end.
                        boost::system::error_code ignored;
                        self->socket_.close(ignored);
                      }
                    });
}

}  // namespace lx::tools::console::web
