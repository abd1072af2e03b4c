// A host record held as its raw bytes, read and written by offset: numbers
// little-endian, reals as 64-bit IEEE doubles, strings as a length byte
// followed by n bytes. A length byte above n reads as n, so a broken record
// never reads past its field.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/short_str.h"

namespace lx::records {

template <size_t Size>
class RawRecord {
 public:
  static constexpr size_t kSize = Size;

  uint8_t* bytes() { return bytes_.data(); }
  const uint8_t* bytes() const { return bytes_.data(); }
  void clear() { bytes_.fill(0); }

  uint8_t u8(size_t offset) const { return bytes_[offset]; }
  void setU8(size_t offset, uint8_t v) { bytes_[offset] = v; }
  uint16_t u16(size_t offset) const {
    return static_cast<uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
  }
  void setU16(size_t offset, uint16_t v) {
    bytes_[offset] = static_cast<uint8_t>(v);
    bytes_[offset + 1] = static_cast<uint8_t>(v >> 8);
  }
  int16_t i16(size_t offset) const { return static_cast<int16_t>(u16(offset)); }
  void setI16(size_t offset, int16_t v) { setU16(offset, static_cast<uint16_t>(v)); }
  uint32_t u32(size_t offset) const {
    return static_cast<uint32_t>(u16(offset)) | (static_cast<uint32_t>(u16(offset + 2)) << 16);
  }
  void setU32(size_t offset, uint32_t v) {
    setU16(offset, static_cast<uint16_t>(v));
    setU16(offset + 2, static_cast<uint16_t>(v >> 16));
  }
  int32_t i32(size_t offset) const { return static_cast<int32_t>(u32(offset)); }
  void setI32(size_t offset, int32_t v) { setU32(offset, static_cast<uint32_t>(v)); }
  double real(size_t offset) const {
    double d;
    std::memcpy(&d, &bytes_[offset], sizeof d);
    return d;
  }
  void setReal(size_t offset, double d) { std::memcpy(&bytes_[offset], &d, sizeof d); }

  // string[capacity] at offset: length byte, then capacity bytes.
  ShortStr str(size_t offset, size_t capacity) const {
    size_t len = bytes_[offset] > capacity ? capacity : bytes_[offset];
    return ShortStr(std::string_view(reinterpret_cast<const char*>(&bytes_[offset + 1]), len));
  }
  void setStr(size_t offset, size_t capacity, const ShortStr& s) {
    size_t len = s.length() > capacity ? capacity : s.length();
    bytes_[offset] = static_cast<uint8_t>(len);
    std::memcpy(&bytes_[offset + 1], s.data(), len);
  }

 private:
  std::array<uint8_t, Size> bytes_{};
};

}  // namespace lx::records
