#include "kit_velora/serial/uart_driver.h"

#include <functional>
#include <memory>

#include "core/str_util.h"
#include "platform/bios_data.h"
#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "platform/screen/crt.h"
#include "platform/serial/uart_regs.h"

namespace lx::velora {

namespace {

using namespace lx::pc::uart;  // NOLINT: the register names read as the chip's datasheet

constexpr int kIrqsPerController = 8;

pc::Machine& m() {
  return pc::machine();
}

uint16_t reg(const UartUnit& unit, uint16_t offset) {
  return static_cast<uint16_t>(unit.base + offset);
}
uint8_t readReg(const UartUnit& unit, uint16_t offset) {
  return m().in8(reg(unit, offset));
}
void writeReg(const UartUnit& unit, uint16_t offset, uint8_t value) {
  m().out8(reg(unit, offset), value);
}

// IRQs 8..15 sit on the second controller, cascaded on the first.
bool onSlave(const UartUnit& unit) {
  return unit.irq >= kIrqsPerController;
}
uint16_t picMaskPort(const UartUnit& unit) {
  return onSlave(unit) ? pc::kPicSlaveData : pc::kPicMasterData;
}
uint8_t picMaskBit(const UartUnit& unit) {
  return static_cast<uint8_t>(1u << (unit.irq % kIrqsPerController));
}

uint16_t nextSlot(uint16_t slot) {
  return static_cast<uint16_t>((slot + 1) % UartUnit::kRingSlots);
}

bool carrierUp(const UartUnit& unit) {
  return (readReg(unit, kMsr) & kMsrDcd) != 0;
}

// Waits with the kit's watch running on every pass, for as long as the
// carrier stays; the watch ends the call when it must. True when ready.
bool watchedWait(UartUnit& unit, const std::function<bool()>& ready) {
  unit.watchRunning = true;
  struct Done {
    UartUnit& unit;
    // What the watch sent itself may have found the line stalled; that
    // ends with the watch, so later bytes wait again.
    ~Done() {
      unit.watchRunning = false;
      unit.transmitStalled = false;
    }
  } done{unit};
  TransmitWait pass = TransmitWait::Starts;
  while (carrierUp(unit)) {
    unit.transmitWaitWatch(pass);
    pass = TransmitWait::GoesOn;
    m().idle();
    if (ready()) return true;
  }
  return false;
}

// Waits, sleeping on the machine's idle sources, until ready() holds or the
// carrier is gone; unwatched (or from inside the watch), also until the
// time limit runs out. True when ready.
bool waitForLine(UartUnit& unit, const std::function<bool()>& ready) {
  if (ready()) return true;
  if (unit.transmitWaitWatch && !unit.watchRunning) return watchedWait(unit, ready);
  pc::Clock& clock = m().clock();
  int64_t deadline = clock.nowMs() + uart_driver::kTransmitWaitLimitMs;
  while (clock.nowMs() < deadline) {
    m().idle();
    if (ready()) return true;
    if (!carrierUp(unit)) return false;
  }
  return false;
}

void closeAtProgramEnd() {
  if (!pc::hasMachine()) return;
  if (auto* unit = m().findComponent<UartUnit>(); unit && unit->open) uartClose();
}

}  // namespace

UartUnit& uartUnit() {
  // The machine's component lookup is an array index: no cache of our own.
  pc::Machine& machine = m();
  if (auto* unit = machine.findComponent<UartUnit>()) return *unit;
  return machine.addComponent(std::make_unique<UartUnit>());
}

void uartReset() {
  UartUnit& unit = uartUnit();
  unit.open = false;
  unit.head = unit.tail = unit.count = 0;
  unit.xoffReceived = false;
  unit.waitForCts = true;
  unit.transmitStalled = false;
}

uint8_t uartLineControl(uint8_t dataBits, char parity, uint8_t stopBits) {
  // The driver knows 7 and 8 data bits only; anything else is set as 8.
  uint8_t value = dataBits == 7 ? kLcrWord7 : kLcrWord8;
  if (parity == 'E') value |= kLcrParityEnable | kLcrEvenParity;
  if (parity == 'O') value |= kLcrParityEnable;
  if (stopBits == 2) value |= kLcrTwoStopBits;
  return value;
}

void uartOpen(const UartSettings& settings) {
  UartUnit& unit = uartUnit();
  if (unit.open) uartClose();

  if (settings.irqOverride != 0) {
    unit.irq = settings.irqOverride;
    unit.base = static_cast<uint16_t>(toInt(settings.baseText));
    unit.vector = static_cast<uint8_t>(toInt(settings.vectorText));
  } else if (settings.portNumber >= 1 && settings.portNumber <= uart_driver::kPortCount) {
    const ComPortAddress& port = kStandardComPorts[settings.portNumber - 1];
    unit.base = port.base;
    unit.irq = static_cast<uint8_t>(port.irq);
    unit.vector = static_cast<uint8_t>(port.irq + uart_driver::kIrqVectorOffset);
  } else {
    // No such port in the table: the line stays closed, so the carrier
    // reads as absent and nothing is sent.
    return;
  }

  unit.savedLcr = readReg(unit, kLcr);
  writeReg(unit, kLcr, uartLineControl(settings.dataBits, settings.parity, settings.stopBits));
  unit.savedVector = m().getVector(unit.vector);
  m().setVector(unit.vector, uartReceiveInterrupt);
  {
    pc::InterruptGuard interruptsOff(m());
    writeReg(unit, kLcr, static_cast<uint8_t>(readReg(unit, kLcr) & ~kLcrDlab));
    readReg(unit, kLsr);
    readReg(unit, kRbr);
    unit.savedPicMask = m().in8(picMaskPort(unit));
    m().out8(picMaskPort(unit), static_cast<uint8_t>(unit.savedPicMask & ~picMaskBit(unit)));
    unit.savedIer = readReg(unit, kIer);
    writeReg(unit, kIer, kIerRxData);
    writeReg(unit, kMcr, static_cast<uint8_t>(readReg(unit, kMcr) | kMcrOut2));
  }
  if (settings.speed > 0) {
    auto divisor = static_cast<uint16_t>(kBaudClock / static_cast<uint32_t>(settings.speed));
    writeReg(unit, kLcr, static_cast<uint8_t>(readReg(unit, kLcr) | kLcrDlab));
    writeReg(unit, kDll, static_cast<uint8_t>(divisor & 0xFF));
    writeReg(unit, kDlm, static_cast<uint8_t>(divisor >> 8));
    writeReg(unit, kLcr, static_cast<uint8_t>(readReg(unit, kLcr) & ~kLcrDlab));
  }
  unit.open = true;
  unit.transmitStalled = false;
  if (!unit.exitProcInstalled) {
    // Also the ends that skip the normal close must not leave the vector
    // pointing into an ended program.
    pc::dos::addExitProc(closeAtProgramEnd);
    unit.exitProcInstalled = true;
  }
}

void uartReceiveInterrupt() {
  m().sti();
  if (auto* unit = m().findComponent<UartUnit>(); unit && unit->count < UartUnit::kRingCapacity) {
    uint8_t byte = readReg(*unit, kRbr);
    if (byte == uart_driver::kXoff) {
      unit->xoffReceived = true;
    } else if (byte == uart_driver::kXon) {
      unit->xoffReceived = false;
    } else {
      unit->xoffReceived = false;
      unit->ring[unit->head] = byte;
      unit->head = nextSlot(unit->head);
      ++unit->count;
    }
  }
  if (auto* unit = m().findComponent<UartUnit>(); unit && onSlave(*unit)) {
    m().out8(pc::kPicSlaveCommand, pc::kPicEoi);
  }
  m().out8(pc::kPicMasterCommand, pc::kPicEoi);
}

bool uartCharReady() {
  return uartUnit().count != 0;
}

uint8_t uartReadChar() {
  UartUnit& unit = uartUnit();
  // The interrupt handler runs only at port accesses and service calls, so
  // these plain updates cannot interleave with it.
  bool wasFull = unit.count == UartUnit::kRingCapacity;
  uint8_t byte = unit.ring[unit.tail];
  unit.tail = nextSlot(unit.tail);
  --unit.count;
  if (wasFull && unit.open) {
    // A full ring left the chip's byte unread, and with it the interrupt
    // line raised: an edge-triggered controller would never interrupt
    // again. Switching the receive interrupt off and on makes a new edge.
    pc::InterruptGuard interruptsOff(m());
    writeReg(unit, kIer, 0);
    writeReg(unit, kIer, kIerRxData);
  }
  return byte;
}

void uartFlushInput() {
  while (uartCharReady()) uartReadChar();
}

void uartSendChar(uint8_t byte) {
  UartUnit& unit = uartUnit();
  if (!unit.open) return;
  writeReg(unit, kMcr, uart_driver::kMcrTransmit);
  auto ctsUp = [&unit] { return !unit.waitForCts || (readReg(unit, kMsr) & kMsrCts) != 0; };
  auto holdingEmpty = [&unit] { return (readReg(unit, kLsr) & kLsrThre) != 0; };
  if (unit.transmitStalled) {
    // A line that did not get ready in time: drop bytes without waiting
    // until it is ready again, so the door reaches its next key wait.
    if (!ctsUp() || !holdingEmpty()) return;
    unit.transmitStalled = false;
  }
  if (!waitForLine(unit, ctsUp) || !waitForLine(unit, holdingEmpty)) {
    unit.transmitStalled = true;
    return;
  }
  if (unit.xoffReceived) {
    auto xonCame = [&unit] { return !unit.xoffReceived; };
    if (unit.transmitWaitWatch && !unit.watchRunning) {
      watchedWait(unit, xonCame);
    } else {
      while (unit.xoffReceived && uartCarrier()) m().idle();
    }
  }
  pc::InterruptGuard interruptsOff(m());
  writeReg(unit, kThr, byte);
}

namespace {

// Where a pass would leave the chip, the PIC and this driver as they are
// but for the byte gone to the line, the chip sends what passes would,
// without their port accesses; returns how many it sent.
size_t sendRun(UartUnit& unit, const uint8_t* bytes, size_t count) {
  if (!unit.open || unit.transmitStalled || unit.xoffReceived) return 0;
  return m().transmitRun(unit.base, bytes, count, {uart_driver::kMcrTransmit, unit.waitForCts});
}

}  // namespace

void uartSendChars(const uint8_t* bytes, size_t count) {
  UartUnit& unit = uartUnit();
  size_t i = 0;
  while (i < count) {
    i += sendRun(unit, bytes + i, count - i);
    if (i < count) uartSendChar(bytes[i++]);
  }
}

bool uartCarrier() {
  UartUnit& unit = uartUnit();
  if (!unit.open) return false;
  for (int read = 0; read < uart_driver::kCarrierReads; ++read) {
    if (readReg(unit, kMsr) & kMsrDcd) return true;
  }
  return false;
}

bool uartRingIndicator() {
  UartUnit& unit = uartUnit();
  return unit.open && (readReg(unit, kMsr) & kMsrRi) != 0;
}

bool uartHangUp() {
  UartUnit& unit = uartUnit();
  if (!unit.open) return true;
  writeReg(unit, kMcr, 0);
  pc::crt::delay(uart_driver::kHangUpMs);
  writeReg(unit, kMcr, uart_driver::kMcrLinesUp);
  return !uartCarrier();
}

void uartClose() {
  UartUnit& unit = uartUnit();
  if (!unit.open) return;
  {
    pc::InterruptGuard interruptsOff(m());
    writeReg(unit, kIer, unit.savedIer);
    writeReg(unit, kLcr, unit.savedLcr);
    m().out8(picMaskPort(unit), unit.savedPicMask);
  }
  m().setVector(unit.vector, unit.savedVector);
  unit.open = false;
}

}  // namespace lx::velora
