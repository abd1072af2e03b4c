// doorStart and doorClose: the start-up failures with their messages and
// exit code, the node word, the host files, the string table, local mode,
// the serial line and the node status record.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kit_fixture.h"
#include "kit_velora/node_status.h"
#include "kit_velora/serial/uart_driver.h"
#include "kit_velora/velora_door.h"

namespace lx::velora {
namespace {

using testing::BbsTree;
using testing::KitMachine;
namespace nc = records::node_config;
namespace dr = records::drop_record;

const std::string kRule(76, '\xC4');
const std::string kBanner = "Velora UART doorkit Version 1.2";

// The tests change tree.config or tree.drop in memory, put them on the simulated disk with
// tree.write(), set the command line with tree.install() and then call start(). A change made
// after write() does not reach the disk unless it is written again.
class DoorStartTest : public ::testing::Test {
 protected:
  // The exit code, or -1 when doorStart returned.
  int start() {
    // A failed start leaves doorStart as a ProgramEnded exception, so the test goes on and can
    // look at the screen and the line afterwards.
    try {
      door.doorStart();
    } catch (const pc::dos::ProgramEnded& end) {
      return end.exitCode;
    }
    return -1;
  }
  // Changes the settings in memory only, so it comes before tree.write(). A speed of 0 selects
  // local mode even with a driver set.
  void useUart(int32_t speed = 2400) {
    tree.config.setU8(nc::kPortDriver, nc::kPortDriverUart);
    tree.config.setU8(nc::kPortNumber, 1);
    tree.config.setI32(nc::kPortSpeed, speed);
    tree.config.setU8(nc::kDataBits, 8);
    tree.config.setU8(nc::kParity, 'N');
    tree.config.setU8(nc::kStopBits, 1);
  }

  KitMachine kit;
  BbsTree tree;
  VeloraDoor door;
};

struct FailureCase {
  const char* name;
  std::vector<std::string> words;
  std::string velora;
  // Runs after the files are on the disk, so it can take one away; nullptr leaves the tree
  // complete.
  std::function<void(BbsTree&)> prepare;
  std::string message;
};

// WithParamInterface adds the parameter without a second ::testing::Test base, which TestWithParam
// would bring in next to the fixture's.
class StartFailures : public DoorStartTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartFailures, EndWithTheMessageOnTheLocalScreenAndExitCodeOne) {
  const FailureCase& c = GetParam();
  useUart();
  tree.write();
  kit.addUart();
  if (c.prepare) c.prepare(tree);
  tree.install(c.words, c.velora);
  EXPECT_EQ(start(), 1);
  EXPECT_EQ(kit.screenText(4), kBanner + "|" + kRule + "|\xFE " + c.message + "|");
  EXPECT_TRUE(kit.link().fromChip.empty()) << "nothing reaches the caller";
  EXPECT_FALSE(uartUnit().open);
}

const char kNodeMessage[] = "Nodenumber expected on Commandline [1-225]";

// The node word must give 1 to 225, so 0, 226, -3 and abc share one message. The home directory
// may end in a backslash or not; it is not doubled in the path. NoVelora pairs an empty setting
// with a good node word, so the home directory is what fails.
INSTANTIATE_TEST_SUITE_P(
    Table, StartFailures,
    ::testing::Values(
        FailureCase{
            "NoVelora", {"1"}, "", nullptr, "Set enviromentstring (e.g. SET VELORA=C:\\VELORA)"},
        FailureCase{"NoNodeWord", {}, "C:\\VELORA", nullptr, kNodeMessage},
        FailureCase{"NodeZero", {"0"}, "C:\\VELORA", nullptr, kNodeMessage},
        FailureCase{"Node226", {"226"}, "C:\\VELORA", nullptr, kNodeMessage},
        FailureCase{"NodeAbc", {"abc"}, "C:\\VELORA", nullptr, kNodeMessage},
        FailureCase{"NodeNegative", {"-3"}, "C:\\VELORA", nullptr, kNodeMessage},
        FailureCase{"NoConfig",
                    {"1"},
                    "C:\\VELORA",
                    [](BbsTree& t) { t.remove("VELORA/CONFIG.1"); },
                    "C:\\VELORA\\CONFIG.1 does not exist!"},
        FailureCase{"NoConfigHomeWithBackslash",
                    {"1"},
                    "C:\\VELORA\\",
                    [](BbsTree& t) { t.remove("VELORA/CONFIG.1"); },
                    "C:\\VELORA\\CONFIG.1 does not exist!"},
        // The existence check looks for the word as typed.
        FailureCase{"LeadingZeroConfig",
                    {"01"},
                    "C:\\VELORA",
                    nullptr,
                    "C:\\VELORA\\CONFIG.01 does not exist!"},
        FailureCase{"NoDropFile",
                    {"1"},
                    "C:\\VELORA",
                    [](BbsTree& t) { t.remove("VELORA/NODE/VLRDOOR.1"); },
                    "C:\\VELORA\\NODE\\VLRDOOR.1 does not exist!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DoorStartTest, HighestNodeIsAccepted) {
  tree.write("225");
  tree.install({"225"});
  EXPECT_EQ(start(), -1);
  EXPECT_EQ(door.nodeNumber(), 225);
}

TEST_F(DoorStartTest, NodeWordWithLeadingZeroChecksAsTypedAndOpensTheNumber) {
  tree.write("7");
  // From here tree.drop differs from the record already written for node 7. It goes into
  // VLRDOOR.07, and the name Bob Caller below shows that the start opened VLRDOOR.7 instead.
  tree.drop.setStr(dr::kUserName, dr::kNameCapacity, "Only checked");
  // An empty file is enough, since CONFIG.07 is only checked for existence while the settings come
  // from CONFIG.7.
  tree.writeFile("VELORA/CONFIG.07", "");
  tree.writeFile("VELORA/NODE/VLRDOOR.07", testing::bytesOf(tree.drop));
  tree.install({"07"});
  EXPECT_EQ(start(), -1);
  EXPECT_EQ(door.nodeNumber(), 7);
  EXPECT_EQ(door.dropRecord().userName(), "Bob Caller");
  EXPECT_EQ(door.kit().strings.stringAt(5), "Text 5");
}

TEST_F(DoorStartTest, QuickSkipsTheStringTableInAnyCase) {
  tree.write();
  // With the table gone, an attempt to load it would end the start with runtime error 2, so a
  // plain return proves that it was skipped.
  tree.remove("VELORA/SYS/STRS1.1");
  for (const char* quick : {"QUICK", "quick", "Quick"}) {
    // Each spelling gets its own machine and door, so nothing loaded by one pass can help the
    // next. The machine comes first, then install, then doorStart.
    KitMachine own;
    tree.install({"1", quick});
    VeloraDoor quickDoor;
    quickDoor.doorStart();
    EXPECT_TRUE(quickDoor.kit().quick);
    EXPECT_EQ(quickDoor.kit().strings.stringAt(71), "");
    EXPECT_EQ(quickDoor.dropRecord().userName(), "Bob Caller");
  }
}

TEST_F(DoorStartTest, MissingStringTableIsARuntimeError) {
  tree.write();
  tree.remove("VELORA/SYS/STRS1.1");
  tree.install({"1"});
  EXPECT_EQ(start(), 2);
  EXPECT_NE(kit.runtimeErrors.find("Runtime error 2"), std::string::npos) << kit.runtimeErrors;
}

TEST_F(DoorStartTest, StringTableShorterThan150TextsIsARuntimeError) {
  tree.write("1", 149);
  tree.install({"1"});
  // 149 texts are one short of the 150 that must be there; running out of file gives 100, not the
  // 2 of a missing file.
  EXPECT_EQ(start(), 100);
}

TEST_F(DoorStartTest, StringTableTextsAfter150AreOptional) {
  tree.write("1", 160);
  tree.install({"1"});
  ASSERT_EQ(start(), -1);
  const StringTable& strings = door.kit().strings;
  EXPECT_EQ(strings.stringAt(1), "Text 1");
  EXPECT_EQ(strings.stringAt(99), "Text 99");
  EXPECT_EQ(strings.stringAt(100), "Text 100");
  EXPECT_EQ(strings.stringAt(160), "Text 160");
  // 161 is a valid number with no text in this file and gives an empty string; 201 is beyond the
  // table and gives an error text instead of ending the program.
  EXPECT_EQ(strings.stringAt(161), "");
  EXPECT_EQ(strings.stringAt(201), "STRINGBASE ERROR! INDEX OUT OF RANGE!");
}

TEST_F(DoorStartTest, PortSpeedZeroForcesLocalModeAndTouchesNoPort) {
  useUart(0);
  tree.write();
  kit.addUart();
  tree.install({"1"});
  ASSERT_EQ(start(), -1);
  EXPECT_TRUE(door.dropRecord().localMode());
  EXPECT_FALSE(uartUnit().open);
  door.writeLine("hello");
  EXPECT_TRUE(kit.link().fromChip.empty());
  EXPECT_FALSE(kit.link().dtr);
}

TEST_F(DoorStartTest, CorvaneDropFileIsReadOverWhenTheSettingIsOn) {
  records::DropRecord corvane = tree.drop;
  corvane.setStr(dr::kUserName, dr::kNameCapacity, "From Corvane");
  tree.writeFile("VELORA/NODE/CVDOOR.1", testing::bytesOf(corvane));
  tree.write();
  tree.install({"1"});
  ASSERT_EQ(start(), -1);
  EXPECT_EQ(door.dropRecord().userName(), "Bob Caller") << "setting off";

  KitMachine own;
  tree.config.setU8(nc::kReadCorvaneDropFile, 1);
  // The first write stored the setting as off; without writing again the second start would read
  // the old value.
  tree.write();
  tree.install({"1"});
  VeloraDoor corvaneDoor;
  corvaneDoor.doorStart();
  EXPECT_EQ(corvaneDoor.dropRecord().userName(), "From Corvane");
}

TEST_F(DoorStartTest, OnlineStateStartValues) {
  tree.config.setU8(nc::kFirstStatusPage, 12);
  tree.drop.setI32(dr::kSecondsLeft, 1234);
  tree.write();
  tree.install({"1"});
  ASSERT_EQ(start(), -1);
  const OnlineState& online = door.kit().online();
  EXPECT_FALSE(online.pauseOn);
  EXPECT_EQ(online.lineCount, 1);
  EXPECT_EQ(online.screenLines, 25);
  EXPECT_EQ(online.startSecondsLeft, 1234);
  EXPECT_EQ(online.eventTime, "00:00");
  EXPECT_EQ(online.eventKind, 1);
  EXPECT_EQ(online.eventDoneTime, "xx:xx");
  // The configured 12 is cut to 9, the highest page; the next test covers the lower end, where 0
  // becomes 1.
  EXPECT_EQ(online.statusPage, 9);
  EXPECT_FALSE(online.listingAborted);
}

TEST_F(DoorStartTest, StatusPageBelowOneBecomesOne) {
  tree.config.setU8(nc::kFirstStatusPage, 0);
  tree.write();
  tree.install({"1"});
  ASSERT_EQ(start(), -1);
  EXPECT_EQ(door.kit().online().statusPage, 1);
}

TEST_F(DoorStartTest, TallSettingOnAShortScreenFallsBackTo25Lines) {
  tree.config.setU8(nc::kScreen25Lines, 0);
  tree.config.setU8(nc::kScreen50Lines, 1);
  tree.write();
  tree.install({"1"});
  ASSERT_EQ(start(), -1);
  // The 50-line setting does not fit this screen. The fallback also changes the settings in
  // memory, so later readers of nodeConfig agree with screenLines.
  EXPECT_EQ(door.kit().online().screenLines, 25);
  EXPECT_TRUE(door.nodeConfig().screen25Lines());
  EXPECT_FALSE(door.nodeConfig().screen50Lines());
}

TEST_F(DoorStartTest, TallSettingOnATallScreenStays) {
  KitMachine tall(50);
  tree.config.setU8(nc::kScreen25Lines, 0);
  tree.write();
  tree.install({"1"});
  VeloraDoor tallDoor;
  tallDoor.doorStart();
  EXPECT_EQ(tallDoor.kit().online().screenLines, 50);
  EXPECT_EQ(pc::crt::windowBottom(), 50);
}

TEST_F(DoorStartTest, StatusBarAboveTheOutputWindow) {
  tree.drop.setU8(dr::kStatusBarShown, 1);
  tree.config.setU8(nc::kStatusTextColour, 14);
  tree.config.setU8(nc::kStatusBackgroundColour, 1);
  tree.write();
  tree.install({"1"});
  ASSERT_EQ(start(), -1);
  EXPECT_EQ(kit.screenRow(1).substr(0, 16), " User:Bob Caller");
  EXPECT_NE(kit.screenRow(1).find("Time:        60"), std::string::npos) << kit.screenRow(1);
  EXPECT_NE(kit.screenRow(1).find("Flags: [Ascqf-]"), std::string::npos) << kit.screenRow(1);
  EXPECT_EQ(kit.screenRow(2).substr(0, 21), " Location:Springfield");
  // Background 1 in the high four bits and text colour 14 in the low four make 0x1E.
  EXPECT_EQ(kit.attributeAt(1, 1), 0x1E);
  EXPECT_EQ(pc::crt::windowTop(), 3);
  door.writeLine("first line");
  EXPECT_EQ(kit.screenRow(3).substr(0, 10), "first line");
}

TEST_F(DoorStartTest, UartLineOpensAndTheNormalCloseRestoresIt) {
  useUart();
  tree.write();
  kit.addUart();
  tree.install({"1"});
  ASSERT_EQ(start(), -1);
  EXPECT_TRUE(uartUnit().open);
  // 0x0C is the vector of IRQ 4 (8 + 4), which serves the first serial port. The close must put
  // back what was there, here nothing, or a late interrupt would still call a driver that has shut
  // down.
  EXPECT_EQ(kit.machine().getVector(0x0C), &uartReceiveInterrupt);
  door.writeText("hi");
  EXPECT_EQ(kit.link().fromChip, "hi");
  door.doorClose();
  EXPECT_FALSE(uartUnit().open);
  EXPECT_EQ(kit.machine().getVector(0x0C), nullptr);
  EXPECT_EQ(kit.link().hangUps, 0) << "the caller stays online";
  EXPECT_FALSE(door.kit().strings.allocated());
}

TEST_F(DoorStartTest, FossilLineIsSetUp) {
  tree.config.setU8(nc::kPortDriver, nc::kPortDriverFossil);
  tree.config.setU8(nc::kPortNumber, 1);
  tree.config.setI32(nc::kPortSpeed, 9600);
  tree.config.setU8(nc::kDataBits, 8);
  tree.config.setU8(nc::kParity, 'N');
  tree.config.setU8(nc::kStopBits, 1);
  tree.write();
  pc::MemoryLink& link = kit.addFossil();
  tree.install({"1"});
  ASSERT_EQ(start(), -1);
  door.writeLine("hi");
  EXPECT_EQ(link.fromChip, "hi\r\n");
  door.doorClose();
  EXPECT_EQ(link.hangUps, 0);
}

TEST_F(DoorStartTest, FossilDriverMissingEndsWithExitCodeOne) {
  tree.config.setU8(nc::kPortDriver, nc::kPortDriverFossil);
  // A speed other than 0 is needed here, as 0 would select local mode and the missing driver would
  // not be noticed.
  tree.config.setI32(nc::kPortSpeed, 9600);
  tree.write();
  tree.install({"1"});
  EXPECT_EQ(start(), 1);
  EXPECT_NE(kit.screenText(5).find("Fossil driver is not loaded."), std::string::npos);
}

TEST_F(DoorStartTest, CaptureFileIsCreatedOrAppended) {
  tree.drop.setU8(dr::kCaptureOn, 1);
  tree.write();
  tree.writeFile("VELORA/CAP/VLRCAP.1", "old\r\n");
  tree.install({"1"});
  ASSERT_EQ(start(), -1);
  // The capture file gets no colour sequence: the code vanishes, and the text with CR LF follows
  // the old content.
  door.writeLine("@X1Fnew line");
  door.doorClose();
  EXPECT_EQ(tree.readFile("VELORA/CAP/VLRCAP.1"), "old\r\nnew line\r\n");
}

TEST_F(DoorStartTest, CaptureFileThatCannotBeOpenedIsARuntimeError) {
  tree.drop.setU8(dr::kCaptureOn, 1);
  tree.config.setStr(nc::kCaptureDirectory, nc::kDirectoryCapacity, "C:\\NOWHERE");
  tree.write();
  tree.install({"1"});
  EXPECT_EQ(start(), 3);
}

TEST_F(DoorStartTest, NodeStatusRecordBytes) {
  tree.drop.setI32(dr::kConnectSpeed, 14400);
  tree.drop.setU8(dr::kListedInWhoIsOnline, 1);
  tree.drop.setI32(dr::kStatusCopyLong, 0x01020304);
  tree.drop.setI32(dr::kCurrentConference, 3);
  tree.drop.setU8(dr::kStatusCopyByte, 9);
  tree.config.setI32(nc::kPortSpeed, 0);
  tree.write();
  tree.install({"1"});
  ASSERT_EQ(start(), -1);
  writeNodeStatus(door.kit(), 17, "In a chat with the sysop today");
  std::string bytes = tree.readFile("VELORA/NODE/NODE.1");
  ASSERT_EQ(bytes.size(), 106u);
  std::string expected(106, '\0');
  auto put = [&](size_t at, const std::string& s) { expected.replace(at, s.size(), s); };
  // A string is stored as a length byte and its characters in a fixed field: 10 characters here,
  // and the next field starts at 31 whatever the length. The literal is split because the B would
  // otherwise be read as part of the hex escape.
  put(0,
      "\x0A"
      "Bob Caller");
  put(31,
      "\x0B"
      "Springfield");
  // 14400 is 0x3840, stored low byte first. The explicit length of 4 keeps the zero bytes, at
  // which a plain literal would end.
  put(62, std::string("\x40\x38\0\0", 4));
  put(70, "\x01\x11");
  // The text is cut to the field's 20 characters, hence the length byte 0x14.
  put(72,
      "\x14"
      "In a chat with the s");
  put(93, std::string("\x10\x0E\0\0", 4));  // 3600 seconds
  put(97, "\x04\x03\x02\x01");
  put(101, std::string("\x03\0\0\0", 4));
  put(105, "\x09");
  EXPECT_EQ(bytes, expected);

  writeNodeStatus(door.kit(), 0, "");
  bytes = tree.readFile("VELORA/NODE/NODE.1");
  ASSERT_EQ(bytes.size(), 106u) << "replaced, not appended";
  // An empty text is stored as 20 spaces with a length byte of 20, not as length 0.
  EXPECT_EQ(bytes.substr(71, 22), std::string("\0\x14", 2) + std::string(20, ' '));
}

}  // namespace
}  // namespace lx::velora
