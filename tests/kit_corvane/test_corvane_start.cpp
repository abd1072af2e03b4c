// Host kit B's start-up and close: the command line and SYSTEM checks with
// their messages, the host files, the capture file, the double open of the
// port and the drop file written back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit_corvane/door_files.h"
#include "kit_corvane/serial/serial_state.h"
#include "kit_corvane/serial_line.h"
#include "kit_corvane/test_corvane_fixture.h"
#include "platform/serial/uart_regs.h"

namespace lx::corvane::kit_test {
namespace {

// Row 2 is compared with this after trimming, so the rule must be exactly 75 dashes with nothing
// else on its row.
const std::string kRule(75, '-');

class StartTest : public CorvaneKitTest {};

// ---- the command line and SYSTEM ------------------------------------------

struct NodeWordCase {
  // The words typed after the program name; an empty list means none were given.
  std::vector<std::string> words;
  std::string message;
};
// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter, so it
// must stay in the namespace of NodeWordCase.
void PrintTo(const NodeWordCase& c, std::ostream* os) {
  *os << (c.words.empty() ? std::string("(no word)") : c.words[0]);
}

// CorvaneKitTest already supplies the test base, so only WithParamInterface is added;
// TestWithParam would bring in a second one.
class NodeWordTest : public CorvaneKitTest, public ::testing::WithParamInterface<NodeWordCase> {};

// A caller and a complete tree are set up first, so the node word is the only thing that can stop
// the start. The exit code is 0 even for a refused word, which leaves the screen rows as the real
// evidence of the failure.
TEST_P(NodeWordTest, FailsWithTheBannerRuleAndMessage) {
  withCaller();
  tree.write();
  tree.install(GetParam().words);
  EXPECT_EQ(exitCodeOf([&] { door().doorStart(); }), 0);
  EXPECT_EQ(m.trimmedRow(1).rfind("Corvane DoorKit (Uart) v1.0 BETA", 0), 0u);
  EXPECT_EQ(m.trimmedRow(2), kRule);
  EXPECT_EQ(m.trimmedRow(3), GetParam().message);
  EXPECT_EQ(sent(), "");  // nothing reaches the caller
}

// 0 and 256 sit just outside the accepted range of 1 to 255, and "12x" shows that trailing
// characters refuse the word instead of being cut off to give 12. The space after \xFE also ends
// the hex escape, which would otherwise swallow a following letter from A to F.
INSTANTIATE_TEST_SUITE_P(Words, NodeWordTest,
                         ::testing::Values(NodeWordCase{{}, "Usage  : DOORNAME <Node Number>"},
                                           NodeWordCase{{"0"}, "\xFE Invalid Node Number!"},
                                           NodeWordCase{{"256"}, "\xFE Invalid Node Number!"},
                                           NodeWordCase{{"abc"}, "\xFE Invalid Node Number!"},
                                           NodeWordCase{{"12x"}, "\xFE Invalid Node Number!"}));

TEST(ParseNodeNumber, DecimalOneTo255) {
  EXPECT_EQ(parseNodeNumber("255"), 255);
  EXPECT_EQ(parseNodeNumber("007"), 7);
  EXPECT_EQ(parseNodeNumber("1"), 1);
  // Length is no limit: 30 leading zeros still leave 42.
  EXPECT_EQ(parseNodeNumber("00000000000000000000000000000042"), 42);
  // Hex is refused here although $FF would be 255 and in range; overrideValue, by contrast, takes
  // the $ form.
  EXPECT_EQ(parseNodeNumber("$FF"), std::nullopt);
  EXPECT_EQ(parseNodeNumber(""), std::nullopt);
  // Too large for 64 bits, so it has to be refused and not wrapped into some smaller number.
  EXPECT_EQ(parseNodeNumber("99999999999999999999"), std::nullopt);
}

TEST_F(StartTest, Node255IsAccepted) {
  inLocalMode();
  start({"255"}, "255");
  EXPECT_EQ(door().nodeNumber(), 255);
}

TEST_F(StartTest, Node007NamesEveryFileWith7) {
  inLocalMode();
  tree.drop.setCaptureOn(true);
  // The word keeps its zeros while the second argument is the plain number, the form the file
  // names carry.
  start({"007"}, "7");
  EXPECT_EQ(door().nodeNumber(), 7);
  EXPECT_EQ(door().dropRecord().userName(), "Bob Caller");  // CVDOOR.7 was read
  EXPECT_TRUE(tree.exists("BBS/CAP/CVCAP7.CAP"));
  door().doorClose();
  EXPECT_TRUE(tree.exists("BBS/NODE/CVDOOR.7"));
  EXPECT_FALSE(tree.exists("BBS/NODE/CVDOOR.007"));
}

// The first loop must run before tree.write(): with CONFIG.1 still absent, the error message
// exposes the joined path. After the write, the second loop shows that both spellings also lead to
// the same files.
TEST_F(StartTest, SystemWithAndWithoutBackslashGiveTheSamePath) {
  for (const char* system : {"C:\\BBS", "C:\\BBS\\"}) {
    tree.install({"1"}, system);
    EXPECT_EQ(exitCodeOf([&] { door().doorStart(); }), 0) << system;
    // The joined path holds two backslashes in a row.
    EXPECT_EQ(m.trimmedRow(3), "\xFE File Not Found: C:\\BBS\\\\CONFIG.1") << system;
  }
  inLocalMode();
  tree.write();
  for (const char* system : {"C:\\BBS", "C:\\BBS\\"}) {
    CorvaneDoor fresh;
    fresh.startLocalScreen();
    tree.install({"1"}, system);
    fresh.doorStart();
    EXPECT_EQ(fresh.kit().systemDirectory, "C:\\BBS\\") << system;
    EXPECT_EQ(fresh.dropRecord().userName(), "Bob Caller") << system;
  }
}

TEST_F(StartTest, SystemDirectoryIsUpperCasedInTheMessage) {
  tree.install({"1"}, "c:\\bbs");
  EXPECT_EQ(exitCodeOf([&] { door().doorStart(); }), 0);
  EXPECT_EQ(m.trimmedRow(3), "\xFE File Not Found: C:\\BBS\\\\CONFIG.1");
}

TEST_F(StartTest, MissingSystemGivesTheTwoLineMessage) {
  tree.write();
  tree.install({"1"}, std::nullopt);
  EXPECT_EQ(exitCodeOf([&] { door().doorStart(); }), 0);
  EXPECT_EQ(m.trimmedRow(3), "\xFE You Must have enviroment SYSTEM set to point to your bbs path!");
  EXPECT_EQ(m.trimmedRow(4), "\xFE Example: SET SYSTEM=C:\\BBS\\");
}

// CONFIG.1 is present here, so the start gets as far as the drop file. The node directory is given
// in lower case without a closing backslash and comes out in upper case with a single one before
// the file name.
TEST_F(StartTest, MissingDropFileNamesTheNodeDirectory) {
  tree.config.setStr(nc::kNodeDirectory, nc::kDirectoryCapacity, "c:\\bbs\\node");
  tree.write();
  tree.remove("BBS/NODE/CVDOOR.1");
  tree.install({"1"});
  EXPECT_EQ(exitCodeOf([&] { door().doorStart(); }), 0);
  EXPECT_EQ(m.trimmedRow(3), "\xFE File Not Found: C:\\BBS\\NODE\\CVDOOR.1");
}

// The file exists but is too short for its record, so this is not the "File Not Found" case. The
// exit code is the runtime error number, whereas the other refused starts in these tests end with
// 0.
TEST_F(StartTest, ShortHostFileIsTheRuntimeIoError) {
  tree.write();
  tree.writeFile("BBS/NODE/CVDOOR.1", std::string(100, '\0'));
  tree.install({"1"});
  EXPECT_EQ(exitCodeOf([&] { door().doorStart(); }), 100);
  EXPECT_EQ(m.runtimeErrors, "Runtime error 100");
}

// ---- modes, capture and the port -------------------------------------------

TEST_F(StartTest, OutputModeIsAnsOnlyForExactlyAns) {
  // The comparison is case-sensitive: "ans" and an empty mode both fall back to ASC. The drop file
  // is rewritten for each mode because every fresh door reads it again at its start.
  inLocalMode();
  for (const char* mode : {"ANS", "ans", "ASC", ""}) {
    tree.drop.setStr(dr::kTerminalMode, dr::kTerminalModeCapacity, mode);
    CorvaneDoor fresh;
    fresh.startLocalScreen();
    tree.write();
    tree.install({"1"});
    fresh.doorStart();
    EXPECT_EQ(fresh.kit().outputMode, std::string(mode) == "ANS" ? "ANS" : "ASC") << mode;
    // The record keeps the mode the BBS gave.
    EXPECT_EQ(fresh.dropRecord().terminalMode(), mode);
  }
}

TEST_F(StartTest, CaptureFileIsCreatedOrAppended) {
  inLocalMode();
  tree.drop.setCaptureOn(true);
  start();
  door().writeText("first@X0F run");
  door().doorClose();
  // The capture holds the expanded colour code, not the @ text: @X0F becomes a reset followed by
  // bold.
  EXPECT_EQ(tree.readFile("BBS/CAP/CVCAP1.CAP"), "first\x1b[0m\x1b[0;1m run");

  // The same node number gives the same capture name, so the second run adds to the file, with no
  // separator between the runs.
  CorvaneDoor second;
  second.startLocalScreen();
  tree.install({"1"});
  second.doorStart();
  second.writeRaw("+second");
  second.doorClose();
  EXPECT_EQ(tree.readFile("BBS/CAP/CVCAP1.CAP"), "first\x1b[0m\x1b[0;1m run+second");
}

TEST_F(StartTest, LocalModeTouchesNoPortAndStillRewritesTheDropFile) {
  inLocalMode();  // and no UART at all: an open would fail
  start();
  EXPECT_EQ(kit().port, nullptr);
  m.advanceTicks(KitMachine::ticksOfSeconds(600));
  door().doorClose();
  // The record starts with 3600 seconds; 600 pass, which leaves 3000.
  EXPECT_EQ(tree.readDrop().secondsLeft(), 3000);
}

TEST_F(StartTest, PortThatDoesNotOpenEndsWithTheDriverCode) {
  tree.drop.setLocalMode(false);  // no UART answers at COM1
  tree.write();
  tree.install({"1"});
  EXPECT_EQ(exitCodeOf([&] { door().doorStart(); }), 0);
  // The message is on row 1 because the port is opened before the banner is drawn; a missing host
  // file is reported on row 3, below the banner and rule.
  EXPECT_EQ(m.trimmedRow(1), "\xFE Failed to open port: 8906");  // no banner
}

// A UART is present this time, so the port number alone causes the failure. Only the start of the
// message is checked, leaving the driver code open.
TEST_F(StartTest, PortNumberZeroDoesNotOpen) {
  withCaller();
  tree.config.setU8(nc::kPortNumber, 0);
  tree.write();
  tree.install({"1"});
  EXPECT_EQ(exitCodeOf([&] { door().doorStart(); }), 0);
  EXPECT_EQ(m.trimmedRow(1).rfind("\xFE Failed to open port: ", 0), 0u);
}

TEST_F(StartTest, PortIsOpenedTwiceAndLeftAtTheCallersSpeed) {
  withCaller();
  start();
  ComPort* port = kit().port;
  ASSERT_NE(port, nullptr);
  // The run buffer sizes show that the port still open is the second one.
  EXPECT_EQ(port->rxSize, kRunRxBuffer);
  EXPECT_EQ(port->txSize, kRunTxBuffer);
  EXPECT_EQ(port->speed, 38400u);
  EXPECT_EQ(port->lcrShadow, 0x03);  // 8 data bits, no parity, 1 stop bit
  EXPECT_EQ(port->options & (kOptRestoreUart | kOptDropModemLines), 0);
  EXPECT_TRUE(m.link().dtr);
  EXPECT_TRUE(m.link().rts);
  EXPECT_EQ(m.link().settings.baud, 38400u);
  // One port in the table: the checking open was closed again.
  int open = 0;
  // Each used slot adds 1, so a checking open that was never closed would make this 2.
  for (ComPort* p : serialState().portTable) open += p != nullptr;
  EXPECT_EQ(open, 1);
}

// A speed of 0 must not end the start: the framing is still set and the port keeps a nonzero
// speed.
TEST_F(StartTest, SpeedTheDriverRefusesKeepsTheLine) {
  withCaller();
  tree.drop.setI32(dr::kConnectSpeed, 0);  // framing only
  start();
  EXPECT_EQ(kit().port->lcrShadow, 0x03);
  EXPECT_NE(kit().port->speed, 0u);
}

// The second argument is the largest value allowed. Too large a number gives 0 and is not cut
// down: 70000 would wrap to 4464 in 16 bits, and 300 to 44 in 8.
TEST(OverrideValue, RuntimeConversionOrZero) {
  EXPECT_EQ(overrideValue("$3F8", 0xFFFF), 0x3F8);
  EXPECT_EQ(overrideValue("1016", 0xFFFF), 1016);
  EXPECT_EQ(overrideValue("12", 0xFF), 12);
  EXPECT_EQ(overrideValue("x", 0xFFFF), 0);
  EXPECT_EQ(overrideValue("", 0xFFFF), 0);
  EXPECT_EQ(overrideValue("70000", 0xFFFF), 0);  // does not fit: the table's value stays
  EXPECT_EQ(overrideValue("300", 0xFF), 0);
}

TEST_F(StartTest, StatusLineAtStartAndTheWindowBelowIt) {
  inLocalMode();
  tree.drop.setStatusBarShown(true);
  start();
  EXPECT_EQ(m.trimmedRow(1).rfind("Bob Caller", 0), 0u);
  EXPECT_EQ(pc::crt::windowTop(), 3);
  EXPECT_EQ(pc::crt::windowBottom(), 25);
  EXPECT_EQ(kit().bottomRow, 25);
  // Counted from the top of the screen, not of the window, so the first free row is 3 and not 1.
  EXPECT_EQ(kit().cursorRow, 3);
}

// ---- the close -------------------------------------------------------------

TEST_F(StartTest, CloseWritesTheDropFileWithTheSecondsLeft) {
  withCaller();
  tree.drop.setI32(dr::kSecondsLeft, 1800);
  start();
  door().dropRecord().setCurrentConference(2);
  door().dropRecord().setConferenceDirectory("C:\\FILES\\CONF2");
  m.advanceTicks(KitMachine::ticksOfSeconds(600));
  door().doorClose();
  // Read back from disk, so the changes made to the door's record after the start are proved to be
  // saved: 1800 less 600 gives 1200.
  const DropRecord written = tree.readDrop();
  EXPECT_EQ(written.secondsLeft(), 1200);
  EXPECT_EQ(written.currentConference(), 2);
  EXPECT_EQ(written.conferenceDirectory(), "C:\\FILES\\CONF2");
  EXPECT_EQ(written.userName(), "Bob Caller");
  EXPECT_FALSE(tree.exists("BBS/NODE/CVDOOR$.1"));
  // The port is closed with the modem line kept up for the BBS.
  EXPECT_EQ(kit().port, nullptr);
  EXPECT_EQ(m.link().hangUps, 0);
  EXPECT_TRUE(m.link().dtr);
  // Vector 0x0C is IRQ 4 (8 + 4), the usual line of COM1. A handler left there would still be
  // called after the door has gone.
  EXPECT_EQ(m.machine().getVector(0x0C), nullptr);
}

// The new record is first written under the CVDOOR$ name, so a failed write never touches
// CVDOOR.1. The close reports the failure through a nonzero exit code.
TEST_F(StartTest, CloseThatCannotWriteLeavesTheOldRecord) {
  inLocalMode();
  start();
  const std::string before = tree.readFile("BBS/NODE/CVDOOR.1");
  // A directory in the way of the new record: the write fails.
  tree.writeFile("BBS/NODE/CVDOOR$.1/blocker", "x");
  EXPECT_NE(exitCodeOf([&] { door().doorClose(); }), 0);
  EXPECT_EQ(tree.readFile("BBS/NODE/CVDOOR.1"), before);
}

}  // namespace
}  // namespace lx::corvane::kit_test
