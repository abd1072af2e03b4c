#include "platform/com/chip_side.h"

namespace lx::pc {

TakeOverPorts::TakeOverPorts(Machine& machine, PortDevice& chip, uint16_t base, uint16_t count,
                             ChipSideLink& side)
    : machine_(machine), chip_(chip), side_(side) {
  machine_.detachPorts(&chip_);
  machine_.attachPorts(base, count, this);
}

TakeOverPorts::~TakeOverPorts() {
  machine_.detachPorts(this);
}

uint8_t TakeOverPorts::portRead(uint16_t offset) {
  side_.takeOver();
  return chip_.portRead(offset);
}

void TakeOverPorts::portWrite(uint16_t offset, uint8_t value) {
  side_.takeOver();
  chip_.portWrite(offset, value);
}

size_t TakeOverPorts::transmitRun(const uint8_t* bytes, size_t count, const TransmitPass& pass) {
  // A run is a series of accesses: the first takes the line over as any does.
  side_.takeOver();
  return chip_.transmitRun(bytes, count, pass);
}

}  // namespace lx::pc
