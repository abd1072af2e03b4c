// The node's console server: serves the text screen and takes sysop keys
// on a listening Unix socket, for any number of consoles at once (see
// docs/console-protocol.md). Every console sees the same screen; keys of
// driving consoles are merged into the BIOS keyboard in arrival order.
//
// With nobody attached it only looks for a new console, at most every 20 ms. A console that does
// not keep up is dropped: the node never waits for one.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "platform/console/console_protocol.h"
#include "platform/machine.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/video.h"

namespace lx::pc::console {

class ConsoleServer final : public IdleSource {
 public:
  using Clock = std::chrono::steady_clock;
  // Screen changes are sent at most this often while the program runs, and
  // at once when it is about to wait.
  static constexpr std::chrono::milliseconds kFrameInterval{10};
  // Sends on the way into a wait are at least this far apart; the wait is
  // put off until then (a program that waits very often is not made to
  // send a frame at every wait).
  static constexpr std::chrono::milliseconds kWaitFrameGap{5};
  // How often busy service points look for input and new consoles.
  static constexpr std::chrono::milliseconds kInputInterval{1};
  static constexpr int64_t kAcceptIntervalNs = 20'000'000;
  static constexpr std::chrono::milliseconds kSummaryInterval{1000};
  static constexpr std::chrono::seconds kGreetingTimeout{5};
  // Updates held for a console that does not read before it is dropped.
  static constexpr size_t kMaxQueuedBytes = 1024 * 1024;
  static constexpr size_t kMaxConsoles = 16;

  // Takes the listening descriptor; `path` is removed when the server goes.
  ConsoleServer(Video& video, Keyboard& keyboard, int listenFd, std::string path);
  ~ConsoleServer() override;
  ConsoleServer(const ConsoleServer&) = delete;
  ConsoleServer& operator=(const ConsoleServer&) = delete;

  void addPollFds(std::vector<pollfd>& fds) override;
  void service() override;
  bool busy() const override;

  // What --list shows of this node; asked once a second while consoles are
  // attached, and for each summary request.
  void setSummarySource(std::function<Summary()> source) { summarySource_ = std::move(source); }
  void bell();
  // Sends the last screen and Bye to every console, closes them and the
  // socket, and removes it. Idempotent.
  void shutdown(const std::string& reason);

  size_t consoles() const { return clients_.size(); }
  const std::string& path() const { return path_; }

 private:
  struct Client {
    int fd = -1;
    Decoder decoder;
    bool greeted = false;
    AttachMode mode = AttachMode::Watch;
    std::string out;
    size_t outStart = 0;
    Clock::time_point since;
    bool closing = false;  // sends what it holds, then goes
    bool gone = false;
  };

  void acceptConsoles(Clock::time_point now);
  void readConsole(Client& client);
  void handle(Client& client, const Message& message);
  void greet(Client& client, const Hello& hello);
  void refuse(Client& client, const std::string& reason);
  void drop(Client& client);
  void send(Client& client, const Message& message);
  void writeOut(Client& client);
  void sweep();

  bool anyLive() const;
  bool screenChanged() const;
  void publish(Clock::time_point now);
  void sendWholeScreen(Client& client);
  Cursor currentCursor() const;
  Display currentDisplay() const;
  Summary currentSummary() const;
  void broadcast(const std::string& frames);

  Video& video_;
  Keyboard& keyboard_;
  int listenFd_;
  std::string path_;
  std::list<Client> clients_;
  std::function<Summary()> summarySource_;

  // What every live console has been sent.
  std::vector<uint8_t> sentCells_;
  Cursor sentCursor_;
  Display sentDisplay_;
  Summary sentSummary_;
  bool bellPending_ = false;
  bool hurry_ = false;  // changes to send before the next wait

  bool pollDue_ = false;
  Clock::time_point lastInput_{};
  int64_t lastAcceptNs_ = 0;
  Clock::time_point lastFrame_{};
  Clock::time_point lastSummary_{};
};

// The run of changed cells in each row of `current` against `previous`
// (both rows × columns cells of two bytes). Runs bridge a single unchanged
// cell, which costs less than a new run's header.
std::vector<CellRun> changedRuns(const uint8_t* previous, const uint8_t* current, int rows,
                                 int columns);

}  // namespace lx::pc::console
