#include "platform/screen/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/screen/crash_restore.h"

namespace lx::pc {

namespace {

constexpr int kEscapeDelayMs = 100;
constexpr const char* kUtf8Codeset = "UTF-8";
constexpr const char* kUtf8Locale = "C.UTF-8";

// The session an exit that skips the exit chain still has to restore. A
// file-level pointer because an atexit hook has no other way to reach it.
Terminal* liveTerminal = nullptr;

void restoreAtExit() {
  if (liveTerminal) liveTerminal->restore();
}

// The glyphs are drawn as UTF-8 whatever the locale says: the character
// type follows the environment when it is UTF-8, else C.UTF-8.
void useUtf8Characters() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), kUtf8Codeset) != 0) {
    std::setlocale(LC_CTYPE, kUtf8Locale);
  }
}

// What endwin would send: keypad transmit off, normal colours, the cursor
// shown, the alternate screen left (for the crash path, which cannot call it).
std::string resetSequences() {
  std::string bytes;
  for (const char* capability : {"rmkx", "sgr0", "cnorm", "rmcup"}) {
    const char* sequence = tigetstr(capability);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): curses's value for a cancelled capability
    if (sequence != nullptr && sequence != reinterpret_cast<const char*>(-1)) bytes += sequence;
  }
  return bytes;
}

}  // namespace

std::unique_ptr<Terminal> Terminal::open(const std::string& device, std::string& error) {
  if (liveTerminal) {
    error = device + ": a screen is already drawn";
    return nullptr;
  }
  std::FILE* file = std::fopen(device.c_str(), "r+e");
  if (!file) {
    error = device + ": " + std::strerror(errno);
    return nullptr;
  }
  if (!isatty(fileno(file))) {
    std::fclose(file);
    error = device + ": not a terminal";
    return nullptr;
  }
  useUtf8Characters();
  termios shellMode{};
  ::tcgetattr(fileno(file), &shellMode);
  screen* scr = newterm(nullptr, file, file);
  if (!scr) {
    std::fclose(file);
    const char* term = std::getenv("TERM");
    error = device + ": terminal type '" + std::string(term ? term : "") + "' is not known";
    return nullptr;
  }
  static bool hooked = false;
  if (!hooked) {
    std::atexit(restoreAtExit);
    hooked = true;
  }
  std::unique_ptr<Terminal> terminal(new Terminal(file, scr));
  armCrashRestore(fileno(file), shellMode, resetSequences());
  return terminal;
}

std::unique_ptr<Terminal> Terminal::openControlling(std::string& error) {
  std::FILE* probe = std::fopen(kControllingTerminal, "re");
  if (!probe) return nullptr;
  bool foreground = tcgetpgrp(fileno(probe)) == getpgrp();
  std::fclose(probe);
  if (!foreground) return nullptr;
  return open(kControllingTerminal, error);
}

Terminal::Terminal(std::FILE* file, screen* scr) : file_(file), screen_(scr) {
  liveTerminal = this;
  select();
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(kEscapeDelayMs);
  if (has_colors()) {
    start_color();
    colours_ = COLORS;
    colourPairs_ = COLOR_PAIRS;
  }
}

int Terminal::width() const {
  return screen_ ? getmaxx(stdscr) : 0;
}

int Terminal::height() const {
  return screen_ ? getmaxy(stdscr) : 0;
}

Terminal::~Terminal() {
  restore();
}

void Terminal::select() {
  if (screen_) set_term(screen_);
}

int Terminal::inputFd() const {
  return file_ ? fileno(file_) : -1;
}

bool Terminal::isDevice(int fd) const {
  if (!file_ || !isatty(fd)) return false;
  int mine = fileno(file_);
  // /dev/tty is a device of its own that stands for the controlling
  // terminal: two descriptors of that one terminal are the same device.
  if (isControllingTty(mine) && isControllingTty(fd)) return true;
  struct stat a {};
  struct stat b {};
  return ::fstat(mine, &a) == 0 && ::fstat(fd, &b) == 0 && a.st_rdev == b.st_rdev;
}

bool Terminal::isControllingTty(int fd) {
  // Only the controlling terminal has a foreground process group for us.
  return isatty(fd) && tcgetpgrp(fd) != -1;
}

void Terminal::beep() {
  if (!active()) return;
  select();
  ::beep();
}

void Terminal::addFarewell(std::string line) {
  farewells_.push_back(std::move(line));
}

void Terminal::restore() {
  if (!screen_) return;
  disarmCrashRestore();
  select();
  endwin();
  for (const std::string& line : farewells_) std::fprintf(file_, "%s\r\n", line.c_str());
  std::fflush(file_);
  delscreen(screen_);
  screen_ = nullptr;
  std::fclose(file_);
  file_ = nullptr;
  if (liveTerminal == this) liveTerminal = nullptr;
}

}  // namespace lx::pc
