// lx_console's web mode: `lx_console --web [ADDR:]PORT DIR`. Serves every
// node whose console socket is in DIR to a browser, live.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace lx::console::web {

struct WebConsoleOptions {
  std::string address = "127.0.0.1";
  unsigned short port = 0;
  std::string directory;
  std::string tokenFile;  // empty: a new token is made and printed
  bool watch = false;
};

// The options from lx_console's arguments (without the program name):
// --web [ADDR:]PORT, the node directory, --token-file FILE, --watch. false
// with a sysop-facing error for anything else.
bool parseWebConsoleArguments(const std::vector<std::string>& args, WebConsoleOptions& options,
                              std::string& error);

// "ADDR:PORT" or "PORT"; IPv6 addresses in brackets.
bool parseListenAddress(const std::string& text, std::string& address, unsigned short& port);

// Runs until SIGINT or SIGTERM; the exit code.
int runWebConsole(const WebConsoleOptions& options);

// The whole web mode for lx_console's main: parse, report errors, run.
int webConsoleMain(const std::vector<std::string>& args);

// The lines of --help that describe the web mode.
extern const char* const kWebConsoleUsage;

}  // namespace lx::console::web
