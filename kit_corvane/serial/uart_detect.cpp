/*
 * Decides from register behaviour whether a UART answers at an address and which kind it is, and
 * switches its FIFO. Detection narrows step by step: presence first, then the scratch register,
 * then the FIFO bits that IIR shows after a trial enable.
 */
#include "kit_corvane/serial/uart_detect.h"

#include "kit_corvane/serial/uart_access.h"

namespace lx::corvane {

using namespace pc::uart;
using chip::readReg;
using chip::writeReg;

namespace {

// Bits no chip of the family sets; an empty bus reads them as 1.
constexpr uint8_t kIerReservedBits = 0xF0;
constexpr uint8_t kIirReservedBits = 0x30;
constexpr uint8_t kMcrReservedBits = 0xE0;

constexpr uint8_t kScratchTestValue = 0xF0;

// FIFO control values.
constexpr uint8_t kFcrOff = 0x00;
constexpr uint8_t kFcrTest = kFcrEnable | kFcrTrigger14;

bool reservedBitsClear(uint16_t base) {
  return (readReg(base, kIer) & kIerReservedBits) == 0 &&
         (readReg(base, kIir) & kIirReservedBits) == 0 &&
         (readReg(base, kMcr) & kMcrReservedBits) == 0;
}

bool interruptEnableWritable(uint16_t base) {
  uint8_t saved = readReg(base, kIer);
  writeReg(base, kIer, 0);
  uint8_t readBack = readReg(base, kIer);
  writeReg(base, kIer, saved);
  return readBack == 0;
}

bool hasScratchRegister(uint16_t base) {
  uint8_t saved = readReg(base, kScr);
  writeReg(base, kScr, kScratchTestValue);
  // On a mismatch nothing is put back, since no register held the value.
  if (readReg(base, kScr) != kScratchTestValue) return false;
  writeReg(base, kScr, saved);
  return true;
}

// Rounds down to a level the chip offers: 7 gives the 4-byte trigger, 0 gives 1, and 14 or more
// gives 14.
uint8_t fifoControlValue(uint8_t trigger) {
  if (trigger < kFifoTrigger4) return kFcrEnable | kFcrTrigger1;
  if (trigger < kFifoTrigger8) return kFcrEnable | kFcrTrigger4;
  if (trigger < kFifoTrigger14) return kFcrEnable | kFcrTrigger8;
  return kFcrEnable | kFcrTrigger14;
}

}  // namespace

std::string_view uartTypeName(uint8_t type) {
  switch (type) {
    case kUart8250B:
      return "8250B";
    case kUart16450:
      return "8250A/16450";
    case kUart16550:
      return "16550";
    case kUart16550A:
      return "16550A";
    default:
      return "No UART";
  }
}

bool uartAnswers(uint16_t base) {
  // The read-only test goes first, so an address that fails it is never written to.
  return reservedBitsClear(base) && interruptEnableWritable(base);
}

uint8_t uartDetect(uint16_t base, PresenceTest presenceTest) {
  // With Skip the caller vouches for a chip: an empty bus would fail the scratch test and be named
  // 8250B.
  if (presenceTest == PresenceTest::Run && !uartAnswers(base)) return kUartNone;
  if (!hasScratchRegister(base)) return kUart8250B;
  // Taken before the trial write, as it alone tells whether the FIFO was already on.
  uint8_t before = readReg(base, kIir);
  writeReg(base, kFcr, kFcrTest);
  uint8_t after = readReg(base, kIir);
  // A FIFO that was off is switched off again; one found on stays on, now with the 14-byte
  // trigger.
  if ((before & kIirFifoMask) != kIirFifoEnabled) {
    writeReg(base, kFcr, kFcrEnable);
    writeReg(base, kFcr, kFcrOff);
  }
  switch (after & kIirFifoMask) {
    case kIirFifoEnabled:
      return kUart16550A;
    case kIirFifoBroken:
      return kUart16550;
    // 01b is reported by no chip of the family; taking it as "no FIFO"
    // keeps the driver from ever switching on a FIFO it does not know.
    default:
      return kUart16450;
  }
}

void uartSetFifo(uint16_t base, Fifo fifo, uint8_t trigger) {
  // Changing the enable bit empties the FIFOs, so Off, by enabling first, also discards bytes
  // waiting in them.
  writeReg(base, kFcr, kFcrEnable);
  writeReg(base, kFcr, fifo == Fifo::On ? fifoControlValue(trigger) : kFcrOff);
}

}  // namespace lx::corvane
