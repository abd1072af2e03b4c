/*
 * Raises real signals in the test process and checks how they reach a running machine. A handler
 * runs inside raise, marks its signal and wakes a pipe; the next service point or idle wait then
 * acts on the mark, ending the program for SIGTERM and SIGINT. The exit handler throws
 * ProgramEnded, so an ending shows up as an exit code the test can catch. Signal dispositions and
 * masks outlive a machine, so the tests also check or restore what they leave behind.
 */
#include <gtest/gtest.h>
#include <poll.h>

#include <csignal>

#include "platform/clock.h"
#include "platform/coarse_clock.h"
#include "platform/dos/dos.h"
#include "platform/dos/signals.h"
#include "platform/machine.h"

namespace lx::pc::dos {
namespace {

class SignalTest : public ::testing::Test {
 protected:
  // The dispositions are read before installSignalHandlers changes them;
  // HandlersAndFlagsGoWithTheMachine compares against these copies.
  void SetUp() override {
    ::sigaction(SIGTERM, nullptr, &termBefore_);
    ::sigaction(SIGPIPE, nullptr, &pipeBefore_);
    machine_ = std::make_unique<Machine>(std::make_unique<ManualClock>(0));
    setCurrentMachine(machine_.get());
    setExitHandler([](int code) { throw ProgramEnded{code}; });
    installSignalHandlers(*machine_);
  }
  void TearDown() override {
    machine_.reset();
    setCurrentMachine(nullptr);
  }

  // The exit code the next service point ends the program with; -1 when it
  // does not end it.
  int endAtServicePoint() {
    try {
      machine_->servicePoint();
    } catch (const ProgramEnded& e) {
      return e.exitCode;
    }
    return -1;
  }

  bool wakePipeReadable() {
    std::vector<pollfd> fds;
    machine_->findComponent<SignalWatcher>()->addPollFds(fds);
    // The zero timeout makes this a check of the present state that never blocks.
    return !fds.empty() && ::poll(fds.data(), fds.size(), 0) == 1 && (fds[0].revents & POLLIN);
  }

  std::unique_ptr<Machine> machine_;
  // The struct keyword is needed, since the function sigaction hides the type of the same name.
  struct sigaction termBefore_ {};
  struct sigaction pipeBefore_ {};
};

TEST_F(SignalTest, TerminatingSignalsEndThroughTheExitChain) {
  const std::pair<int, int> cases[] = {{SIGTERM, kExitCodeTerminated},
                                       {SIGINT, kExitCodeInterrupted}};
  for (const auto& [signal, code] : cases) {
    int chainRan = 0;
    addExitProc([&chainRan] { ++chainRan; });
    // Registering an exit procedure does not itself end anything: without a signal the point
    // returns normally.
    EXPECT_EQ(endAtServicePoint(), -1);
    std::raise(signal);
    EXPECT_TRUE(wakePipeReadable());
    EXPECT_EQ(endAtServicePoint(), code) << signal;
    EXPECT_EQ(chainRan, 1);
    EXPECT_FALSE(wakePipeReadable());
    EXPECT_EQ(endAtServicePoint(), -1);  // served once
  }
}

// Between signals the watcher has nothing to do, and service points pass
// it by; every signal a handler takes makes it due again (SIGPIPE, ignored,
// runs none).
TEST_F(SignalTest, TheWatcherIsQuietUntilASignalComes) {
  SignalWatcher& watcher = *machine_->findComponent<SignalWatcher>();
  // SIGTERM must come last: each pass opens with a service point that has to return -1, and that
  // point also clears the wake of the signal before.
  const std::pair<int, bool> cases[] = {
      {SIGHUP, true}, {SIGUSR1, true}, {SIGPIPE, false}, {SIGTERM, true}};
  for (const auto& [signal, wakes] : cases) {
    EXPECT_EQ(endAtServicePoint(), -1);
    EXPECT_FALSE(watcher.serviceDue(coarseNowNs())) << signal;
    std::raise(signal);
    EXPECT_EQ(watcher.serviceDue(coarseNowNs()), wakes) << signal;
  }
  EXPECT_EQ(endAtServicePoint(), kExitCodeTerminated);
}

TEST_F(SignalTest, IdleWaitEndsTheProgramAtOnce) {
  // The signal is already pending when idle starts, so the wait has to notice it without a further
  // wake.
  std::raise(SIGTERM);
  try {
    machine_->idle();
    ADD_FAILURE() << "idle returned";
  } catch (const ProgramEnded& e) {
    EXPECT_EQ(e.exitCode, kExitCodeTerminated);
  }
}

TEST_F(SignalTest, HangupIsStickyAndScreenDumpRequestsAreTakenOnce) {
  EXPECT_FALSE(hangupSignalled());
  EXPECT_FALSE(takeScreenDumpRequest());
  std::raise(SIGHUP);
  std::raise(SIGUSR1);
  EXPECT_TRUE(wakePipeReadable());
  EXPECT_EQ(endAtServicePoint(), -1);  // neither ends the program
  EXPECT_TRUE(hangupSignalled());
  // Asked twice on purpose: reading the hangup leaves it set, while taking a dump request clears
  // it.
  EXPECT_TRUE(hangupSignalled());
  EXPECT_TRUE(takeScreenDumpRequest());
  EXPECT_FALSE(takeScreenDumpRequest());
}

TEST_F(SignalTest, BrokenPipeIsIgnored) {
  // The default action of SIGPIPE would kill the test process here.
  std::raise(SIGPIPE);
  EXPECT_EQ(endAtServicePoint(), -1);
}

TEST_F(SignalTest, HandlersAndFlagsGoWithTheMachine) {
  std::raise(SIGHUP);
  ASSERT_TRUE(hangupSignalled());
  // TearDown resets the pointer again, which does nothing once it is null.
  machine_.reset();
  setCurrentMachine(nullptr);
  EXPECT_FALSE(hangupSignalled());
  struct sigaction now {};
  ::sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, termBefore_.sa_handler);
  ::sigaction(SIGPIPE, nullptr, &now);
  EXPECT_EQ(now.sa_handler, pipeBefore_.sa_handler);
}

// With a null new set, sigprocmask changes nothing and only reports the current mask.
bool blockedNow(int signal) {
  sigset_t mask;
  ::sigprocmask(SIG_SETMASK, nullptr, &mask);
  return ::sigismember(&mask, signal) == 1;
}

// Signals that come before the machine is built wait for the handlers
// instead of ending the process by their default action; those the parent
// had blocked stay blocked.
TEST(HeldSignalTest, SignalsBeforeTheHandlersReachThemOnceInstalled) {
  sigset_t parentBlocked, before;
  ::sigemptyset(&parentBlocked);
  ::sigaddset(&parentBlocked, SIGUSR1);
  ::sigprocmask(SIG_BLOCK, &parentBlocked, &before);

  holdSignals();
  // Each of these would end the process by default, so getting past this loop shows all three were
  // held.
  for (int signal : {SIGHUP, SIGTERM, SIGPIPE}) std::raise(signal);
  EXPECT_TRUE(blockedNow(SIGHUP));
  EXPECT_TRUE(blockedNow(SIGTERM));

  auto machine = std::make_unique<Machine>(std::make_unique<ManualClock>(0));
  setCurrentMachine(machine.get());
  setExitHandler([](int code) { throw ProgramEnded{code}; });
  installSignalHandlers(*machine);
  EXPECT_FALSE(blockedNow(SIGHUP));
  EXPECT_FALSE(blockedNow(SIGTERM));
  // SIGUSR1 was blocked before holdSignals, so unblocking the held signals must leave it alone.
  EXPECT_TRUE(blockedNow(SIGUSR1));
  // True before any service point: the held SIGHUP ran its handler as soon as it was unblocked,
  // whereas SIGTERM still needs the point below.
  EXPECT_TRUE(hangupSignalled());
  int exitCode = -1;
  try {
    machine->servicePoint();
  } catch (const ProgramEnded& e) {
    exitCode = e.exitCode;
  }
  EXPECT_EQ(exitCode, kExitCodeTerminated);

  machine.reset();
  setCurrentMachine(nullptr);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
}

}  // namespace
}  // namespace lx::pc::dos
