// Host kit B's input and supervision: pollKey with cursor sequences and
// sysop keys, line input, the ends it decides (carrier, time, inactivity,
// sysop), the time accounting across midnight, the pause prompt and the chat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit_corvane/input.h"
#include "kit_corvane/test_corvane_fixture.h"
#include "kit_corvane/time_account.h"
#include "platform/screen/video_bios.h"

namespace lx::corvane::kit_test {
namespace {

const std::string kEsc = "\x1b";
// Traced: the first backspace goes out as "\b \b", the space as itself and the last backspace as
// "\b \b", seven bytes for each character taken back.
const std::string kErase = "\b \b \b \b";  // backspace, space, backspace: a backspace goes as three

// The search goes on one character after each hit, so overlapping hits count too. An empty part
// would count once more than the text has characters.
int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class InputTest : public CorvaneKitTest {
 protected:
  // The UART and the caller's drop record must be there before start() writes the files and runs
  // doorStart. The last call throws away what start-up sent, so a later sent() holds only what the
  // test itself caused.
  void startWithCaller() {
    withCaller();
    start();
    sent();
  }
  // Sending only queues the bytes on the link. The run carries them to the chip and its interrupt
  // handler, so that a poll made right afterwards finds them.
  void callerSends(const std::string& bytes) {
    m.link().send(bytes);
    m.run();
  }
  PolledKey poll() { return door().pollKey(); }
};

// ---- keys ----------------------------------------------------------------

TEST_F(InputTest, CallersCursorSequenceIsEscapeWithItsDirection) {
  startWithCaller();
  struct Case {
    std::string bytes;
    ArrowKey arrow;
  };
  for (const Case& c : std::vector<Case>{{"\x1b[A", ArrowKey::Up},
                                         {"\x1b[B", ArrowKey::Down},
                                         {"\x1b[C", ArrowKey::Right},
                                         {"\x1b[D", ArrowKey::Left},
                                         {"\x1b[H", ArrowKey::None},
                                         {"\x1bxy", ArrowKey::None}}) {
    callerSends(c.bytes);
    const PolledKey key = poll();
    EXPECT_EQ(key.key, 27) << c.bytes;
    EXPECT_EQ(key.arrow, c.arrow) << c.bytes;
    // The two bytes after the escape are used up even when they give no direction: after ESC x y
    // this poll returns 0, not x.
    const PolledKey after = poll();
    EXPECT_EQ(after.key, 0);
    EXPECT_EQ(after.arrow, ArrowKey::None);
  }
}

// The look at the local keyboard that follows a caller's key may idle; it
// must not sleep with the key in hand, so the key leaves input noted.
TEST_F(InputTest, ACallersKeyKeepsTheNextIdleAwake) {
  startWithCaller();
  for (const bool keyWaiting : {false, true}) {
    SCOPED_TRACE(keyWaiting ? "a key waiting" : "no key");
    if (keyWaiting) callerSends("k");
    m.machine().idle();  // takes what the key's interrupt noted
    EXPECT_EQ(poll().key, keyWaiting ? 'k' : 0);
    EXPECT_EQ(m.machine().inputNoted(), keyWaiting);
  }
}

TEST_F(InputTest, LoneEscapeWaitsOnlyBriefly) {
  startWithCaller();
  // The manual clock stands still by itself, so without these 20 ms per idle the wait for the rest
  // of a sequence would never reach its limit.
  m.tickWhileIdle(20);
  callerSends("\x1b");
  const int64_t before = m.clock().nowMs();
  const PolledKey key = poll();
  EXPECT_EQ(key.key, 27);
  EXPECT_EQ(key.arrow, ArrowKey::None);
  EXPECT_LE(m.clock().nowMs() - before, 2000);
  // Sent after the wait has run out, so q is a key of its own and not the second byte of a
  // sequence.
  callerSends("q");
  EXPECT_EQ(poll().key, 'q');
}

TEST_F(InputTest, CarrierLostWhileWaitingAfterEscape) {
  startWithCaller();
  m.tickWhileIdle(20);
  callerSends("\x1b");
  // The carrier drops at the first idle, when the poll already holds the escape and waits for
  // more, so it is the wait itself that has to notice.
  m.atNextIdle([&] { m.link().lines.dcd = false; });
  EXPECT_EQ(exitCodeOf([&] { poll(); }), 0);
  EXPECT_TRUE(tree.readDrop().carrierLost());
}

TEST_F(InputTest, LocalCursorKeyIsZeroWithItsDirection) {
  startWithCaller();
  // The key word has the scan code in its high byte and 0 as its character, so only the arrow
  // tells this result from no key at all.
  m.pressScan(keys::kScanRight);
  const PolledKey key = poll();
  EXPECT_EQ(key.key, 0);
  EXPECT_EQ(key.arrow, ArrowKey::Right);
}

TEST_F(InputTest, LocalKeyReplacesTheCallers) {
  startWithCaller();
  callerSends("c");
  m.pressKeys("L");
  // One poll takes both waiting keys and keeps the local one; the caller's is dropped, not held
  // for the next poll.
  const PolledKey key = poll();
  EXPECT_EQ(key.key, 'L');
  EXPECT_EQ(kit().keySource, KeySource::LocalKeyboard);
  EXPECT_EQ(poll().key, 0);  // the caller's key is gone
}

// ---- line input ------------------------------------------------------------

struct LineCase {
  std::string typed;
  uint8_t max;
  std::string line;
  std::string echo;
};
// Prints control bytes escaped, and the limit as a number, since a uint8_t would go to the stream
// as a character.
void PrintTo(const LineCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.typed) << " max " << int(c.max);
}

class ReadLineTest : public InputTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ReadLineTest, ReturnsTheLineAndEchoesIt) {
  startWithCaller();
  // Each case brings its own Enter, so readLine finds the end of the line without having to wait
  // for it.
  callerSends(GetParam().typed);
  EXPECT_EQ(door().readLine(GetParam().max), GetParam().line);
  EXPECT_EQ(sent(), GetParam().echo);
}

// In order: letters beyond the limit of 5 are neither kept nor echoed; a backspace takes back one
// character; a backspace on an empty line sends nothing; Ctrl-X erases the three typed characters
// one by one and the line starts again; a control byte and a whole cursor sequence leave no trace;
// bytes from 7Fh up are ignored. Enter is echoed as carriage return and line feed but is not part
// of the line.
INSTANTIATE_TEST_SUITE_P(Lines, ReadLineTest,
                         ::testing::Values(LineCase{"abcdefg\r", 5, "abcde", "abcde\r\n"},
                                           LineCase{"abc\bd\r", 255, "abd",
                                                    "abc" + kErase + "d\r\n"},
                                           LineCase{"\bab\r", 255, "ab", "ab\r\n"},
                                           LineCase{"abc\x18xy\r", 255, "xy",
                                                    "abc" + kErase + kErase + kErase + "xy\r\n"},
                                           LineCase{"a\x01\x1b[Cb\r", 255, "ab", "ab\r\n"},
                                           LineCase{"a\x7f"
                                                    "b\x9b\xff\x82"
                                                    "c\r",
                                                    255, "abc", "abc\r\n"}));

TEST_F(InputTest, CtrlXClearsTheLocalCopyToo) {
  startWithCaller();
  callerSends("abc\x18\r");
  door().readLine(255);
  EXPECT_EQ(m.trimmedRow(1), "");
}

TEST_F(InputTest, MacroDuringReadLineEndsItWithWhatWasTyped) {
  withCaller();
  // Set before start(), which writes the configuration file that the kit reads; a later change to
  // the tree would not reach it.
  tree.config.setStr(nc::sysopMacroOffset(1), nc::kSysopMacroCapacity, " [sysop here]");
  start();
  sent();
  callerSends("ab");
  // The macro key comes once readLine has taken "ab" and idles for more. The line then ends
  // without Enter, so the echo has no line end, and the macro's text is shown but not returned.
  m.atNextIdle([&] { m.pressScan(keys::kScanShiftF1); });
  EXPECT_EQ(door().readLine(255), "ab");
  EXPECT_EQ(sent(), "ab [sysop here]");
  EXPECT_EQ(m.trimmedRow(1), "ab [sysop here]");
}

// ---- time --------------------------------------------------------------------

TEST_F(InputTest, SecondsLeftAfterMinutesOfAnAllowance) {
  inLocalMode();
  tree.drop.setI32(dr::kSecondsLeft, 90 * 60);
  start();
  // Ten minutes are 600 * 18.2 = 10920 ticks, which leaves 5400 - 600 = 4800 seconds; the next 65
  // minutes take 3900 more and leave 900.
  m.advanceTicks(KitMachine::ticksOfSeconds(10 * 60));
  EXPECT_EQ(secondsLeft(kit()), 4800);
  m.advanceTicks(KitMachine::ticksOfSeconds(65 * 60));
  EXPECT_EQ(secondsLeft(kit()), 900);
}

TEST_F(InputTest, VisitPastMidnightCountsOn) {
  m.clock().set(pc::localMs(2024, 5, 10, 23, 58, 0));
  inLocalMode();
  tree.drop.setI32(dr::kSecondsLeft, 600);
  start();
  m.advanceTicks(KitMachine::ticksOfSeconds(60));
  // This key at 23:59 moves the inactivity mark. Without it the poll at 00:03 would measure 60 +
  // 240 = 300 seconds from the start and end the visit.
  m.pressKeys("k");
  EXPECT_EQ(poll().key, 'k');
  m.advanceTicks(KitMachine::ticksOfSeconds(240));  // 00:03 the next day
  // Shows that the counter really began again at midnight: three minutes are about 3276 ticks,
  // while 23:59 stands above 1.5 million.
  EXPECT_LT(m.machine().biosTicks(), 10000u);
  EXPECT_EQ(secondsLeft(kit()), 300);
  EXPECT_EQ(poll().key, 0);  // the visit goes on, and 240 seconds are no inactivity
  door().doorClose();
  EXPECT_EQ(tree.readDrop().secondsLeft(), 300);
}

TEST_F(InputTest, TwoMinuteWarningOnceUntilTimeIsAdded) {
  startWithCaller();
  // The allowance is 150 seconds, so after 30 the time left is exactly 120 and the warning is due;
  // the second poll must not repeat it.
  kit().drop.setSecondsLeft(150);
  const std::string warning = "Warning only 2 minutes left!!!";
  m.advanceTicks(KitMachine::ticksOfSeconds(30));
  poll();
  poll();
  EXPECT_EQ(countOf(sent(), warning), 1);
  m.pressScan(keys::kScanPgUp);
  poll();
  EXPECT_FALSE(kit().marks.twoMinuteWarned);
  // The record holds the allowance, not the time remaining: 150 + 300 = 450, although 30 seconds
  // are already used and 420 are left.
  EXPECT_EQ(kit().drop.secondsLeft(), 450);
  m.advanceTicks(KitMachine::ticksOfSeconds(250));
  // The next step brings the clock to 300 seconds after the Page Up key, so without this key the
  // visit would end for inactivity before the second warning. By then 330 of the 450 seconds are
  // used and 120 are left again.
  callerSends("k");  // keeps the caller active
  poll();
  EXPECT_EQ(countOf(sent(), warning), 0);  // 170 seconds left
  m.advanceTicks(KitMachine::ticksOfSeconds(50));
  poll();
  EXPECT_EQ(countOf(sent(), warning), 1);
}

// A mark the checks measure from, moved while the tick count stands still,
// and what the next poll must then do.
struct MarkCase {
  // Also becomes the end of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* what;
  // A plain function pointer: the lambdas in the table can capture nothing and reach the marks
  // only through the state they are given.
  void (*move)(KitState&);
  enum class Effect : uint8_t { Warns, Ends, RedrawsTime, ForgetsTheWarning } effect;
};
// NOLINTNEXTLINE(readability-identifier-naming): the name GoogleTest looks for
void PrintTo(const MarkCase& c, std::ostream* os) {
  *os << c.what;
}

class MarkMovesTest : public InputTest, public ::testing::WithParamInterface<MarkCase> {};

// The checks' work waits while the tick count and the marks stay as the last
// checks left them; a mark that moves while the count stands still is acted
// on at the next poll all the same.
TEST_P(MarkMovesTest, IsActedOnAtTheNextPoll) {
  startWithCaller();
  // This poll brings the checks up to date with the present tick count and marks; only after it
  // does a further poll have nothing to do.
  poll();
  poll();  // nothing moved: nothing to do
  EXPECT_EQ(sent(), "");
  GetParam().move(kit());
  switch (GetParam().effect) {
    case MarkCase::Effect::Warns:
      poll();
      EXPECT_EQ(countOf(sent(), "Warning only 2 minutes left!!!"), 1);
      break;
    case MarkCase::Effect::Ends:
      EXPECT_EQ(exitCodeOf([&] { poll(); }), 0);
      break;
    case MarkCase::Effect::RedrawsTime:
      poll();
      EXPECT_EQ(kit().marks.lastStatusTicks, kit().ticks.last());
      break;
    case MarkCase::Effect::ForgetsTheWarning:
      poll();
      EXPECT_FALSE(kit().marks.twoMinuteWarned);
      break;
  }
}

// Each move crosses one limit with no tick passing: 100 seconds left is under the 120 of the
// warning, a last key 5460 ticks back is the full 300 seconds, 19 ticks make the shown time a
// second old, and a warning mark with 3600 seconds left no longer holds.
INSTANTIATE_TEST_SUITE_P(
    Marks, MarkMovesTest,
    ::testing::Values(
        MarkCase{"TimeTakenFromTheRecord", [](KitState& k) { k.drop.setSecondsLeft(100); },
                 MarkCase::Effect::Warns},
        MarkCase{"LastKeyLongAgo",
                 [](KitState& k) {
                   k.marks.lastKeyTicks -= KitMachine::ticksOfSeconds(Input::kInactivitySeconds);
                 },
                 MarkCase::Effect::Ends},
        MarkCase{"StatusTimeASecondOld",
                 [](KitState& k) { k.marks.lastStatusTicks -= KitMachine::ticksOfSeconds(1); },
                 MarkCase::Effect::RedrawsTime},
        MarkCase{"WarnedWithTimeEnough", [](KitState& k) { k.marks.twoMinuteWarned = true; },
                 MarkCase::Effect::ForgetsTheWarning}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(InputTest, PageDownTakesFiveMinutes) {
  inLocalMode();
  start();
  m.pressScan(keys::kScanPgDn);
  EXPECT_EQ(poll().key, 0);
  EXPECT_EQ(kit().drop.secondsLeft(), 3300);
  // Both values agree only because no tick has passed since the start; otherwise the remaining
  // time would be below the allowance.
  EXPECT_EQ(secondsLeft(kit()), 3300);
}

TEST_F(InputTest, NoTimeLeftEndsAtTheFirstPoll) {
  withCaller();
  tree.drop.setI32(dr::kSecondsLeft, 0);
  start();
  EXPECT_EQ(exitCodeOf([&] { poll(); }), 0);
  EXPECT_EQ(tree.readDrop().secondsLeft(), 0);
}

TEST_F(InputTest, InactivityEndsAfter300Seconds) {
  startWithCaller();
  // 299 seconds round up to 5442 ticks, and the one second added below is 19 more: 5461, just past
  // the 5460 that make 300 seconds.
  m.advanceTicks(KitMachine::ticksOfSeconds(299));
  EXPECT_EQ(poll().key, 0);
  m.advanceTicks(KitMachine::ticksOfSeconds(1));
  EXPECT_EQ(exitCodeOf([&] { poll(); }), 0);
  EXPECT_EQ(tree.readDrop().secondsLeft(), 3300);
}

// A local key the lister core reads itself, without pollKey, is the sysop's
// activity too: the count starts again.
TEST_F(InputTest, LocalKeyReadByTheCoreStartsTheInactivityCountAgain) {
  startWithCaller();
  EXPECT_EQ(poll().key, 0);
  m.advanceTicks(KitMachine::ticksOfSeconds(200));
  m.pressKeys("m");
  // This takes the key out of the buffer, so the next poll returns 0 and must still notice that a
  // key was read. The later 299 seconds are then counted from here, though 499 have passed since
  // the first poll.
  EXPECT_EQ(pc::crt::readKey(), 'm');
  EXPECT_EQ(poll().key, 0);
  m.advanceTicks(KitMachine::ticksOfSeconds(299));
  EXPECT_EQ(poll().key, 0);
  m.advanceTicks(KitMachine::ticksOfSeconds(1));
  EXPECT_EQ(exitCodeOf([&] { poll(); }), 0);
}

TEST_F(InputTest, CarrierLossEndsWithTheByteSet) {
  startWithCaller();
  m.link().lines.dcd = false;
  m.run();
  // Losing the carrier is an orderly end with exit code 0; the BBS learns of it from the byte in
  // the drop file.
  EXPECT_EQ(exitCodeOf([&] { poll(); }), 0);
  EXPECT_TRUE(tree.readDrop().carrierLost());
}

// ---- sysop keys ----------------------------------------------------------------

TEST_F(InputTest, AltKeysToggleModeFlagsAndCapture) {
  withCaller();
  tree.drop.setStatusBarShown(true);
  start();
  for (uint8_t scan :
       {keys::kScanAltA, keys::kScanAltS, keys::kScanAltC, keys::kScanAltF, keys::kScanAltQ}) {
    m.pressScan(scan);
    EXPECT_EQ(poll().key, 0);
  }
  EXPECT_EQ(kit().outputMode, "ASC");
  EXPECT_TRUE(kit().drop.statusFlagS());
  EXPECT_TRUE(kit().drop.statusFlagC());
  EXPECT_TRUE(kit().drop.statusFlagF());
  EXPECT_TRUE(kit().captureOn());
  EXPECT_TRUE(tree.exists("BBS/CAP/CVCAP1.CAP"));
  // Columns 61 to 74 of the status line. A capital stands for a flag that is on: Alt-A has just
  // left ANSI mode, while S, C, F and the capture Q were switched on.
  EXPECT_EQ(m.screenRow(1).substr(60, 14), "Flags:[aSCQF-]");
  m.pressScan(keys::kScanAltQ);
  poll();
  door().writeText("not captured");
  EXPECT_EQ(tree.readFile("BBS/CAP/CVCAP1.CAP"), "");
  EXPECT_EQ(m.screenRow(1).substr(60, 14), "Flags:[aSCqF-]");
}

TEST_F(InputTest, AltXClosesAndEnds) {
  startWithCaller();
  m.pressScan(keys::kScanAltX);
  EXPECT_EQ(exitCodeOf([&] { poll(); }), 0);
  EXPECT_EQ(tree.readDrop().secondsLeft(), 3600);
  // The program ends, but the door leaves the caller's line up for the BBS.
  EXPECT_EQ(m.link().hangUps, 0);
}

TEST_F(InputTest, F10HidesAndShowsTheStatusLine) {
  withCaller();
  tree.drop.setStatusBarShown(true);
  start();
  door().writeRaw("\x1b[5;10H");  // window row 5 is screen row 7
  m.pressScan(keys::kScanF10);
  poll();
  EXPECT_FALSE(kit().drop.statusBarShown());
  EXPECT_EQ(m.trimmedRow(1), "");
  EXPECT_EQ(m.attributeAt(1, 1), 0x00);
  EXPECT_EQ(pc::crt::windowTop(), 1);
  EXPECT_EQ(pc::crt::whereY(), 7);  // the same screen position
  EXPECT_EQ(pc::crt::whereX(), 10);
  m.pressScan(keys::kScanF10);
  poll();
  EXPECT_TRUE(kit().drop.statusBarShown());
  EXPECT_EQ(m.trimmedRow(1).rfind("Bob Caller", 0), 0u);
  // With the status line back the window starts at row 3, so screen row 7 is window row 7 - 3 + 1
  // = 5 and the cursor has not moved on the glass.
  EXPECT_EQ(pc::crt::windowTop(), 3);
  EXPECT_EQ(pc::crt::whereY(), 5);
  door().doorClose();
  EXPECT_TRUE(tree.readDrop().statusBarShown());
}

// ---- the pause prompt --------------------------------------------------------

TEST_F(InputTest, PausePromptEndsOnEnterOrSpaceOnly) {
  startWithCaller();
  callerSends("xy\r");
  door().input().pausePrompt();
  // The prompt's 27 characters stay counted even though they are erased again, as the empty row
  // below shows.
  EXPECT_EQ(kit().visibleCount, 27u);
  EXPECT_EQ(poll().key, 0);  // x, y and Enter were all taken by the prompt
  EXPECT_EQ(m.trimmedRow(1), "");
}

// ---- chat -----------------------------------------------------------------------

TEST(ChatWrap, Plans) {
  const std::string letters75(75, 'x');
  // The 80th character, d, fills the line before it is echoed. Only " abc" is on the screen to be
  // erased, yet the new line carries the whole word with the d.
  const ChatWrapPlan word = planChatWrap(letters75 + " abcd");
  EXPECT_TRUE(word.wrapped);
  EXPECT_EQ(word.eraseCount, 4u);  // "abc" and the space before it
  EXPECT_EQ(word.line, "abcd");
  // With no space there is no word to move, so the full line is left as it is and an empty one
  // begins.
  const ChatWrapPlan solid = planChatWrap(std::string(80, 'x'));
  EXPECT_FALSE(solid.wrapped);
  EXPECT_EQ(solid.eraseCount, 0u);
  EXPECT_EQ(solid.line, "");
  const ChatWrapPlan spaceLast = planChatWrap(std::string(79, 'x') + " ");
  EXPECT_FALSE(spaceLast.wrapped);
  EXPECT_EQ(spaceLast.line, "");
  // At 79 characters the line is not yet full, so it comes back unchanged and typing goes on in
  // it.
  const ChatWrapPlan shortLine = planChatWrap(std::string(79, 'x'));
  EXPECT_FALSE(shortLine.wrapped);
  EXPECT_EQ(shortLine.line, std::string(79, 'x'));
}

class ChatTest : public InputTest {
 protected:
  // F1, and the caller's typing once the chat waits.
  std::string chat(const std::string& callerTyping) {
    startWithCaller();
    kit().drop.setUserWantsSysop(true);
    m.pressScan(keys::kScanF1);
    // Sent only once the chat idles, so that F1 is taken first and the typing is read by the chat,
    // not by the poll that opens it.
    m.atNextIdle([this, callerTyping] { m.link().send(callerTyping); });
    // The whole chat runs inside this one poll, so the typing has to finish with "exit" and Enter
    // for the call to return.
    const PolledKey key = poll();
    EXPECT_EQ(key.key, 0);
    EXPECT_TRUE(kit().sysopActed);
    EXPECT_FALSE(kit().chatActive);
    return sent();
  }
};

TEST_F(ChatTest, ExitTypedEndsTheChat) {
  const std::string got = chat("hello\rexit\r");
  EXPECT_NE(got.find("This is Sysop, How can I help you?"), std::string::npos);
  // The caller's words in the caller's colour, then the end in grey.
  EXPECT_NE(got.find(kEsc + "[35mhello\r\n"), std::string::npos);
  EXPECT_NE(got.find("exit\r\n\r\n\n" + kEsc + "[37mEnding Chat.\r\n"), std::string::npos);
  EXPECT_TRUE(kit().drop.sysopHasChatted());
  EXPECT_FALSE(kit().drop.userWantsSysop());
}

TEST_F(ChatTest, WordWrapMovesThePartialWord) {
  const std::string got = chat(std::string(75, 'x') + " abcd" + "\rexit\r");
  // One erase for each of the three letters and the space before them, 28 bytes in all.
  std::string erase4;
  for (int i = 0; i < 4; ++i) erase4 += kErase;
  EXPECT_NE(got.find(std::string(75, 'x') + " abc" + erase4 + "\r\nabcd\r\n"), std::string::npos);
}

TEST_F(ChatTest, EightyLettersStartANewLineWithoutErasing) {
  const std::string got = chat(std::string(80, 'y') + "z\rexit\r");
  // No line end is sent between the last y and the z: 80 characters fill the row and the terminal
  // goes on to the next by itself.
  EXPECT_NE(got.find(std::string(80, 'y') + "z\r\n"), std::string::npos);
  EXPECT_EQ(got.find('\b'), std::string::npos);
}

TEST_F(ChatTest, TabFillsToTheNextStop) {
  // Stops are 8 columns apart: after 5 characters the tab gives 3 spaces, and after 8 it gives a
  // full 8, since a tab on a stop moves to the following one.
  const std::string got = chat("abcde\tX\r12345678\tY\rexit\r");
  EXPECT_NE(got.find("abcde   X"), std::string::npos);
  EXPECT_NE(got.find("12345678        Y"), std::string::npos);
}

TEST_F(InputTest, SysopEscapeEndsTheChatAndNoInactivityEndInside) {
  startWithCaller();
  m.tickWhileIdle(1000);
  m.pressScan(keys::kScanF1);
  int idles = 0;
  // At one second per idle the Escape comes after 400 seconds, past the 300 of the inactivity
  // limit but well inside the allowance of 3600. An end for inactivity would throw out of the poll
  // below.
  m.onIdle([&] {
    if (++idles == 400) m.pressKeys("\x1b");  // 400 seconds without a key
  });
  EXPECT_EQ(poll().key, 0);
  EXPECT_FALSE(kit().chatActive);
  const std::string got = sent();
  // Nobody typed in this chat, so no colour sequence stands between the line ends and the closing
  // words.
  EXPECT_NE(got.find("\r\n\nEnding Chat.\r\n"), std::string::npos);
}

TEST_F(InputTest, ChatStartRedrawsTheNameWithoutBlinking) {
  withCaller();
  tree.drop.setStatusBarShown(true);
  tree.drop.setU8(dr::kUserWantsSysop, 1);
  start();
  // Alert colour 14 on background 1 gives 1Eh, and the blink bit makes it 9Eh. Once the chat has
  // answered the request, the name is back in text colour 15 on the same background, 1Fh.
  EXPECT_EQ(m.attributeAt(1, 1), 0x1E + pc::video::kBlinkBit);  // alert colour, blinking
  m.pressScan(keys::kScanF1);
  m.atNextIdle([&] { m.pressScan(keys::kScanF1); });  // F1 again ends it
  poll();
  EXPECT_EQ(m.attributeAt(1, 1), 0x1F);
  EXPECT_NE(sent().find("Ending Chat."), std::string::npos);
}

}  // namespace
}  // namespace lx::corvane::kit_test
