// The ways lx_console runs, one function each. main picks one by its first
// argument; a mode lives in files of its own and adds one line to the
// table in main.cpp.
#pragma once
#include <string>
#include <vector>

namespace lx::tools::console {

// The arguments after the mode's own option (for attach: all of them).
using ModeArguments = std::vector<std::string>;

// lx_console PATH, lx_console --watch PATH: draws the node's screen on this
// terminal and (unless watching) sends the keys typed here.
int runAttach(const ModeArguments& args);
int runWatch(const ModeArguments& args);
// lx_console --list DIR: one line per node whose socket is in DIR.
int runList(const ModeArguments& args);
// lx_console --web [ADDR:]PORT DIR: every node whose socket is in DIR, live
// in a web browser.
int runWeb(const ModeArguments& args);

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// "lx_console: " + line on stderr.
void complain(const std::string& line);

}  // namespace lx::tools::console
