// Last work for a program that dies of a fault (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT), when neither the exit chain nor atexit hooks run: the
// sysop's terminal put back, the console socket removed. Each hook must be
// async-signal-safe. The handler runs the hooks, puts back the handlers
// that were there before and lets the signal take its course.
#pragma once

namespace lx::pc {

using FatalHook = void (*)();

constexpr int kMaxFatalHooks = 4;

// The handlers are installed with the first hook; adding a hook twice adds
// it once. false when all places are taken.
bool addFatalHook(FatalHook hook);
void removeFatalHook(FatalHook hook);

}  // namespace lx::pc
