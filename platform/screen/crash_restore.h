// Puts the sysop's terminal back when the program dies of a fault (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT) while the screen is drawn: no exit
// chain and no atexit hook runs then. The handler writes the terminal's
// reset sequences, restores its modes and lets the signal take its course.
#pragma once
#include <termios.h>

#include <string>

namespace lx::pc {

// `resetBytes` leave the alternate screen and show the cursor; `shellMode`
// is the terminal's mode before curses changed it.
void armCrashRestore(int fd, const termios& shellMode, const std::string& resetBytes);
void disarmCrashRestore();

}  // namespace lx::pc
