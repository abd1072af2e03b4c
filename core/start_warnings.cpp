/*
 * Checks two set-up items at start and sends the sysop one line through reportToSysop when either
 * is missing; both checks return normally, so neither stops the program.
 */
#include "core/start_warnings.h"

#include <string>

#include "platform/com/serial_setup.h"
#include "platform/dos/dos.h"
#include "platform/dos/sysop_report.h"

namespace lx {

void warnIfPortHasNoLink(uint8_t portNumber) {
  // Only the port number is tested here: the caller must already know that the call is not local,
  // because the warning states it as fact.
  if (pc::comPortHasLink(portNumber)) return;
  const std::string port = std::to_string(portNumber);
  pc::dos::reportToSysop("warning: the node configuration names COM" + port +
                         " and the call is not local, but LX_COM" + port +
                         " is not set: no caller can be reached; set LX_COM" + port +
                         " to the caller's link (fd:N, stdio, telnet-listen:PORT, tty:DEVICE ...)");
}

void warnIfSystemUnset() {
  if (!pc::dos::getEnv("SYSTEM").empty()) return;
  pc::dos::reportToSysop(
      "warning: SYSTEM is not set: the flag file goes to the door's current directory (" +
      pc::dos::dosState().drives.currentDirectory() +
      "); set SYSTEM to the BBS directory where the BBS looks for it");
}

}  // namespace lx
