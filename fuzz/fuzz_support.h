// Shared by the fuzz targets: a property that fails stops the run with a
// crash, so libFuzzer keeps the input that broke it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lx::fuzz {

inline void mustHold(bool property) {
  if (!property) __builtin_trap();
}

inline std::string_view asText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace lx::fuzz
