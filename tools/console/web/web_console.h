// lx_console's web mode: `lx_console --web [ADDR:]PORT DIR`. Serves every
// node whose console socket is in DIR to a browser, live.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace lx::tools::console::web {

struct WebConsoleOptions {
  std::string address = "127.0.0.1";
  unsigned short port = 0;
  std::string directory;
  std::string tokenFile;  // empty: a new token is made and printed
  bool watch = false;
};

// The options from the arguments after --web: [ADDR:]PORT, the node
// directory, --token-file FILE, --watch. false with a sysop-facing error
// for anything else.
bool parseWebConsoleArguments(const std::vector<std::string>& args, WebConsoleOptions& options,
                              std::string& error);

// "ADDR:PORT" or "PORT"; IPv6 addresses in brackets.
bool parseListenAddress(const std::string& text, std::string& address, unsigned short& port);

// Runs until SIGINT or SIGTERM; the exit code.
int runWebConsole(const WebConsoleOptions& options);

}  // namespace lx::tools::console::web
