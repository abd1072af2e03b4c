/*
 * Fills the address, IRQ and vector tables with the standard ports, then lets COM3 and COM4 be
 * switched between standard and PS/2 settings. In automatic mode the choice rests on what the BIOS
 * says about the machine. The three tables share one index and are always written together, so an
 * entry never mixes two settings.
 */
#include "kit_corvane/serial/port_tables.h"

#include "platform/bios_data.h"
#include "platform/machine.h"
#include "platform/regs.h"
#include "platform/serial/system_board.h"
#include "platform/serial/uart_regs.h"

namespace lx::corvane {

namespace {

struct PortAddress {
  uint16_t base;
  uint8_t irq;
  uint8_t vector;
};

// Holds only for IRQs 0 to 7; those of the second controller have a separate vector base.
constexpr uint8_t masterVector(int irq) {
  return static_cast<uint8_t>(pc::kMasterVectorBase + irq);
}

constexpr PortAddress standardAddress(uint8_t comIndex) {
  const auto& a = pc::uart::kStandardComPorts[comIndex];
  return {a.base, static_cast<uint8_t>(a.irq), masterVector(a.irq)};
}

constexpr int kPs2ComIrq = 3;
constexpr PortAddress kPs2Com3{0x3220, kPs2ComIrq, masterVector(kPs2ComIrq)};
constexpr PortAddress kPs2Com4{0x3228, kPs2ComIrq, masterVector(kPs2ComIrq)};

// INT 15h AX = C000h: the system configuration table.
constexpr uint16_t kGetConfiguration = pc::kSystemGetConfiguration << 8;
constexpr uint8_t kSubmodelReserved = 0x80;
constexpr uint8_t kLastAtSubmodel = 3;

}  // namespace

PortTables::PortTables() {
  for (uint8_t i = 0; i < kComPortCount; ++i) {
    PortAddress a = standardAddress(i);
    comBase[i] = a.base;
    comIrq[i] = a.irq;
    comVector[i] = a.vector;
  }
}

void PortTables::applyCom34Mode(uint8_t comIndex) {
  if (comIndex != kCom3Index && comIndex != kCom4Index) return;
  // The BIOS is asked only in automatic mode. A mode that is neither PS/2 nor automatic gives the
  // standard address, which also undoes an earlier PS/2 setting.
  bool ps2 = com34Mode == kCom34Ps2 || (com34Mode == kCom34Auto && isPs2Machine());
  PortAddress a = !ps2 ? standardAddress(comIndex) : comIndex == kCom3Index ? kPs2Com3 : kPs2Com4;
  comBase[comIndex] = a.base;
  comIrq[comIndex] = a.irq;
  comVector[comIndex] = a.vector;
}

bool isPs2Machine() {
  pc::Machine& m = pc::machine();
  // A model byte above the AT's settles the answer without calling the BIOS.
  if (m.peek8(pc::kBiosRomSegment, pc::kBiosModelByteOffset) > pc::kModelAt) return false;
  pc::Regs regs;
  regs.ax = kGetConfiguration;
  m.int86(pc::kIntSystem, regs);
  // Carry means the BIOS refused the call, and a null ES:BX leaves no table to read.
  if (regs.carry || (regs.es == 0 && regs.bx == 0)) return false;
  uint8_t model = m.peek8(regs.es, static_cast<uint16_t>(regs.bx + pc::kConfigModel));
  uint8_t submodel = m.peek8(regs.es, static_cast<uint16_t>(regs.bx + pc::kConfigSubmodel));
  if (submodel & kSubmodelReserved) return false;
  // A model byte below the AT's is enough alone. The AT's own byte needs a submodel above 3: 4
  // passes, 3 does not, and 84h was already turned away by its reserved bit.
  return model < pc::kModelAt || (model == pc::kModelAt && submodel > kLastAtSubmodel);
}

}  // namespace lx::corvane
