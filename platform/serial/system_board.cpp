#include "platform/serial/system_board.h"

#include "platform/bios_data.h"

namespace lx::pc {

namespace {

constexpr uint8_t kSubmodelAt = 0x01;
constexpr uint8_t kSubmodelPs2Model30 = 0x00;
constexpr uint8_t kBiosRevision = 0x00;
constexpr uint16_t kConfigBytesAfterLength = 3 + kConfigFeatureCount;

struct BoardIdentity {
  uint8_t model;
  uint8_t submodel;
};

// The feature bytes tell what the machine has; of their list this one has
// only the second interrupt controller (no real-time clock, no keyboard
// intercept, no extended BIOS data area), whichever class it reports.
void writeConfigTable(Machine& m, BoardIdentity id) {
  auto at = [](uint16_t field) { return static_cast<uint16_t>(kBiosConfigTableOffset + field); };
  m.poke16(kBiosRomSegment, at(kConfigLength), kConfigBytesAfterLength);
  m.poke8(kBiosRomSegment, at(kConfigModel), id.model);
  m.poke8(kBiosRomSegment, at(kConfigSubmodel), id.submodel);
  m.poke8(kBiosRomSegment, at(kConfigRevision), kBiosRevision);
  for (uint16_t i = 0; i < kConfigFeatureCount; ++i) {
    m.poke8(kBiosRomSegment, at(static_cast<uint16_t>(kConfigFeature1 + i)), 0);
  }
  m.poke8(kBiosRomSegment, at(kConfigFeature1), kFeature1SecondPic);
}

void systemService(Regs& regs) {
  if (regs.ah() == kSystemGetConfiguration) {
    regs.es = kBiosRomSegment;
    regs.bx = kBiosConfigTableOffset;
    regs.setAh(0);
    regs.carry = false;
    return;
  }
  regs.setAh(kSystemUnsupported);
  regs.carry = true;
}

}  // namespace

void installSystemBoard(Machine& machine, bool ps2) {
  BoardIdentity id = ps2 ? BoardIdentity{kModelPs2Model30, kSubmodelPs2Model30}
                         : BoardIdentity{kModelAt, kSubmodelAt};
  machine.poke8(kBiosRomSegment, kBiosModelByteOffset, id.model);
  writeConfigTable(machine, id);
  machine.setService(kIntSystem, systemService);
}

}  // namespace lx::pc
