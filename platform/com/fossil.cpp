#include "platform/com/fossil.h"

#include "platform/bios_data.h"

namespace lx::pc {

namespace fossil {

LineSettings decodeLineParameters(uint8_t parameters) {
  LineSettings s;
  s.baud = kSpeedOfCode[(parameters & kParamSpeedMask) >> kParamSpeedShift];
  switch (parameters & kParamParityMask) {
    case kParamParityOdd:
      s.parity = 'O';
      break;
    case kParamParityEven:
      s.parity = 'E';
      break;
    default:
      s.parity = 'N';
      break;
  }
  s.stopBits = (parameters & kParamTwoStopBits) ? 2 : 1;
  s.dataBits = static_cast<uint8_t>(kFewestDataBits + (parameters & kParamDataBitsMask));
  return s;
}

}  // namespace fossil

using namespace fossil;

namespace {

uint8_t byteOf(const RxItem& item) {
  return item.kind == RxItem::Kind::Break ? 0 : item.byte;
}

bool carrier(Link& line) {
  return line.modemLines().dcd;
}

}  // namespace

Fossil::Fossil(Machine& machine) : machine_(machine) {}

Fossil::~Fossil() {
  if (installed_) machine_.setService(kIntSerial, {});
}

void Fossil::addPort(uint16_t port, Link& line) {
  if (port >= kPortCount) return;
  ports_[port].line = &line;
  line.setModemControl(true, true);
}

void Fossil::install() {
  machine_.setService(kIntSerial, [this](Regs& regs) { call(regs); });
  installed_ = true;
}

Fossil::Port* Fossil::portFor(uint16_t dx) {
  if (dx >= kPortCount || !ports_[dx].line) return nullptr;
  return &ports_[dx];
}

void Fossil::call(Regs& regs) {
  Port* port = portFor(regs.dx);
  switch (regs.ah()) {
    case kSetLine:
      setLine(port, regs);
      break;
    case kTransmit:
      transmit(port, regs);
      break;
    case kReceive:
      receive(port, regs);
      break;
    case kStatus:
      regs.ax = status(port);
      break;
    case kInitialise:
      initialise(port, regs);
      break;
    case kSetDtr:
      setDtr(port, regs.al());
      break;
    case kFlushOutput:
      flushOutput(port);
      break;
    case kPeek:
      peek(port, regs);
      break;
    default:
      break;
  }
}

bool Fossil::dataWaiting(Port& port) {
  return port.lookahead || port.line->rxAvailable();
}

uint16_t Fossil::status(Port* port) {
  if (!port) return 0;
  Link& line = *port->line;
  uint8_t lineStatus = 0;
  if (dataWaiting(*port)) lineStatus |= kLineDataReady;
  if (line.txReady()) lineStatus |= kLineThre;
  if (line.txIdle()) lineStatus |= kLineTsre;
  ModemLines lines = line.modemLines();
  uint8_t modemStatus = kModemAlwaysSet;
  if (lines.cts) modemStatus |= kModemCts;
  if (lines.dsr) modemStatus |= kModemDsr;
  if (lines.ri) modemStatus |= kModemRi;
  if (lines.dcd) modemStatus |= kModemDcd;
  return static_cast<uint16_t>((lineStatus << 8) | modemStatus);
}

void Fossil::setLine(Port* port, Regs& regs) {
  if (port) port->line->setLineSettings(decodeLineParameters(regs.al()));
  regs.ax = status(port);
}

bool Fossil::roomToSend(Link& line) {
  if (line.txReady()) return true;  // the streaming case asks once
  // Held back by a slow caller, the byte waits as on a flow-controlled
  // modem; a line without carrier takes nothing more.
  while (carrier(line)) {
    machine_.idle();
    if (line.txReady()) return true;
  }
  return line.txReady();
}

void Fossil::transmit(Port* port, Regs& regs) {
  if (port && roomToSend(*port->line)) port->line->txPut(regs.al());
  regs.ax = status(port);
}

void Fossil::receive(Port* port, Regs& regs) {
  while (port && !dataWaiting(*port) && carrier(*port->line)) machine_.idle();
  if (!port || !dataWaiting(*port)) {
    regs.ax = static_cast<uint16_t>(kLineTimeout << 8);
    return;
  }
  RxItem item = port->lookahead ? *port->lookahead : port->line->rxTake();
  port->lookahead.reset();
  regs.ax = byteOf(item);
}

void Fossil::initialise(Port* port, Regs& regs) {
  if (!port) return;  // not ours: no signature
  port->line->setModemControl(true, true);
  regs.ax = kSignature;
  regs.bx = static_cast<uint16_t>((kRevision << 8) | kHighestFunction);
}

void Fossil::setDtr(Port* port, uint8_t argument) {
  if (port) port->line->setModemControl(argument != kDtrLower, true);
}

void Fossil::flushOutput(Port* port) {
  if (!port) return;
  Link& line = *port->line;
  for (;;) {
    line.flush();
    if (line.txIdle() || !carrier(line)) return;
    machine_.idle();
  }
}

void Fossil::peek(Port* port, Regs& regs) {
  if (port && !port->lookahead && port->line->rxAvailable()) port->lookahead = port->line->rxTake();
  regs.ax = port && port->lookahead ? byteOf(*port->lookahead) : kNothingWaiting;
}

}  // namespace lx::pc
