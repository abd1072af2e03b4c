// The close of a call the kit decides: every row of the code table with and
// without a serial line, what reaches the modem, the report on the local
// screen, the node status and the exit code; and the log file.
#include <gtest/gtest.h>

#include <string>

#include "kit_velora/close_down.h"
#include "kit_velora/serial/local_notice.h"
#include "kit_velora/velora_log.h"
#include "records/node_status_record.h"
#include "supervision_fixture.h"

namespace lx::velora {
namespace {

using testing::InputRig;
using testing::Line;

// Ends calls through closeDown and checks what is left behind: screen rows, bytes sent to the
// modem, the DTR line, the node status file, the capture file and the exit code. InputRig sets up
// the records, the screen and, if asked, a serial line. closeDown ends the program, and exitCodeOf
// turns that end into a return value, so the rig can still be examined afterwards. The last tests
// write log lines through the same rig and read them back from the temporary drive.
const std::string kHangUpText = std::string(testing::kModemHangUp) + "\r\r";
// One carriage return follows this text, but two follow the hang-up text; the modem bytes are
// compared exactly.
const std::string kOffHookText = std::string(testing::kModemOffHook) + "\r";

struct CloseCase {
  const char* name;
  uint8_t code;
  Line line;
  HangUp hangUp;
  // Equal to code in every row of the table, 27 included. What 27 shares with 0 is that no closing
  // line is written.
  int exitCode;
  const char* closingLine;  // "" for none
  // Checked only for rows with a serial line, as is dtrDropped.
  std::string toModem;
  // Separate from the hang-up text: with a line, DTR falls even when no hang-up is asked for,
  // except for code 100.
  bool dtrDropped;
};

// A local screen row as written there (the closing lines may end in a space).
std::string row(const std::string& text) {
  // The text must fit in 80 columns, or the unsigned count of spaces would wrap.
  return text + std::string(80 - text.size(), ' ');
}

class CloseCodes : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CloseCodes, ReportHangUpAndExitCode) {
  const CloseCase& c = GetParam();
  InputRig rig(c.line);
  EXPECT_EQ(rig.exitCodeOf([&] { closeDown(rig.kit, c.code, "Why it ended", c.hangUp); }),
            c.exitCode);
  EXPECT_EQ(rig.machine.screenRow(1), row(kKitBanner));
  EXPECT_EQ(rig.machine.screenRow(2), row(std::string(76, '\xC4')));
  EXPECT_EQ(rig.machine.screenRow(3), row("\xFE Closing Comport."));
  EXPECT_EQ(rig.machine.screenRow(4), row("\xFE Why it ended"));
  EXPECT_EQ(rig.machine.screenRow(5),
            row(*c.closingLine ? std::string("\xFE ") + c.closingLine : ""));
  // A blank row 6 shows that nothing follows the closing line.
  EXPECT_EQ(rig.machine.screenRow(6), row(""));
  if (c.line == Line::Uart) {
    EXPECT_EQ(rig.received(), c.toModem);
    // The rig raises DTR before the kit opens the port, so the link can count its fall as a
    // hang-up.
    EXPECT_EQ(rig.machine.link().hangUps, c.dtrDropped ? 1 : 0);
  }
}

const std::string kNone;

// Codes 99 and 100 have a meaning of their own only with a serial line and no hang-up asked for:
// 99 hangs up and then takes the modem off hook, 100 leaves the line up. Without a line, or for
// 100 with a hang-up asked for, they get the general "closed with error" text, as code 7 does.
INSTANTIATE_TEST_SUITE_P(
    Table, CloseCodes,
    ::testing::Values(
        CloseCase{"HangUp", 0, Line::Uart, HangUp::Yes, 0, "", kHangUpText, true},
        CloseCase{"NoHangUpAsked", 0, Line::Uart, HangUp::No, 0, "", kNone, true},
        CloseCase{"FileNotFound", 2, Line::Uart, HangUp::Yes, 2,
                  "BBS closed with error: (2) file not found.", kHangUpText, true},
        CloseCase{"PathNotFound", 3, Line::Uart, HangUp::No, 3,
                  "BBS closed with error: (3) path not found.", kNone, true},
        CloseCase{"AccessDenied", 5, Line::None, HangUp::Yes, 5,
                  "BBS closed with error: (5) access denied.", kNone, false},
        CloseCase{"StringTableInvalid", 11, Line::None, HangUp::No, 11,
                  "Stringtable STRSx.x invalid! ", kNone, false},
        CloseCase{"StringTableOutdated", 12, Line::None, HangUp::No, 12,
                  "Stringtable outdated! Rebuild it with the BBS's string converter.", kNone,
                  false},
        CloseCase{"DirectoryNotMade", 13, Line::None, HangUp::No, 13, "Error creating directory! ",
                  kNone, false},
        CloseCase{"OtherCode", 7, Line::Uart, HangUp::No, 7, "BBS closed with error: 7", kNone,
                  true},
        CloseCase{"EscapeClosesAsZero", 27, Line::Uart, HangUp::Yes, 27, "", kHangUpText, true},
        CloseCase{"EscapeWithoutLine", 27, Line::None, HangUp::No, 27, "", kNone, false},
        CloseCase{"OffHook", 99, Line::Uart, HangUp::No, 99, "", kHangUpText + kOffHookText, true},
        CloseCase{"OffHookWithoutLine", 99, Line::None, HangUp::No, 99, "BBS closed with error: 99",
                  kNone, false},
        CloseCase{"SysopExitKeepsTheLine", 100, Line::Uart, HangUp::No, 100, "", kNone, false},
        CloseCase{"SysopExitWithoutLine", 100, Line::None, HangUp::No, 100,
                  "BBS closed with error: 100", kNone, false},
        // A hang-up asked for wins over the exit code's own rule.
        CloseCase{"SysopExitWithHangUp", 100, Line::Uart, HangUp::Yes, 100,
                  "BBS closed with error: 100", kHangUpText, true}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST(CloseDown, EmptyMessageWritesNoLine) {
  InputRig rig(Line::None);
  EXPECT_EQ(rig.exitCodeOf([&] { closeDown(rig.kit, 2, "", HangUp::No); }), 2);
  // With no message the closing line moves up from row 5 to row 4 and leaves no gap.
  EXPECT_EQ(rig.machine.screenRow(4), row("\xFE BBS closed with error: (2) file not found."));
}

TEST(CloseDown, TellsTheNodeListTheNodeIsDone) {
  InputRig rig;
  rig.exitCodeOf([&] { closeDown(rig.kit, 0, "Lost carrier", HangUp::Yes); });
  std::string record = rig.tree.readFile("VELORA/NODE/NODE.1");
  ASSERT_EQ(record.size(), records::node_status::kSize);
  EXPECT_EQ(record[records::node_status::kNodeStatus], 0);
  // The name's characters start one byte in, after the length byte.
  EXPECT_EQ(record.substr(records::node_status::kUserName + 1, 10), "Bob Caller");
}

TEST(CloseDown, ClosesCaptureAndFreesTheKitData) {
  InputRig rig;
  rig.kit.drop.setCaptureOn(true);
  // The capture is opened before the line is written and is still open when closeDown runs, so
  // closing it is left to closeDown. The file is read back only afterwards.
  rig.kit.capture.open("C:\\VELORA\\CAP\\VLRCAP.1");
  rig.output.writeLine("captured line");
  rig.exitCodeOf([&] { closeDown(rig.kit, 0, "", HangUp::Yes); });
  EXPECT_FALSE(rig.kit.capture.isOpen());
  EXPECT_EQ(rig.tree.readFile("VELORA/CAP/VLRCAP.1"), "captured line\r\n");
  EXPECT_FALSE(rig.kit.strings.allocated());
}

TEST(VeloraLog, LinesCarryTheTime) {
  InputRig rig;
  writeLog(rig.kit, "Sysop started linechat.");
  // 65 seconds on from 12:00:00 carries into the minutes and gives 12:01:05.
  rig.machine.clock().advanceMs(65 * 1000);
  writeLog(rig.kit, "Sysop ended linechat.");
  EXPECT_EQ(rig.tree.readFile("VELORA/CAP/LOG1.TXT"),
            "12:00:00  Sysop started linechat.\r\n12:01:05  Sysop ended linechat.\r\n");
}

TEST(VeloraLog, UsesTheBbsNodeNumber) {
  InputRig rig;
  // Changes only the kit's own copy of the drop record. kit.node stays 1, so a name with 12 shows
  // which of the two numbers the log uses.
  rig.kit.drop.setU8(testing::dr::kBbsNodeNumber, 12);
  writeLog(rig.kit, "x");
  EXPECT_TRUE(rig.tree.exists("VELORA/CAP/LOG12.TXT"));
}

TEST(VeloraLog, NothingInLocalMode) {
  InputRig rig(Line::None);
  writeLog(rig.kit, "Sysop started splitchat.");
  EXPECT_FALSE(rig.tree.exists("VELORA/CAP/LOG1.TXT"));
}

TEST(VeloraLog, UnwritableLogIsPassedOver) {
  InputRig rig;
  rig.kit.nodeConfig.setStr(testing::nc::kCaptureDirectory, testing::nc::kDirectoryCapacity,
                            "C:\\NO\\SUCH\\DIR");
  // The directory does not exist, and the call still has to return: a program end would be thrown
  // and fail the test.
  writeLog(rig.kit, "Sysop started linechat.");
  EXPECT_EQ(logLine("x"), "12:00:00  x");
}

}  // namespace
}  // namespace lx::velora
