/*
 * Keeps one terminal's restore data in static storage, where a fatal-signal hook can write the
 * reset bytes and then set the saved mode.
 */
#include "platform/screen/crash_restore.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/fatal_signals.h"

namespace lx::pc {

namespace {

constexpr size_t kMaxResetBytes = 256;

// A signal handler reaches only what is global: the one armed terminal.
struct CrashState {
  bool armed = false;
  int fd = -1;
  termios shellMode{};
  char resetBytes[kMaxResetBytes] = {};
  size_t resetLength = 0;
};
CrashState crash;

void restoreTerminal() {
  // Only async-signal-safe calls here.
  if (!crash.armed) return;
  ssize_t ignored = ::write(crash.fd, crash.resetBytes, crash.resetLength);
  (void)ignored;
  ::tcsetattr(crash.fd, TCSANOW, &crash.shellMode);
}

}  // namespace

void armCrashRestore(int fd, const termios& shellMode, const std::string& resetBytes) {
  // Drops the earlier hook and flag first, so a fault during the copies below does not restore
  // from half-replaced data.
  disarmCrashRestore();
  crash.fd = fd;
  crash.shellMode = shellMode;
  // Bytes past the buffer are cut: of 300 given, 256 are kept.
  crash.resetLength = std::min(resetBytes.size(), kMaxResetBytes);
  std::memcpy(crash.resetBytes, resetBytes.data(), crash.resetLength);
  crash.armed = true;
  addFatalHook(restoreTerminal);
}

void disarmCrashRestore() {
  crash.armed = false;
  removeFatalHook(restoreTerminal);
}

}  // namespace lx::pc
