// Key input of host kit A: the caller's cursor sequences and the lone ESC,
// line input with its editing, local keys, and the inactivity limit.
#include <gtest/gtest.h>

#include <string>

#include "supervision_fixture.h"

namespace lx::velora {
namespace {

using testing::InputRig;
using testing::Line;

// The bytes a caller sends for one key and the arrow that must come with the kit key.
struct SequenceCase {
  const char* bytes;
  ArrowKey arrow;
};

class CallerSequences : public ::testing::TestWithParam<SequenceCase> {};

// The second poll proves that the first one took the whole sequence: a leftover "[" or letter
// would come back as a key of its own. This holds for "\x1b[Z" too, which still gives the kit key
// but no arrow.
TEST_P(CallerSequences, ComeBackAsKitKeyWithTheirArrow) {
  InputRig rig;
  rig.callerSends(GetParam().bytes);
  PolledKey first = rig.input.pollKey();
  EXPECT_EQ(first.key, key_input::kKitKey);
  EXPECT_EQ(first.arrow, GetParam().arrow);
  PolledKey next = rig.input.pollKey();
  EXPECT_EQ(next.key, 0);
  EXPECT_EQ(next.arrow, ArrowKey::None);
}

INSTANTIATE_TEST_SUITE_P(Table, CallerSequences,
                         ::testing::Values(SequenceCase{"\x1b[A", ArrowKey::Up},
                                           SequenceCase{"\x1b[B", ArrowKey::Down},
                                           SequenceCase{"\x1b[C", ArrowKey::Right},
                                           SequenceCase{"\x1b[D", ArrowKey::Left},
                                           // Another letter after ESC [ is no cursor key.
                                           SequenceCase{"\x1b[Z", ArrowKey::None}));

// The "x" goes with the ESC and the pair reads as 0, without an arrow; the "k" after it is
// untouched.
TEST(KeyInput, LoneEscSwallowsTheNextByte) {
  InputRig rig;
  rig.callerSends("\x1bxk");
  EXPECT_EQ(rig.input.getKeyHandled(), 0);
  EXPECT_EQ(rig.input.arrows().key(), ArrowKey::None);
  EXPECT_EQ(rig.input.getKeyHandled(), 'k');
}

// The local keys arrive between the caller's ESC and the rest of the sequence. The two sources
// must be read apart: if the reader looked for the "[" among the local keys, it would eat part of
// the Alt key and break both inputs.
TEST(KeyInput, SysopKeyPressedInsideACallerSequenceStaysWhole) {
  InputRig rig;
  rig.callerSends("\x1b");
  rig.pressExtended(keys::kScanAltC);
  rig.pressKeys("z");
  rig.callerSends("[B");
  EXPECT_EQ(rig.input.getKeyHandled(), 0);
  EXPECT_TRUE(rig.input.arrows().down);
  // The Alt key is still whole: it acts and waits on for the next key.
  EXPECT_EQ(rig.input.getKeyHandled(), 'z');
  EXPECT_TRUE(rig.kit.drop.statusFlagC());
}

// The unchanged clock shows that a poll does not wait, so a loop around it has to let time pass by
// itself.
TEST(KeyInput, NothingWaitingReturnsZeroAtOnce) {
  InputRig rig;
  int64_t before = rig.nowMs();
  PolledKey polled = rig.input.pollKey();
  EXPECT_EQ(polled.key, 0);
  EXPECT_EQ(polled.arrow, ArrowKey::None);
  EXPECT_EQ(rig.nowMs(), before);
}

TEST(KeyInput, KeySourceAndPlainKeys) {
  InputRig rig;
  rig.callerSends("q");
  EXPECT_EQ(rig.input.pollKey().key, 'q');
  EXPECT_EQ(rig.kit.online().lastKeySource, KeySource::Caller);
  rig.pressKeys("w");
  EXPECT_EQ(rig.input.pollKey().key, 'w');
  EXPECT_EQ(rig.kit.online().lastKeySource, KeySource::Local);
}

// The two local bytes take a read each, and both reads give 0: an ESC from the keyboard is dropped
// just like the bell.
TEST(KeyInput, EscAndBellReachNobody) {
  InputRig rig;
  rig.pressKeys("\x1b\x07");
  EXPECT_EQ(rig.input.getKeyHandled(), 0);
  EXPECT_EQ(rig.input.getKeyHandled(), 0);
  rig.callerSends("\x07");
  EXPECT_EQ(rig.input.getKeyHandled(), 0);
}

TEST(KeyInput, LocalCursorKeySetsTheArrow) {
  InputRig rig;
  rig.pressExtended(keys::kScanLeft);
  PolledKey polled = rig.input.pollKey();
  EXPECT_EQ(polled.key, key_input::kKitKey);
  EXPECT_EQ(polled.arrow, ArrowKey::Left);
}

// A key read sets the count to 1, not to 0.
TEST(KeyInput, KeyReadStartsThePageCountAgain) {
  InputRig rig;
  rig.kit.online().lineCount = 17;
  rig.callerSends("a");
  rig.input.getKeyHandled();
  EXPECT_EQ(rig.kit.online().lineCount, 1);
}

// The caller's byte stays unread while local mode is on, yet it does not hold up the key typed at
// the keyboard.
TEST(KeyInput, CallerBytesAreNotReadInLocalMode) {
  InputRig rig;
  rig.kit.drop.setLocalMode(true);
  rig.callerSends("a");
  EXPECT_EQ(rig.input.pollKey().key, 0);
  rig.pressKeys("b");
  EXPECT_EQ(rig.input.pollKey().key, 'b');
}

// The typed bytes, the length limit, the text returned and the exact bytes sent back to the
// caller. The name becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
struct LineCase {
  const char* name;
  const char* typed;
  uint8_t maxLength;
  const char* text;
  const char* echo;
};

class ReadLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReadLine, EditsAndEchoes) {
  const LineCase& c = GetParam();
  InputRig rig;
  rig.callerSends(c.typed);
  EXPECT_EQ(rig.input.readLine(c.maxLength), c.text);
  // The built-in driver ends a line with LF CR.
  EXPECT_EQ(rig.received(), std::string(c.echo) + "\n\r");
}

// In BackspaceAfterMaxLength the limit is 2, so "c" is dropped without an echo; the backspace then
// removes "b" with "\b \b" and makes room for "d". At the start of the line a backspace echoes
// nothing. IgnoredKeys mixes in a cursor key, a bell and an ESC that takes the "Q" with it. The
// ControlBytes literal is split because a hex escape would otherwise go on into the letters "b"
// and "c".
INSTANTIATE_TEST_SUITE_P(
    Table, ReadLine,
    ::testing::Values(LineCase{"Plain", "abc\r", 255, "abc", "abc"},
                      LineCase{"Backspace", "ab\bc\r", 255, "ac", "ab\b \bc"},
                      LineCase{"BackspaceAtStart", "\b\bx\r", 255, "x", "x"},
                      LineCase{"MaxLength", "abc\r", 2, "ab", "ab"},
                      LineCase{"BackspaceAfterMaxLength", "abc\bd\r", 2, "ad", "ab\b \bd"},
                      LineCase{"IgnoredKeys", "a\x1b[Ab\x07\x1bQc\r", 255, "abc", "abc"},
                      LineCase{"EmptyLine", "\r", 255, "", ""},
                      LineCase{"ControlBytes",
                               "a\x01\x7f"
                               "b\x9b\xff\x82"
                               "c\t\r",
                               255, "abc", "abc"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// Two characters fill the request, so the call returns without an Enter, and no line end is
// echoed.
TEST(KeyInput, ReadCharsEndsNoLine) {
  InputRig rig;
  rig.callerSends("ns\r");
  EXPECT_EQ(rig.input.readChars(2), "ns");
  EXPECT_EQ(rig.received(), "ns");
}

TEST(KeyInput, LocalKeysTypeIntoTheLineToo) {
  InputRig rig;
  rig.pressKeys("hi\r");
  EXPECT_EQ(rig.input.readLine(255), "hi");
  EXPECT_EQ(rig.screen(1), "hi");
}

// Unlike pollKey, the chat reader does not gather a cursor sequence: its three bytes come back one
// by one, and a local ESC gets through as well.
TEST(KeyInput, ChatReaderPassesCallerBytesAsTheyCome) {
  InputRig rig;
  rig.callerSends("\x1b[A");
  EXPECT_EQ(rig.input.chatKey(), 0x1B);
  EXPECT_EQ(rig.input.chatKey(), '[');
  EXPECT_EQ(rig.input.chatKey(), 'A');
  rig.pressKeys("\x1b");
  EXPECT_EQ(rig.input.chatKey(), 0x1B);
}

// The clock's minute and second when the wait begins, and the time it must last.
struct TimeoutCase {
  int minute;
  int second;
  int expectedSeconds;  // how long the wait lasts
};

class Inactivity : public ::testing::TestWithParam<TimeoutCase> {};

// The limit counts changes of the clock's minute: the fifth after the wait
// began, the sixth when it began at minute 0.
TEST_P(Inactivity, EndsTheCallWithinFourToSixMinutes) {
  const TimeoutCase& c = GetParam();
  InputRig rig(Line::None);
  // Three hours left is far more than the longest wait tested, so the end must come from the
  // inactivity limit and not from the caller's time running out.
  rig.kit.online().startSecondsLeft = 3 * 3600;
  rig.machine.clock().set(pc::localMs(2024, 5, 15, 12, c.minute, c.second));
  testing::ClockRunner runner(rig.machine.machine(), rig.machine.clock());
  // The runner moves the clock on while the code under test waits. Small steps keep the measured
  // end close to the minute change.
  runner.stepMs = 50;
  int64_t start = rig.nowMs();
  EXPECT_EQ(rig.exitCodeOf([&] { rig.input.waitRawKey(); }), 0);
  int64_t waitedMs = rig.nowMs() - start;
  EXPECT_NEAR(waitedMs / 1000.0, c.expectedSeconds, 1.0);
  EXPECT_GE(waitedMs, 4 * 60 * 1000);
  EXPECT_LE(waitedMs, 6 * 60 * 1000 + 1000);
  EXPECT_NE(rig.screen(5).find("\xFE User timeout"), std::string::npos) << rig.screen(5);
}

// From 12:03:59 the fifth change is 12:08:00, 241 seconds later, which is nearly the shortest
// wait. From 12:00:30 the sixth change counts, 12:06:00, so the wait lasts 330 seconds; from
// 12:00:00 it lasts the full 360.
INSTANTIATE_TEST_SUITE_P(Table, Inactivity,
                         ::testing::Values(TimeoutCase{0, 0, 360}, TimeoutCase{0, 30, 330},
                                           TimeoutCase{3, 0, 300}, TimeoutCase{3, 59, 241}));

TEST(KeyInput, InactivityHangsTheLineUp) {
  InputRig rig;
  rig.kit.online().startSecondsLeft = 3 * 3600;
  testing::ClockRunner runner(rig.machine.machine(), rig.machine.clock());
  runner.stepMs = 200;
  EXPECT_EQ(rig.exitCodeOf([&] { rig.input.readLine(255); }), 0);
  EXPECT_EQ(rig.received(), std::string(testing::kModemHangUp) + "\r\r");
  EXPECT_GE(rig.machine.link().hangUps, 1);
}

// The second key comes 540 seconds after the start, past the longest possible wait of six minutes,
// so the line can be finished only if the first key started the count again.
TEST(KeyInput, EveryKeyStartsTheInactivityCountAgain) {
  InputRig rig(Line::None);
  rig.kit.online().startSecondsLeft = 3 * 3600;
  testing::ClockRunner runner(rig.machine.machine(), rig.machine.clock());
  runner.stepMs = 50;
  // Keys 4.5 and 9 minutes into the line: nine minutes in all, no time-out.
  const int64_t start = rig.nowMs();
  const int64_t keyAfterMs = 270 * 1000;
  int keysPressed = 0;
  runner.onStep = [&](int64_t now) {
    // The keys fall due at 270 and 540 seconds. The counter makes sure that each is pressed once,
    // though the step function runs many times after the time is reached.
    if (keysPressed < 2 && now - start >= (keysPressed + 1) * keyAfterMs) {
      rig.pressKeys(keysPressed == 0 ? "a" : "\r");
      ++keysPressed;
    }
  };
  EXPECT_EQ(rig.input.readLine(255), "a");
  EXPECT_GE(rig.nowMs() - start, 2 * keyAfterMs);
}

// At the lister's prompt the core polls: the empty polls count as a wait,
// and a key from either side starts the count again, also a local key the
// core read itself from the keyboard buffer.
TEST(KeyInput, EmptyPollsEndAnAbsentCallerAndKeysKeepAPresentOne) {
  enum class Source : uint8_t { None, Caller, LocalReadByCore };
  // A new rig for each source keeps the clock, the pending keys and the screen of one round out of
  // the next.
  for (Source source : {Source::None, Source::Caller, Source::LocalReadByCore}) {
    InputRig rig;
    rig.kit.online().startSecondsLeft = 3 * 3600;
    rig.machine.clock().set(pc::localMs(2024, 5, 15, 12, 3, 0));
    const int64_t start = rig.nowMs();
    // Three minutes is below the shortest limit of four. In a run of ten minutes the keys fall at
    // 180, 360 and 540 seconds, which gives the count of 3 checked at the end.
    const int64_t keyEveryMs = 3 * 60 * 1000;
    const int64_t runMs = 10 * 60 * 1000;
    int keys = 0;
    auto pollFor = [&] {
      while (rig.nowMs() - start < runMs) {
        // No clock runner is used here: an empty poll returns at once, so without this step the
        // loop would never end.
        rig.machine.clock().advanceMs(1000);
        if (source != Source::None && rig.nowMs() - start >= (keys + 1) * keyEveryMs) {
          ++keys;
          if (source == Source::Caller) {
            rig.callerSends("m");
          } else {
            rig.pressKeys("m");
            // This takes the key away before the kit polls. The next poll returns 0, but the kit
            // must still count the key as a sign of life.
            EXPECT_EQ(pc::crt::readKey(), 'm');  // the core's own read
          }
        }
        PolledKey polled = rig.input.pollKey();
        EXPECT_TRUE(polled.key == 0 || polled.key == 'm');
      }
    };
    if (source == Source::None) {
      // Without keys the polling is cut short when the kit ends the program. Starting at 12:03:00,
      // the fifth minute change is at 12:08:00, well inside the bounds below.
      EXPECT_EQ(rig.exitCodeOf(pollFor), 0);
      const int64_t waitedMs = rig.nowMs() - start;
      EXPECT_GE(waitedMs, 4 * 60 * 1000);
      EXPECT_LE(waitedMs, 6 * 60 * 1000);
      EXPECT_NE(rig.screen(5).find("\xFE User timeout"), std::string::npos) << rig.screen(5);
      EXPECT_GE(rig.machine.link().hangUps, 1);
    } else {
      pollFor();
      EXPECT_EQ(keys, 3);
    }
  }
}

}  // namespace
}  // namespace lx::velora
