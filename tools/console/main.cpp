// lx_console: the sysop's console of a running node (see docs/console.md).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/console/console_modes.h"

namespace lx::tools::console {

namespace {

// A row of the mode table. consoleMain compares the first argument with option and calls run with
// the arguments left; printUsage prints usage for each row, in table order.
struct Mode {
  std::string_view option;  // empty: the mode without an option
  int (*run)(const ModeArguments& args);
  std::string_view usage;
};

// One line per mode.
constexpr Mode kModes[] = {
    {"", runAttach, "lx_console PATH          attach to the node serving its console at PATH"},
    {"--watch", runWatch, "lx_console --watch PATH  watch the node's screen; keys are not sent"},
    {"--list", runList, "lx_console --list DIR    one line per node whose socket is in DIR"},
    {"--web", runWeb,
     "lx_console --web [ADDR:]PORT DIR [--token-file FILE] [--watch]\n"
     "                           every node of DIR live in a web browser (docs/web-console.md)"},
};

constexpr std::string_view kHelpOption = "--help";

void printUsage(std::FILE* out) {
  std::fprintf(out, "Usage:\n");
  for (const Mode& mode : kModes) {
    // A string_view need not end in a null byte, so its length is passed along as the precision.
    std::fprintf(out, "  %.*s\n", static_cast<int>(mode.usage.size()), mode.usage.data());
  }
  std::fprintf(out,
               "\nA node serves its console when started with LX_CONSOLE=unix:PATH.\n"
               "Attached, Ctrl-] leaves the console and the node goes on.\n");
}

}  // namespace

void complain(const std::string& line) {
  std::fprintf(stderr, "lx_console: %s\n", line.c_str());
}

int consoleMain(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    printUsage(stderr);
    return kExitUsage;
  }
  if (args.front() == kHelpOption) {
    printUsage(stdout);
    return kExitOk;
  }
  for (const Mode& mode : kModes) {
    // The row with the empty option is skipped here: an empty first argument would match it and be
    // cut off as if it were an option. That mode is reached through the last return instead.
    if (!mode.option.empty() && args.front() == mode.option) {
      return mode.run(ModeArguments(args.begin() + 1, args.end()));
    }
  }
  // Checked after the table, so only unlisted options end here. A socket whose name starts with
  // "--" can still be given as "./--name".
  if (args.front().starts_with("--")) {
    complain("unknown option " + args.front() + " (see lx_console --help)");
    return kExitUsage;
  }
  // Nothing is cut off, because the first argument is itself the path.
  return runAttach(args);
}

}  // namespace lx::tools::console

int main(int argc, char** argv) {
  return lx::tools::console::consoleMain(argc, argv);
}
