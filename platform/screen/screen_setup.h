// The local screen part of the machine's set-up: the video adapter, the
// BIOS keyboard and the console, drawn on the sysop's terminal and fed by
// its keys as LX_ROWS, LX_SCREEN, LX_KEYBOARD and LX_SCREEN_DUMP say.
#pragma once
#include <functional>
#include <string>

#include "platform/machine.h"

namespace lx::pc {

struct ScreenSettings {
  enum class Screen : uint8_t { Auto, None, Device };
  enum class Keys : uint8_t { Auto, None, Fd };
  // The defaults are a console nobody sees: what tests want.
  int rows = 25;
  Screen screen = Screen::None;
  std::string device;  // Screen::Device
  Keys keys = Keys::None;
  int keyFd = -1;        // Keys::Fd
  std::string dumpPath;  // empty: no dump
  // Some LX_COM<n> is the stdio link: the screen is not drawn on the
  // terminal that link reads and writes.
  bool stdioLink = false;
};

// Reads the four variables through `lookup` (nullptr for one not set;
// unset means auto, auto, 25 rows, no dump), and whether an LX_COM<n> link
// is stdio. false with a one-line message naming the variable when a value
// is wrong.
bool readScreenSettings(const std::function<const char*(const char*)>& lookup,
                        ScreenSettings& settings, std::string& error);

// Installs video, keyboard, console, renderer, key source and dump into the
// machine, which must be the current one. The screen is restored and the
// dump written at program end through the exit chain; the runtime's error
// line goes to the local screen (and to the sysop's terminal once it is
// restored, or to stderr when nothing is drawn). false with `error` naming
// the variable when a setting is wrong or the named device cannot be used.
// Checks the settings in the process environment without acting on them
// (the named device and descriptor must exist).
bool checkScreenSettings(std::string& error);

bool installScreen(Machine& m, std::string& error);  // from the process environment
bool installScreen(Machine& m, const ScreenSettings& settings, std::string& error);

// Keeps the screen from being drawn (or stops drawing it, restoring the
// terminal): for a caller link that is the very terminal the screen would
// use. Keys from that terminal stop with it. May come before or after
// installScreen.
void setScreenSuppressed(Machine& m, bool suppressed);

// True when fd is a terminal and is the process's controlling terminal,
// the one LX_SCREEN=auto draws on.
bool isControllingTerminal(int fd);

}  // namespace lx::pc
