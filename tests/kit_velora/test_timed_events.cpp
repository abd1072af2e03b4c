// Timed events: the events file's lines read into the slot, the choice of
// the next event (across midnight, skipping this minute and the one that
// ran), each kind's effect, status page 3's text, and the events coming
// due while the kit waits.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/str_util.h"
#include "kit_velora/kit_services.h"
#include "kit_velora/timed_events.h"
#include "supervision_fixture.h"

namespace lx::velora {
namespace {

using testing::InputRig;
namespace dr = records::drop_record;
using namespace event_kind;

// kind holds the whole expected bit set, the hook and "for" bits together with the kind itself, so
// a stray or missing bit fails the case.
struct LineCase {
  const char* line;
  const char* time;
  uint8_t kind;
  const char* parameter;
};

class EventLine : public ::testing::TestWithParam<LineCase> {};

// Every line starts from the start values of the slot.
TEST_P(EventLine, SetsTheSlot) {
  // The start values make an untouched field visible. "OLD" stays when a line brings no parameter,
  // and the plain kBbsReset differs from what a RESET keyword gives, which adds kForNo.
  EventSlot slot{"00:00", kBbsReset, "OLD"};
  applyEventLine(slot, GetParam().line);
  EXPECT_EQ(slot.time, GetParam().time);
  EXPECT_EQ(slot.kind, GetParam().kind);
  EXPECT_EQ(slot.parameter, GetParam().parameter);
}

// The words act from left to right. In "RESET OFFHOOK" the first sets kForNo | kBbsReset and the
// second adds its hook bit to that. Keywords match in either case, while a parameter keeps its
// spelling, as "news" shows. Only hours and minutes of the time are kept, so "12:30:45" gives
// "12:30".
INSTANTIATE_TEST_SUITE_P(
    Table, EventLine,
    ::testing::Values(
        LineCase{"12:30 BEEP 3", "12:30", kBeep, "3"},
        LineCase{"12:30 RESET", "12:30", kForNo | kBbsReset, "OLD"},
        // The kind keyword sets the kind afresh: an off-hook before it is lost.
        LineCase{"12:30 OFFHOOK RESET", "12:30", kForNo | kBbsReset, "OLD"},
        LineCase{"12:30 RESET OFFHOOK", "12:30", kOffHook | kForNo | kBbsReset, "OLD"},
        LineCase{"12:30 LOGOFF ONHOOK", "12:30", kOnHook | kForYes | kForcedLogoff, "OLD"},
        LineCase{"12:30 RUNDOOR TETRIS", "12:30", kForYes | kOnlineDoor, "TETRIS"},
        LineCase{"12:30 RUN MAINT", "12:30", kForNo | kOfflineDoor, "MAINT"},
        LineCase{"12:30 type news", "12:30", kForYes | kType, "news"},
        LineCase{"12:30 CDPLAY 4", "12:30", kCdPlay, "4"},
        LineCase{"12:30 CdStop", "12:30", kCdStop, "OLD"},
        // The "for" bits carry on to a later kind keyword on the line.
        LineCase{"12:30 RUN X CDSTOP", "12:30", kForNo | kCdStop, "X"},
        LineCase{"  12:30:45   BEEP   2", "12:30", kBeep, "2"},
        // A word that is no keyword still brings the line's time.
        LineCase{"12:30 SHUTDOWN", "12:30", kBbsReset, "OLD"},
        // A time alone leaves the slot as it was.
        LineCase{"12:30", "00:00", kBbsReset, "OLD"}));

// An empty chosen means that no line may be picked, which an index alone could not express.
struct ChoiceCase {
  const char* label;
  std::vector<const char*> lines;
  const char* now;
  const char* lastRun;
  std::optional<size_t> chosen;  // index into lines
};

class NextEvent : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(NextEvent, IsTheSoonestAfterThisMinute) {
  std::vector<ShortStr> lines(GetParam().lines.begin(), GetParam().lines.end());
  std::optional<ShortStr> chosen = chooseEventLine(lines, GetParam().now, GetParam().lastRun);
  // This has to be an ASSERT: if only one side held a value, going on would dereference an empty
  // optional below.
  ASSERT_EQ(chosen.has_value(), GetParam().chosen.has_value());
  if (chosen) {
    EXPECT_EQ(*chosen, lines[*GetParam().chosen]);
  }
}

// Distance is counted in whole minutes forward round the day. At 23:50, 00:10 is 20 minutes off
// and 22:00 is 1330, so 00:10 wins. At 12:00:59, 12:01 is still the next minute though one second
// away. An event in the current minute is out, and so is one whose time equals lastRun; "xx:xx"
// equals no time and so bars nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, NextEvent,
    ::testing::Values(
        ChoiceCase{"Soonest", {"13:00 BEEP 1", "12:30 BEEP 2"}, "12:00:10", "xx:xx", 1},
        ChoiceCase{"AcrossMidnight", {"22:00 RESET", "00:10 BEEP 1"}, "23:50:00", "xx:xx", 1},
        // From 12:00 the day round, 11:58 comes before 11:59.
        ChoiceCase{
            "EarlierTodayIsTomorrow", {"11:59 RESET", "11:58 BEEP 1"}, "12:00:00", "xx:xx", 1},
        ChoiceCase{"NextMinute", {"13:00 RESET", "12:01 BEEP 1"}, "12:00:59", "xx:xx", 1},
        ChoiceCase{"NotThisMinute", {"12:30 LOGOFF", "12:31 BEEP 1"}, "12:30:20", "xx:xx", 1},
        ChoiceCase{"NotTheOneThatRan", {"12:31 LOGOFF", "15:00 BEEP 1"}, "12:30:20", "12:31", 1},
        ChoiceCase{
            "SameTimeLaterLineWins", {"13:00 BEEP 1", "13:00 BEEP 2"}, "12:00:00", "xx:xx", 1},
        ChoiceCase{
            "CommentsPassedOver", {"; 12:10 LOGOFF", "13:00 BEEP 1"}, "12:00:00", "xx:xx", 1},
        ChoiceCase{"OnlyThisMinute", {"12:00 LOGOFF"}, "12:00:30", "xx:xx", std::nullopt},
        ChoiceCase{"NoLines", {}, "12:00:30", "xx:xx", std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

// The expected line is split in two because the first part is padded to a fixed width, while the
// hook and "for" columns after it are written out with their own spaces.
struct DescriptionCase {
  const char* time;
  uint8_t kind;
  const char* parameter;
  const char* text;  // the first 36 columns
  const char* tail;
};

class EventText : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(EventText, ShowsTimeKindHookAndWhom) {
  OnlineState online;
  online.eventTime = GetParam().time;
  online.eventKind = GetParam().kind;
  online.eventParameter = GetParam().parameter;
  EXPECT_EQ(eventDescription(online),
            padText(GetParam().text, timed_events::kDescriptionWidth, Pad::Yes) + GetParam().tail);
}

// The rows cover the rules between bits: with both hook bits set, Offhook is shown, and with no
// "for" bit the last column says Both. A kind without a name, such as 12, leaves just the time,
// and Cd Stop ignores its parameter. The long file name makes a text of 42 characters, more than
// the column holds, and the tail must still start in its place.
INSTANTIATE_TEST_SUITE_P(
    Table, EventText,
    ::testing::Values(
        DescriptionCase{"12:30", kBeep, "3", "12:30 Beep 3 ", "  -      Both "},
        DescriptionCase{"00:00", kForNo | kBbsReset, "", "00:00 BBS Reset ", "  -      No   "},
        DescriptionCase{"12:30", kOnHook | kForYes | kForcedLogoff, "", "12:30 Forced Logoff ",
                        "Onhook   Yes  "},
        DescriptionCase{"12:30", kOffHook | kOnHook | kForNo | kBbsReset, "", "12:30 BBS Reset ",
                        "Offhook  No   "},
        DescriptionCase{"01:00", kCdPlay, "7", "01:00 Cd Start Track:7 ", "  -      Both "},
        DescriptionCase{"01:00", kCdStop, "7", "01:00 Cd Stop", "  -      Both "},
        DescriptionCase{"01:00", kForYes | kOnlineDoor, "TETRIS", "01:00 Online Door TETRIS ",
                        "  -      Yes  "},
        DescriptionCase{"01:00", 12, "X", "01:00", "  -      Both "},
        DescriptionCase{"01:00", kForYes | kType, "A_VERY_LONG_FILE_NAME_OF_30_CH",
                        "01:00 Type A_VERY_LONG_FILE_NAME_OF_30_CH ", "  -      Yes  "}));

// The events kit: the rig's line and records with the kit's own services.
class EventRig : public InputRig {
 public:
  // The bell handler keeps a pointer to this rig, so a rig must stay where it was built for as
  // long as its machine can beep.
  EventRig() {
    video().setBell([this] { ++bells; });
    kit.online().lastCheckedMinute = 0;
  }
  void eventsFile(const std::string& text, const std::string& node = "1") {
    tree.writeFile("VELORA/NODE/EVENTS." + node, text);
  }
  void textFile(const std::string& name, const std::string& text) {
    tree.writeFile("VELORA/TEXT/" + name, text);
  }
  void setNext(const char* time, uint8_t kind, const char* parameter = "") {
    setNextEvent(kit.online(), EventSlot{time, kind, parameter});
  }
  // Moves the clock to hh:mm:ss of the rig's day (or the next day's when
  // earlier) and lets the supervision look.
  void checkAt(int hour, int minute, int second) {
    // The day steps on only when the wanted time is already past. With the clock at 12:30:05,
    // 00:00:10 falls on the 16th, and later calls for 00:01 or 00:02 stay on that day. A test can
    // therefore cross one midnight, not two. The check goes through ownInput, so due events act
    // through the kit's own services.
    int64_t at = pc::localMs(2024, 5, 15, hour, minute, second);
    if (at < nowMs()) at = pc::localMs(2024, 5, 16, hour, minute, second);
    machine.clock().set(at);
    ownInput.supervision().supervisionCheck();
  }

  int bells = 0;
  // These three refer to one another in a circle, so the first is handed members that are not
  // built yet. Their constructors may bind the references but must not use what lies behind them.
  // Changing the order of the members does not remove the circle.
  VeloraServices own{kit, local, ownOutput, ownInput};
  Output ownOutput{kit, local, ownInput};
  KeyInput ownInput{kit, ownOutput, local, own};
};

// The sooner event stands last in the file, so the slot shows that the clock decides and not the
// order of the lines. The comment line on top must not stop the reading.
TEST(ReadEvents, FillsTheSlotFromTheEventsFile) {
  EventRig rig;
  rig.eventsFile("; the node's events\r\n14:00 RESET\r\n12:30 BEEP 3\r\n");
  readEvents(rig.kit);
  EXPECT_EQ(rig.kit.online().eventTime, "12:30");
  EXPECT_EQ(rig.kit.online().eventKind, kBeep);
  EXPECT_EQ(rig.kit.online().eventParameter, "3");
}

// A line far longer than a line is kept (a file without line ends, say)
// is read as its first 255 characters; the lines after it still count.
TEST(ReadEvents, OverlongLinesAreCutAndTheRestStillRead) {
  EventRig rig;
  // "12:10 BEEP " takes 11 of the 255 characters, so 244 sevens remain as the parameter. The final
  // line has no line end at all and must neither hold up the read nor disturb the choice.
  rig.eventsFile("12:10 BEEP " + std::string(100000, '7') + "\r\n13:00 RESET\r\n" +
                 std::string(200000, ';'));
  readEvents(rig.kit);
  EXPECT_EQ(rig.kit.online().eventTime, "12:10");
  EXPECT_EQ(rig.kit.online().eventKind, kBeep);
  EXPECT_EQ(rig.kit.online().eventParameter, ShortStr(std::string(255 - 11, '7')));
}

// Both files exist, and node 1's event comes first in time. Reading the wrong file would give
// 12:30 and a beep instead of 13:30 and a logoff.
TEST(ReadEvents, FileIsNamedByTheBbsNodeNumber) {
  EventRig rig;
  rig.kit.drop.setU8(dr::kBbsNodeNumber, 7);
  rig.eventsFile("12:30 BEEP 3\r\n", "1");
  rig.eventsFile("13:30 LOGOFF\r\n", "7");
  readEvents(rig.kit);
  EXPECT_EQ(rig.kit.online().eventTime, "13:30");
  EXPECT_EQ(rig.kit.online().eventKind, kForYes | kForcedLogoff);
}

TEST(ReadEvents, WithoutTheFileNothingChanges) {
  EventRig rig;
  readEvents(rig.kit);
  EXPECT_EQ(rig.kit.online().eventTime, "00:00");
  EXPECT_EQ(rig.kit.online().eventKind, kBbsReset);
  EXPECT_EQ(rig.kit.online().eventDoneTime, "xx:xx");
}

// border is the colour expected after the run. logoff says whether the event asks for the call to
// end, and shown whether the file named by the parameter is displayed.
struct KindCase {
  const char* label;
  uint8_t kind;
  const char* parameter;
  uint8_t border;
  int bells;
  bool logoff;
  bool shown;
};

class RunEvent : public ::testing::TestWithParam<KindCase> {};

TEST_P(RunEvent, ActsOnItsKind) {
  EventRig rig;
  // The recorder takes the place of the kit's services, so a display is noted as a call and sends
  // nothing. That keeps the check for an empty line to the caller meaningful for the Type case
  // too.
  testing::RecordingServices recorder(rig.kit);
  rig.textFile("NEWS.ANS", "news\r\n");
  rig.setNext("12:30", GetParam().kind, GetParam().parameter);
  int64_t start = rig.nowMs();
  runEvent(rig.kit, recorder);
  EXPECT_EQ(rig.video().borderColour(), GetParam().border);
  EXPECT_EQ(rig.bells, GetParam().bells);
  // Each beep: 50 ms pause, 100 ms tone.
  EXPECT_EQ(rig.nowMs() - start, GetParam().bells * 150);
  EXPECT_EQ(rig.kit.online().eventForcesLogoff, GetParam().logoff);
  std::vector<std::string> shown;
  if (GetParam().shown)
    shown.push_back("showFile " + std::string(testing::kLanguageDirectory) + "\\" +
                    GetParam().parameter);
  EXPECT_EQ(recorder.calls, shown);
  EXPECT_EQ(rig.kit.online().eventDoneTime, "12:30");
  // No hook bits: nothing goes to the modem.
  EXPECT_EQ(rig.received(), "");
}

// Kinds that change the border do so even when they have nothing else to do: a beep count of zero,
// below zero or not a number rings no bell but still gives 4. Type shows its file only with the
// kForYes bit. The kinds that leave the border at 0 are still marked as done.
INSTANTIATE_TEST_SUITE_P(
    Table, RunEvent,
    ::testing::Values(KindCase{"NoEvent", kNoEvent, "", 0, 0, false, false},
                      KindCase{"Reset", kForNo | kBbsReset, "", 0, 0, false, false},
                      KindCase{"ExitBbs", kExitBbs, "", 0, 0, false, false},
                      KindCase{"OnlineDoor", kForYes | kOnlineDoor, "GAME", 0, 0, false, false},
                      KindCase{"CdPlay", kCdPlay, "3", 4, 0, false, false},
                      KindCase{"CdStop", kCdStop, "", 4, 0, false, false},
                      KindCase{"Type", kForYes | kType, "NEWS", 4, 0, false, true},
                      KindCase{"TypeWithoutYes", kForNo | kType, "NEWS", 4, 0, false, false},
                      KindCase{"OfflineDoor", kForNo | kOfflineDoor, "MAINT", 4, 0, false, false},
                      KindCase{"Beep3", kBeep, "3", 4, 3, false, false},
                      KindCase{"BeepZero", kBeep, "0", 4, 0, false, false},
                      KindCase{"BeepNegative", kBeep, "-2", 4, 0, false, false},
                      KindCase{"BeepNotANumber", kBeep, "x", 4, 0, false, false},
                      KindCase{"Logoff", kForYes | kForcedLogoff, "", 4, 0, true, false}),
    [](const auto& info) { return std::string(info.param.label); });

// Both events are resets, so what happens on the line comes from the hook bit alone. Off-hook
// sends its text with one carriage return and must not hang up. For on-hook at least one hang-up
// is asked for, as the exact number is not part of the rule.
TEST(RunEvent, OffHookSendsTheModemTextAndOnHookHangsUp) {
  EventRig rig;
  rig.setNext("12:30", kOffHook | kForNo | kBbsReset);
  runEvent(rig.kit, rig.own);
  EXPECT_EQ(rig.received(), std::string(testing::kModemOffHook) + "\r");
  EXPECT_EQ(rig.machine.link().hangUps, 0);

  rig.setNext("12:31", kOnHook | kForNo | kBbsReset);
  runEvent(rig.kit, rig.own);
  EXPECT_GE(rig.machine.link().hangUps, 1);
}

// With the real services the bare name NEWS finds NEWS.ANS, the @USERNAME@ code is replaced by the
// caller's name, and the line end reaches the caller as \n\r, the reverse of the file's order.
TEST(RunEvent, TypeShowsTheFileFromTheLanguageDirectory) {
  EventRig rig;
  rig.textFile("NEWS.ANS", "Fresh news for @USERNAME@\r\n");
  rig.setNext("12:30", kForYes | kType, "NEWS");
  runEvent(rig.kit, rig.own);
  EXPECT_EQ(rig.received(), "Fresh news for Bob Caller\n\r");
}

// The slot starts at 00:00 with a reset: the events file comes into use
// once that has run at midnight.
TEST(DueEvents, FileComesIntoUseAfterMidnightsStartEvent) {
  EventRig rig;
  rig.eventsFile("12:30 BEEP 2\r\n00:01 TYPE NEWS\r\n00:02 LOGOFF\r\n");
  rig.textFile("NEWS.ANS", "Midnight news\r\n");
  rig.textFile("LOGOFF.ANS", "Bye now\r\n");

  // The file has a beep for this very minute, but the slot still holds the start event, so nothing
  // rings and the slot is unchanged.
  rig.checkAt(12, 30, 5);
  EXPECT_EQ(rig.bells, 0);
  EXPECT_EQ(rig.kit.online().eventTime, "00:00");

  // The start event runs and is marked as done, and only then is the file read. From 00:00 the
  // soonest line is 00:01, although it is the second in the file.
  rig.checkAt(0, 0, 10);
  EXPECT_EQ(rig.kit.online().eventDoneTime, "00:00");
  EXPECT_EQ(rig.video().borderColour(), 0);
  EXPECT_EQ(rig.kit.online().eventTime, "00:01");
  EXPECT_EQ(rig.received(), "");

  rig.checkAt(0, 1, 0);
  EXPECT_EQ(rig.received(), "Midnight news\n\r");
  EXPECT_EQ(rig.kit.online().eventTime, "00:02");

  // The forced logoff ends the program from inside the check, so checkAt does not return. The
  // caller must get the logoff text before the line is dropped.
  EXPECT_EQ(rig.exitCodeOf([&] { rig.checkAt(0, 2, 30); }), 0);
  EXPECT_NE(rig.received().find("Bye now"), std::string::npos);
  EXPECT_NE(rig.screen(25).find("\xFE Forced logoff"), std::string::npos);
  EXPECT_GE(rig.machine.link().hangUps, 1);
}

TEST(DueEvents, BeepComesInItsMinuteOnly) {
  EventRig rig;
  rig.setNext("12:05", kBeep, "2");
  rig.checkAt(12, 4, 59);
  EXPECT_EQ(rig.bells, 0);
  rig.checkAt(12, 5, 0);
  EXPECT_EQ(rig.bells, 2);
  // Not again in the same minute, nor when the clock comes round to it.
  rig.kit.online().lastCheckedMinute = 0;
  rig.checkAt(12, 5, 40);
  EXPECT_EQ(rig.bells, 2);
}

// The event is due only in a check made within its own minute. A jump from 12:04 to 12:06 passes
// it by; it is neither run late nor marked as done.
TEST(DueEvents, MinuteWithoutACheckIsMissed) {
  EventRig rig;
  rig.setNext("12:05", kBeep, "1");
  rig.checkAt(12, 4, 0);
  rig.checkAt(12, 6, 0);
  EXPECT_EQ(rig.bells, 0);
  EXPECT_EQ(rig.kit.online().eventDoneTime, "xx:xx");
}

// With no file to read, the start event has run but stays in the slot. At 00:01 its time no longer
// matches, so nothing follows.
TEST(DueEvents, WithoutAnEventsFileOnlyTheBorderChangesAtMidnight) {
  EventRig rig;
  rig.checkAt(23, 59, 30);
  rig.checkAt(0, 0, 0);
  EXPECT_EQ(rig.kit.online().eventDoneTime, "00:00");
  EXPECT_EQ(rig.kit.online().eventTime, "00:00");
  EXPECT_EQ(rig.kit.online().eventKind, kBbsReset);
  EXPECT_EQ(rig.video().borderColour(), 0);
  rig.checkAt(0, 1, 0);
  EXPECT_EQ(rig.received(), "");
  EXPECT_EQ(rig.bells, 0);
}

}  // namespace
}  // namespace lx::velora
