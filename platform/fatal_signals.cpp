/*
 * Calls registered hooks when the program gets a fatal signal. One static object holds the hook
 * slots and the replaced signal actions; the first hook added installs the handler.
 */
#include "platform/fatal_signals.h"

#include <csignal>
#include <iterator>

namespace lx::pc {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kFatalSignalCount = std::size(kFatalSignals);

// A signal handler reaches only what is global: the hooks and the handlers
// that were there before.
struct FatalState {
  bool installed = false;
  volatile FatalHook hooks[kMaxFatalHooks] = {};
  struct sigaction previous[kFatalSignalCount] = {};
};
FatalState fatal;

void onFatalSignal(int signal) {
  for (FatalHook hook : fatal.hooks) {
    if (hook) hook();
  }
  // The signal stays blocked while its handler runs, so the raised one waits for the return and
  // meets the restored action.
  for (size_t i = 0; i < kFatalSignalCount; ++i) {
    if (kFatalSignals[i] == signal) ::sigaction(signal, &fatal.previous[i], nullptr);
  }
  ::raise(signal);
}

void install() {
  // A second pass would save onFatalSignal itself as the previous handler.
  if (fatal.installed) return;
  fatal.installed = true;
  struct sigaction action {};
  action.sa_handler = onFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (size_t i = 0; i < kFatalSignalCount; ++i) {
    ::sigaction(kFatalSignals[i], &action, &fatal.previous[i]);
  }
}

}  // namespace

bool addFatalHook(FatalHook hook) {
  // Look through all slots first: removal leaves gaps, so the hook may sit behind an empty one.
  for (FatalHook present : fatal.hooks) {
    if (present == hook) return true;
  }
  for (auto& slot : fatal.hooks) {
    if (!slot) {
      slot = hook;
      install();
      return true;
    }
  }
  return false;
}

void removeFatalHook(FatalHook hook) {
  for (auto& slot : fatal.hooks) {
    if (slot == hook) slot = nullptr;
  }
}

}  // namespace lx::pc
