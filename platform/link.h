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
  // DTR and RTS from the modem control register; DTR falling hangs up.
  virtual void setModemControl(bool dtr, bool rts) = 0;
  // Speed and framing from the divisor and line control (a tty follows them).
  virtual void setLineSettings(const LineSettings&) {}
  virtual std::string describe() const = 0;

 protected:
  // txPutRun asking for room and the lines at every byte.
  size_t txPutEach(const uint8_t* bytes, size_t count) {
    const ModemLines start = modemLines();
    size_t taken = 0;
    while (taken < count && txReady() && modemLines() == start) txPut(bytes[taken++]);
    return taken;
  }
};

}  // namespace lx::pc
