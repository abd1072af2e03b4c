/*
 * Keeps, with the current machine, what the node is doing and when its last key came.
 */
#include "core/node_activity.h"

#include <memory>

#include "platform/clock.h"
#include "platform/machine.h"

namespace lx {

namespace {
constexpr int64_t kMsPerSecond = 1000;
}  // namespace

std::string_view activityName(DoorActivity activity) {
  switch (activity) {
    case DoorActivity::Listing:
      return "listing";
    case DoorActivity::Prompt:
      return "prompt";
    case DoorActivity::Chat:
      return "chat";
    case DoorActivity::KitPrompt:
      return "kit prompt";
  }
  return "listing";
}

void NodeActivity::noteKey() {
  lastKeyMs_ = pc::machine().clock().nowMs();
}

int32_t NodeActivity::idleSeconds() const {
  const int64_t now = pc::machine().clock().nowMs();
  // -1 means no key has been noted yet, as opposed to 0 seconds idle. After that part seconds are
  // dropped: 2500 ms gives 2.
  if (lastKeyMs_ < 0) return -1;
  return static_cast<int32_t>((now - lastKeyMs_) / kMsPerSecond);
}

NodeActivity& nodeActivity() {
  pc::Machine& m = pc::machine();
  // The first call on a machine adds the component and later calls find it, so they share one
  // state.
  if (NodeActivity* activity = m.findComponent<NodeActivity>()) return *activity;
  return m.addComponent(std::make_unique<NodeActivity>());
}

}  // namespace lx
