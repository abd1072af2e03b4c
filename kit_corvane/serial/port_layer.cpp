/*
 * Builds the kit's port operations from the driver table and the fields of the open port. Most
 * calls go through the table, so they act on whatever procedures it holds at that moment. Line
 * changes start from the register shadow in the port, and waiting watches the transmit count that
 * the interrupt handler shares. Failures are left in comStatus.
 */
#include "kit_corvane/serial/port_layer.h"

#include "kit_corvane/serial/com_status.h"
#include "kit_corvane/serial/tick_timer.h"
#include "kit_corvane/serial/uart_driver.h"
#include "platform/dos/dos.h"
#include "platform/serial/uart_regs.h"

namespace lx::corvane {

using namespace pc::uart;

namespace {
constexpr uint8_t kAllModemBits = 0xFF;

bool refuseNil(ComPort* port) {
  if (port) return false;
  setComStatus(kComBadArgument);
  return true;
}

bool aborted(ComPort& port) {
  return port.abortFunc && port.abortFunc();
}
}  // namespace

void portLayerStart(SerialState& s) {
  fillComDriverStubs(s.driver);
  s.portTable.fill(nullptr);
  pc::dos::addExitProc(closeOpenPorts);
}

void closeOpenPorts() {
  SerialState* s = findSerialState();
  if (!s) return;
  for (uint8_t slot = 1; slot <= kPortTableSlots; ++slot) {
    // A reference to the table entry itself, so the close procedure receives the slot's own
    // pointer and can change it.
    ComPort*& port = s->portTable[slot];
    if (!port) continue;
    ComCloseProc close = port->closeProc ? port->closeProc : s->driver.comClose;
    close(port);
  }
}

uint16_t comTxFree(ComPort* port) {
  uint16_t rxFree = 0, txFree = 0, rxUsed = 0, txUsed = 0;
  comDriver().comCounts(port, rxFree, txFree, rxUsed, txUsed);
  return txFree;
}

size_t comWriteRun(ComPort* port, std::string_view bytes) {
  const ComDriver& table = comDriver();
  // The run works on the port record directly, so it is allowed only while both table slots still
  // hold the UART driver's procedures. The answer 0 leaves every byte to comWrite.
  if (!port || table.comWrite != &comWrite || table.comCounts != &comCounts) return 0;
  return comWriteRun(*port, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void comWaitDrained(ComPort* port, int32_t ticks) {
  setComStatus(kComOk);
  if (refuseNil(port)) return;
  TickTimer timer;
  timerStart(timer, ticks);
  // Any status other than kComOk ends the wait, including one set by the abort function itself.
  while (comStatus() == kComOk && port->txCount > 0) {
    if (timerExpired(timer)) {
      setComStatus(kComTimeout);
    } else if (aborted(*port)) {
      setComStatus(kComAborted);
    } else {
      pc::machine().idle();
    }
  }
  // The remainder makes plain and reported codes compare alike: 2923 and 12923 both give 2923,
  // which is then reported as 12923.
  uint16_t code = comStatus() % kComReported;
  if (code == kComTimeout || code == kComAborted) comDriver().comReportError(port, reported(code));
}

void comSetDtr(ComPort* port, bool on) {
  if (refuseNil(port)) return;
  // comSetModem sets both lines at once, so RTS is passed as the shadow has it and stays
  // unchanged.
  comDriver().comSetModem(port, on, (port->mcrShadow & kMcrRts) != 0);
}

void comSetRts(ComPort* port, bool on) {
  if (refuseNil(port)) return;
  comDriver().comSetModem(port, (port->mcrShadow & kMcrDtr) != 0, on);
}

uint8_t comModemBits(ComPort* port, uint8_t keepMask) {
  if (refuseNil(port)) return 0;
  // Reading and clearing must be one step, or a change noted by an interrupt in between could be
  // lost.
  pc::InterruptGuard noInterrupts(pc::machine());
  uint8_t bits = port->modemStatus;
  port->modemStatus &= keepMask;
  return bits;
}

bool comCarrier(ComPort* port) {
  // The full mask keeps every bit, so asking for the carrier uses up no status.
  return (comModemBits(port, kAllModemBits) & kMsrDcd) != 0;
}

void comClearOptions(ComPort* port, uint16_t mask) {
  if (refuseNil(port)) return;
  // The controller bit leaves the mask before inversion: a mask of 1020h clears only 0020h.
  port->options &= static_cast<uint16_t>(~(mask & ~kOptSlavePic));
}

}  // namespace lx::corvane
