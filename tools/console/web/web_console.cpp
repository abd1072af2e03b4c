#include "tools/console/web/web_console.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <iostream>

#include "tools/console/web/access.h"
#include "tools/console/web/node_directory.h"
#include "tools/console/web/web_server.h"

namespace lx::console::web {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitSettingError = 1;
constexpr unsigned kMaxPort = 65535;

bool parsePort(const std::string& text, unsigned short& port) {
  if (text.empty() || text.size() > 5 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  unsigned long value = std::stoul(text);
  if (value > kMaxPort) return false;
  port = static_cast<unsigned short>(value);
  return true;
}

std::string urlHost(const std::string& address) {
  return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

}  // namespace

const char* const kWebConsoleUsage =
    "  lx_console --web [ADDR:]PORT DIR [--token-file FILE] [--watch]\n"
    "      Serves every node whose console socket is in DIR to a web browser, live.\n"
    "      Listens on 127.0.0.1 unless ADDR is given (PORT 0: any free port). The\n"
    "      browser needs the token: a new one is printed at start, in the address to\n"
    "      open, unless --token-file names a file whose first line is the token\n"
    "      (16 characters or more). --watch: the page shows the nodes but sends no keys.\n";

bool parseListenAddress(const std::string& text, std::string& address, unsigned short& port) {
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

bool parseWebConsoleArguments(const std::vector<std::string>& args, WebConsoleOptions& options,
                              std::string& error) {
  bool haveListen = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](const char* name) -> const std::string* {
      if (i + 1 >= args.size()) {
        error = std::string(name) + " needs a value";
        return nullptr;
      }
      return &args[++i];
    };
    if (arg == "--web") {
      const std::string* spec = value("--web");
      if (!spec) return false;
      if (!parseListenAddress(*spec, options.address, options.port)) {
        error = "--web " + *spec + ": give PORT or ADDR:PORT (PORT 0..65535)";
        return false;
      }
      haveListen = true;
    } else if (arg == "--token-file") {
      const std::string* file = value("--token-file");
      if (!file) return false;
      options.tokenFile = *file;
    } else if (arg == "--watch") {
      options.watch = true;
    } else if (!arg.empty() && arg[0] == '-') {
      error = "unknown option " + arg + " for --web";
      return false;
    } else if (options.directory.empty()) {
      options.directory = arg;
    } else {
      error = "--web serves one node directory; " + arg + " is one too many";
      return false;
    }
  }
  if (!haveListen) {
    error = "--web needs [ADDR:]PORT";
    return false;
  }
  if (options.directory.empty()) {
    error = "--web needs the directory of the nodes' console sockets (their LX_CONSOLE paths)";
    return false;
  }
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
  WebServer* server = nullptr;
  auto mode = options.watch ? pc::console::AttachMode::Watch : pc::console::AttachMode::Drive;
  NodeDirectory nodes(io, options.directory, mode, [&server] {
    if (server) server->nodesChanged();
  });
  WebServer web(io, {options.address, options.port, token, options.watch}, nodes);
  server = &web;
  if (!web.listen(error) || !nodes.start(error)) {
    std::cerr << "lx_console: " << error << "\n";
    return kExitSettingError;
  }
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
  signals.async_wait([&](const boost::system::error_code&, int) {
    web.stop();
    nodes.stop();
    io.stop();
  });
  io.run();
  return kExitOk;
}

int webConsoleMain(const std::vector<std::string>& args) {
  WebConsoleOptions options;
  std::string error;
  if (!parseWebConsoleArguments(args, options, error)) {
    std::cerr << "lx_console: " << error << "\nUsage:\n" << kWebConsoleUsage;
    return kExitSettingError;
  }
  return runWebConsole(options);
}

}  // namespace lx::console::web
