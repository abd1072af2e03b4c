// Opening and closing ports: slots, hooking the interrupt, and saving and
// restoring the chip's state.
#include <new>

#include "kit_corvane/serial/com_status.h"
#include "kit_corvane/serial/heap.h"
#include "kit_corvane/serial/uart_detect.h"
#include "kit_corvane/serial/uart_driver.h"
#include "kit_corvane/serial/uart_internal.h"
#include "platform/bios_data.h"

namespace lx::corvane {

using namespace pc::uart;
using chip::readReg;
using chip::writeReg;
using detail::startCall;

namespace {

constexpr uint16_t kPortRecordSize = sizeof(ComPort);
static_assert(sizeof(ComPort) <= kMaxBufferSize);

// The record and both rings, or nil (nothing kept) when memory runs out.
ComPort* allocatePort(uint16_t rxSize, uint16_t txSize) {
  void* raw = nullptr;
  if (!allocChecked(raw, kPortRecordSize)) return nullptr;
  ComPort* port = new (raw) ComPort{};
  port->rxSize = rxSize;
  port->txSize = txSize;
  // When the receive allocation fails, the transmit one is never tried, yet the cleanup below
  // still hands this pointer on, so it must hold a definite value.
  port->txBuffer = nullptr;
  if (allocChecked(port->rxBuffer, rxSize) && allocChecked(port->txBuffer, txSize)) return port;
  freeChecked(port->rxBuffer, rxSize);
  freeChecked(port->txBuffer, txSize);
  freeChecked(raw, kPortRecordSize);
  return nullptr;
}

// The rings go first because their pointers and sizes live in the record. The destructor is called
// by hand since the record was built by placement new, and the caller's pointer ends up null.
void freePort(ComPort*& port) {
  freeChecked(port->rxBuffer, port->rxSize);
  freeChecked(port->txBuffer, port->txSize);
  port->~ComPort();
  void* raw = port;
  freeChecked(raw, kPortRecordSize);
  port = nullptr;
}

// The lowest free table slot and the lowest free interrupt slot.
bool takeSlots(SerialState& s, ComPort& port) {
  // Slots count from 1, so 0 means that none was found and also ends the searches. Nothing is
  // marked as taken until both searches succeed.
  uint8_t table = 0;
  uint8_t isr = 0;
  for (uint8_t i = 1; i <= kPortTableSlots && !table; ++i) {
    if (!s.portTable[i]) table = i;
  }
  for (uint8_t i = 1; i <= kIsrSlots && !isr; ++i) {
    if (!s.isrBusy[i]) isr = i;
  }
  if (!table || !isr) return false;
  // comIsrEntry<N> looks in portTable[N], so the two slot numbers of a port must be equal. Taking
  // the lowest free one of each and releasing them in pairs keeps them in step.
  s.isrBusy[isr] = true;
  s.portTable[table] = &port;
  port.tableSlot = table;
  port.isrSlot = isr;
  return true;
}

void releaseSlots(SerialState& s, ComPort& port) {
  s.isrBusy[port.isrSlot] = false;
  s.portTable[port.tableSlot] = nullptr;
}

// Relies on allocatePort having set the buffers and their sizes. Both rings start empty, with the
// end pointers one past the last byte. Options return to the defaults here, so a caller's own
// options must be set again after each open.
void initialise(ComPort& p) {
  p.swFlow = 0;
  p.xoffReceived = 0;
  p.xoffSent = 0;
  p.xonChar = kDefaultXon;
  p.xoffChar = kDefaultXoff;
  p.hwRxLines = 0;
  p.hwMask = 0;
  p.rxHeld = 0;
  p.txHeld = kTxNotHeld;
  p.rxCount = 0;
  p.txCount = 0;
  p.rxHead = p.rxTail = p.rxBuffer;
  p.rxEnd = p.rxBuffer + p.rxSize;
  p.txHead = p.txTail = p.txBuffer;
  p.txEnd = p.txBuffer + p.txSize;
  p.options = kDefaultOptions;
  p.breakSeen = 0;
  p.txIdle = 1;
  p.buffered = 1;
  p.thrArmed = 0;
  p.rxLost = 0;
  p.closeProc = comClose;
  p.errorProc = comDefaultErrorProc;
  p.errorData = nullptr;
  p.abortFunc = comDefaultAbort;
  p.plainCodes = 0;
}

// The interrupt controller line of an IRQ: its mask register and bit.
// IRQs above 15 have none; the port then works without touching a mask.
struct PicLine {
  bool exists = false;
  bool slave = false;
  uint16_t maskPort = 0;
  uint8_t bit = 0;
};
constexpr int kIrqsPerPic = 8;
// The slave controller reports to the master through IRQ 2, so this bit must be unmasked for IRQs
// 8 to 15.
constexpr uint8_t kCascadeBit = 1 << 2;

// IRQ 4 gives the master's mask register with bit 0x10; IRQ 10 gives the slave's with 1 << 2 =
// 0x04.
PicLine picLine(uint8_t irq) {
  if (irq > kMaxIrq) return {};
  if (irq < kIrqsPerPic) return {true, false, pc::kPicMasterData, static_cast<uint8_t>(1 << irq)};
  return {true, true, pc::kPicSlaveData, static_cast<uint8_t>(1 << (irq - kIrqsPerPic))};
}

// A set bit blocks its line. The other bits belong to other devices and are written back as read;
// callers keep interrupts off so that nothing changes the mask between the read and the write.
void setMaskBits(uint16_t maskPort, uint8_t bits, bool masked) {
  pc::Machine& m = pc::machine();
  uint8_t mask = m.in8(maskPort);
  m.out8(maskPort, static_cast<uint8_t>(masked ? mask | bits : mask & ~bits));
}

// The framing bits stay in place beside DLAB, and the final write closes the latch again. The
// caller passes the line control value it has just read.
void readDivisor(uint16_t base, uint8_t lineControl, uint8_t& low, uint8_t& high) {
  pc::InterruptGuard noInterrupts(pc::machine());
  writeReg(base, kLcr, lineControl | kLcrDlab);
  low = readReg(base, kDll);
  high = readReg(base, kDlm);
  writeReg(base, kLcr, lineControl);
}

// The vector of the first COM index whose table base is this chip's.
uint8_t vectorOfBase(uint16_t base, uint8_t fallback) {
  const PortTables& t = serialState().tables;
  for (uint8_t i = 0; i < kComPortCount; ++i) {
    if (t.comBase[i] == base) return t.comVector[i];
  }
  return fallback;
}

// Puts a vector back for every COM index whose table base is this chip's.
void restoreVectors(uint16_t base, pc::IsrHandler vector) {
  const PortTables& t = serialState().tables;
  for (uint8_t i = 0; i < kComPortCount; ++i) {
    if (t.comBase[i] == base) pc::machine().setVector(t.comVector[i], vector);
  }
}

// An interrupt handler gets no arguments, so the slot is built into the function, with one
// instance for each interrupt slot.
template <uint8_t Slot>
void comIsrEntry() {
  SerialState* s = findSerialState();
  if (ComPort* port = s ? s->portTable[Slot] : nullptr) {
    comIsr(*port);
    return;
  }
  // No port behind this entry: only acknowledge, so the controllers are not
  // left with the request in service.
  pc::machine().out8(pc::kPicSlaveCommand, pc::kPicEoi);
  pc::machine().out8(pc::kPicMasterCommand, pc::kPicEoi);
}

// Frees what a failed comOpenSet had taken, keeping its result code.
void abandonOpen(ComPort*& port) {
  SerialState& s = serialState();
  uint16_t code = s.comStatus;
  // Unhooking comes first so that no interrupt can reach the record once it is freed; it also puts
  // the saved vector back.
  comUnhook(port, true);
  releaseSlots(s, *port);
  freePort(port);
  s.comStatus = code;
}

}  // namespace

// Doubles as a marker: comReportError compares against this address and skips the call.
void comDefaultErrorProc(void*, uint16_t&) {}
bool comDefaultAbort() {
  return false;
}

// The caller's port stays null until the last line, so a failed open leaves null and a code in
// comStatus. Each failure after the allocation frees the record before it returns; slots are taken
// only after the chip has answered.
void comOpen(ComPort*& port, uint8_t comIndex, uint16_t rxSize, uint16_t txSize) {
  SerialState& s = serialState();
  s.comStatus = kComOk;
  port = nullptr;
  if (!inRange(rxSize, kMinBufferSize, kMaxBufferSize) ||
      !inRange(txSize, kMinBufferSize, kMaxBufferSize)) {
    s.comStatus = kComBadBufferSize;
    return;
  }
  if (comIndex >= kComPortCount) {
    s.comStatus = kComBadArgument;
    return;
  }
  ComPort* p = allocatePort(rxSize, txSize);
  if (!p) {
    s.comStatus = kComNoMemory;
    return;
  }
  s.tables.applyCom34Mode(comIndex);
  p->base = s.tables.comBase[comIndex];
  p->vector = s.tables.comVector[comIndex];
  p->comIndex = comIndex;
  if (!uartAnswers(p->base)) {
    freePort(p);
    s.comStatus = kComNoUart;
    return;
  }
  // Taken before hooking changes the interrupt enable, modem control and vector, because comUnhook
  // and comClose restore from this copy.
  comSaveUart(p, p->saved);
  if (!takeSlots(s, *p)) {
    freePort(p);
    s.comStatus = kComNoSlot;
    return;
  }
  initialise(*p);
  p->is8250B = uartDetect(p->base, PresenceTest::Skip) == kUart8250B;
  // Reads the chip's present speed and framing into the record, so opening a port does not change
  // them.
  comGetLine(p, p->speed, p->parity, p->dataBits, p->stopBits, true);
  p->lcrShadow = 0;
  bool dtr = false, rts = false;
  // Called to load mcrShadow from the chip; the two flags are not used afterwards.
  comGetModem(p, dtr, rts);
  p->irq = s.tables.comIrq[comIndex];
  // Quiets the chip and masks its line before the new handler goes in. It needs p->irq, set just
  // above, to find the mask bit.
  comUnhook(p, false);
  comHook(p, true);
  port = p;
}

void comOpenSet(ComPort*& port, uint8_t comIndex, uint32_t speed, uint8_t parity, uint8_t dataBits,
                uint8_t stopBits, uint16_t rxSize, uint16_t txSize, uint16_t options) {
  comOpen(port, comIndex, rxSize, txSize);
  // comOpen sets the port whenever it reports success; the null test says so
  // to the static analyser, which cannot follow the status through the state.
  if (comStatus() != kComOk || port == nullptr) return;
  comSetLine(port, speed, parity, dataBits, stopBits);
  if (comStatus() != kComOk) {
    abandonOpen(port);
    return;
  }
  // comHook worked out kOptSlavePic from the IRQ, so that bit survives while the caller's options
  // replace the rest.
  port->options = static_cast<uint16_t>(options | (port->options & kOptSlavePic));
  bool raise = (options & kOptRaiseDtrRts) != 0;
  if (raise) port->mcrShadow |= kMcrDtr | kMcrRts;
  // Without kOptRaiseDtrRts this call lowers both lines, even if they were up before the open.
  comSetModem(port, raise, raise);
}

void comClose(ComPort*& port) {
  SerialState& s = serialState();
  s.comStatus = kComOk;
  if (!port) return;
  ComPort& p = *port;
  // The vector is left alone here because both branches below put it back: comRestoreUart for
  // every COM index that shares the base, the other branch for this port's vector only.
  comUnhook(&p, false);
  if (p.options & kOptRestoreUart) {
    comRestoreUart(&p, p.saved);
  } else {
    pc::machine().setVector(p.vector, p.saved.vector);
    p.mcrShadow &= static_cast<uint8_t>(~kMcrOut2);
    detail::writeModemControl(p);
  }
  // Has to follow the restore, which writes the saved modem control value and could raise the
  // lines again.
  if (p.options & kOptDropModemLines) writeReg(p.base, kMcr, 0);
  chip::clearPending(p.base);
  // Copied out because freePort destroys the record that holds it.
  uint8_t tableSlot = p.tableSlot;
  s.isrBusy[p.isrSlot] = false;
  freePort(port);
  s.portTable[tableSlot] = nullptr;
  s.comStatus = kComOk;
}

// With interrupts off throughout, the handler is installed before the controller line is unmasked,
// and OUT2 is set last, so the first interrupt already finds its handler. Passing false for
// setVector leaves the present vector in place.
void comHook(ComPort* port, bool setVector) {
  if (!startCall(port)) return;
  pc::Machine& m = pc::machine();
  pc::InterruptGuard noInterrupts(m);
  ComPort& p = *port;
  p.ierValue = detail::kIerIdle;
  writeReg(p.base, kIer, 0);
  writeReg(p.base, kIer, p.ierValue);
  detail::refreshStatus(p);
  p.irq = serialState().tables.comIrq[p.comIndex];
  PicLine line = picLine(p.irq);
  if (line.slave) {
    p.options |= kOptSlavePic;
  } else {
    p.options &= static_cast<uint16_t>(~kOptSlavePic);
  }
  if (setVector) m.setVector(p.vector, serialState().isrEntry[p.isrSlot]);
  if (line.exists) setMaskBits(line.maskPort, line.bit, false);
  if (line.slave) setMaskBits(pc::kPicMasterData, kCascadeBit, false);
  // Starting from the chip's own value keeps DTR and RTS as they are while OUT2 is added.
  p.mcrShadow = static_cast<uint8_t>(readReg(p.base, kMcr) | kMcrOut2);
  detail::writeModemControl(p);
  p.txIdle = 1;
  p.thrArmed = 0;
}

// Works from the chip outwards: OUT2 and the interrupt enables go off, pending causes are cleared,
// the controller line is masked, and only then may the old vector return. The cascade line stays
// open because other slave IRQs pass through it.
void comUnhook(ComPort* port, bool restoreVector) {
  if (!startCall(port)) return;
  pc::Machine& m = pc::machine();
  pc::InterruptGuard noInterrupts(m);
  ComPort& p = *port;
  p.mcrShadow &= static_cast<uint8_t>(~kMcrOut2);
  detail::writeModemControl(p);
  writeReg(p.base, kIer, 0);
  chip::clearPending(p.base);
  PicLine line = picLine(p.irq);
  if (line.exists) setMaskBits(line.maskPort, line.bit, true);
  if (restoreVector) m.setVector(p.vector, p.saved.vector);
}

void comSaveUart(ComPort* port, UartState& state) {
  if (!startCall(port)) return;
  uint16_t base = port->base;
  state.interruptEnable = readReg(base, kIer);
  state.modemControl = readReg(base, kMcr);
  state.lineControl = readReg(base, kLcr);
  readDivisor(base, state.lineControl, state.divisorLow, state.divisorHigh);
  // The identification register is kept only for a 16550A, where it shows whether the FIFO was on;
  // 0 makes a later restore treat it as off.
  state.interruptId = uartDetect(base, PresenceTest::Skip) == kUart16550A ? readReg(base, kIir) : 0;
  state.vector = pc::machine().getVector(vectorOfBase(base, port->vector));
}

void comRestoreUart(ComPort* port, const UartState& state) {
  if (!startCall(port)) return;
  uint16_t base = port->base;
  writeReg(base, kIer, state.interruptEnable);
  writeReg(base, kMcr, state.modemControl);
  {
    pc::InterruptGuard noInterrupts(pc::machine());
    writeReg(base, kLcr, state.lineControl | kLcrDlab);
    writeReg(base, kDll, state.divisorLow);
    writeReg(base, kDlm, state.divisorHigh);
    writeReg(base, kLcr, state.lineControl);
  }
  if (uartDetect(base, PresenceTest::Skip) == kUart16550A) {
    bool fifoWasOn = (state.interruptId & kIirFifoMask) == kIirFifoEnabled;
    // The chip does not let its trigger level be read back, so a FIFO that was on returns with a
    // fixed level.
    uartSetFifo(base, fifoWasOn ? Fifo::On : Fifo::Off, kFifoTrigger8);
  }
  restoreVectors(base, state.vector);
  // Reading both registers clears the conditions they report and leaves the record with the chip's
  // current state.
  port->lineErrors = readReg(base, kLsr);
  port->modemStatus = readReg(base, kMsr);
}

// A zero base, IRQ or vector keeps the table's value. The check precedes every store, so a refused
// call changes none of the three. An open port keeps the base and vector it copied in comOpen.
void comSetPortTable(uint8_t comIndex, uint16_t base, uint8_t irq, uint8_t vector) {
  SerialState& s = serialState();
  s.comStatus = kComOk;
  // An index past COM8, or an IRQ no interrupt controller has, would make
  // a port that can never be hooked: refuse it and keep the entry.
  if (comIndex >= kComPortCount || irq > kMaxIrq) {
    s.comStatus = kComBadArgument;
    return;
  }
  if (base) s.tables.comBase[comIndex] = base;
  if (irq) s.tables.comIrq[comIndex] = irq;
  if (vector) s.tables.comVector[comIndex] = vector;
}

void uartDriverStart(SerialState& s) {
  ComDriver& t = s.driver;
  t.comOpenSet = comOpenSet;
  t.comOpen = comOpen;
  t.comClose = comClose;
  t.comSetLine = comSetLine;
  t.comGetLine = comGetLine;
  t.comSetModem = comSetModem;
  t.comGetModem = comGetModem;
  t.comRead = comRead;
  t.comPeek = comPeek;
  t.comWrite = comWrite;
  t.comTxKick = comTxKick;
  t.comRxReady = comRxReady;
  t.comTxReady = comTxReady;
  t.comBreak = comBreak;
  t.comHook = comHook;
  t.comUnhook = comUnhook;
  t.comSaveUart = comSaveUart;
  t.comRestoreUart = comRestoreUart;
  t.comReportError = comReportError;
  t.comReadLsr = comReadLsr;
  t.comReadMsr = comReadMsr;
  t.comSetHwFlow = comSetHwFlow;
  t.comHwFlowState = comHwFlowState;
  t.comSetSwFlow = comSetSwFlow;
  t.comSwFlowState = comSwFlowState;
  t.comSetFlowChars = comSetFlowChars;
  t.comCounts = comCounts;
  t.comPurge = comPurge;
  t.comSetPortTable = comSetPortTable;
  // Entry 0 is null because slot numbers start at 1; entry N must be the instance for slot N.
  s.isrEntry = {nullptr, comIsrEntry<1>, comIsrEntry<2>, comIsrEntry<3>, comIsrEntry<4>};
  s.isrBusy.fill(false);
}

}  // namespace lx::corvane
