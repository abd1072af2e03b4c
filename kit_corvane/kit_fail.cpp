/*
 * Start-up failures end here: the message goes to the local console, then to the sysop's report
 * with advice on what to check, and last the DOS layer ends the program.
 */
#include "kit_corvane/kit_fail.h"

#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/sysop_report.h"
#include "platform/screen/crt.h"

namespace lx::corvane {

namespace {
constexpr int kKitEndExitCode = 0;
constexpr const char* kBanner = "Corvane DoorKit (Uart) v1.0 BETA  -  (c) 1994 the LX door team";
constexpr size_t kRuleLength = 75;
}  // namespace

void kitFail(const ShortStr& message, const std::string& hint) {
  pc::crt::clrScr();
  pc::crt::writeLn(kBanner);
  pc::crt::writeLn(std::string(kRuleLength, '-'));
  pc::crt::writeLn(message.view());
  pc::dos::reportToSysop(message.view());
  // The default hint is empty and adds no second entry to the report.
  if (!hint.empty()) pc::dos::reportToSysop(hint);
  pc::dos::terminate(kKitEndExitCode);
}

void portFail(uint16_t code) {
  // Built once, so console and report carry the same text; code 5 ends it with "port: 5".
  const std::string line =
      std::string(kMessageMark) + " Failed to open port: " + std::to_string(code);
  pc::crt::writeLn(line);
  pc::dos::reportToSysop(line);
  pc::dos::reportToSysop(
      "the serial driver could not open the node configuration's COM port: check that LX_COMn "
      "is set for that port n (or that the node configuration names the port LX_COMn serves)");
  pc::dos::terminate(kKitEndExitCode);
}

}  // namespace lx::corvane
