#include "platform/screen/crash_restore.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <iterator>

namespace lx::pc {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kFatalSignalCount = std::size(kFatalSignals);
constexpr size_t kMaxResetBytes = 256;

// A signal handler reaches only what is global; these hold the one armed
// terminal and the handlers that were there before.
struct CrashState {
  bool armed = false;
  int fd = -1;
  termios shellMode{};
  char resetBytes[kMaxResetBytes] = {};
  size_t resetLength = 0;
  struct sigaction previous[kFatalSignalCount] = {};
};
CrashState crash;

void onFatalSignal(int signal) {
  // Only async-signal-safe calls here.
  if (crash.armed) {
    ssize_t ignored = ::write(crash.fd, crash.resetBytes, crash.resetLength);
    (void)ignored;
    ::tcsetattr(crash.fd, TCSANOW, &crash.shellMode);
  }
  for (size_t i = 0; i < kFatalSignalCount; ++i) {
    if (kFatalSignals[i] == signal) ::sigaction(signal, &crash.previous[i], nullptr);
  }
  ::raise(signal);
}

}  // namespace

void armCrashRestore(int fd, const termios& shellMode, const std::string& resetBytes) {
  disarmCrashRestore();
  crash.fd = fd;
  crash.shellMode = shellMode;
  crash.resetLength = std::min(resetBytes.size(), kMaxResetBytes);
  std::memcpy(crash.resetBytes, resetBytes.data(), crash.resetLength);
  struct sigaction action {};
  action.sa_handler = onFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (size_t i = 0; i < kFatalSignalCount; ++i) {
    ::sigaction(kFatalSignals[i], &action, &crash.previous[i]);
  }
  crash.armed = true;
}

void disarmCrashRestore() {
  if (!crash.armed) return;
  crash.armed = false;
  for (size_t i = 0; i < kFatalSignalCount; ++i) {
    ::sigaction(kFatalSignals[i], &crash.previous[i], nullptr);
  }
}

}  // namespace lx::pc
