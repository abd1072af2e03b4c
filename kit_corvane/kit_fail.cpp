#include "kit_corvane/kit_fail.h"

#include <string>

#include "platform/dos/dos.h"
#include "platform/screen/crt.h"

namespace lx::corvane {

namespace {
constexpr int kKitEndExitCode = 0;
constexpr const char* kBanner = "Corvane DoorKit (Uart) v1.0 BETA  -  (c) 1994 the LX door team";
constexpr size_t kRuleLength = 75;
}  // namespace

void kitFail(const ShortStr& message) {
  pc::crt::clrScr();
  pc::crt::writeLn(kBanner);
  pc::crt::writeLn(std::string(kRuleLength, '-'));
  pc::crt::writeLn(message.view());
  pc::dos::terminate(kKitEndExitCode);
}

void portFail(uint16_t code) {
  pc::crt::writeLn(std::string(kMessageMark) + " Failed to open port: " + std::to_string(code));
  pc::dos::terminate(kKitEndExitCode);
}

}  // namespace lx::corvane
