#include "platform/serial/uart.h"

namespace lx::pc {

using namespace uart;

namespace {

constexpr size_t kHoldingRegisterSize = 1;
constexpr uint8_t kFewestDataBits = 5;  // word length code 00b
constexpr uint8_t kOneStopBit = 1;
constexpr uint8_t kTwoStopBits = 2;

uint8_t rxErrors(RxItem::Kind kind) {
  switch (kind) {
    case RxItem::Kind::Break:
      // A break is a NUL whose stop bit is missing too.
      return kLsrBreak | kLsrFramingError;
    case RxItem::Kind::FramingError:
      return kLsrFramingError;
    case RxItem::Kind::ParityError:
      return kLsrParityError;
    case RxItem::Kind::Byte:
      break;
  }
  return 0;
}

char parityLetter(uint8_t lcr) {
  if (!(lcr & kLcrParityEnable)) return 'N';
  bool even = (lcr & kLcrEvenParity) != 0;
  if (lcr & kLcrStickParity) return even ? 'S' : 'M';
  return even ? 'E' : 'O';
}

bool sameSettings(const LineSettings& a, const LineSettings& b) {
  return a.baud == b.baud && a.dataBits == b.dataBits && a.parity == b.parity &&
         a.stopBits == b.stopBits;
}

}  // namespace

Uart::Uart(Machine& machine, UartType type, uint16_t base, int irq, Link& link)
    : machine_(machine),
      link_(link),
      type_(type),
      base_(base),
      irq_(irq),
      linkTellsChanges_(link.tellsChanges()) {
  link_.watchChanges(this);
  reset();
  machine_.attachPorts(base_, kRegisterCount, this);
  machine_.addIdleSource(this);
}

Uart::~Uart() {
  link_.watchChanges(nullptr);
  machine_.removeIdleSource(this);
  machine_.detachPorts(this);
  if (irqLine_) machine_.setIrqLine(irq_, false);
}

void Uart::reset() {
  touched();
  ier_ = lcr_ = mcr_ = scr_ = dll_ = dlm_ = 0;
  fifoEnabled_ = false;
  rxTrigger_ = kFifoTriggerLevels[0];
  rx_.clear();
  tx_.clear();
  lastRx_ = 0;
  tsrFull_ = false;
  lineErrors_ = 0;
  fifoError_ = false;
  msrLines_ = modemInputs();
  msrDeltas_ = 0;
  thrInterrupt_ = false;
  rxTimeout_ = false;
  rxQuietServices_ = 0;
  pushModemControl();
  updateIrq();
}

bool Uart::fifoWorks() const {
  return type_ == UartType::Uart16550A && fifoEnabled_;
}

size_t Uart::bufferCapacity() const {
  return fifoWorks() ? kFifoSize : kHoldingRegisterSize;
}

// ---- register access -------------------------------------------------------

uint8_t Uart::read(uint16_t offset) {
  // A carrier check at every key poll: on a chip at rest with no delta bit
  // to clear, the read changes nothing, so the chip stays unserved.
  if (offset == kMsr && msrDeltas_ == 0 && atRest()) return msrLines_;
  touched();
  switch (offset) {
    case kRbr:
      return dlab() ? dll_ : readRbr();
    case kIer:
      return dlab() ? dlm_ : ier_;
    case kIir:
      return readIir();
    case kLcr:
      return lcr_;
    case kMcr:
      return mcr_;
    case kLsr:
      return readLsr();
    case kMsr:
      return readMsr();
    case kScr:
      return type_ == UartType::Uart8250B ? kAbsentRegister : scr_;
    default:
      return kAbsentRegister;
  }
}

void Uart::write(uint16_t offset, uint8_t value) {
  touched();
  switch (offset) {
    case kThr:
      if (dlab()) {
        dll_ = value;
      } else {
        writeThr(value);
      }
      break;
    case kIer:
      if (dlab()) {
        dlm_ = value;
      } else {
        writeIer(value);
      }
      break;
    case kFcr:
      writeFcr(value);
      break;
    case kLcr:
      writeLcr(value);
      break;
    case kMcr:
      writeMcr(value);
      break;
    case kScr:
      if (type_ != UartType::Uart8250B) scr_ = value;
      break;
    default:
      // LSR and MSR are read-only.
      break;
  }
  updateIrq();
}

uint8_t Uart::readRbr() {
  if (rx_.empty()) return lastRx_;
  lastRx_ = rx_.pop().byte;
  // The next byte's errors show once it is the one to be read.
  if (!rx_.empty()) lineErrors_ |= rx_.front().errors;
  rxTimeout_ = false;
  rxQuietServices_ = 0;
  updateIrq();
  return lastRx_;
}

uint8_t Uart::readIir() {
  uint8_t id = identification();
  // Reading the identification acknowledges THRE only when it is the one
  // reported; a THRE hidden behind a higher condition stays pending.
  if (id == kIirThre) thrInterrupt_ = false;
  updateIrq();
  return static_cast<uint8_t>(id | fifoIdBits());
}

uint8_t Uart::readLsr() {
  uint8_t value = lineErrors_;
  if (!rx_.empty()) value |= kLsrDataReady;
  if (txEmpty()) value |= kLsrThre;
  if (txEmpty() && !tsrFull_) value |= kLsrTemt;
  if (fifoWorks() && fifoError_) value |= kLsrFifoError;
  lineErrors_ = 0;
  fifoError_ = rx_.anyAfterFront([](const RxEntry& e) { return e.errors != 0; });
  updateIrq();
  return value;
}

uint8_t Uart::readMsr() {
  refreshModemInputs();
  uint8_t value = static_cast<uint8_t>(msrLines_ | msrDeltas_);
  msrDeltas_ = 0;
  updateIrq();
  return value;
}

void Uart::writeThr(uint8_t value) {
  thrInterrupt_ = false;
  if (tx_.size() < bufferCapacity()) {
    tx_.push(value);
  } else if (bufferCapacity() == kHoldingRegisterSize) {
    tx_.back() = value;  // a full holding register is overwritten
  }
  // THRE falls now; the line must show it before the transmitter refills
  // the shift register and THRE rises again, or no fresh edge reaches the PIC.
  updateIrq();
  moveTransmitter();
}

void Uart::writeIer(uint8_t value) {
  uint8_t old = ier_;
  ier_ = value & kIerMask;
  // Enabling the THRE interrupt while the holding register is empty raises
  // it at once (drivers start sending this way).
  if (!(old & kIerThre) && (ier_ & kIerThre) && txEmpty()) thrInterrupt_ = true;
}

void Uart::writeFcr(uint8_t value) {
  if (type_ != UartType::Uart16550 && type_ != UartType::Uart16550A) return;
  bool enable = (value & kFcrEnable) != 0;
  if (enable != fifoEnabled_) {
    clearRx();
    clearTx();
    fifoEnabled_ = enable;
  }
  // With the enable bit clear the other bits are not written.
  if (!enable) return;
  if (value & kFcrClearRx) clearRx();
  if (value & kFcrClearTx) clearTx();
  rxTrigger_ = kFifoTriggerLevels[(value & kFcrTriggerMask) >> kFcrTriggerShift];
}

void Uart::writeLcr(uint8_t value) {
  lcr_ = value;
  // The divisor is written with DLAB set; the settings are complete when it
  // is cleared again. A break (bit 6) is not carried to the link.
  if (!dlab()) pushLineSettings();
}

void Uart::writeMcr(uint8_t value) {
  bool wasLoopback = loopback();
  mcr_ = value & kMcrMask;
  refreshModemInputs();
  pushModemControl();
  if (wasLoopback != loopback()) moveTransmitter();
}

// ---- interrupt identification ----------------------------------------------

bool Uart::rxDataReached() const {
  return fifoWorks() ? rx_.size() >= rxTrigger_ : !rx_.empty();
}

uint8_t Uart::identification() const {
  if ((ier_ & kIerLineStatus) && lineErrors_) return kIirLineStatus;
  if (ier_ & kIerRxData) {
    if (rxDataReached()) return kIirRxData;
    if (rxTimeout_) return kIirRxTimeout;
  }
  if ((ier_ & kIerThre) && thrInterrupt_) return kIirThre;
  if ((ier_ & kIerModemStatus) && msrDeltas_) return kIirModemStatus;
  return kIirNoInterrupt;
}

uint8_t Uart::fifoIdBits() const {
  if (!fifoEnabled_) return 0;
  return type_ == UartType::Uart16550A ? kIirFifoEnabled : kIirFifoBroken;
}

// On a PC the chip's interrupt output reaches the bus through a gate that
// OUT2 opens. Loopback forces the OUT2 pin inactive, so no IRQ leaves the
// card then, although the chip's own interrupt logic keeps working.
void Uart::updateIrq() {
  bool line = (mcr_ & kMcrOut2) && !loopback() && identification() != kIirNoInterrupt;
  if (line == irqLine_) return;
  irqLine_ = line;
  machine_.setIrqLine(irq_, line);
}

// ---- receiver ---------------------------------------------------------------

void Uart::receive(RxEntry entry) {
  if (rx_.size() >= bufferCapacity()) {
    // Overrun: a FIFO keeps what it holds, a single buffer register is
    // overwritten.
    lineErrors_ |= kLsrOverrun;
    if (bufferCapacity() != kHoldingRegisterSize) return;
    rx_.clear();
  }
  rx_.push(entry);
  if (rx_.size() == 1) lineErrors_ |= entry.errors;
  if (entry.errors && fifoWorks()) fifoError_ = true;
}

void Uart::inject(const RxItem& item) {
  touched();
  receive({item.byte, rxErrors(item.kind)});
  rxQuietServices_ = 0;
  updateIrq();
}

bool Uart::pullFromLink() {
  // In loopback the receiver listens to the transmitter, not the line.
  if (loopback()) return false;
  bool received = false;
  while (rx_.size() < bufferCapacity() && link_.rxAvailable()) {
    RxItem item = link_.rxTake();
    receive({item.byte, rxErrors(item.kind)});
    received = true;
  }
  return received;
}

void Uart::countRxTimeout(bool received) {
  if (!fifoWorks() || rx_.empty() || received) {
    rxQuietServices_ = 0;
    return;
  }
  if (!rxTimeout_ && ++rxQuietServices_ >= kRxTimeoutServices) rxTimeout_ = true;
}

void Uart::clearRx() {
  rx_.clear();
  fifoError_ = false;
  rxTimeout_ = false;
  rxQuietServices_ = 0;
}

// ---- transmitter -------------------------------------------------------------

void Uart::clearTx() {
  if (tx_.empty()) return;
  tx_.clear();
  thrInterrupt_ = true;
}

bool Uart::moveTransmitter() {
  bool shifted = false;
  for (;;) {
    if (tsrFull_) {
      if (!shiftOut()) return shifted;
      shifted = true;
    }
    if (tx_.empty()) return shifted;
    tsr_ = tx_.pop();
    tsrFull_ = true;
    if (tx_.empty()) thrInterrupt_ = true;
  }
}

bool Uart::shiftOut() {
  if (loopback()) {
    if (rx_.size() >= bufferCapacity()) return false;
    receive({tsr_, 0});
  } else {
    if (!link_.txReady()) return false;
    link_.txPut(tsr_);
  }
  tsrFull_ = false;
  return true;
}

// In the state checked here a pass changes nothing but the byte on the line.
// Both kinds: its LSR read finds no error to clear and THRE (both transmit
// registers empty, so the byte goes straight through to a link that takes
// it), and with nothing to report the IRQ line starts and ends low. Only
// the link can change during a run, so the registers are checked once.
bool Uart::passIsFixedPoint(const TransmitPass& pass) {
  const bool transmitterIdle =
      !dlab() && !loopback() && !(ier_ & kIerThre) && txEmpty() && !tsrFull_;
  const bool nothingToClear = msrDeltas_ == 0 && lineErrors_ == 0 && !fifoError_ && rx_.empty();
  if (!transmitterIdle || !nothingToClear || irqLine_ || identification() != kIirNoInterrupt) {
    return false;
  }
  return pass.interruptDriven ? interruptPassIsFixedPoint(pass) : polledPassIsFixedPoint(pass);
}

// Its MCR write is the value there (modem inputs unchanged, so no delta);
// its MSR read finds no delta to clear (and CTS up when needed). The THRE
// flag is already set as the byte's leaving sets it.
bool Uart::polledPassIsFixedPoint(const TransmitPass& pass) const {
  return mcr_ == pass.mcr && thrInterrupt_ && (!pass.needsCts || (msrLines_ & kMsrCts));
}

// Enabling THRE raises it (nothing higher is pending), OUT2 lets the line
// reach the PIC, and the handler's identification read takes it back; the
// IER it writes is the one there now. THRE starts as the handler left it:
// taken back.
bool Uart::interruptPassIsFixedPoint(const TransmitPass& pass) const {
  return pass.irq == irq_ && ier_ == pass.ier && !thrInterrupt_ && (mcr_ & kMcrOut2);
}

// The modem inputs as the chip last saw them; the link's run then stops
// where they change (a peer gone while a byte was handed over drops them)
// or where it has no room for the next byte.
// A run on a chip at rest leaves it at rest: its passes change no register.
// Lines that move while the link takes the bytes wake the chip, as any
// change of a link that tells its changes does; so at rest the lines are
// also still those the last service saw.
size_t Uart::transmitRun(const uint8_t* bytes, size_t count, const TransmitPass& pass) {
  const bool rested = atRest();
  if (!rested) touched();
  if (!passIsFixedPoint(pass) || (!rested && modemInputs() != msrLines_)) return 0;
  const size_t sent = link_.txPutRun(bytes, count);
  if (sent > 0) tsr_ = bytes[sent - 1];
  return sent;
}

// ---- modem lines and line settings ------------------------------------------

uint8_t Uart::modemInputs() {
  uint8_t lines = 0;
  if (loopback()) {
    if (mcr_ & kMcrDtr) lines |= kMsrDsr;
    if (mcr_ & kMcrRts) lines |= kMsrCts;
    if (mcr_ & kMcrOut1) lines |= kMsrRi;
    if (mcr_ & kMcrOut2) lines |= kMsrDcd;
    return lines;
  }
  ModemLines m = link_.modemLines();
  if (m.cts) lines |= kMsrCts;
  if (m.dsr) lines |= kMsrDsr;
  if (m.ri) lines |= kMsrRi;
  if (m.dcd) lines |= kMsrDcd;
  return lines;
}

void Uart::refreshModemInputs() {
  uint8_t now = modemInputs();
  uint8_t changed = now ^ msrLines_;
  if (changed & kMsrCts) msrDeltas_ |= kMsrDeltaCts;
  if (changed & kMsrDsr) msrDeltas_ |= kMsrDeltaDsr;
  if (changed & kMsrDcd) msrDeltas_ |= kMsrDeltaDcd;
  if ((changed & kMsrRi) && !(now & kMsrRi)) msrDeltas_ |= kMsrTrailingRi;
  msrLines_ = now;
}

// Loopback disconnects the outputs from the line. The chip would show them
// inactive there, but to the link an inactive DTR is a hang-up, and a
// driver's short loopback self-test must not hang up the caller; the link
// keeps the lines it had and learns the state in force when loopback ends.
void Uart::pushModemControl() {
  if (loopback()) return;
  bool dtr = (mcr_ & kMcrDtr) != 0;
  bool rts = (mcr_ & kMcrRts) != 0;
  if (dtr == linkDtr_ && rts == linkRts_) return;
  linkDtr_ = dtr;
  linkRts_ = rts;
  link_.setModemControl(dtr, rts);
}

LineSettings Uart::lineSettings() const {
  LineSettings s;
  uint32_t divisor = static_cast<uint32_t>(dlm_) << 8 | dll_;
  s.baud = divisor ? kBaudClock / divisor : 0;
  s.dataBits = static_cast<uint8_t>(kFewestDataBits + (lcr_ & kLcrWordLengthMask));
  s.parity = parityLetter(lcr_);
  s.stopBits = (lcr_ & kLcrTwoStopBits) ? kTwoStopBits : kOneStopBit;
  return s;
}

void Uart::pushLineSettings() {
  LineSettings s = lineSettings();
  if (settingsSent_ && sameSettings(s, sentSettings_)) return;
  settingsSent_ = true;
  sentSettings_ = s;
  link_.setLineSettings(s);
}

// ---- service point ------------------------------------------------------------

void Uart::service() {
  refreshModemInputs();
  // A byte the line took here changes the line status the program may be
  // waiting on: it looks again before the idle wait sleeps.
  if (moveTransmitter()) machine_.noteInput();
  countRxTimeout(pullFromLink());
  updateIrq();
  // Only this thread changes the chip and the link, so what the check finds
  // holds until one of them wakes the chip.
  quiet_ = linkTellsChanges_ && nextServiceChangesNothing();
  if (quiet_) quietUntil(kQuietForever);
}

// Right after a service, when the next would do nothing: the transmitter
// holds no byte for the line; the character time-out is not counting; the
// modem inputs are as last seen (so no delta bit would be set; the line may
// have dropped while it took a byte). The receiver has just taken what it
// has room for, and the IRQ line follows from all these.
bool Uart::nextServiceChangesNothing() {
  if (tsrFull_ || !txEmpty()) return false;
  if (fifoWorks() && !rx_.empty() && !rxTimeout_) return false;
  return modemInputs() == msrLines_;
}

bool Uart::busy() const {
  bool canReceive = !loopback() && rx_.size() < bufferCapacity() && link_.rxAvailable();
  bool canSend = tsrFull_ && !loopback() && link_.txReady();
  bool timeoutDue = fifoWorks() && !rx_.empty() && !rxTimeout_;
  return canReceive || canSend || timeoutDue;
}

}  // namespace lx::pc
