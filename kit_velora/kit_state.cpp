#include "kit_velora/kit_state.h"

#include <algorithm>

#include "core/str_util.h"

namespace lx::velora {

void KitState::allocateOnline() {
  online_ = std::make_unique<OnlineState>();
}
void KitState::releaseOnline() {
  online_.reset();
}

ShortStr KitState::nodeText() const {
  return intToText(node, 0);
}

bool KitState::ansiMode() const {
  // Asked for every listed line, so compared where the record holds it
  // (length byte, then the characters) rather than through copies.
  constexpr std::string_view kAnsiMode = "ANS";
  constexpr size_t kCapacity = records::drop_record::kTerminalModeCapacity;
  const uint8_t* mode = drop.bytes() + records::drop_record::kTerminalMode;
  // A length byte past the field's capacity reads as the whole field.
  if (std::min<size_t>(mode[0], kCapacity) != kAnsiMode.size()) return false;
  for (size_t i = 0; i < kAnsiMode.size(); ++i) {
    if (toUpperAscii(static_cast<char>(mode[i + 1])) != kAnsiMode[i]) return false;
  }
  return true;
}

std::string hostPath(const ShortStr& directory, const ShortStr& name) {
  return (directory + "\\" + name).str();
}

}  // namespace lx::velora
