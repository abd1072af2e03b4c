#include "platform/dos/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos.h"

namespace lx::pc::dos {

namespace {

// Signals are process-wide, so this is the one place with file-level state:
// a handler can reach nothing else. Each is written only by the handlers
// (and reset while none can run).
volatile std::sig_atomic_t wakeFd = -1;
volatile std::sig_atomic_t endSignal = 0;  // a terminating signal not yet served
volatile std::sig_atomic_t hangup = 0;
volatile std::sig_atomic_t dumpRequested = 0;
// What holdSignals blocked; the first watcher lets them through.
sigset_t heldSignals;
bool signalsHeld = false;
// Set before a handler writes the wake pipe: the pipe is read only then,
// not at every service point.
volatile std::sig_atomic_t wakeWritten = 0;

void onSignal(int signal) {
  int savedErrno = errno;
  switch (signal) {
    case SIGTERM:
    case SIGINT:
      if (endSignal == 0) endSignal = signal;
      break;
    case SIGHUP:
      hangup = 1;
      break;
    case SIGUSR1:
      dumpRequested = 1;
      break;
    default:
      break;
  }
  if (wakeFd >= 0) {
    wakeWritten = 1;
    const char wake = 1;
    ssize_t n = ::write(wakeFd, &wake, 1);  // a full pipe is awake already
    (void)n;
  }
  errno = savedErrno;
}

void resetFlags() {
  endSignal = 0;
  hangup = 0;
  dumpRequested = 0;
  wakeWritten = 0;
}

int exitCodeFor(int signal) {
  return signal == SIGINT ? kExitCodeInterrupted : kExitCodeTerminated;
}

}  // namespace

SignalWatcher::SignalWatcher(Machine& m) : machine_(m) {
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    readFd_ = fds[0];
    writeFd_ = fds[1];
  }
  resetFlags();
  wakeFd = writeFd_;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kHandled); ++i) {
    action.sa_handler = kHandled[i] == SIGPIPE ? SIG_IGN : onSignal;
    ::sigaction(kHandled[i], &action, &previous_[i]);
  }
  machine_.addIdleSource(this);
  // Held signals that came meanwhile reach the handlers now.
  if (signalsHeld) {
    signalsHeld = false;
    ::sigprocmask(SIG_UNBLOCK, &heldSignals, nullptr);
  }
}

SignalWatcher::~SignalWatcher() {
  machine_.removeIdleSource(this);
  // A later watcher (another machine) may have taken over; leave it alone.
  if (wakeFd == writeFd_) {
    for (size_t i = 0; i < std::size(kHandled); ++i)
      ::sigaction(kHandled[i], &previous_[i], nullptr);
    wakeFd = -1;
    resetFlags();
  }
  if (readFd_ >= 0) ::close(readFd_);
  if (writeFd_ >= 0) ::close(writeFd_);
}

void SignalWatcher::addPollFds(std::vector<pollfd>& fds) {
  if (readFd_ >= 0) fds.push_back({readFd_, POLLIN, 0});
}

bool SignalWatcher::busy() const {
  return endSignal != 0;
}

void SignalWatcher::drainWakePipe() {
  if (wakeWritten == 0) return;
  // Cleared first: a signal while the pipe is read wakes the next wait too.
  wakeWritten = 0;
  char buffer[64];
  while (readFd_ >= 0 && ::read(readFd_, buffer, sizeof buffer) > 0) {
  }
}

void SignalWatcher::service() {
  drainWakePipe();
  int signal = endSignal;
  // A close that has decided the end finishes first; the signal waits.
  if (signal == 0 || closeUnderWay()) return;
  // Served once: a second signal while the chain runs ends it again.
  endSignal = 0;
  terminate(exitCodeFor(signal));
}

void holdSignals() {
  sigset_t blocked;
  ::sigemptyset(&blocked);
  for (int signal : SignalWatcher::kHandled) {
    if (signal != SIGPIPE) ::sigaddset(&blocked, signal);
  }
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &blocked, &before);
  ::sigemptyset(&heldSignals);
  for (int signal : SignalWatcher::kHandled) {
    if (signal != SIGPIPE && !::sigismember(&before, signal)) ::sigaddset(&heldSignals, signal);
  }
  signalsHeld = true;
  ::signal(SIGPIPE, SIG_IGN);
}

void installSignalHandlers(Machine& m) {
  if (!m.findComponent<SignalWatcher>()) m.addComponent(std::make_unique<SignalWatcher>(m));
}

bool hangupSignalled() {
  return hangup != 0;
}

bool takeScreenDumpRequest() {
  if (dumpRequested == 0) return false;
  dumpRequested = 0;
  return true;
}

}  // namespace lx::pc::dos
