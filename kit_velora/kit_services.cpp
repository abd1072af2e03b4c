#include "kit_velora/kit_services.h"

namespace lx::velora {

void BasicServices::runEvent() {
  OnlineState& online = kit_.online();
  online.eventDoneTime = online.eventTime;
}

ShortStr languageFile(const KitState& kit, const ShortStr& name) {
  return kit.nodeConfig.languageDirectory(kit.drop.languageNumber()) + "\\" + name;
}

}  // namespace lx::velora
