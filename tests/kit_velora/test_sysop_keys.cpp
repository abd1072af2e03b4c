// The sysop's keys at the local keyboard while the kit reads a key: what
// each one changes, which return at once and which wait on for another
// key, the time keys with their limit, and the chat reader's own set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "supervision_fixture.h"

namespace lx::velora {
namespace {

using testing::InputRig;
using testing::Line;

// An extended key, then "z" for the keys that wait on.
uint8_t keyAfter(InputRig& rig, uint8_t scanCode) {
  // The "z" is queued behind the sysop's key, so the result tells the two sorts apart: a key that
  // waits on gives 'z', while one that returns at once gives its own value and leaves the "z" for
  // the next read.
  rig.pressExtended(scanCode);
  rig.pressKeys("z");
  return rig.input.getKeyHandled();
}

// isOn is a plain function pointer, so the lambdas in the table must capture nothing and take all
// they need from the kit passed in.
struct ToggleCase {
  const char* name;
  uint8_t scanCode;
  bool (*isOn)(const KitState&);
};

class FlagToggles : public ::testing::TestWithParam<ToggleCase> {};

// The key is pressed twice in one rig, off to on and back to off. A key that only set its flag
// would pass the first half and fail the second. The flag must also start off, or the first check
// fails.
TEST_P(FlagToggles, SwitchAndWaitOn) {
  InputRig rig;
  const ToggleCase& c = GetParam();
  EXPECT_FALSE(c.isOn(rig.kit));
  EXPECT_EQ(keyAfter(rig, c.scanCode), 'z');
  EXPECT_TRUE(c.isOn(rig.kit));
  EXPECT_EQ(keyAfter(rig, c.scanCode), 'z');
  EXPECT_FALSE(c.isOn(rig.kit));
}

// AltC and F7 are two keys for one flag, so they share a getter. AltA counts as on when ANSI mode
// is off, because the rig starts in ANSI mode. AltG needs the const_cast since online() is called
// here through a const kit; the lambda only reads.
INSTANTIATE_TEST_SUITE_P(
    Table, FlagToggles,
    ::testing::Values(
        ToggleCase{"AltC", keys::kScanAltC, [](const KitState& k) { return k.drop.statusFlagC(); }},
        ToggleCase{"F7", keys::kScanF7, [](const KitState& k) { return k.drop.statusFlagC(); }},
        ToggleCase{"AltF", keys::kScanAltF, [](const KitState& k) { return k.drop.statusFlagF(); }},
        ToggleCase{"AltG", keys::kScanAltG,
                   [](const KitState& k) { return const_cast<KitState&>(k).online().sysopFlagG; }},
        ToggleCase{"AltA", keys::kScanAltA, [](const KitState& k) { return !k.ansiMode(); }}),
    [](const ::testing::TestParamInfo<ToggleCase>& info) { return std::string(info.param.name); });

// The lower-case "ans" must go to "ASC". If the comparison minded case, "ans" would count as
// something else, like "xyz", and end up as "ANS".
TEST(SysopKeys, AltAFromAnythingButAnsGoesToAns) {
  InputRig rig;
  rig.kit.drop.setStr(testing::dr::kTerminalMode, testing::dr::kTerminalModeCapacity, "xyz");
  keyAfter(rig, keys::kScanAltA);
  EXPECT_EQ(rig.kit.drop.terminalMode(), "ANS");
  rig.kit.drop.setStr(testing::dr::kTerminalMode, testing::dr::kTerminalModeCapacity, "ans");
  keyAfter(rig, keys::kScanAltA);
  EXPECT_EQ(rig.kit.drop.terminalMode(), "ASC");
}

// The scan codes run on without a gap from kScanAlt1, so page 10 is kScanAlt1 + 9. A key added to
// this row must keep that order.
TEST(SysopKeys, AltDigitsPickStatusPagesOneToTen) {
  InputRig rig;
  for (uint8_t page = 1; page <= 10; ++page) {
    EXPECT_EQ(keyAfter(rig, static_cast<uint8_t>(keys::kScanAlt1 + page - 1)), 'z');
    EXPECT_EQ(rig.kit.online().statusPage, page);
  }
}

// Eight presses are the fewest that show the wrap: six extra pages, page 1 on the seventh, and the
// eighth to prove that the second round starts at 18 and not at 17.
TEST(SysopKeys, AltICyclesTheExtraPagesThenPageOne) {
  InputRig rig;
  std::vector<int> pages;
  for (int i = 0; i < 8; ++i) {
    keyAfter(rig, keys::kScanAltI);
    pages.push_back(rig.kit.online().statusPage);
  }
  // The press that shows page 1 already counts as the first of the next cycle.
  EXPECT_EQ(pages, (std::vector<int>{17, 18, 19, 20, 21, 22, 1, 18}));
}

// Both values are seconds in 32 bits, so a case can start close enough to the top of the range to
// test the limit.
struct TimeCase {
  uint8_t scanCode;
  int32_t before;
  int32_t after;
};

class TimeKeys : public ::testing::TestWithParam<TimeCase> {};

// No "z" is queued here, as these keys must return 0 without reading on. The new value has to
// appear both in the online state and in the drop record, so a change to one alone fails.
TEST_P(TimeKeys, MoveTheTimeBaseAndReturnAtOnce) {
  InputRig rig;
  rig.kit.online().startSecondsLeft = GetParam().before;
  rig.pressExtended(GetParam().scanCode);
  EXPECT_EQ(rig.input.getKeyHandled(), 0);
  EXPECT_EQ(rig.kit.online().startSecondsLeft, GetParam().after);
  EXPECT_EQ(rig.kit.drop.secondsLeft(), GetParam().after);
}

// One press moves the time by 300 seconds. From 2147483500 only 147 seconds are left to the 32-bit
// maximum, so the sum stops at 2147483647 instead of wrapping to a negative time, and a press at
// the maximum changes nothing.
INSTANTIATE_TEST_SUITE_P(Table, TimeKeys,
                         ::testing::Values(TimeCase{keys::kScanPgUp, 1000, 1300},
                                           TimeCase{keys::kScanPgDn, 1000, 700},
                                           TimeCase{keys::kScanPgUp, 2147483500, 2147483647},
                                           TimeCase{keys::kScanPgUp, 2147483647, 2147483647}));

// 200 - 300 gives -100, and the call ends inside getKeyHandled, which therefore does not return.
// exitCodeOf takes the program's end and hands back its code, here 0.
TEST(SysopKeys, TimeDownBelowZeroEndsTheCall) {
  InputRig rig;
  rig.kit.online().startSecondsLeft = 200;
  rig.pressExtended(keys::kScanPgDn);
  EXPECT_EQ(rig.exitCodeOf([&] { rig.input.getKeyHandled(); }), 0);
  EXPECT_EQ(rig.services.calls.front(),
            "showFileRaw " + std::string(testing::kLanguageDirectory) + "\\NOTIME");
  EXPECT_NE(rig.screen().find("\xFE Usertime expired"), std::string::npos);
}

struct ServiceCase {
  uint8_t scanCode;
  uint8_t returned;
  const char* call;
};

class ServiceKeys : public ::testing::TestWithParam<ServiceCase> {};

// The whole call list is compared, so the key must start its one function once and nothing
// besides.
TEST_P(ServiceKeys, StartTheirFunctionAndReturn) {
  InputRig rig;
  rig.pressExtended(GetParam().scanCode);
  EXPECT_EQ(rig.input.getKeyHandled(), GetParam().returned);
  EXPECT_EQ(rig.services.calls, std::vector<std::string>{GetParam().call});
}

// The chat keys come back as '\r', which a line reader takes as Enter. The file view comes back as
// 0, so it leaves a line being typed open.
INSTANTIATE_TEST_SUITE_P(Table, ServiceKeys,
                         ::testing::Values(ServiceCase{keys::kScanF1, '\r', "lineChat 1"},
                                           ServiceCase{keys::kScanF2, '\r', "lineChat 2"},
                                           ServiceCase{keys::kScanF3, '\r', "splitChat"},
                                           ServiceCase{keys::kScanAltV, 0, "localFileView"}));

// No Enter is pressed: the '\r' that F1 returns closes the line, and the two letters typed before
// it are kept.
TEST(SysopKeys, ChatKeyEndsTheLineBeingRead) {
  InputRig rig;
  rig.pressKeys("ab");
  rig.pressExtended(keys::kScanF1);
  EXPECT_EQ(rig.input.readLine(255), "ab");
}

// Macros 1 and 20 are the two ends of the range, so a slip in the offset or in the key range shows
// at one of them. received() gives only what came since the last call, which is why the second
// check does not see the first text again.
TEST(SysopKeys, MacrosGoToTheCaller) {
  InputRig rig;
  rig.kit.nodeConfig.setStr(records::node_config::sysopMacroOffset(1),
                            records::node_config::kSysopMacroCapacity, "first macro");
  rig.kit.nodeConfig.setStr(records::node_config::sysopMacroOffset(20),
                            records::node_config::kSysopMacroCapacity, "last macro");
  rig.pressExtended(sysop_keys::kFirstMacro);
  EXPECT_EQ(rig.input.getKeyHandled(), 0);
  EXPECT_EQ(rig.received(), "first macro");
  rig.pressExtended(sysop_keys::kLastMacro);
  EXPECT_EQ(rig.input.getKeyHandled(), 0);
  EXPECT_EQ(rig.received(), "last macro");
}

TEST(SysopKeys, UnknownKeyReturnsZero) {
  InputRig rig;
  rig.pressExtended(pc::keys::kScanHome);
  EXPECT_EQ(rig.input.getKeyHandled(), 0);
  EXPECT_EQ(rig.input.arrows().key(), ArrowKey::None);
}

// The key acts while a line is being read, so readLine does not return. The modem's hang-up text
// goes out followed by two carriage returns, and the line itself is dropped once.
TEST(SysopKeys, AltHHangsUp) {
  InputRig rig;
  rig.pressExtended(keys::kScanAltH);
  EXPECT_EQ(rig.exitCodeOf([&] { rig.input.readLine(255); }), 0);
  EXPECT_EQ(rig.received(), std::string(testing::kModemHangUp) + "\r\r");
  EXPECT_EQ(rig.machine.link().hangUps, 1);
  EXPECT_EQ(rig.machine.screenRow(4).substr(0, 15), "\xFE Sysop hangup.");
}

// The counterpart of Alt-H: exit code 100 instead of 0, nothing sent, and DTR still up, since
// dropping it would lose the caller. The blank row 5 shows that no further text follows the
// message.
TEST(SysopKeys, AltXLeavesTheCallerOnline) {
  InputRig rig;
  rig.pressExtended(keys::kScanAltX);
  EXPECT_EQ(rig.exitCodeOf([&] { rig.input.readLine(255); }), 100);
  EXPECT_EQ(rig.received(), "");
  EXPECT_EQ(rig.machine.link().hangUps, 0);
  EXPECT_TRUE(rig.machine.link().dtr);
  EXPECT_EQ(rig.machine.screenRow(4).substr(0, 13), "\xFE Sysop exit.");
  EXPECT_EQ(rig.machine.screenRow(5), std::string(80, ' '));
}

// The colour code @X0F must not reach the file, only the text and its line end. The line written
// after the second press proves that the capture has really stopped.
TEST(SysopKeys, AltQCapturesToTheNodesFile) {
  InputRig rig;
  keyAfter(rig, keys::kScanAltQ);
  EXPECT_TRUE(rig.kit.drop.captureOn());
  rig.output.writeLine("@X0Fkept");
  keyAfter(rig, keys::kScanAltQ);
  EXPECT_FALSE(rig.kit.drop.captureOn());
  rig.output.writeLine("not kept");
  EXPECT_EQ(rig.tree.readFile("VELORA/CAP/VLRCAP.1"), "kept\r\n");
}

class StatusBarKeys : public ::testing::Test {
 protected:
  // The flag is set before the screen is cleared, so that the clear already finds the bar switched
  // on and the tests start with it drawn.
  StatusBarKeys() {
    rig.kit.drop.setStatusBarShown(true);
    rig.local.clearLocalScreen();
  }
  InputRig rig;
};

// Cursor rows count from the top of the window. With the bar shown the window starts at row 3, so
// row 3 in it is screen row 3 + 3 - 1 = 5. Hiding the bar moves the window to row 1 and the same
// place becomes 5; showing it again gives 3. The cursor must stay on its screen row throughout.
TEST_F(StatusBarKeys, F10HidesAndShowsTheBar) {
  pc::crt::gotoXY(5, 3);  // screen row 5
  EXPECT_NE(rig.screen(1).find("User:"), std::string::npos);
  keyAfter(rig, keys::kScanF10);
  EXPECT_FALSE(rig.kit.drop.statusBarShown());
  EXPECT_EQ(rig.screen(2), "|");
  EXPECT_EQ(pc::crt::windowTop(), 1);
  // F10 waits on, so its count is what the next key finds.
  EXPECT_EQ(rig.kit.online().lineCount, 0);
  EXPECT_EQ(pc::crt::whereY(), 5);
  keyAfter(rig, keys::kScanF10);
  EXPECT_TRUE(rig.kit.drop.statusBarShown());
  EXPECT_EQ(pc::crt::windowTop(), 3);
  EXPECT_EQ(rig.kit.online().lineCount, 2);
  EXPECT_EQ(pc::crt::whereY(), 3);
  EXPECT_NE(rig.screen(1).find("User:"), std::string::npos);
}

// Row 4 in a window that starts at row 3 is screen row 6, where the text must still stand after
// both changes. The node configuration holds the height as two opposite flags, and both have to be
// switched together.
TEST_F(StatusBarKeys, AltMSwitchesTheHeightAndKeepsTheScreen) {
  pc::crt::gotoXY(1, 4);
  pc::crt::write("still here");
  keyAfter(rig, keys::kScanAltM);
  EXPECT_EQ(rig.kit.online().screenLines, OnlineState::kTallScreenLines);
  EXPECT_TRUE(rig.kit.nodeConfig.screen50Lines());
  EXPECT_FALSE(rig.kit.nodeConfig.screen25Lines());
  EXPECT_EQ(rig.machine.screenRow(6).substr(0, 10), "still here");
  EXPECT_EQ(pc::crt::whereY(), 4);
  EXPECT_EQ(pc::crt::windowTop(), 3);
  keyAfter(rig, keys::kScanAltM);
  EXPECT_EQ(rig.kit.online().screenLines, OnlineState::kShortScreenLines);
  EXPECT_TRUE(rig.kit.nodeConfig.screen25Lines());
  EXPECT_EQ(rig.machine.screenRow(6).substr(0, 10), "still here");
}

TEST(ChatReader, OwnKeySet) {
  InputRig rig;
  // Inside a chat F1 gives Escape (0x1B) and not the '\r' of getKeyHandled, and it must not start
  // a second chat; the empty call list below covers that too.
  rig.pressExtended(keys::kScanF1);
  EXPECT_EQ(rig.input.chatKey(), 0x1B);
  // Keys that would start or show something else do nothing there.
  for (uint8_t key :
       {keys::kScanF2, keys::kScanF3, keys::kScanAltV, keys::kScanAltG, keys::kScanF7}) {
    rig.pressExtended(key);
    EXPECT_EQ(rig.input.chatKey(), 0);
  }
  EXPECT_TRUE(rig.services.calls.empty());
  EXPECT_FALSE(rig.kit.online().sysopFlagG);
  EXPECT_FALSE(rig.kit.drop.statusFlagC());
  // Alt-S is a chat key only; the others act and return at once.
  rig.pressExtended(keys::kScanAltS);
  EXPECT_EQ(rig.input.chatKey(), 0);
  EXPECT_TRUE(rig.kit.drop.statusFlagS());
  rig.pressExtended(keys::kScanAltF);
  EXPECT_EQ(rig.input.chatKey(), 0);
  EXPECT_TRUE(rig.kit.drop.statusFlagF());
  // Only 47 seconds are left to the maximum, so the 300-second step must stop at the limit here as
  // it does outside a chat.
  rig.kit.online().startSecondsLeft = 2147483600;
  rig.pressExtended(keys::kScanPgUp);
  EXPECT_EQ(rig.input.chatKey(), 0);
  EXPECT_EQ(rig.kit.online().startSecondsLeft, 2147483647);
}

// The same key through the ordinary reader: it returns 0 and leaves the flag alone, so the two
// readers must keep separate key sets.
TEST(ChatReader, AltSIsNothingOutsideAChat) {
  InputRig rig;
  rig.pressExtended(keys::kScanAltS);
  EXPECT_EQ(rig.input.getKeyHandled(), 0);
  EXPECT_FALSE(rig.kit.drop.statusFlagS());
}

}  // namespace
}  // namespace lx::velora
