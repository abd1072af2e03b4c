/*
 * Ends the program in a fixed order: node status, line, screen, port, capture file, shared state,
 * report, exit. The code given is kept for the exit, while a working copy is changed on the way to
 * choose the closing line. The port must stay open until the line has been dealt with, because
 * hanging up still sends modem text.
 */
#include "kit_velora/close_down.h"

#include "core/str_util.h"
#include "kit_velora/node_status.h"
#include "kit_velora/serial/local_notice.h"
#include "platform/dos/dos.h"
#include "platform/dos/sysop_report.h"

namespace lx::velora {

namespace {

constexpr char kCr = '\r';

ShortStr bbsError(uint8_t code, const char* reason) {
  return "BBS closed with error: (" + intToText(code, 0) + ") " + reason;
}

// Hangs up as the code asks and returns the code the close goes on with.
uint8_t handleLine(KitState& kit, uint8_t code, HangUp hangUp) {
  // With a port speed of 0 nothing is sent and the code comes back unchanged.
  if (kit.nodeConfig.portSpeed() == 0) return code;
  if (hangUp == HangUp::Yes || code == close_code::kOffHook) {
    kit.port.portSend(kit.nodeConfig.modemHangUpText() + kCr + kCr);
    kit.port.portHangUp();
  } else if (code == close_code::kSysopExit) {
    // The one branch that leaves the line up. Code 100 becomes 0, so closingLine has nothing to
    // report.
    code = close_code::kNormal;
  } else {
    kit.port.portHangUp();
  }
  if (code == close_code::kOffHook) {
    // This goes out after the hang-up above, which code 99 gets even with HangUp::No.
    kit.port.portSend(kit.nodeConfig.modemOffHookText() + kCr);
    code = close_code::kNormal;
  }
  return code;
}

}  // namespace

ShortStr closingLine(uint8_t code) {
  switch (code) {
    case close_code::kNormal:
      return {};
    case close_code::kFileNotFound:
      return bbsError(code, "file not found.");
    case close_code::kPathNotFound:
      return bbsError(code, "path not found.");
    case close_code::kAccessDenied:
      return bbsError(code, "access denied.");
    case close_code::kStringTableInvalid:
      return "Stringtable STRSx.x invalid! ";
    case close_code::kStringTableOutdated:
      return "Stringtable outdated! Rebuild it with the BBS's string converter.";
    case close_code::kDirectoryNotMade:
      return "Error creating directory! ";
    default:
      return "BBS closed with error: " + intToText(code, 0);
  }
}

void closeDown(KitState& kit, uint8_t code, const ShortStr& message, HangUp hangUp) {
  // Taken before any change to code: 27 and 99 may close as 0, yet the program still exits with 27
  // or 99.
  const uint8_t exitCode = code;
  if (code == close_code::kEscape) code = close_code::kNormal;

  writeNodeStatus(kit, 0, ShortStr());
  code = handleLine(kit, code, hangUp);

  setColourTextMode();
  writeNoticeHeader(kKitBanner);
  writeNoticeLine("Closing Comport.");

  kit.port.portFlush();
  kit.port.portClose();
  if (kit.drop.captureOn()) kit.capture.closeQuietly();

  kit.strings.release();
  kit.releaseOnline();

  if (!message.empty()) {
    writeNoticeLine(message);
    pc::dos::reportToSysop(message.view());
  }
  // Uses the changed code, so a close that became 0 adds no line; otherwise this line follows the
  // caller's message.
  ShortStr line = closingLine(code);
  if (!line.empty()) {
    writeNoticeLine(line);
    pc::dos::reportToSysop(line.view());
  }
  pc::dos::terminate(exitCode);
}

}  // namespace lx::velora
