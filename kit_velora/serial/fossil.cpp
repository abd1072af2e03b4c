/*
 * Drives a FOSSIL serial driver through software interrupts, nearly all of them made by one helper
 * that loads the registers and returns AX. The other methods pick the part of AX they need. The
 * driver has to be initialised by fossilCheck before the line is set or bytes are moved.
 */
#include "kit_velora/serial/fossil.h"

#include "kit_velora/serial/local_notice.h"
#include "platform/bios_data.h"
#include "platform/dos/dos.h"
#include "platform/dos/sysop_report.h"
#include "platform/machine.h"
#include "platform/regs.h"
#include "platform/screen/crt.h"

namespace lx::velora {

namespace {

constexpr int kExitCodeNoDriver = 1;
constexpr char kHostBanner[] = "Velora BBS Version 1.0";

constexpr uint32_t kDtrDropMs = 600;
constexpr int kModemHangUpTries = 3;
constexpr uint32_t kModemGuardMs = 3000;
constexpr char kModemEscape[] = "+++";
constexpr char kModemHangUp[] = "ATH0\r\n";

// A speed above 65535 is matched by its low 16 bits, so 115200 is looked up as 49664. The search
// skips entry 0, and a speed not found also gives code 0.
uint8_t speedCode(int32_t speed) {
  // The driver's call carries the speed as a 16-bit number.
  auto low = static_cast<uint16_t>(speed);
  for (size_t code = 1; code < fossil::kSpeedOfCode.size(); ++code) {
    if (fossil::kSpeedOfCode[code] == low) return static_cast<uint8_t>(code);
  }
  return 0;
}

uint8_t parityCode(char parity) {
  switch (parity) {
    case 'O':
    case 'o':
      return fossil::kParamParityOdd;
    case 'E':
    case 'e':
      return fossil::kParamParityEven;
    default:
      return fossil::kParamParityNone;
  }
}

}  // namespace

uint8_t fossilLineCode(int32_t speed, uint8_t dataBits, char parity, uint8_t stopBits) {
  uint8_t code = static_cast<uint8_t>(speedCode(speed) << fossil::kParamSpeedShift);
  code |= parityCode(parity);
  if (stopBits == 2) code |= fossil::kParamTwoStopBits;
  // Data bits are stored as the distance from the smallest count; the mask keeps an odd value from
  // spilling into the other fields.
  code |= static_cast<uint8_t>((dataBits - fossil::kFewestDataBits) & fossil::kParamDataBitsMask);
  return code;
}

uint16_t Fossil::call(uint8_t function, uint8_t argument) {
  pc::Regs regs;
  regs.setAh(function);
  regs.setAl(argument);
  regs.dx = port_;
  pc::machine().int86(pc::kIntSerial, regs);
  return regs.ax;
}

void Fossil::fossilCheck() {
  if (call(fossil::kInitialise) == fossil::kSignature) return;
  // Comes before the notice because setting the mode clears the screen.
  setColourTextMode();
  writeNoticeHeader(kHostBanner);
  writeNoticeLine("BBS closed with errors.");
  writeNoticeLine("Fossil driver is not loaded.");
  pc::dos::reportToSysop("BBS closed with errors.\r\nFossil driver is not loaded.");
  pc::dos::reportToSysop(
      "the node configuration asks for a FOSSIL driver: leave LX_FOSSIL unset (or on), or set "
      "the node configuration's port driver to the built-in UART");
  pc::dos::terminate(kExitCodeNoDriver);
}

void Fossil::fossilSetLine(int32_t speed, uint8_t dataBits, char parity, uint8_t stopBits) {
  // A speed of 0 leaves the driver's line setting as it is.
  if (speed == 0) return;
  call(fossil::kSetLine, fossilLineCode(speed, dataBits, parity, stopBits));
}

void Fossil::fossilSetDtr(bool raised) {
  call(fossil::kSetDtr, raised ? fossil::kDtrRaise : fossil::kDtrLower);
}

// Blocks while it works: 600 ms if the DTR drop is enough, and up to 600 + 3 × 6000 = 18600 ms if
// the carrier stays through all tries. The carrier is read again before each try and for the
// result.
bool Fossil::fossilHangUp() {
  fossilSetDtr(false);
  pc::crt::delay(kDtrDropMs);
  fossilSetDtr(true);
  for (int attempt = 0; attempt < kModemHangUpTries && carrier(); ++attempt) {
    send(kModemEscape);
    // Hayes-type modems accept the escape only when silence follows it, so the hang-up command
    // must not be sent sooner.
    pc::crt::delay(kModemGuardMs);
    send(kModemHangUp);
    pc::crt::delay(kModemGuardMs);
  }
  return !carrier();
}

void Fossil::sendChar(uint8_t byte) {
  call(fossil::kTransmit, byte);
}

void Fossil::send(const ShortStr& text) {
  // Every byte is a call of its own, made as one run.
  pc::Regs regs;
  regs.setAh(fossil::kTransmit);
  regs.dx = port_;
  pc::machine().int86Each(pc::kIntSerial, regs, reinterpret_cast<const uint8_t*>(text.data()),
                          text.length());
}

// The FOSSIL receive call waits until a byte arrives, so look with peek first. The cast keeps AL,
// the byte itself.
uint8_t Fossil::receiveChar() {
  return static_cast<uint8_t>(call(fossil::kReceive));
}

// Returns all 16 bits, as a cast to a byte would make the "nothing" answer look like a received
// FFh.
uint16_t Fossil::peek() {
  return call(fossil::kPeek);
}

bool Fossil::carrier() {
  return (call(fossil::kStatus) & fossil::kModemDcd) != 0;
}

void Fossil::flushOutput() {
  call(fossil::kFlushOutput);
}

}  // namespace lx::velora
