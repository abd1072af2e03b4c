/*
 * Reads the sysop's screen settings from the environment and builds the local screen on a machine.
 * Settings are parsed first, then checked, and only then are video, keyboard, crt and LocalScreen
 * added, with or without a terminal to draw on. LocalScreen owns the terminal and the idle sources
 * that depend on it, and takes them down in a fixed order. Exit, runtime error and report hooks
 * find it through the machine when they run. A separate suppression flag keeps the terminal from
 * being opened, or closes it if drawing has begun.
 */
#include "platform/screen/screen_setup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/dos/sysop_report.h"
#include "platform/screen/crt.h"
#include "platform/screen/curses_keys.h"
#include "platform/screen/fd_keys.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/renderer.h"
#include "platform/screen/screen_dump.h"
#include "platform/screen/terminal.h"
#include "platform/screen/video.h"

namespace lx::pc {

namespace {

constexpr const char* kRowsVariable = "LX_ROWS";
constexpr const char* kScreenVariable = "LX_SCREEN";
constexpr const char* kKeyboardVariable = "LX_KEYBOARD";
constexpr const char* kDumpVariable = "LX_SCREEN_DUMP";
constexpr std::string_view kAuto = "auto";
constexpr std::string_view kNone = "none";
constexpr std::string_view kFdPrefix = "fd:";
constexpr const char* kComVariables[] = {"LX_COM1", "LX_COM2", "LX_COM3", "LX_COM4",
                                         "LX_COM5", "LX_COM6", "LX_COM7", "LX_COM8"};
constexpr std::string_view kStdioLinks[] = {"stdio", "telnet-stdio"};
constexpr char kLinkOptionSeparator = ',';
constexpr int kStdinFd = 0;
constexpr int kStdoutFd = 1;
constexpr int kStderrFd = 2;

// The whole text must be a number in int range: empty text, "50x" and " 50" are refused. With
// "50x" the value has already been set to 50, so callers must not use it after false.
bool parseNumber(std::string_view text, int& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return !text.empty() && ec == std::errc() && ptr == end;
}

std::string setting(const char* name, std::string_view value) {
  return std::string(name) + "=" + std::string(value);
}

}  // namespace

// What the machine has of the sysop's screen: the terminal with its
// renderer, where keys come from, the dump. It goes before the video and
// keyboard it draws and feeds (it is added after them).
class LocalScreen {
 public:
  LocalScreen(Machine& m, Video& video) : machine_(m), video_(video) {}
  // Each source must be taken off the machine's idle list before it is destroyed. Keys read from a
  // descriptor survive stopDrawing and are dropped here.
  ~LocalScreen() {
    stopDrawing();
    dropSource(keys);
    dropSource(dumper);
  }
  LocalScreen(const LocalScreen&) = delete;
  LocalScreen& operator=(const LocalScreen&) = delete;

  // The slot owns the source while the machine is given a plain pointer to it. The slot must be
  // empty on entry, or the old source would be destroyed while still registered.
  template <class T>
  T& addSource(std::unique_ptr<T>& slot, std::unique_ptr<T> source) {
    slot = std::move(source);
    machine_.addIdleSource(slot.get());
    return *slot;
  }
  template <class T>
  void dropSource(std::unique_ptr<T>& slot) {
    // An empty slot is left alone, so stopDrawing can run at exit and again in the destructor.
    if (!slot) return;
    machine_.removeIdleSource(slot.get());
    slot.reset();
  }

  bool drawing() const { return terminal && terminal->active(); }

  // The terminal goes last, since the key source, the renderer and the bell callback all refer to
  // it. Keys from a descriptor stay, because they do not depend on the terminal.
  void stopDrawing() {
    if (keysFromTerminal) dropSource(keys);
    dropSource(renderer);
    video_.setBell({});
    terminal.reset();  // restores it
  }

  void atExit() {
    // Writes the final picture; the dumper stays registered until the destructor.
    if (dumper) dumper->dump();
    stopDrawing();
  }

  void writeRuntimeError(const std::string& line) {
    // crt columns start at 1, so any other column means a line is unfinished, and the message must
    // start on a new one.
    if (crt::whereX() != 1) crt::writeLn("");
    crt::writeLn(line);
  }

  // stderr leads to the terminal being drawn on: its lines must wait.
  bool holdsStderr() const { return drawing() && terminal->isDevice(kStderrFd); }

  std::unique_ptr<Terminal> terminal;
  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<IdleSource> keys;
  // Tells stopDrawing whether the source in keys reads the terminal and must go with it.
  bool keysFromTerminal = false;
  std::unique_ptr<ScreenDumper> dumper;

 private:
  Machine& machine_;
  Video& video_;
};

// Set when the caller's link is the terminal the screen would use; it may
// come before the screen is installed.
struct ScreenSuppression {
  bool suppressed = false;
};

namespace {

bool screenSuppressed(const Machine& m) {
  // Without the component nobody has asked for suppression, which counts as not suppressed.
  const ScreenSuppression* s = m.findComponent<ScreenSuppression>();
  return s && s->suppressed;
}

constexpr int kScreenColumns = 80;

// The screen then falls back to none: the door runs on, the sysop is told once.
void warnNoScreen(const std::string& why) {
  dos::reportToSysop("warning: " + why +
                     ": the local screen is not drawn (set LX_SCREEN=none to run without it)");
}

// A terminal smaller than the text screen would cut it off.
void dropIfTooSmall(std::unique_ptr<Terminal>& terminal, int rows) {
  // Either dimension being short is enough: an 80x24 terminal is dropped when the screen has 25
  // rows. A null terminal passes through without a second warning.
  if (!terminal || (terminal->width() >= kScreenColumns && terminal->height() >= rows)) return;
  const std::string size =
      std::to_string(terminal->width()) + "x" + std::to_string(terminal->height());
  // The size was read above because the terminal is gone after this line. Closing it before the
  // warning keeps the warning off a screen still under curses control.
  terminal.reset();
  warnNoScreen("the sysop's terminal has " + size + " cells and the screen needs " +
               std::to_string(kScreenColumns) + "x" + std::to_string(rows) +
               " (make the window larger, or set LX_ROWS)");
}

// Returning true with a null terminal means running without a drawn screen. Only a named device
// that cannot be opened is an error; one that is too small just gives a warning. error must be
// empty on entry, as the Device case tests it for its result.
bool openTerminal(const ScreenSettings& settings, std::unique_ptr<Terminal>& terminal,
                  std::string& error) {
  switch (settings.screen) {
    case ScreenSettings::Screen::None:
      return true;
    case ScreenSettings::Screen::Auto: {
      std::string why;
      terminal = Terminal::openControlling(why);
      // If why is empty, the screen is left out without a warning.
      if (!terminal && !why.empty()) warnNoScreen(why + " (set TERM to a type this machine knows)");
      dropIfTooSmall(terminal, settings.rows);
      return true;
    }
    case ScreenSettings::Screen::Device: {
      std::string why;
      terminal = Terminal::open(settings.device, why);
      if (!terminal) error = std::string(kScreenVariable) + "=" + why;
      dropIfTooSmall(terminal, settings.rows);
      return error.empty();
    }
  }
  return true;
}

bool keyFdOpen(const ScreenSettings& settings, std::string& error) {
  // F_GETFD only asks for the descriptor's flags, so the test consumes no input.
  if (settings.keys != ScreenSettings::Keys::Fd || ::fcntl(settings.keyFd, F_GETFD) != -1) {
    return true;
  }
  error = setting(kKeyboardVariable, std::string(kFdPrefix) + std::to_string(settings.keyFd)) +
          ": descriptor is not open";
  return false;
}

}  // namespace

// Every value comes through lookup, so a caller can supply settings from somewhere other than the
// environment. An empty screen, rows, keyboard or dump variable counts as unset. Reading stops at
// the first bad value, which leaves settings partly filled when the result is false.
bool readScreenSettings(const std::function<const char*(const char*)>& lookup,
                        ScreenSettings& settings, std::string& error) {
  settings = ScreenSettings{};
  settings.screen = ScreenSettings::Screen::Auto;
  settings.keys = ScreenSettings::Keys::Auto;

  if (const char* rows = lookup(kRowsVariable); rows && *rows) {
    if (!parseNumber(rows, settings.rows) || !Video::validRows(settings.rows)) {
      error = setting(kRowsVariable, rows) + ": the screen has 25, 28, 43 or 50 rows";
      return false;
    }
  }
  if (const char* screen = lookup(kScreenVariable); screen && *screen) {
    std::string_view value = screen;
    if (value == kNone) {
      settings.screen = ScreenSettings::Screen::None;
    } else if (value != kAuto) {
      // front() needs a non-empty value, which the *screen test above ensures.
      if (value.front() != '/') {
        error = setting(kScreenVariable, value) + ": expected auto, none or a terminal device path";
        return false;
      }
      settings.screen = ScreenSettings::Screen::Device;
      settings.device = value;
    }
  }
  if (const char* keyboard = lookup(kKeyboardVariable); keyboard && *keyboard) {
    std::string_view value = keyboard;
    if (value == kNone) {
      settings.keys = ScreenSettings::Keys::None;
    } else if (value.starts_with(kFdPrefix)) {
      // "fd:3" leaves "3" after the prefix and gives descriptor 3. "fd:-1" does parse as a number,
      // so the sign needs its own test.
      if (!parseNumber(value.substr(kFdPrefix.size()), settings.keyFd) || settings.keyFd < 0) {
        error = setting(kKeyboardVariable, value) + ": expected fd: and a descriptor number";
        return false;
      }
      settings.keys = ScreenSettings::Keys::Fd;
    } else if (value != kAuto) {
      error = setting(kKeyboardVariable, value) + ": expected auto, none or fd:N";
      return false;
    }
  }
  if (const char* dump = lookup(kDumpVariable); dump && *dump) settings.dumpPath = dump;
  for (const char* name : kComVariables) {
    const char* link = lookup(name);
    if (!link) continue;
    // Options after the first comma do not matter: "telnet-stdio,x" counts as "telnet-stdio".
    // Without a comma find returns npos and substr takes the whole text.
    std::string_view kind =
        std::string_view(link).substr(0, std::string_view(link).find(kLinkOptionSeparator));
    // Once one port matches, the flag stays set whatever the later ports hold.
    for (std::string_view stdio : kStdioLinks)
      settings.stdioLink = settings.stdioLink || kind == stdio;
  }
  return true;
}

// Tests the settings without a machine and without opening the terminal. A device that passes can
// still fail to open in installScreen.
bool checkScreenSettings(std::string& error) {
  ScreenSettings settings;
  if (!readScreenSettings([](const char* name) { return std::getenv(name); }, settings, error)) {
    return false;
  }
  if (!keyFdOpen(settings, error)) return false;
  struct stat device {};
  if (settings.screen == ScreenSettings::Screen::Device &&
      (::stat(settings.device.c_str(), &device) != 0 || !S_ISCHR(device.st_mode))) {
    error = setting(kScreenVariable, settings.device) + ": not a terminal device";
    return false;
  }
  return true;
}

bool installScreen(Machine& m, std::string& error) {
  ScreenSettings settings;
  if (!readScreenSettings([](const char* name) { return std::getenv(name); }, settings, error)) {
    return false;
  }
  return installScreen(m, settings, error);
}

// Every check that can fail comes before the first component is added, so false leaves the machine
// without a half-built screen. Video serves as the mark of an earlier installation.
bool installScreen(Machine& m, const ScreenSettings& settings, std::string& error) {
  if (!Video::validRows(settings.rows)) {
    error = setting(kRowsVariable, std::to_string(settings.rows)) +
            ": the screen has 25, 28, 43 or 50 rows";
    return false;
  }
  if (m.findComponent<Video>()) {
    error = "the local screen is installed already";
    return false;
  }
  if (!keyFdOpen(settings, error)) return false;
  std::unique_ptr<Terminal> terminal;
  // Suppression may have been set before this call; the terminal is then never opened, but the
  // rest is still installed.
  if (!screenSuppressed(m) && !openTerminal(settings, terminal, error)) return false;
  // Drawing on the caller's own terminal would mix the two screens.
  if (terminal && settings.stdioLink &&
      (terminal->isDevice(kStdinFd) || terminal->isDevice(kStdoutFd))) {
    terminal.reset();
  }

  // These are added even without a terminal, so the program has its video memory, keyboard and crt
  // either way.
  Video& video = m.addComponent(std::make_unique<Video>(m, settings.rows));
  video.install();
  Keyboard& keyboard = m.addComponent(std::make_unique<Keyboard>(m));
  keyboard.install();
  crt::installCrt(m);
  LocalScreen& ls = m.addComponent(std::make_unique<LocalScreen>(m, video));

  if (terminal) {
    ls.terminal = std::move(terminal);
    Renderer& renderer = ls.addSource(ls.renderer, std::make_unique<Renderer>(video, *ls.terminal));
    Terminal* drawn = ls.terminal.get();
    // The callback holds a plain pointer, so stopDrawing has to clear the bell before it destroys
    // the terminal.
    video.setBell([drawn] { drawn->beep(); });
    if (settings.keys == ScreenSettings::Keys::Auto) {
      ls.keysFromTerminal = true;
      ls.addSource<IdleSource>(ls.keys,
                               std::make_unique<CursesKeySource>(*ls.terminal, keyboard, renderer));
    }
    // Shows the screen at once instead of waiting for the first service call.
    renderer.draw();
  }
  // This does not depend on a terminal, so keys can be fed from a descriptor while nothing is
  // drawn.
  if (settings.keys == ScreenSettings::Keys::Fd) {
    ls.addSource<IdleSource>(ls.keys, std::make_unique<FdKeySource>(settings.keyFd, keyboard));
  }
  if (!settings.dumpPath.empty()) {
    ls.addSource(ls.dumper, std::make_unique<ScreenDumper>(video, settings.dumpPath));
  }

  // A machine that is already current is kept.
  if (!hasMachine()) setCurrentMachine(&m);
  // The hooks look LocalScreen up each time and do nothing once it is gone. They hold m by
  // reference, so the machine must outlive them.
  dos::addExitProc([&m] {
    if (LocalScreen* screen = m.findComponent<LocalScreen>()) screen->atExit();
  });
  dos::setRuntimeErrorWriter([&m](const std::string& line) {
    if (LocalScreen* screen = m.findComponent<LocalScreen>()) screen->writeRuntimeError(line);
  });
  // While this returns true, reports to the sysop are held back, because stderr would write across
  // the drawn screen.
  dos::setSysopReportHold([&m] {
    const LocalScreen* screen = m.findComponent<LocalScreen>();
    return screen && screen->holdsStderr();
  });
  return true;
}

// Works before or after installation: the flag is stored for installScreen to find, and a screen
// that already exists stops drawing now. Passing false later only clears the flag and does not
// reopen a closed terminal.
void setScreenSuppressed(Machine& m, bool suppressed) {
  ScreenSuppression* s = m.findComponent<ScreenSuppression>();
  if (!s) s = &m.addComponent(std::make_unique<ScreenSuppression>());
  s->suppressed = suppressed;
  if (LocalScreen* ls = m.findComponent<LocalScreen>(); ls && suppressed) {
    // Drawing must stop before the flush, since holdsStderr stays true as long as the terminal is
    // active.
    ls->stopDrawing();
    dos::flushSysopReport();
  }
}

bool isControllingTerminal(int fd) {
  return Terminal::isControllingTty(fd);
}

}  // namespace lx::pc
