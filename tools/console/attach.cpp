// lx_console PATH and --watch PATH: the node's screen drawn here by the
// local screen's own renderer, the keys typed here decoded as the local
// keyboard decodes them and sent to the node.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/console/console_client.h"
#include "platform/console/remote_screen.h"
#include "platform/screen/curses_keys.h"
#include "platform/screen/renderer.h"
#include "platform/screen/terminal.h"
#include "tools/console/console_modes.h"

namespace lx::tools::console {

namespace {

using pc::console::AttachMode;
using pc::console::ConsoleConnection;
using pc::console::Message;
using pc::console::RemoteScreen;

// Ctrl-]: the character a terminal sends for it, whatever scan code the
// decoder gives it.
constexpr uint8_t kDetachCharacter = 0x1D;
constexpr uint16_t kCharacterBits = 0x00FF;
// The key decoder and curses' resize want a look now and then even when
// nothing comes.
constexpr int kPollTimeoutMs = 100;
constexpr int kTerminatingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// The signal handler reaches only what is global: the write end of the
// pipe that wakes the loop.
int wakeWriteFd = -1;

void onTerminatingSignal(int) {
  const char byte = 0;
  ssize_t ignored = ::write(wakeWriteFd, &byte, 1);
  (void)ignored;
}

// Turns SIGTERM, SIGINT, SIGHUP and SIGQUIT into a readable pipe, so the
// loop ends and the terminal is put back on every one of them.
class SignalPipe {
 public:
  SignalPipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    readFd_ = fds[0];
    wakeWriteFd = fds[1];
    struct sigaction action {};
    action.sa_handler = onTerminatingSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : kTerminatingSignals) ::sigaction(signal, &action, nullptr);
  }
  ~SignalPipe() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (int signal : kTerminatingSignals) ::sigaction(signal, &action, nullptr);
    if (readFd_ >= 0) ::close(readFd_);
    if (wakeWriteFd >= 0) ::close(wakeWriteFd);
    wakeWriteFd = -1;
  }
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;
  int fd() const { return readFd_; }

 private:
  int readFd_ = -1;
};

enum class Ending : uint8_t { Detached, NodeEnded, Signalled, TerminalGone };

class AttachSession {
 public:
  AttachSession(ConsoleConnection& connection, pc::Terminal& terminal, AttachMode mode)
      : connection_(connection),
        terminal_(terminal),
        mode_(mode),
        renderer_(terminal),
        keys_(
            terminal, [this](uint16_t key) { onKey(key); }, [this] { renderer_.invalidate(); }) {}

  Ending run(RemoteScreen& screen, std::string& reason) {
    SignalPipe signals;
    std::vector<Message> messages;
    for (;;) {
      messages.clear();
      const bool open = connection_.receive(messages, reason);
      if (!show(messages, screen, reason) || !open) return Ending::NodeEnded;

      keys_.service();
      if (detach_) return Ending::Detached;
      if (keys_.hungUp()) return Ending::TerminalGone;
      if (!typed_.empty()) {
        connection_.sendKeys(typed_);
        typed_.clear();
      }

      std::vector<pollfd> fds{{connection_.fd(), POLLIN, 0}, {signals.fd(), POLLIN, 0}};
      keys_.addPollFds(fds);
      if (::poll(fds.data(), fds.size(), kPollTimeoutMs) < 0 && errno != EINTR) {
        reason = std::strerror(errno);
        return Ending::TerminalGone;
      }
      if (fds[1].revents & POLLIN) return Ending::Signalled;
    }
  }

 private:
  // false with `reason` when the node sent what cannot be shown.
  bool show(const std::vector<Message>& messages, RemoteScreen& screen, std::string& reason) {
    bool changed = false;
    for (const Message& message : messages) {
      if (std::holds_alternative<pc::console::Bell>(message)) {
        terminal_.beep();
      } else if (!screen.apply(message, reason)) {
        return false;
      } else {
        changed = true;
      }
    }
    if (changed) renderer_.draw(screen.view());
    return true;
  }

  void onKey(uint16_t key) {
    if ((key & kCharacterBits) == kDetachCharacter) {
      detach_ = true;
    } else if (mode_ == AttachMode::Drive && !detach_) {
      typed_.push_back(key);
    }
  }

  ConsoleConnection& connection_;
  pc::Terminal& terminal_;
  AttachMode mode_;
  pc::Renderer renderer_;
  pc::CursesKeySource keys_;
  std::vector<uint16_t> typed_;
  bool detach_ = false;
};

int attach(const ModeArguments& args, AttachMode mode) {
  if (args.size() != 1) {
    complain(std::string(mode == AttachMode::Watch ? "--watch takes" : "attaching takes") +
             " the path of one node's console socket (see lx_console --help)");
    return kExitUsage;
  }
  const std::string& path = args.front();
  ConsoleConnection connection;
  std::string error;
  if (!connection.open(path, mode, error)) {
    complain(error);
    return kExitFailed;
  }
  RemoteScreen screen;
  if (!screen.apply(connection.welcome(), error)) {
    complain(path + ": " + error);
    return kExitFailed;
  }
  std::unique_ptr<pc::Terminal> terminal =
      pc::Terminal::open(pc::Terminal::kControllingTerminal, error);
  if (!terminal) {
    complain("a terminal is needed to show the node's screen (" + error + ")");
    return kExitFailed;
  }
  std::string reason;
  Ending ending;
  {
    AttachSession session(connection, *terminal, mode);
    ending = session.run(screen, reason);
  }
  switch (ending) {
    case Ending::Detached:
      terminal->addFarewell("lx_console: detached from " + path + "; the node goes on");
      break;
    case Ending::NodeEnded:
      terminal->addFarewell("lx_console: " + path + ": " + reason);
      break;
    case Ending::Signalled:
      terminal->addFarewell("lx_console: stopped; the node goes on");
      break;
    case Ending::TerminalGone:
      break;
  }
  connection.send(pc::console::Bye{ending == Ending::Detached ? "detached" : "console closed"});
  terminal->restore();
  return kExitOk;
}

}  // namespace

int runAttach(const ModeArguments& args) {
  return attach(args, AttachMode::Drive);
}
int runWatch(const ModeArguments& args) {
  return attach(args, AttachMode::Watch);
}

}  // namespace lx::tools::console
