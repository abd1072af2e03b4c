// A UART of the 8250 family on the I/O port bus, register-exact, with a
// link as its far side.
//
// The chip types differ as the parts do: the 8250B has no scratch register
// (it reads FFh); the 16450 has one and no FIFO; the 16550 accepts the FIFO
// enable and reports it in IIR bits 7..6 as 10b, but its FIFO does not work
// (one byte each way, as a 16450); the 16550A has working 16-byte FIFOs,
// trigger levels 1/4/8/14 and the character time-out (IIR 0Ch).
//
// Time: the link carries bytes as fast as the peer takes them, so nothing
// here runs at the bit rate. Received bytes arrive at service points (the
// machine's service calls and idle waits), as many as the receive buffer has
// room for, so the model never drops one; only inject() can overrun. A
// transmitted byte goes to the link during the THR write when the link can
// take it; otherwise it waits in the shift register and the holding
// register, and THRE stays clear until the link takes it (back-pressure).
// The character time-out of the 16550A counts service points: data below the
// trigger level that saw no new byte for kRxTimeoutServices service points
// raises it.
//
// The link is an idle source of its own; whoever makes it adds it to the
// machine. The Uart adds itself. Over a link that tells its changes, the
// chip is served only while a service point could change it: after a
// register access, while it holds a byte for the line or counts towards the
// character time-out, and when the link has something new to offer.
// Otherwise a chip nobody touches (one the FOSSIL serves the line of) would
// cost a full pass at every service point.
#pragma once
#include <cstdint>

#include "platform/link.h"
#include "platform/machine.h"
#include "platform/serial/chip_fifo.h"
#include "platform/serial/uart_regs.h"

namespace lx::pc {

enum class UartType { Uart8250B, Uart16450, Uart16550, Uart16550A };

class Uart final : public PortDevice, public IdleSource {
 public:
  static constexpr int kRxTimeoutServices = 1;

  Uart(Machine& machine, UartType type, uint16_t base, int irq, Link& link);
  ~Uart() override;
  Uart(const Uart&) = delete;
  Uart& operator=(const Uart&) = delete;

  // Register access by offset from the base (uart::kRbr ... uart::kScr).
  uint8_t read(uint16_t offset);
  void write(uint16_t offset, uint8_t value);
  // Power-on state: IER 0, IIR 01h, LCR 0, MCR 0, LSR 60h, MSR the link's
  // lines with no delta bits, scratch 0, divisor 0, FIFOs off and empty.
  // The link hears of DTR and RTS only when they differ from what it was
  // last told (at first: both low), so building the chip hangs up no one.
  void reset();

  // Test hook: item arrives off the line now, whatever the link holds; into
  // a full receive buffer it is an overrun.
  void inject(const RxItem& item);

  UartType type() const { return type_; }
  uint16_t base() const { return base_; }
  int irq() const { return irq_; }
  bool irqLine() const { return irqLine_; }

  uint8_t portRead(uint16_t offset) override { return read(offset); }
  void portWrite(uint16_t offset, uint8_t value) override { write(offset, value); }
  size_t transmitRun(const uint8_t* bytes, size_t count, const TransmitPass& pass) override;

  void addPollFds(std::vector<pollfd>&) override {}
  void service() override;
  bool busy() const override;

 private:
  struct RxEntry {
    uint8_t byte = 0;
    uint8_t errors = 0;  // the LSR error bits that came with it
  };

  bool dlab() const { return (lcr_ & uart::kLcrDlab) != 0; }
  bool loopback() const { return (mcr_ & uart::kMcrLoopback) != 0; }
  bool fifoWorks() const;
  size_t bufferCapacity() const;
  bool txEmpty() const { return tx_.empty(); }

  uint8_t readRbr();
  uint8_t readIir();
  uint8_t readLsr();
  uint8_t readMsr();
  void writeThr(uint8_t value);
  void writeIer(uint8_t value);
  void writeFcr(uint8_t value);
  void writeLcr(uint8_t value);
  void writeMcr(uint8_t value);

  // A register access, an injected byte or a reset: the next service
  // point serves the chip.
  void touched() {
    if (!quiet_) return;  // served at the next point anyway
    quiet_ = false;
    wake();
  }
  bool nextServiceChangesNothing();
  // No register access, injected byte, reset or wake from the link since a
  // service found that the next would change nothing: the modem inputs are
  // still those it saw, and an access that changes no register keeps it so.
  bool atRest() const { return quiet_ && quietUntilNs() == kQuietForever; }
  uint8_t identification() const;
  bool passIsFixedPoint(const TransmitPass& pass);
  bool polledPassIsFixedPoint(const TransmitPass& pass) const;
  bool interruptPassIsFixedPoint(const TransmitPass& pass) const;
  uint8_t fifoIdBits() const;
  bool rxDataReached() const;

  void receive(RxEntry entry);
  bool pullFromLink();
  void countRxTimeout(bool received);
  void clearRx();
  void clearTx();
  // True when a byte left the shift register.
  bool moveTransmitter();
  bool shiftOut();
  void refreshModemInputs();
  uint8_t modemInputs();
  void pushModemControl();
  void pushLineSettings();
  LineSettings lineSettings() const;
  void updateIrq();

  Machine& machine_;
  Link& link_;
  const UartType type_;
  const uint16_t base_;
  const int irq_;
  const bool linkTellsChanges_;
  bool quiet_ = false;  // the last service found nothing left to do

  uint8_t ier_ = 0;
  uint8_t lcr_ = 0;
  uint8_t mcr_ = 0;
  uint8_t scr_ = 0;
  uint8_t dll_ = 0;
  uint8_t dlm_ = 0;
  bool fifoEnabled_ = false;
  size_t rxTrigger_ = 1;

  ChipFifo<RxEntry, uart::kFifoSize> rx_;
  ChipFifo<uint8_t, uart::kFifoSize> tx_;
  uint8_t lastRx_ = 0;
  uint8_t tsr_ = 0;
  bool tsrFull_ = false;

  uint8_t lineErrors_ = 0;  // OE, PE, FE, BI until an LSR read
  bool fifoError_ = false;
  uint8_t msrLines_ = 0;
  uint8_t msrDeltas_ = 0;
  bool thrInterrupt_ = false;
  bool rxTimeout_ = false;
  int rxQuietServices_ = 0;
  bool irqLine_ = false;

  // What the link was last told; it is told only of changes.
  bool linkDtr_ = false;
  bool linkRts_ = false;
  bool settingsSent_ = false;
  LineSettings sentSettings_;
};

}  // namespace lx::pc
