// A line that both the UART at its COM address and the resident FOSSIL
// driver serve. On a PC the FOSSIL owns the UART until a program programs
// the chip itself; likewise here the chip hears nothing from the line until
// the program first touches one of its registers. A program that talks only
// through INT 14h so loses no byte to a chip it never reads, and one that
// drives the UART loses none to the FOSSIL (which takes bytes only when
// called).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/link.h"
#include "platform/machine.h"

namespace lx::pc {

// The chip's view of the line. Until taken over it receives nothing, and
// its modem control and line settings (the power-on state) stay its own.
class ChipSideLink final : public Link {
 public:
  enum class Start : uint8_t { Waiting, TakenOver };
  ChipSideLink(Link& line, Start start) : line_(line), active_(start == Start::TakenOver) {}

  void takeOver() {
    if (active_) return;
    active_ = true;
    changedForWatcher();  // what was there to receive now is
  }
  bool takenOver() const { return active_; }

  bool rxAvailable() override { return active_ && line_.rxAvailable(); }
  RxItem rxTake() override { return line_.rxTake(); }
  bool txReady() override { return line_.txReady(); }
  void txPut(uint8_t byte) override { line_.txPut(byte); }
  size_t txPutRun(const uint8_t* bytes, size_t count) override {
    return line_.txPutRun(bytes, count);
  }
  void flush() override { line_.flush(); }
  bool txIdle() override { return line_.txIdle(); }
  ModemLines modemLines() override { return line_.modemLines(); }
  void setModemControl(bool dtr, bool rts) override {
    if (active_) line_.setModemControl(dtr, rts);
  }
  void setLineSettings(const LineSettings& settings) override {
    if (active_) line_.setLineSettings(settings);
  }
  std::string describe() const override { return line_.describe(); }
  // The chip hears of the line's changes from the line itself.
  bool tellsChanges() const override { return line_.tellsChanges(); }
  void watchChanges(IdleSource* watcher) override {
    Link::watchChanges(watcher);
    line_.watchChanges(watcher);
  }
  // The line itself is the idle source.
  void addPollFds(std::vector<pollfd>&) override {}
  void service() override {}

 private:
  Link& line_;
  bool active_;
};

// Stands on the chip's ports in its place and hands it the line at the
// first access.
class TakeOverPorts final : public PortDevice {
 public:
  TakeOverPorts(Machine& machine, PortDevice& chip, uint16_t base, uint16_t count,
                ChipSideLink& side);
  ~TakeOverPorts() override;
  TakeOverPorts(const TakeOverPorts&) = delete;
  TakeOverPorts& operator=(const TakeOverPorts&) = delete;

  uint8_t portRead(uint16_t offset) override;
  void portWrite(uint16_t offset, uint8_t value) override;
  size_t transmitRun(const uint8_t* bytes, size_t count, const TransmitPass& pass) override;

 private:
  Machine& machine_;
  PortDevice& chip_;
  ChipSideLink& side_;
};

}  // namespace lx::pc
