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

#include "platform/link.h"
#include "platform/machine.h"
#include "platform/regs.h"

namespace lx::pc {

namespace fossil {
// Functions (AH).
constexpr uint8_t kSetLine = 0x00;
constexpr uint8_t kTransmit = 0x01;
constexpr uint8_t kReceive = 0x02;
constexpr uint8_t kStatus = 0x03;
constexpr uint8_t kInitialise = 0x04;
constexpr uint8_t kSetDtr = 0x06;
constexpr uint8_t kFlushOutput = 0x08;
constexpr uint8_t kPeek = 0x0C;

constexpr uint16_t kSignature = 0x1954;
constexpr uint8_t kRevision = 5;
constexpr uint8_t kHighestFunction = kPeek;
constexpr uint16_t kNothingWaiting = 0xFFFF;
constexpr int kPortCount = 8;

// AH status bits.
constexpr uint8_t kLineDataReady = 0x01;
constexpr uint8_t kLineThre = 0x20;
constexpr uint8_t kLineTsre = 0x40;
constexpr uint8_t kLineTimeout = 0x80;
// AL status bits.
constexpr uint8_t kModemCts = 0x10;
constexpr uint8_t kModemDsr = 0x20;
constexpr uint8_t kModemRi = 0x40;
constexpr uint8_t kModemDcd = 0x80;
constexpr uint8_t kModemAlwaysSet = 0x08;

// Function 00h parameter byte (AL).
constexpr uint8_t kParamSpeedShift = 5;
constexpr uint8_t kParamSpeedMask = 0xE0;
constexpr uint8_t kParamParityMask = 0x18;
constexpr uint8_t kParamParityOdd = 0x08;
constexpr uint8_t kParamParityEven = 0x18;
constexpr uint8_t kParamTwoStopBits = 0x04;
constexpr uint8_t kParamDataBitsMask = 0x03;
constexpr uint8_t kFewestDataBits = 5;

// Function 06h argument (AL).
constexpr uint8_t kDtrLower = 0;
constexpr uint8_t kDtrRaise = 1;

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
  // Makes INT 14h answer.
  void install();
  // One INT 14h call.
  void call(Regs& regs);

 private:
  struct Port {
    Link* line = nullptr;
    std::optional<RxItem> lookahead;  // taken from the line by a peek
  };

  Port* portFor(uint16_t dx);
  uint16_t status(Port* port);
  bool dataWaiting(Port& port);
  void setLine(Port* port, Regs& regs);
  void transmit(Port* port, Regs& regs);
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
