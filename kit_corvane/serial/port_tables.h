// Where each COM port lives: base address, IRQ and interrupt vector, index
// 0 = COM1. COM3 and COM4 have a standard and a PS/2 address set.
#pragma once
#include <array>
#include <cstdint>

namespace lx::corvane {

constexpr uint8_t kComPortCount = 8;
constexpr uint8_t kCom3Index = 2;
constexpr uint8_t kCom4Index = 3;

// com34Mode values.
constexpr uint8_t kCom34Ps2 = 0;       // PS/2 set always
constexpr uint8_t kCom34Standard = 1;  // standard set always
constexpr uint8_t kCom34Auto = 2;      // PS/2 set on a PS/2-class machine

constexpr uint8_t kMaxIrq = 15;  // the two interrupt controllers' lines

struct PortTables {
  PortTables();
  std::array<uint16_t, kComPortCount> comBase;
  std::array<uint8_t, kComPortCount> comIrq;
  std::array<uint8_t, kComPortCount> comVector;
  uint8_t com34Mode = kCom34Auto;

  // Writes the COM3/COM4 address set that com34Mode chooses into the
  // tables; other indexes are left alone.
  void applyCom34Mode(uint8_t comIndex);
};

// From the BIOS model byte and, when that allows it, the BIOS's system
// configuration table (INT 15h, AX = C000h).
bool isPs2Machine();

}  // namespace lx::corvane
