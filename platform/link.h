// What a serial chip sees of its far side. The far ends themselves (a TCP or
// telnet socket, an inherited descriptor, a pty, a real serial device or, in
// tests, memory) are in link/.
//
// The UART model pulls received bytes only when its receive buffer has room
// (nothing is dropped), and pushes transmitted bytes only while the link
// can take them (back-pressure holds the transmitter busy).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/machine.h"

namespace lx::pc {

// What arrives from the peer: a data byte, or a line condition.
struct RxItem {
  enum class Kind : uint8_t { Byte, Break, FramingError, ParityError };
  Kind kind = Kind::Byte;
  uint8_t byte = 0;
};

struct LineSettings {
  uint32_t baud = 0;     // 0: unknown (divisor 0)
  uint8_t dataBits = 8;  // 5..8
  char parity = 'N';     // N, O, E, M, S
  uint8_t stopBits = 1;  // 1 or 2
};

struct ModemLines {
  bool dcd = false, dsr = false, cts = false, ri = false;
  bool operator==(const ModemLines&) const = default;
};

// What a status read sees of a line, one bit each (Link::lineState).
struct LineState {
  static constexpr uint8_t kRxAvailable = 0x01;
  static constexpr uint8_t kTxReady = 0x02;
  static constexpr uint8_t kTxIdle = 0x04;
  static constexpr uint8_t kDcd = 0x08;
  static constexpr uint8_t kDsr = 0x10;
  static constexpr uint8_t kCts = 0x20;
  static constexpr uint8_t kRi = 0x40;
  static constexpr size_t kCombinations = 0x80;

  static constexpr LineState of(bool rxAvailable, bool txReady, bool txIdle, ModemLines lines) {
    return {static_cast<uint8_t>((rxAvailable ? kRxAvailable : 0) | (txReady ? kTxReady : 0) |
                                 (txIdle ? kTxIdle : 0) | (lines.dcd ? kDcd : 0) |
                                 (lines.dsr ? kDsr : 0) | (lines.cts ? kCts : 0) |
                                 (lines.ri ? kRi : 0))};
  }
  constexpr bool has(uint8_t bit) const { return (bits & bit) != 0; }

  uint8_t bits = 0;
};

class Link : public IdleSource {
 public:
  // Something to receive now?
  virtual bool rxAvailable() = 0;
  virtual RxItem rxTake() = 0;
  // Room for one more transmitted byte now?
  virtual bool txReady() = 0;
  virtual void txPut(uint8_t byte) = 0;
  // A run of bytes as txReady() and txPut() one at a time would take them,
  // stopping where the link has no room or its modem lines change; returns
  // how many it took. Links that can tell both cheaply override it.
  virtual size_t txPutRun(const uint8_t* bytes, size_t count) { return txPutEach(bytes, count); }
  // Hands batched output to the OS (idle points, exit).
  virtual void flush() = 0;
  // True when no transmitted byte is still held back by the link (all handed
  // to the OS, or dropped with the carrier).
  virtual bool txIdle() { return true; }
  // Carrier and the other inputs of the modem status register.
  virtual ModemLines modemLines() = 0;
  // rxAvailable(), txReady(), txIdle() and modemLines(), asked in that
  // order, in one call. Links that can answer them cheaply override it.
  virtual LineState lineState();
  // A byte offered to the line: txReady(), and when it says yes txPut(byte)
  // and then lineState(), in one call. The state is read only when the
  // byte was taken.
  struct Offer {
    bool taken = false;
    LineState after;
  };
  virtual Offer txOffer(uint8_t byte);
  // DTR and RTS from the modem control register; DTR falling hangs up.
  virtual void setModemControl(bool dtr, bool rts) = 0;
  // Speed and framing from the divisor and line control (a tty follows them).
  virtual void setLineSettings(const LineSettings&) {}
  virtual std::string describe() const = 0;

  // Whether the link wakes its watcher at every change of what the chip on
  // it reads (something to receive, the modem lines): then the chip may
  // stay quiet between changes instead of asking at every service point.
  // A link that cannot tell (a real device's lines change on their own)
  // says false.
  virtual bool tellsChanges() const { return false; }
  // The one source (the chip on the link) that changedForWatcher() wakes;
  // nullptr for none.
  virtual void watchChanges(IdleSource* watcher) { watcher_ = watcher; }

 protected:
  // lineState() and txOffer() of a link of type L, whose own calls they
  // make: a link that overrides them makes the calls without a virtual call.
  template <class L>
  static LineState lineStateOf(L& link) {
    const bool rx = link.rxAvailable();
    const bool ready = link.txReady();
    const bool idle = link.txIdle();
    return LineState::of(rx, ready, idle, link.modemLines());
  }
  template <class L>
  static Offer txOfferTo(L& link, uint8_t byte) {
    if (!link.txReady()) return {};
    link.txPut(byte);
    return {true, link.lineState()};
  }

  // Something the watcher reads of the link may have changed.
  void changedForWatcher() {
    if (watcher_) watcher_->wake();
  }

  // txPutRun asking for room and the lines at every byte.
  size_t txPutEach(const uint8_t* bytes, size_t count) {
    const ModemLines start = modemLines();
    size_t taken = 0;
    while (taken < count && txReady() && modemLines() == start) txPut(bytes[taken++]);
    return taken;
  }

 private:
  IdleSource* watcher_ = nullptr;
};

}  // namespace lx::pc
