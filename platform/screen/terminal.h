// A curses session on the sysop's terminal: opened on a terminal device,
// put back as it was on every way out. Restoring is idempotent; the exit
// chain, the destructor and (for an exit that bypasses both) an atexit hook
// all call it.
#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// ncurses' SCREEN.
struct screen;

namespace lx::pc {

class Terminal {
 public:
  // The terminal of the process, as "auto" uses it.
  static constexpr const char* kControllingTerminal = "/dev/tty";

  // nullptr with `error` when the device cannot be opened or curses does
  // not know the terminal ($TERM). One session at a time.
  static std::unique_ptr<Terminal> open(const std::string& device, std::string& error);
  // The controlling terminal when the process has one and is in its
  // foreground (a background job must not take the screen); else nullptr,
  // with `error` saying why when there is such a terminal and curses
  // cannot use it.
  static std::unique_ptr<Terminal> openControlling(std::string& error);

  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool active() const { return screen_ != nullptr; }
  // Makes this session the one curses calls act on.
  void select();
  int inputFd() const;
  // The descriptor is this terminal (the same device).
  bool isDevice(int fd) const;
  // The descriptor is the process's controlling terminal.
  static bool isControllingTty(int fd);
  int colours() const { return colours_; }
  // The terminal's size in character cells.
  int width() const;
  int height() const;
  int colourPairs() const { return colourPairs_; }
  void beep();
  // A line shown on the terminal's normal screen once it is restored (the
  // drawn screen goes away with the alternate screen).
  void addFarewell(std::string line);
  void restore();

 private:
  Terminal(std::FILE* file, screen* scr);

  std::FILE* file_;
  screen* screen_;
  int colours_ = 0;
  int colourPairs_ = 0;
  std::vector<std::string> farewells_;
};

}  // namespace lx::pc
