#include "platform/dos/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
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
// Sources the handlers wake (the watcher, the screen dumper, a link for
// each of the eight COM ports, and room to spare).
constexpr size_t kMaxWokenSources = 16;
std::atomic<IdleSource*> wokenSources[kMaxWokenSources] = {};
static_assert(std::atomic<IdleSource*>::is_always_lock_free, "read in a signal handler");

void wakeSources() {
  // The flags above are set before any woken source looks at them.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  for (auto& slot : wokenSources) {
    if (IdleSource* source = slot.load(std::memory_order_relaxed)) source->wake();
  }
}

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
  wakeSources();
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
  wokenBySignal_ = wakeOnSignal(*this);
  machine_.addIdleSource(this);
  // Held signals that came meanwhile reach the handlers now.
  if (signalsHeld) {
    signalsHeld = false;
    ::sigprocmask(SIG_UNBLOCK, &heldSignals, nullptr);
  }
}

SignalWatcher::~SignalWatcher() {
  machine_.removeIdleSource(this);
  stopWakingOnSignal(*this);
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
  // Nothing to do until a handler runs again, which wakes the watcher.
  if (wokenBySignal_) quietUntil(kQuietForever);
  drainWakePipe();
  int signal = endSignal;
  if (signal == 0) return;
  // A close that has decided the end finishes first; the signal waits, and
  // is looked at again at the next point.
  if (closeUnderWay()) {
    wake();
    return;
  }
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

bool wakeOnSignal(IdleSource& source) {
  for (auto& slot : wokenSources) {
    IdleSource* empty = nullptr;
    if (slot.compare_exchange_strong(empty, &source)) return true;
  }
  return false;
}

void stopWakingOnSignal(IdleSource& source) {
  for (auto& slot : wokenSources) {
    IdleSource* registered = &source;
    slot.compare_exchange_strong(registered, nullptr);
  }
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
