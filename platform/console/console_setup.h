// The sysop console part of the machine's set-up: LX_CONSOLE=unix:PATH
// serves the local screen and takes sysop keys on a Unix socket at PATH.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/console/console_protocol.h"
#include "platform/machine.h"

namespace lx::pc {

constexpr const char* kConsoleVariable = "LX_CONSOLE";

// The socket path LX_CONSOLE names (nullopt when it is not set or empty).
// false with a message naming the variable when the value is wrong, the
// directory is missing or not writable, or another node answers there.
bool readConsoleSetting(const char* value, std::optional<std::string>& path, std::string& error);
bool checkConsoleSettings(std::string& error);  // from the process environment

// Serves the console when LX_CONSOLE asks for it; the local screen must be
// installed. The socket is removed at every program end: through the exit
// chain, at exit, and on a fatal signal.
bool installConsole(Machine& m, std::string& error);
bool installConsole(Machine& m, const std::string& path, std::string& error);

// What the node's consoles (and lx_console --list) are told about it; the
// program calls this once it knows. Without a console it does nothing.
void setConsoleSummarySource(Machine& m, std::function<console::Summary()> source);

}  // namespace lx::pc
