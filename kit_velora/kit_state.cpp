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
  return upperCase(drop.terminalMode()) == "ANS";
}

std::string hostPath(const ShortStr& directory, const ShortStr& name) {
  return (directory + "\\" + name).str();
}

}  // namespace lx::velora
