/*
 * Answers INT 14h by working straight on the Link attached to the port in DX. A single call goes
 * through call() to a handler for its function, and a run of transmits through callEach(). A port
 * without a line travels on as a null Port*, which the handlers must test for. Each port keeps a
 * one-item lookahead that peek() fills and receive() empties, so tests for waiting input and
 * status words have to count it as well as the line. Waits for input, room or sent output sleep in
 * machine_.idle() and end when carrier is lost.
 */
#include "platform/com/fossil.h"

#include "platform/bios_data.h"

namespace lx::pc {

namespace fossil {

// For example E3h is speed code 7 (9600), parity bits 00 (none), bit 2 clear (one stop bit) and 3
// + 5 = 8 data bits.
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
    // Parity bits 00 and 10 both end up here.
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

// A break carries no character, so a program reads it as 0, just like a received NUL.
uint8_t byteOf(const RxItem& item) {
  return item.kind == RxItem::Kind::Break ? 0 : item.byte;
}

bool carrier(Link& line) {
  return line.modemLines().dcd;
}

// The status word (AH line status, AL modem status) of a line in a state.
constexpr uint16_t statusOfLine(LineState state) {
  uint8_t lineStatus = 0;
  if (state.has(LineState::kRxAvailable)) lineStatus |= kLineDataReady;
  if (state.has(LineState::kTxReady)) lineStatus |= kLineThre;
  if (state.has(LineState::kTxIdle)) lineStatus |= kLineTsre;
  uint8_t modemStatus = kModemAlwaysSet;
  if (state.has(LineState::kCts)) modemStatus |= kModemCts;
  if (state.has(LineState::kDsr)) modemStatus |= kModemDsr;
  if (state.has(LineState::kRi)) modemStatus |= kModemRi;
  if (state.has(LineState::kDcd)) modemStatus |= kModemDcd;
  // A line that can send, has sent all and has carrier gives 60h and 88h, so 6088h.
  return static_cast<uint16_t>((lineStatus << 8) | modemStatus);
}

// Every state's status word, worked out once: a status read is one lookup.
constexpr std::array<uint16_t, LineState::kCombinations> kStatusOfLine = [] {
  std::array<uint16_t, LineState::kCombinations> words{};
  // The index is the raw bits of a LineState, the same value statusIn() looks up with.
  for (size_t bits = 0; bits < words.size(); ++bits) {
    words[bits] = statusOfLine(LineState{static_cast<uint8_t>(bits)});
  }
  return words;
}();

}  // namespace

Fossil::Fossil(Machine& machine) : machine_(machine) {}

Fossil::~Fossil() {
  // The service holds `this`, so it must be gone before the object is. Without install() there is
  // nothing of ours to remove.
  if (installed_) machine_.setService(kIntSerial, {});
}

// Keeps a plain pointer, so the line must outlive its use here. A port number of 8 or more is
// ignored.
void Fossil::addPort(uint16_t port, Link& line) {
  if (port >= kPortCount) return;
  ports_[port].line = &line;
  line.setModemControl(true, true);
}

void Fossil::install() {
  machine_.setService(
      kIntSerial, [this](Regs& regs) { call(regs); },
      [this](ServiceRun& run, Regs& regs, const uint8_t* bytes, size_t count) {
        return callEach(run, regs, bytes, count);
      });
  installed_ = true;
}

// Null both for a DX outside the table and for a port that got no line.
Fossil::Port* Fossil::portFor(uint16_t dx) {
  if (dx >= kPortCount || !ports_[dx].line) return nullptr;
  return &ports_[dx];
}

void Fossil::call(Regs& regs) {
  Port* port = portFor(regs.dx);
  // A program sends every byte as a call of its own: that call comes first.
  if (regs.ah() == kTransmit) {
    transmit(port, regs);
  } else {
    callOther(port, regs);
  }
}

// Returns how many calls were made here. If point() refuses before the third byte of five, the
// result is 2; 0 leaves the whole run to the machine.
size_t Fossil::callEach(ServiceRun& run, Regs& regs, const uint8_t* bytes, size_t count) {
  if (regs.ah() != kTransmit) return 0;
  // Each byte's status overwrites AX, function number included, so the run's starting registers
  // are kept for the slow path and the port lookup.
  const Regs given = regs;
  for (size_t i = 0; i < count; ++i) {
    if (!run.point()) return i;
    // As transmit() does, without a register block of its own per byte:
    // the streaming case changes AX only.
    Port* port = portFor(given.dx);
    const Link::Offer offer = port ? port->line->txOffer(bytes[i]) : Link::Offer{};
    if (offer.taken) {
      regs.ax = statusIn(*port, offer.after);
    } else {
      // AX may hold the previous byte's status by now; transmitWithWait() needs the registers as a
      // fresh call would give them, with this byte in AL.
      regs = given;
      regs.setAl(bytes[i]);
      transmitWithWait(port, regs);
      run.readAfresh();
    }
    run.delivered();
  }
  return count;
}

void Fossil::callOther(Port* port, Regs& regs) {
  switch (regs.ah()) {
    case kSetLine:
      setLine(port, regs);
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
  return port ? statusIn(*port, port->line->lineState()) : 0;
}

uint16_t Fossil::statusIn(const Port& port, LineState state) {
  // A peeked item has left the line, so the line alone could report no data while a receive would
  // still succeed. `state` is a copy; the line's own state is untouched.
  if (port.lookahead) state.bits |= LineState::kRxAvailable;
  return kStatusOfLine[state.bits];
}

void Fossil::setLine(Port* port, Regs& regs) {
  if (port) port->line->setLineSettings(decodeLineParameters(regs.al()));
  regs.ax = status(port);
}

bool Fossil::roomComes(Link& line) {
  // Held back by a slow caller, the byte waits as on a flow-controlled
  // modem; a line without carrier takes nothing more.
  while (carrier(line)) {
    machine_.idle();
    if (line.txReady()) return true;
  }
  // Without carrier there is one last test instead of a wait. On false transmitWithWait() drops
  // the byte and still returns the status.
  return line.txReady();
}

void Fossil::transmit(Port* port, Regs& regs) {
  // The streaming case: room at once, and the status read with the byte.
  if (port) {
    const Link::Offer offer = port->line->txOffer(regs.al());
    if (offer.taken) {
      regs.ax = statusIn(*port, offer.after);
      return;
    }
  }
  transmitWithWait(port, regs);
}

void Fossil::transmitWithWait(Port* port, Regs& regs) {
  if (port && roomComes(*port->line)) port->line->txPut(regs.al());
  regs.ax = status(port);
}

void Fossil::receive(Port* port, Regs& regs) {
  while (port && !dataWaiting(*port) && carrier(*port->line)) machine_.idle();
  // The wait also ends on lost carrier, so data is tested again: what arrived before the hang-up
  // is still delivered, and a time-out is reported only when nothing is left.
  if (!port || !dataWaiting(*port)) {
    regs.ax = static_cast<uint16_t>(kLineTimeout << 8);
    return;
  }
  // The peeked item is older than anything still on the line, so it must go first to keep the
  // order.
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
  // Any argument but 0 raises DTR, not just 1.
  if (port) port->line->setModemControl(argument != kDtrLower, true);
}

void Fossil::flushOutput(Port* port) {
  if (!port) return;
  Link& line = *port->line;
  for (;;) {
    // Flushing comes before the tests, so even a line without carrier gets one attempt.
    line.flush();
    if (line.txIdle() || !carrier(line)) return;
    machine_.idle();
  }
}

void Fossil::peek(Port* port, Regs& regs) {
  // Takes an item only when none is held: repeated peeks see the same byte, and a held one is
  // never overwritten and lost.
  if (port && !port->lookahead && port->line->rxAvailable()) port->lookahead = port->line->rxTake();
  regs.ax = port && port->lookahead ? byteOf(*port->lookahead) : kNothingWaiting;
}

}  // namespace lx::pc
