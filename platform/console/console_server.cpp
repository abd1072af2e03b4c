/*
 * Shows a running program's screen to attached consoles and feeds their keys to its keyboard,
 * without a thread of its own: the program calls addPollFds() before it waits and service()
 * regularly. service() accepts, reads, publishes, writes and finally sweeps. One shared record of
 * what was sent (sentCells_, sentCursor_, sentDisplay_, sentSummary_) serves all greeted consoles,
 * so a change is encoded once and the same bytes go to each. A client ends in two steps: `closing`
 * while its last bytes go out, then `gone` until sweep() removes it.
 */
#include "platform/console/console_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/coarse_clock.h"
#include "platform/console/console_socket.h"

namespace lx::pc::console {

namespace {

constexpr size_t kReadChunkBytes = 4096;
constexpr int kBytesPerCell = Video::kBytesPerCell;
// Keys a console may have waiting for room in the BIOS buffer: a sysop
// types far fewer, a runaway sender is cut off.
constexpr size_t kMaxWaitingKeys = 4096;
constexpr const char* kSummarySent = "summary sent";

// `at` is the byte offset of a cell within the row; a new colour alone counts as a change.
bool cellDiffers(const uint8_t* a, const uint8_t* b, size_t at) {
  return a[at] != b[at] || a[at + 1] != b[at + 1];
}

}  // namespace

// Both buffers hold rows * columns cells of two bytes. A single unchanged cell between two changed
// ones joins the run, since its 2 bytes cost less than another 3-byte run header. Changes at
// columns 3, 5 and 8 give a run 3 to 5 and a run at 8, because 6 and 7 are both unchanged.
std::vector<CellRun> changedRuns(const uint8_t* previous, const uint8_t* current, int rows,
                                 int columns) {
  std::vector<CellRun> runs;
  const size_t rowBytes = static_cast<size_t>(columns) * kBytesPerCell;
  for (int row = 0; row < rows; ++row) {
    const uint8_t* was = previous + row * rowBytes;
    const uint8_t* now = current + row * rowBytes;
    if (std::memcmp(was, now, rowBytes) == 0) continue;
    int column = 0;
    while (column < columns) {
      if (!cellDiffers(was, now, static_cast<size_t>(column) * kBytesPerCell)) {
        ++column;
        continue;
      }
      int last = column;
      for (int next = column + 1; next < columns; ++next) {
        if (cellDiffers(was, now, static_cast<size_t>(next) * kBytesPerCell)) {
          last = next;
        } else if (next + 1 < columns &&
                   cellDiffers(was, now, static_cast<size_t>(next + 1) * kBytesPerCell)) {
          continue;  // one unchanged cell inside the run
        } else {
          break;
        }
      }
      CellRun run;
      run.row = static_cast<uint8_t>(row);
      run.column = static_cast<uint8_t>(column);
      run.cells.assign(now + column * kBytesPerCell, now + (last + 1) * kBytesPerCell);
      runs.push_back(std::move(run));
      column = last + 1;
    }
  }
  return runs;
}

ConsoleServer::ConsoleServer(Video& video, Keyboard& keyboard, int listenFd, std::string path)
    : video_(video), keyboard_(keyboard), listenFd_(listenFd), path_(std::move(path)) {}

ConsoleServer::~ConsoleServer() {
  // Does nothing if shutdown() was already called, so the reason given there stands.
  shutdown("the program has ended");
}

void ConsoleServer::shutdown(const std::string& reason) {
  if (listenFd_ < 0) return;
  // The last picture is queued ahead of the Bye, so a console is left with the final screen.
  if (anyLive()) publish(Clock::now());
  for (Client& client : clients_) {
    if (!client.gone) {
      send(client, Bye{reason});
      // One attempt without waiting: a console that does not read cannot hold up the program's
      // end, and loses what did not fit.
      writeOut(client);
    }
    // Clients dropped on the way have -1 here, which keeps their descriptor from being closed
    // twice.
    if (client.fd >= 0) ::close(client.fd);
  }
  clients_.clear();
  ::close(listenFd_);
  listenFd_ = -1;
  ::unlink(path_.c_str());
  disarmSocketRemoval();
}

// Live consoles are those that get screen updates. Summary requests never become greeted, so they
// do not count.
bool ConsoleServer::anyLive() const {
  for (const Client& client : clients_) {
    if (client.greeted && !client.gone && !client.closing) return true;
  }
  return false;
}

void ConsoleServer::addPollFds(std::vector<pollfd>& fds) {
  if (listenFd_ < 0) return;
  // Tells the next service() that a wait lies between, so it reads input without regard to
  // kInputInterval.
  pollDue_ = true;
  // The program is about to wait: what it drew goes out first.
  if (anyLive() && (bellPending_ || screenChanged())) {
    const Clock::time_point now = Clock::now();
    if (now - lastFrame_ >= kWaitFrameGap) {
      publish(now);
    } else {
      // Too soon after the last frame. service() will publish once kWaitFrameGap has passed
      // instead of the longer wait for kFrameInterval.
      hurry_ = true;
    }
  }
  fds.push_back({listenFd_, POLLIN, 0});
  for (Client& client : clients_) {
    if (client.gone) continue;
    // A closing client is no longer read, so asking for POLLIN would let its unread bytes end
    // every wait at once. poll reports errors and hang-ups even with no events asked for.
    short events = client.closing ? 0 : POLLIN;
    if (client.out.size() > client.outStart) events |= POLLOUT;
    fds.push_back({client.fd, events, 0});
  }
}

// True while a frame or a bell is still owed to the consoles.
bool ConsoleServer::busy() const {
  return hurry_ || bellPending_;
}

void ConsoleServer::service() {
  if (listenFd_ < 0) return;
  const bool afterWait = pollDue_;
  pollDue_ = false;
  // Service points and short waits come by the thousand while the program
  // runs: with nobody attached, the cheap clock is all most of them cost. A
  // console that connects wakes the wait; it is taken at the next look.
  const int64_t coarseNs = coarseNowNs();
  if (coarseNs - lastAcceptNs_ >= kAcceptIntervalNs) {
    lastAcceptNs_ = coarseNs;
    acceptConsoles(Clock::now());
  }
  if (clients_.empty()) return;
  const Clock::time_point now = Clock::now();
  if (afterWait || now - lastInput_ >= kInputInterval) {
    lastInput_ = now;
    for (Client& client : clients_) {
      if (!client.gone && !client.closing) readConsole(client);
      // `gone` is tested again because reading may have dropped the client. Refused consoles are
      // never greeted either, so the same limit ends those that leave their Bye unread.
      if (!client.gone && !client.greeted && now - client.since >= kGreetingTimeout) {
        // Also ends a summary request whose console never reads its answer.
        refuse(client,
               "no greeting within " + std::to_string(kGreetingTimeout.count()) + " seconds");
      }
    }
  }
  // Drawing alone goes out at the pace of kFrameInterval; a held-back frame or a bell has only the
  // shorter gap to wait for.
  if (anyLive() && (now - lastFrame_ >= kFrameInterval ||
                    ((hurry_ || bellPending_) && now - lastFrame_ >= kWaitFrameGap))) {
    publish(now);
  }
  // Sends what greet() has only queued, and what a full socket did not take earlier.
  for (Client& client : clients_) {
    if (!client.gone && client.out.size() > client.outStart) writeOut(client);
  }
  // Comes last: until here dropped clients stay in the list, so the loops above and the references
  // they pass on remain valid.
  sweep();
}

void ConsoleServer::acceptConsoles(Clock::time_point now) {
  for (;;) {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;  // none waiting (or a transient error: try again later)
    }
    Client& client = clients_.emplace_back();
    client.fd = fd;
    client.since = now;
    // The surplus client is added as well, because refuse() needs its queue to deliver the Bye.
    if (clients_.size() > kMaxConsoles) {
      refuse(client,
             "too many consoles are attached (at most " + std::to_string(kMaxConsoles) + ")");
    }
  }
}

// Reads until the non-blocking socket is empty, handling each chunk's messages before reading the
// next.
void ConsoleServer::readConsole(Client& client) {
  uint8_t buffer[kReadChunkBytes];
  for (;;) {
    ssize_t got = ::recv(client.fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (got <= 0) {
      drop(client);  // the console went away
      return;
    }
    client.decoder.feed(buffer, static_cast<size_t>(got));
    Message message;
    for (;;) {
      Decoder::Result result = client.decoder.next(message);
      if (result == Decoder::Result::NeedMore) break;
      if (result == Decoder::Result::Error) {
        refuse(client, client.decoder.error());
        return;
      }
      handle(client, message);
      // The descriptor may be closed by now, and messages behind a Bye or a refused one no longer
      // count.
      if (client.gone || client.closing) return;
    }
  }
}

// The first message has to be Hello; a second Hello falls through to the last branch and is
// refused as type 1.
void ConsoleServer::handle(Client& client, const Message& message) {
  if (!client.greeted) {
    if (const Hello* hello = std::get_if<Hello>(&message)) {
      greet(client, *hello);
    } else {
      refuse(client, "a console starts with its greeting");
    }
    return;
  }
  if (const Keys* keys = std::get_if<Keys>(&message)) {
    // A watching console has no keyboard.
    if (client.mode != AttachMode::Drive) return;
    // A message is taken whole or not at all: with 4000 keys queued, 96 more fit and 97 end the
    // connection.
    if (keyboard_.queued() + keys->keys.size() > kMaxWaitingKeys) {
      refuse(client, "too many keys are waiting");
      return;
    }
    for (uint16_t key : keys->keys) keyboard_.pushKey(key);
  } else if (std::holds_alternative<Bye>(message)) {
    drop(client);
  } else {
    refuse(client, "a console does not send message type " + std::to_string(message.index() + 1));
  }
}

// Replies are only queued here. The Welcome has to be first, as the console takes the first
// message for the greeting.
void ConsoleServer::greet(Client& client, const Hello& hello) {
  if (hello.version != kProtocolVersion) {
    refuse(client, "this node speaks console protocol version " + std::to_string(kProtocolVersion) +
                       ", the console version " + std::to_string(hello.version));
    return;
  }
  Welcome welcome;
  welcome.rows = static_cast<uint8_t>(video_.rows());
  welcome.columns = static_cast<uint8_t>(video_.columns());
  send(client, welcome);
  if (hello.mode == AttachMode::Summary) {
    send(client, currentSummary());
    send(client, Bye{kSummarySent});
    // writeOut() drops the client once the queue is empty. `greeted` stays false, so no screen
    // updates slip in.
    client.closing = true;
    return;
  }
  // Those already attached get what changed first, so that all of them
  // share one picture of what was sent.
  if (anyLive()) publish(Clock::now());
  client.mode = hello.mode;
  // Set only after publish(): otherwise the new console would get differences to a picture it has
  // not received yet.
  client.greeted = true;
  sendWholeScreen(client);
}

// Sends the shared record and not the live page, because later differences are counted from that
// record. Each row is one run starting at column 0; 25 rows of 80 cells take 25 * 163 = 4075
// bytes.
void ConsoleServer::sendWholeScreen(Client& client) {
  if (sentCells_.empty()) {
    // The first console: what was "sent" starts as the screen now.
    sentCells_.assign(
        video_.pageBytes(),
        video_.pageBytes() + static_cast<size_t>(video_.rows()) * video_.columns() * kBytesPerCell);
    sentCursor_ = currentCursor();
    sentDisplay_ = currentDisplay();
    sentSummary_ = currentSummary();
  }
  std::vector<CellRun> rows;
  const size_t rowBytes = static_cast<size_t>(video_.columns()) * kBytesPerCell;
  for (int row = 0; row < video_.rows(); ++row) {
    CellRun run;
    run.row = static_cast<uint8_t>(row);
    run.cells.assign(sentCells_.begin() + static_cast<std::ptrdiff_t>(row * rowBytes),
                     sentCells_.begin() + static_cast<std::ptrdiff_t>((row + 1) * rowBytes));
    rows.push_back(std::move(run));
  }
  send(client, sentDisplay_);
  for (const Cells& frame : splitCells(rows)) send(client, frame);
  send(client, sentCursor_);
  send(client, sentSummary_);
}

// Without a record there is nothing to compare with. The summary is left out, as it follows its
// own interval in publish().
bool ConsoleServer::screenChanged() const {
  if (sentCells_.empty()) return false;
  return std::memcmp(sentCells_.data(), video_.pageBytes(), sentCells_.size()) != 0 ||
         !(currentCursor() == sentCursor_) || !(currentDisplay() == sentDisplay_);
}

// Compares the present state with the record, encodes the differences into one string and brings
// the record up to date. lastFrame_ moves even if nothing changed, so the comparison itself is
// also paced.
void ConsoleServer::publish(Clock::time_point now) {
  lastFrame_ = now;
  hurry_ = false;
  std::string frames;
  const uint8_t* page = video_.pageBytes();
  if (!sentCells_.empty() && std::memcmp(sentCells_.data(), page, sentCells_.size()) != 0) {
    for (const Cells& frame :
         splitCells(changedRuns(sentCells_.data(), page, video_.rows(), video_.columns()))) {
      encode(frame, frames);
    }
    // Only now, since changedRuns() needed the old cells.
    std::memcpy(sentCells_.data(), page, sentCells_.size());
  }
  if (Display display = currentDisplay(); !(display == sentDisplay_)) {
    sentDisplay_ = display;
    encode(display, frames);
  }
  if (Cursor cursor = currentCursor(); !(cursor == sentCursor_)) {
    sentCursor_ = cursor;
    encode(cursor, frames);
  }
  // The interval restarts even when the summary is unchanged, which limits how often it is asked
  // for.
  if (now - lastSummary_ >= kSummaryInterval) {
    lastSummary_ = now;
    if (Summary summary = currentSummary(); !(summary == sentSummary_)) {
      sentSummary_ = summary;
      encode(summary, frames);
    }
  }
  if (bellPending_) {
    bellPending_ = false;
    encode(Bell{}, frames);
  }
  if (!frames.empty()) broadcast(frames);
}

void ConsoleServer::broadcast(const std::string& frames) {
  for (Client& client : clients_) {
    if (!client.greeted || client.gone || client.closing) continue;
    // Goes behind whatever the client has not taken yet, so a slow console still gets whole frames
    // in order.
    client.out.append(frames);
    writeOut(client);
  }
}

// A hidden cursor, or one outside the screen, is reported as 0,0 and not visible. Its moves then
// compare as equal and cause no frames.
Cursor ConsoleServer::currentCursor() const {
  Video::Position at = video_.cursor();
  Cursor cursor;
  cursor.visible = !video_.cursorHidden() && at.row < video_.rows() && at.column < video_.columns();
  cursor.row = static_cast<uint8_t>(cursor.visible ? at.row : 0);
  cursor.column = static_cast<uint8_t>(cursor.visible ? at.column : 0);
  return cursor;
}

Display ConsoleServer::currentDisplay() const {
  return Display{video_.blinkEnabled(), video_.refreshEnabled()};
}

Summary ConsoleServer::currentSummary() const {
  // Without a source the defaults stand, with -1 for both times.
  return summarySource_ ? summarySource_() : Summary{};
}

void ConsoleServer::bell() {
  // Rings with nobody attached are forgotten, and several before the next frame become one.
  if (anyLive()) bellPending_ = true;
}

void ConsoleServer::send(Client& client, const Message& message) {
  encode(message, client.out);
}

// Writes what the socket takes without blocking; outStart marks how far it got. May drop the
// client, so callers check `gone` before using it further.
void ConsoleServer::writeOut(Client& client) {
  while (client.out.size() > client.outStart) {
    ssize_t put = ::send(client.fd, client.out.data() + client.outStart,
                         client.out.size() - client.outStart, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (put <= 0) {
      drop(client);
      return;
    }
    client.outStart += static_cast<size_t>(put);
  }
  if (client.outStart == client.out.size()) {
    client.out.clear();
    client.outStart = 0;
    // The last bytes are with the kernel, so closing now does not cut them off.
    if (client.closing) drop(client);
  } else if (client.out.size() - client.outStart > kMaxQueuedBytes) {
    drop(client);  // it does not read: the node does not wait for it
  }
}

void ConsoleServer::refuse(Client& client, const std::string& reason) {
  // Already ending: a second reason would not be read either, so it is dropped without one.
  if (client.closing) {
    drop(client);
    return;
  }
  // Only bytes already sent are removed. The rest of a half-sent frame stays, or the console would
  // read the Bye as part of it.
  client.out.erase(0, client.outStart);
  client.outStart = 0;
  send(client, Bye{reason});
  client.closing = true;
  writeOut(client);
}

// Closes the descriptor but leaves the entry for sweep(), since callers still hold a reference or
// are looping over the list. Output still queued is lost.
void ConsoleServer::drop(Client& client) {
  if (client.gone) return;
  client.gone = true;
  ::close(client.fd);
  client.fd = -1;
}

void ConsoleServer::sweep() {
  clients_.remove_if([](const Client& client) { return client.gone; });
  // With no console left the record is given up: the next one starts from the screen as it then
  // is, and screenChanged() has nothing to compare meanwhile.
  if (!anyLive()) sentCells_.clear();
}

}  // namespace lx::pc::console
