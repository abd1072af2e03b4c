/*
 * Reads the web mode's arguments, then sets up and runs the server. runWebConsole() gets a token
 * from the file or makes one, ties the node directory to the web server through a callback, starts
 * both, prints the address to open and runs the event loop until a signal stops it. All handlers
 * run on the thread that calls io.run(), so the parts share their state without locks.
 */
#include "tools/console/web/web_console.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <iostream>

#include "tools/console/web/access.h"
#include "tools/console/web/node_directory.h"
#include "tools/console/web/web_server.h"

namespace lx::tools::console::web {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitSettingError = 1;
constexpr unsigned kMaxPort = 65535;

bool parsePort(const std::string& text, unsigned short& port) {
  // Five digits at most keep std::stoul from overflowing; 99999 passes here and fails the range
  // check below.
  if (text.empty() || text.size() > 5 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  unsigned long value = std::stoul(text);
  if (value > kMaxPort) return false;
  port = static_cast<unsigned short>(value);
  return true;
}

// An IPv6 address needs brackets in a URL, or its colons would run into the port: ::1 becomes
// [::1].
std::string urlHost(const std::string& address) {
  return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

}  // namespace

bool parseListenAddress(const std::string& text, std::string& address, unsigned short& port) {
  // The last colon separates the port, so [::1]:8080 splits into [::1] and 8080, and the brackets
  // are then taken off. A bare port leaves address as the caller set it.
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) return parsePort(text, port);
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  if (host.empty() || !parsePort(text.substr(colon + 1), port)) return false;
  address = host;
  return true;
}

// Options and positional arguments may come in any order. On failure options may already be partly
// filled in, so the caller should not use them.
bool parseWebConsoleArguments(const std::vector<std::string>& args, WebConsoleOptions& options,
                              std::string& error) {
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--token-file") {
      if (i + 1 >= args.size()) {
        error = "--token-file needs the file that holds the token";
        return false;
      }
      // The next argument is taken as it is, even if it starts with a dash.
      options.tokenFile = args[++i];
    } else if (arg == "--watch") {
      options.watch = true;
    } else if (arg.starts_with("-")) {
      error = "unknown option " + arg + " for --web (see lx_console --help)";
      return false;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) {
    error =
        "--web takes [ADDR:]PORT and the directory of the nodes' console sockets "
        "(see lx_console --help)";
    return false;
  }
  if (!parseListenAddress(positional[0], options.address, options.port)) {
    error = "--web " + positional[0] + ": give PORT or ADDR:PORT (PORT 0..65535)";
    return false;
  }
  options.directory = positional[1];
  return true;
}

int runWebConsole(const WebConsoleOptions& options) {
  std::string token;
  std::string error;
  if (!options.tokenFile.empty()) {
    if (!readTokenFile(options.tokenFile, token, error)) {
      std::cerr << "lx_console: " << error << "\n";
      return kExitSettingError;
    }
  } else {
    token = newToken();
    if (token.empty()) {
      std::cerr << "lx_console: the system gave no random bytes for a token; "
                   "give one with --token-file\n";
      return kExitSettingError;
    }
  }
  // A browser that goes away mid-write must not end the program.
  std::signal(SIGPIPE, SIG_IGN);

  boost::asio::io_context io;
  // The directory needs its callback before the server exists, and the server needs the directory.
  // The callback therefore looks at this pointer, which stays null until the server is built.
  WebServer* server = nullptr;
  auto mode = options.watch ? pc::console::AttachMode::Watch : pc::console::AttachMode::Drive;
  NodeDirectory nodes(io, options.directory, mode, [&server] {
    if (server) server->nodesChanged();
  });
  WebServer web(io, {options.address, options.port, token, options.watch}, nodes);
  server = &web;
  // Listening comes first, so a port already in use is reported before any node is attached. Both
  // calls share error, and the first failure skips the second.
  if (!web.listen(error) || !nodes.start(error)) {
    std::cerr << "lx_console: " << error << "\n";
    return kExitSettingError;
  }
  // web.port() is the port really bound, which matters when 0 was asked for and the system chose
  // one.
  std::string address = "http://" + urlHost(options.address) + ":" + std::to_string(web.port());
  if (options.tokenFile.empty()) {
    std::cout << "Web console: open " << address << "/?" << kTokenParameter << "=" << token
              << std::endl;
  } else {
    std::cout << "Web console: open " << address << "/?" << kTokenParameter << "=<the token in "
              << options.tokenFile << ">" << std::endl;
  }
  if (options.address != "127.0.0.1" && options.address != "::1") {
    std::cout << "Web console: listening on " << options.address
              << ", open to other machines; the token is all that guards it "
                 "(no encryption: use it through an SSH tunnel or a trusted network)"
              << std::endl;
  }

  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  // Stops the browsers first, then the nodes; io.stop() makes io.run() return even with handlers
  // still pending.
  signals.async_wait([&](const boost::system::error_code&, int) {
    web.stop();
    nodes.stop();
    io.stop();
  });
  io.run();
  return kExitOk;
}

}  // namespace lx::tools::console::web
