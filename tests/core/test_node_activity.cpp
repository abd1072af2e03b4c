/*
 * Checks that a machine's activity record nests: a scope sets the current activity, and its end
 * brings back the one before it. Idle time is counted in whole seconds from the last noted key, on
 * a manual clock the test moves itself. Both tests install a machine first, since nodeActivity()
 * belongs to the current one, and set the current machine back to nullptr at the end.
 */
#include <gtest/gtest.h>

#include "core/node_activity.h"
#include "support/test_machine.h"

namespace lx {
namespace {

TEST(NodeActivity, InnermostMarkCountsAndTheOneBeforeComesBack) {
  auto machine = test_support::currentMachineAt(0);
  NodeActivity& activity = nodeActivity();
  EXPECT_EQ(&activity, &nodeActivity());  // one per machine
  EXPECT_EQ(activityName(activity.current()), "listing");
  {
    NodeActivity::Scope prompt(activity, DoorActivity::Prompt);
    EXPECT_EQ(activityName(activity.current()), "prompt");
    {
      NodeActivity::Scope chat(activity, DoorActivity::Chat);
      EXPECT_EQ(activityName(activity.current()), "chat");
    }
    EXPECT_EQ(activityName(activity.current()), "prompt");
    NodeActivity::Scope pause(activity, DoorActivity::KitPrompt);
    EXPECT_EQ(activityName(activity.current()), "kit prompt");
  }
  EXPECT_EQ(activity.current(), DoorActivity::Listing);
  pc::setCurrentMachine(nullptr);
}

TEST(NodeActivity, IdleSecondsFollowTheMachinesClock) {
  pc::ManualClock* clock = nullptr;
  auto machine = test_support::currentMachineAt(5000, clock);
  NodeActivity& activity = nodeActivity();
  EXPECT_EQ(activity.idleSeconds(), -1);  // no key yet
  activity.noteKey();
  // 2999 ms still counts as 2 seconds and one more ms makes 3, so the part second is cut, not
  // rounded.
  clock->advanceMs(2999);
  EXPECT_EQ(activity.idleSeconds(), 2);
  clock->advanceMs(1);
  EXPECT_EQ(activity.idleSeconds(), 3);
  activity.noteKey();
  EXPECT_EQ(activity.idleSeconds(), 0);
  pc::setCurrentMachine(nullptr);
}

}  // namespace
}  // namespace lx
