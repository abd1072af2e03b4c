#include "kit_velora/kit_state.h"

#include "core/str_util.h"

namespace lx::velora {

OnlineState& KitState::online() {
  if (!online_) allocateOnline();
  return *online_;
}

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
  // Asked for every colour code, so compared in place rather than through
  // an upper-cased copy.
  constexpr std::string_view kAnsiMode = "ANS";
  const ShortStr mode = drop.terminalMode();
  if (mode.length() != kAnsiMode.size()) return false;
  for (size_t i = 0; i < kAnsiMode.size(); ++i) {
    if (toUpperAscii(mode.at(i + 1)) != kAnsiMode[i]) return false;
  }
  return true;
}

std::string hostPath(const ShortStr& directory, const ShortStr& name) {
  return (directory + "\\" + name).str();
}

}  // namespace lx::velora
