// The far side of a serial chip: a TCP or telnet socket, an inherited
// descriptor, a pty, a real serial device or, in tests, memory.
//
// The UART model pulls received bytes only when its receive buffer has room
// (nothing is dropped), and pushes transmitted bytes only while the link
// can take them (back-pressure holds the transmitter busy).
#pragma once
#include <cstdint>
#include <deque>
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
  uint32_t baud = 0;      // 0: unknown (divisor 0)
  uint8_t dataBits = 8;   // 5..8
  char parity = 'N';      // N, O, E, M, S
  uint8_t stopBits = 1;   // 1 or 2
};

struct ModemLines {
  bool dcd = false, dsr = false, cts = false, ri = false;
};

class Link : public IdleSource {
 public:
  // Something to receive now?
  virtual bool rxAvailable() = 0;
  virtual RxItem rxTake() = 0;
  // Room for one more transmitted byte now?
  virtual bool txReady() = 0;
  virtual void txPut(uint8_t byte) = 0;
  // Hands batched output to the OS (idle points, exit).
  virtual void flush() = 0;
  // True when no transmitted byte is still held back by the link (all handed
  // to the OS, or dropped with the carrier).
  virtual bool txIdle() { return true; }
  // Carrier and the other inputs of the modem status register.
  virtual ModemLines modemLines() = 0;
  // DTR and RTS from the modem control register; DTR falling hangs up.
  virtual void setModemControl(bool dtr, bool rts) = 0;
  // Speed and framing from the divisor and line control (a tty follows them).
  virtual void setLineSettings(const LineSettings&) {}
  virtual std::string describe() const = 0;
};

// An in-memory link for tests: the test plays the peer.
class MemoryLink final : public Link {
 public:
  std::deque<RxItem> toChip;       // bytes the peer has sent
  std::string fromChip;            // bytes the chip has sent
  size_t txCapacity = SIZE_MAX;    // how many more bytes the peer takes
  ModemLines lines{true, true, true, false};
  bool dtr = false, rts = false;
  int hangUps = 0;
  LineSettings settings;

  void send(const std::string& bytes) {
    for (unsigned char c : bytes) toChip.push_back({RxItem::Kind::Byte, c});
  }
  bool rxAvailable() override { return !toChip.empty(); }
  RxItem rxTake() override {
    RxItem item = toChip.front();
    toChip.pop_front();
    return item;
  }
  bool txReady() override { return txCapacity > 0; }
  void txPut(uint8_t byte) override {
    fromChip.push_back(static_cast<char>(byte));
    if (txCapacity != SIZE_MAX) --txCapacity;
  }
  void flush() override {}
  ModemLines modemLines() override { return lines; }
  void setModemControl(bool newDtr, bool newRts) override {
    if (dtr && !newDtr) ++hangUps;
    dtr = newDtr;
    rts = newRts;
  }
  void setLineSettings(const LineSettings& s) override { settings = s; }
  std::string describe() const override { return "memory"; }
  void addPollFds(std::vector<pollfd>&) override {}
  void service() override {}
};

}  // namespace lx::pc
