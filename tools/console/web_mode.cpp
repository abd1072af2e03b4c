// lx_console --web [ADDR:]PORT DIR: every node of DIR in a web browser; the
// server and the page are in tools/console/web/.
#include "tools/console/console_modes.h"
#include "tools/console/web/web_console.h"

namespace lx::tools::console {

int runWeb(const ModeArguments& args) {
  web::WebConsoleOptions options;
  std::string error;
  if (!web::parseWebConsoleArguments(args, options, error)) {
    complain(error);
    return kExitUsage;
  }
  return web::runWebConsole(options);
}

}  // namespace lx::tools::console
