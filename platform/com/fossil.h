// The FOSSIL serial driver, resident in the machine on INT 14h, serving the
// LX_COM<n> lines as FOSSIL ports n-1 (DX) directly, without a UART between.
//
// Functions (AH): 00h set line (AL parameters; returns the status in AX),
// 01h transmit with wait (AL byte; status in AX), 02h receive with wait (AL
// byte, AH 0), 03h status, 04h initialise (AX 1954h, BH revision, BL highest
// function; raises DTR), 06h DTR (AL 1 raise, 0 lower: hangs up), 08h wait
// until all output is sent, 0Ch peek (AX next byte, FFFFh when none; the
// byte stays). Other functions change nothing.
//
// Status: AH is line status (bit 0 data ready, 5 room to transmit, 6 all
// sent, 7 time-out), AL modem status (bit 7 DCD, 6 RI, 5 DSR, 4 CTS, and
// bit 3 always set, as FOSSIL drivers report it).
//
// Waiting functions sleep in the machine's idle wait. Where a wait could
// never end because the caller is gone, it ends: receive with wait then
// returns AH 80h (time-out), as the BIOS service does; output to a dropped
// line is discarded.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "platform/com/fossil_calls.h"
#include "platform/link.h"
#include "platform/machine.h"
#include "platform/regs.h"

namespace lx::pc {

namespace fossil {
// What this driver reports at initialise (BH, BL).
constexpr uint8_t kRevision = 5;
constexpr uint8_t kHighestFunction = kPeek;

// The line a function 00h parameter byte asks for. Speed code 000 stands
// for "19200 or faster", for which the caller has no code of its own: it
// decodes as speed 0, which leaves the line at the speed it runs at (a
// FOSSIL port "locked" at its real speed).
LineSettings decodeLineParameters(uint8_t parameters);
}  // namespace fossil

class Fossil {
 public:
  explicit Fossil(Machine& machine);
  ~Fossil();
  Fossil(const Fossil&) = delete;
  Fossil& operator=(const Fossil&) = delete;

  // Serves `line` as FOSSIL port `port` (0 = COM1). DTR is up: the BBS
  // left the caller connected.
  void addPort(uint16_t port, Link& line);
  // Makes INT 14h answer, runs of calls (Machine::int86Each) included.
  void install();
  // One INT 14h call.
  void call(Regs& regs);
  // A run of INT 14h calls: transmit runs are made here, each byte's call
  // as call() would make it; others are left to the machine.
  size_t callEach(ServiceRun& run, Regs& regs, const uint8_t* bytes, size_t count);

 private:
  struct Port {
    Link* line = nullptr;
    std::optional<RxItem> lookahead;  // taken from the line by a peek
  };

  Port* portFor(uint16_t dx);
  // Every function but transmit.
  void callOther(Port* port, Regs& regs);
  uint16_t status(Port* port);
  // The status word of a port whose line is in `state`.
  static uint16_t statusIn(const Port& port, LineState state);
  bool dataWaiting(Port& port);
  void setLine(Port* port, Regs& regs);
  // After the line had no room for a byte: waits for room while the caller
  // is there.
  bool roomComes(Link& line);
  void transmit(Port* port, Regs& regs);
  // Transmit, once the line had no room for the byte.
  void transmitWithWait(Port* port, Regs& regs);
  void receive(Port* port, Regs& regs);
  void initialise(Port* port, Regs& regs);
  void setDtr(Port* port, uint8_t argument);
  void flushOutput(Port* port);
  void peek(Port* port, Regs& regs);

  Machine& machine_;
  std::array<Port, fossil::kPortCount> ports_;
  bool installed_ = false;
};

}  // namespace lx::pc
