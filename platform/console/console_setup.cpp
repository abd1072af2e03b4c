/*
 * Turns the LX_CONSOLE value into a console server running on the machine. The value is checked
 * first without creating anything, so that the check can also run alone. Installing then opens the
 * listening socket, gives it to a server component, and ties that server to idle polling, the
 * screen's bell and the exit chain.
 */
#include "platform/console/console_setup.h"

#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/console/console_server.h"
#include "platform/console/console_socket.h"
#include "platform/dos/dos.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/video.h"

namespace lx::pc {

namespace {

constexpr std::string_view kUnixPrefix = "unix:";

}  // namespace

bool readConsoleSetting(const char* value, std::optional<std::string>& path, std::string& error) {
  path.reset();
  if (!value || !*value) return true;
  std::string_view text = value;
  const std::string named = std::string(kConsoleVariable) + "=" + std::string(text);
  // A bare "unix:" is refused like a missing prefix, as it names no path; "unix:/run/a" leaves
  // "/run/a".
  if (!text.starts_with(kUnixPrefix) || text.size() == kUnixPrefix.size()) {
    error = named + ": expected unix: and the path of the socket to serve the console on";
    return false;
  }
  std::string socketPath(text.substr(kUnixPrefix.size()));
  std::string why;
  if (!console::socketDirectoryUsable(socketPath, why)) {
    error = named + ": " + why;
    return false;
  }
  switch (console::probeSocket(socketPath)) {
    case console::SocketState::Live:
      error = named + ": another node is serving its console on that socket";
      return false;
    case console::SocketState::NotASocket:
      error = named + ": a file that is not a socket is in the way";
      return false;
    // A stale socket passes here and stays in place: listenSocket() removes it just before it
    // binds.
    case console::SocketState::Absent:
    case console::SocketState::Stale:
      break;
  }
  path = std::move(socketPath);
  return true;
}

bool checkConsoleSettings(std::string& error) {
  std::optional<std::string> path;
  return readConsoleSetting(std::getenv(kConsoleVariable), path, error);
}

bool installConsole(Machine& m, std::string& error) {
  std::optional<std::string> path;
  if (!readConsoleSetting(std::getenv(kConsoleVariable), path, error)) return false;
  // No path is success: the machine then goes without a console.
  return !path || installConsole(m, *path, error);
}

bool installConsole(Machine& m, const std::string& path, std::string& error) {
  Video* video = m.findComponent<Video>();
  Keyboard* keyboard = m.findComponent<Keyboard>();
  if (!video || !keyboard) {
    error = "the console needs the local screen installed first";
    return false;
  }
  if (m.findComponent<console::ConsoleServer>()) {
    error = "the console is served already";
    return false;
  }
  std::string why;
  // This probes the path again, since its state may have changed since the setting was read and
  // this overload can be called without that check.
  int fd = console::listenSocket(path, why);
  if (fd < 0) {
    // `why` already starts with the path, so adding the prefix alone gives back the whole setting.
    error = std::string(kConsoleVariable) + "=" + std::string(kUnixPrefix) + why;
    return false;
  }
  auto& server =
      m.addComponent(std::make_unique<console::ConsoleServer>(*video, *keyboard, fd, path));
  m.addIdleSource(&server);
  video->setBellListener([&server] { server.bell(); });
  // Armed only once the socket is this node's own; a failed install must not lead to removing
  // another node's.
  console::armSocketRemoval(path);
  // The server is looked up again when the program ends, so nothing happens if the machine no
  // longer has it.
  dos::addExitProc([&m] {
    if (auto* s = m.findComponent<console::ConsoleServer>()) {
      s->shutdown("the program has ended");
      m.removeIdleSource(s);
    }
  });
  return true;
}

void setConsoleSummarySource(Machine& m, std::function<console::Summary()> source) {
  if (auto* server = m.findComponent<console::ConsoleServer>()) {
    server->setSummarySource(std::move(source));
  }
}

}  // namespace lx::pc
