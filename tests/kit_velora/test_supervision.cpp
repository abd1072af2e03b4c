// The supervision of a call while the kit waits: time left with its one
// warning and the time-up close, the carrier, the minute tick with timed
// events, and the incoming-call alarm in local mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/str_util.h"
#include "kit_velora/online_supervision.h"
#include "platform/bios_data.h"
#include "supervision_fixture.h"

namespace lx::velora {
namespace {

using testing::InputRig;
using testing::Line;

constexpr int64_t kMinuteMs = 60 * 1000;
// The exact bytes the caller gets with the warning. The tests compare all output since the last
// read, so a repeated warning or stray text fails them too.
const std::string kWarning = "\n\rText 200\n\r ";

struct WarningCase {
  int32_t secondsLeft;
  bool warned;
};

class TimeWarning : public ::testing::TestWithParam<WarningCase> {};

// No time passes between the start and the check, so the seconds left must come back unchanged and
// the threshold alone decides about the warning.
TEST_P(TimeWarning, ComesBelowThreeMinutes) {
  InputRig rig;
  rig.kit.online().startSecondsLeft = GetParam().secondsLeft;
  rig.input.supervision().timeCheck();
  EXPECT_EQ(rig.kit.drop.secondsLeft(), GetParam().secondsLeft);
  EXPECT_EQ(rig.kit.online().timeWarned, GetParam().warned);
  EXPECT_EQ(rig.received(), GetParam().warned ? kWarning : "");
}

// The edge lies between 180, which stays silent, and 179, which warns. One second left still gives
// the warning and not the time-up close.
INSTANTIATE_TEST_SUITE_P(Table, TimeWarning,
                         ::testing::Values(WarningCase{3600, false}, WarningCase{180, false},
                                           WarningCase{179, true}, WarningCase{1, true}));

TEST(Supervision, WarningIsNotRepeated) {
  InputRig rig;
  rig.kit.online().startSecondsLeft = 179;
  rig.input.supervision().timeCheck();
  EXPECT_EQ(rig.received(), kWarning);
  // 179 less one minute is 119, which is still below the threshold. The second check must
  // therefore stay silent because of the earlier warning, not because of the time.
  rig.machine.clock().advanceMs(kMinuteMs);
  rig.input.supervision().timeCheck();
  EXPECT_EQ(rig.kit.drop.secondsLeft(), 119);
  EXPECT_EQ(rig.received(), "");
}

TEST(Supervision, SecondsLeftCountWholeMinutesFromTheRecordedTime) {
  InputRig rig;
  rig.kit.online().startSecondsLeft = 3600;
  // Two minutes and 59 seconds have gone, but only the two full minutes are taken off: 3600 - 120
  // = 3480.
  rig.machine.clock().advanceMs(2 * kMinuteMs + 59 * 1000);
  rig.input.supervision().timeCheck();
  EXPECT_EQ(rig.kit.drop.secondsLeft(), 3600 - 2 * 60);
}

TEST(Supervision, ANewRecordedTimeCountsAtOnceWithinTheSameSecond) {
  InputRig rig;
  rig.kit.online().startSecondsLeft = 3600;
  rig.machine.clock().advanceMs(5 * kMinuteMs);
  rig.input.supervision().timeCheck();
  EXPECT_EQ(rig.kit.drop.secondsLeft(), 3600 - 5 * 60);
  // The start time becomes the present second while the clock stands still. The next check must
  // see the new record although no second has passed since the last check, so nothing is taken off
  // and 3600 returns.
  rig.kit.drop.setStr(records::drop_record::kSecondsLeftSince,
                      records::drop_record::kSecondsLeftSinceCapacity, lx::timeHms().str());
  rig.input.supervision().timeCheck();
  EXPECT_EQ(rig.kit.drop.secondsLeft(), 3600);
}

TEST(Supervision, TimeUsedUpShowsNoTimeAndHangsUp) {
  InputRig rig;
  rig.kit.online().startSecondsLeft = 60;
  rig.input.supervision().timeCheck();
  // Sixty seconds lie below the warning threshold, so the first check warns. Reading the output
  // here discards that text and leaves just the hang-up bytes for the comparison below.
  rig.received();
  rig.machine.clock().advanceMs(kMinuteMs);
  // With no seconds left the check ends the program instead of returning, so it runs inside
  // exitCodeOf, which hands back the exit code.
  EXPECT_EQ(rig.exitCodeOf([&] { rig.input.supervision().timeCheck(); }), 0);
  EXPECT_EQ(rig.services.calls,
            std::vector<std::string>{"showFileRaw " + std::string(testing::kLanguageDirectory) +
                                     "\\NOTIME"});
  EXPECT_NE(rig.screen().find("\xFE Usertime expired"), std::string::npos) << rig.screen();
  EXPECT_EQ(rig.received(), std::string(testing::kModemHangUp) + "\r\r");
  EXPECT_GE(rig.machine.link().hangUps, 1);
}

TEST(Supervision, TimeRunsOutDuringAKeyWait) {
  InputRig rig;
  rig.kit.online().startSecondsLeft = 240;
  testing::ClockRunner runner(rig.machine.machine(), rig.machine.clock());
  runner.stepMs = 50;
  int64_t start = rig.nowMs();
  // The test makes no timeCheck call itself: the wait for a key has to run the supervision, or the
  // time could not run out here.
  EXPECT_EQ(rig.exitCodeOf([&] { rig.input.readLine(255); }), 0);
  // Four minutes, and the second the driver's hang-up waits.
  EXPECT_NEAR((rig.nowMs() - start) / 1000.0, 240 + 1, 0.5);
  EXPECT_NE(rig.screen().find("\xFE Usertime expired"), std::string::npos) << rig.screen();
}

TEST(Supervision, LostCarrierIsRecordedAndHangsUp) {
  InputRig rig;
  rig.machine.link().lines.dcd = false;
  EXPECT_EQ(rig.exitCodeOf([&] { rig.input.pollKey(); }), 0);
  EXPECT_TRUE(rig.kit.drop.carrierLost());
  EXPECT_NE(rig.screen().find("\xFE Lost carrier"), std::string::npos) << rig.screen();
  // The hang-up runs although the line is already gone.
  EXPECT_EQ(rig.received(), std::string(testing::kModemHangUp) + "\r\r");
  EXPECT_GE(rig.machine.link().hangUps, 1);
}

TEST(Supervision, CarrierIsNotLookedAtInLocalMode) {
  InputRig rig;
  rig.kit.drop.setLocalMode(true);
  rig.machine.link().lines.dcd = false;
  // The result tells whether a key is waiting: false here and true after the key press, with the
  // carrier down both times.
  EXPECT_FALSE(rig.input.supervision().supervisionCheck());
  rig.pressKeys("x");
  EXPECT_TRUE(rig.input.supervision().supervisionCheck());
  EXPECT_FALSE(rig.kit.drop.carrierLost());
}

class EventTick : public ::testing::Test {
 protected:
  // The test clock starts at 12:00:00, so the event is one minute away. Minute 0 counts as checked
  // already, and a first check finds no new minute.
  EventTick() {
    rig.kit.online().eventTime = "12:01";
    rig.kit.online().lastCheckedMinute = 0;
  }
  InputRig rig;
};

TEST_F(EventTick, RunsTheEventWhenItsMinuteComes) {
  rig.input.supervision().supervisionCheck();
  EXPECT_TRUE(rig.services.calls.empty());
  rig.machine.clock().advanceMs(kMinuteMs);
  rig.input.supervision().supervisionCheck();
  EXPECT_EQ(rig.services.calls, (std::vector<std::string>{"runEvent", "readEvents"}));
  EXPECT_EQ(rig.kit.online().lastCheckedMinute, 1);
  // Not again in the same minute, nor when the minute comes back.
  rig.input.supervision().supervisionCheck();
  // Putting the mark back makes 12:01 look unchecked while the clock still stands there. The call
  // count must stay at two, so the minute mark alone is not what holds the event back.
  rig.kit.online().lastCheckedMinute = 0;
  rig.input.supervision().supervisionCheck();
  EXPECT_EQ(rig.services.calls.size(), 2u);
}

// The checks of a poll share the second it read. A timed event takes time
// of its own, so after one has run the time is read again, and only then.
TEST_F(EventTick, TheTimeIsReadAgainAfterAnEventOnly) {
  constexpr int64_t kEventMs = 3 * kMinuteMs;
  constexpr int64_t kHalfMinuteMs = kMinuteMs / 2;
  rig.services.duringEvent = [&] { rig.machine.clock().advanceMs(kEventMs); };
  pc::DosTime now = clockSecond();
  rig.machine.clock().advanceMs(kHalfMinuteMs);
  // The clock reads 12:00:30, but no event runs, so now must keep the second 0 it was read with.
  rig.input.supervision().supervisionCheck(now);
  EXPECT_TRUE(rig.services.calls.empty());
  EXPECT_EQ(now.second, 0);

  rig.machine.clock().advanceMs(kHalfMinuteMs);
  now = clockSecond();
  rig.input.supervision().supervisionCheck(now);
  ASSERT_EQ(rig.services.calls.front(), "runEvent");
  // The event starts at 12:01 and takes three minutes, so the time written back through now is
  // 12:04.
  EXPECT_EQ(now.minute, 4);
  EXPECT_EQ(now.hour, 12);
}

TEST_F(EventTick, ForcedLogoffShowsTheFileAndHangsUp) {
  rig.services.eventEndsCall = true;
  rig.machine.clock().advanceMs(kMinuteMs);
  EXPECT_EQ(rig.exitCodeOf([&] { rig.input.supervision().supervisionCheck(); }), 0);
  EXPECT_EQ(rig.services.calls.back(),
            "showFile " + std::string(testing::kLanguageDirectory) + "\\LOGOFF");
  EXPECT_NE(rig.screen().find("\xFE Forced logoff"), std::string::npos) << rig.screen();
  EXPECT_GE(rig.machine.link().hangUps, 1);
}

// Each pass of the alarm rings the bell once (the tone starting); the bell
// notes the border and the keyboard lights as they are then.
class CallAlarm : public ::testing::Test {
 protected:
  CallAlarm() {
    rig.kit.drop.setLocalMode(true);
    rig.kit.nodeConfig.setU8(testing::nc::kWatchCallsInLocalMode, 1);
    rig.kit.nodeConfig.setU8(testing::nc::kCallAlarmFlash, 1);
    rig.kit.nodeConfig.setU8(testing::nc::kCallAlarmSound, 1);
    rig.machine.link().lines.ri = true;
    // The check returns only when the alarm is over, so this callback is what lets the tests see
    // the state inside each pass.
    rig.video().setBell([this] { passes.push_back({rig.video().borderColour(), lights()}); });
  }
  uint8_t lights() {
    // The mask drops the other bits of the BIOS keyboard flag byte, such as the shift keys, and
    // leaves the three lock bits.
    return rig.machine.machine().peek8(pc::kBiosDataSegment, pc::kBdaKeyboardFlags) &
           (pc::kKbFlagNumLock | pc::kKbFlagCapsLock | pc::kKbFlagScrollLock);
  }
  struct Pass {
    uint8_t border;
    uint8_t lights;
  };
  InputRig rig;
  std::vector<Pass> passes;
};

TEST_F(CallAlarm, FlashesTenPassesAndEndsDark) {
  rig.video().setBell([this] { passes.push_back({rig.video().borderColour(), 0}); });
  rig.input.supervision().supervisionCheck();
  EXPECT_EQ(rig.kit.online().statusPage, supervision::kIncomingCallPage);
  ASSERT_EQ(passes.size(), 10u);
  for (size_t i = 0; i < passes.size(); ++i) {
    // Pass 0 has the border lit, pass 1 has it dark, and so on to pass 9, which is dark.
    EXPECT_EQ(passes[i].border, i % 2 == 0 ? 0xFF : 0x00) << i;
  }
  EXPECT_EQ(rig.video().borderColour(), 0);
  EXPECT_EQ(lights(), 0);
}

TEST_F(CallAlarm, KeyboardLightsWalk) {
  // The tone comes before the lights of its pass: what it sees is the
  // pattern the previous pass left.
  rig.input.supervision().supervisionCheck();
  ASSERT_EQ(passes.size(), 10u);
  const std::vector<uint8_t> walk = {pc::kKbFlagNumLock, pc::kKbFlagCapsLock,
                                     pc::kKbFlagScrollLock};
  EXPECT_EQ(passes[0].lights, 0);
  for (size_t i = 1; i < passes.size(); ++i) {
    // Pass 1 sees Num Lock from pass 0, pass 2 Caps Lock, pass 3 Scroll Lock, and pass 4 Num Lock
    // again.
    EXPECT_EQ(passes[i].lights, walk[(i - 1) % walk.size()]) << i;
  }
}

TEST_F(CallAlarm, LocalKeyStopsItAfterThePass) {
  // The key waits before the alarm starts, yet one full pass still runs and the border it lit is
  // put back.
  rig.pressKeys("k");
  EXPECT_TRUE(rig.input.supervision().supervisionCheck());
  EXPECT_EQ(passes.size(), 1u);
  EXPECT_EQ(rig.video().borderColour(), 0);
}

TEST_F(CallAlarm, WithoutTheWatchNothingHappens) {
  rig.kit.nodeConfig.setU8(testing::nc::kWatchCallsInLocalMode, 0);
  // The page is set beforehand so that a switch to the incoming-call page would show. The ring
  // line is still up from the fixture, so the setting alone holds the alarm back.
  rig.kit.online().statusPage = 3;
  rig.input.supervision().supervisionCheck();
  EXPECT_EQ(rig.kit.online().statusPage, 3);
  EXPECT_TRUE(passes.empty());
}

TEST(Supervision, NoCallIsSeenWithoutASerialLine) {
  InputRig local(Line::None);
  local.kit.nodeConfig.setU8(testing::nc::kWatchCallsInLocalMode, 1);
  local.kit.online().statusPage = 3;
  local.input.supervision().supervisionCheck();
  EXPECT_EQ(local.kit.online().statusPage, 3);
}

}  // namespace
}  // namespace lx::velora
