// Host signals as the emulated PC sees them. SIGTERM and SIGINT end the
// program through the exit chain (exit codes 143 and 130) at the next
// service point; SIGHUP counts as the carrier dropping; SIGUSR1 asks for a
// screen dump; SIGPIPE is ignored (a closed socket is seen as a failed
// write). The handlers only set flags and wake the idle wait.
#pragma once
#include <csignal>
#include <vector>

#include "platform/machine.h"

namespace lx::pc::dos {

constexpr int kExitCodeTerminated = 143;   // 128 + SIGTERM, as a shell reports it
constexpr int kExitCodeInterrupted = 130;  // 128 + SIGINT

// A component of the machine: installs the handlers, and ends the program
// from its service() when a terminating signal has come. Its pipe joins the
// idle wait, so a waiting program reacts at once. Going, it puts the
// previous handlers back.
class SignalWatcher final : public IdleSource {
 public:
  explicit SignalWatcher(Machine& m);
  ~SignalWatcher() override;
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

  void addPollFds(std::vector<pollfd>& fds) override;
  void service() override;
  bool busy() const override;

  static constexpr int kHandled[] = {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGPIPE};

 private:
  void drainWakePipe();
  Machine& machine_;
  bool wokenBySignal_ = false;
  int readFd_ = -1;
  int writeFd_ = -1;
  struct sigaction previous_[sizeof kHandled / sizeof kHandled[0]] = {};
};

// The first call in main: blocks the signals the watcher handles (and
// ignores SIGPIPE) until a watcher takes them over, so that one coming in
// the program's first moments waits for its handler instead of ending the
// program by its default action with nothing written. Signals the parent
// had blocked already stay as they were.
void holdSignals();

// Adds a SignalWatcher to the machine (once).
void installSignalHandlers(Machine& m);

// Whenever a handled signal comes, `source` is woken (IdleSource::wake), so
// a source that acts only on signals may stay quiet until then. False when
// too many are registered already: the source must then not go quiet.
bool wakeOnSignal(IdleSource& source);
void stopWakingOnSignal(IdleSource& source);

// SIGHUP has come since the handlers were installed (sticky).
bool hangupSignalled();
// True once for each SIGUSR1 (requests that come close together count once).
bool takeScreenDumpRequest();

}  // namespace lx::pc::dos
