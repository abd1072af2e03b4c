// CPU register block passed to software-interrupt services (BIOS, FOSSIL).
#pragma once
#include <cstdint>

namespace lx::pc {

// Stores the registers as 16-bit words and works out the byte halves by shift and mask, so a write
// through either view shows in the other. A new block starts with zero registers and clear flags.
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
  bool carry = false;
  bool zero = false;  // ZF, for services that answer through it (INT 16h 01h)

  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(ax & 0xFF); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx & 0xFF); }
  uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
  uint8_t cl() const { return static_cast<uint8_t>(cx & 0xFF); }
  uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
  uint8_t dl() const { return static_cast<uint8_t>(dx & 0xFF); }
  // Clears the old high byte before merging, so AL survives: ax 1234h with v ABh gives AB34h.
  void setAh(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  // The mirror case keeps AH: ax 1234h with v ABh gives 12ABh.
  void setAl(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void setBh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
  void setBl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
  void setCh(uint8_t v) { cx = static_cast<uint16_t>((cx & 0x00FF) | (v << 8)); }
  void setCl(uint8_t v) { cx = static_cast<uint16_t>((cx & 0xFF00) | v); }
  void setDh(uint8_t v) { dx = static_cast<uint16_t>((dx & 0x00FF) | (v << 8)); }
  void setDl(uint8_t v) { dx = static_cast<uint16_t>((dx & 0xFF00) | v); }
};

}  // namespace lx::pc
