// lx_console --list DIR: asks every node whose socket is in DIR for its
// summary, one line each; sockets nobody answers on are named as stale.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/console/console_client.h"
#include "platform/console/console_socket.h"
#include "platform/console/remote_screen.h"
#include "tools/console/console_modes.h"

namespace lx::tools::console {

namespace {

namespace fs = std::filesystem;
using pc::console::AttachMode;
using pc::console::ConsoleConnection;
using pc::console::Message;
using pc::console::Summary;

// Used twice in askSummary: as the limit on the whole wait and as the longest single wait for
// messages.
constexpr std::chrono::milliseconds kAnswerTimeout{2000};
constexpr int kSecondsPerMinute = 60;
constexpr const char* kUnknown = "-";
// The column widths must match those of kLineFormat or the titles drift off their columns. Only
// the first conversion differs in type: a title here, an unsigned node number there.
constexpr const char* kHeaderFormat = "%-4s  %-10s  %-24s  %9s  %-10s  %6s  %s\n";
constexpr const char* kLineFormat = "%4u  %-10s  %-24s  %9s  %-10s  %6s  %s\n";

// A negative count means the time is unknown and gives "-". For 125 seconds, 125 / 60 is 2 and 125
// % 60 is 5, so the text is "2:05"; hours are not split off, so 3600 gives "60:00".
std::string minutesAndSeconds(int32_t seconds) {
  if (seconds < 0) return kUnknown;
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d", seconds / kSecondsPerMinute,
                seconds % kSecondsPerMinute);
  return text;
}

std::string idleText(int32_t seconds) {
  return seconds < 0 ? std::string(kUnknown) : std::to_string(seconds) + "s";
}

std::string orUnknown(const std::string& text) {
  return text.empty() ? kUnknown : text;
}

// The node's summary, or false with why there is none.
bool askSummary(const std::string& path, Summary& summary, std::string& why) {
  ConsoleConnection connection;
  if (!connection.open(path, AttachMode::Summary, why)) return false;
  const auto end = std::chrono::steady_clock::now() + kAnswerTimeout;
  std::vector<Message> messages;
  std::string reason;
  while (std::chrono::steady_clock::now() < end) {
    bool open = connection.receiveWithin(kAnswerTimeout, messages, reason);
    // Messages of other kinds are passed over; the first summary ends the wait.
    for (const Message& message : messages) {
      if (const Summary* s = std::get_if<Summary>(&message)) {
        summary = *s;
        return true;
      }
    }
    // A closed connection is acted on only after the messages that came with it were searched, so
    // a summary sent just before the close still counts.
    if (!open) break;
  }
  why = path + ": " + (reason.empty() ? std::string("the node did not answer") : reason);
  return false;
}

}  // namespace

int runList(const ModeArguments& args) {
  if (args.size() != 1) {
    complain("--list takes one directory (see lx_console --help)");
    return kExitUsage;
  }
  const fs::path dir = args.front();
  std::error_code ec;
  // The error_code form returns false instead of throwing, so a path that cannot be looked at gets
  // the same message as one that is missing.
  if (!fs::is_directory(dir, ec)) {
    complain(dir.string() + ": no such directory");
    return kExitFailed;
  }
  std::vector<fs::path> sockets;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
    if (entry.is_socket(ec)) sockets.push_back(entry.path());
  }
  // Directory iteration has no defined order. Sorting compares paths as text, so "node10" comes
  // before "node2".
  std::sort(sockets.begin(), sockets.end());

  std::printf(kHeaderFormat, "NODE", "PROGRAM", "CALLER", "TIME LEFT", "STATE", "IDLE", "SOCKET");
  for (const fs::path& socket : sockets) {
    const std::string path = socket.string();
    const std::string name = socket.filename().string();
    if (pc::console::probeSocket(path) == pc::console::SocketState::Stale) {
      std::printf("%s: stale socket, no node answers there\n", name.c_str());
      continue;
    }
    Summary summary;
    std::string why;
    // A node that gives no summary costs only its own line: the listing goes on and the exit code
    // stays kExitOk.
    if (!askSummary(path, summary, why)) {
      std::printf("%s\n", why.c_str());
      continue;
    }
    std::printf(
        kLineFormat, summary.node, orUnknown(summary.program).c_str(),
        orUnknown(summary.caller).c_str(), minutesAndSeconds(summary.timeLeftSeconds).c_str(),
        orUnknown(summary.state).c_str(), idleText(summary.idleSeconds).c_str(), name.c_str());
  }
  return kExitOk;
}

}  // namespace lx::tools::console
