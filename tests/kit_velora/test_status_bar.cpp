// The sysop's status bar: row 1's user, minutes and flags; row 2 for every
// status page with its fields, masked passwords and the free memory; the
// incoming-call and flashing-name overlays with their attributes; the bar
// drawn into video memory without disturbing the caller's output, and
// nothing drawn while it is hidden.
#include <gtest/gtest.h>

#include <string>

#include "kit_velora/status_bar.h"
#include "supervision_fixture.h"

namespace lx::velora {
namespace {

using testing::InputRig;
using testing::Line;
namespace nc = testing::nc;
namespace dr = testing::dr;

constexpr uint8_t kText = 0x0E;
constexpr uint8_t kBackground = 0x01;
constexpr uint8_t kAlert = 0x0C;
// A text attribute holds the foreground in its low four bits and the background above them: 0x0E +
// 16 * 0x01 = 0x1E.
constexpr uint8_t kNormal = kText + 16 * kBackground;

std::string spaces(size_t n) {
  return std::string(n, ' ');
}
// Builds a field of exactly the given width: short text is filled up with spaces on the right and
// longer text is cut.
std::string padded(const std::string& text, size_t width) {
  return (text + spaces(width)).substr(0, width);
}

// Builds on a rig without a serial line. The shown flag is set before setOutputWindow(), because
// the window leaves rows 1 and 2 free only while the bar is shown. The three colours differ from
// one another so that the attribute checks can tell them apart.
class StatusBar : public ::testing::Test {
 protected:
  StatusBar() : rig(Line::None) {
    rig.kit.nodeConfig.setU8(nc::kStatusTextColour, kText);
    rig.kit.nodeConfig.setU8(nc::kStatusBackgroundColour, kBackground);
    rig.kit.nodeConfig.setU8(nc::kStatusAlertColour, kAlert);
    rig.kit.drop.setStatusBarShown(true);
    rig.local.setOutputWindow();
  }
  std::string page(uint8_t n) { return statusPageText(rig.kit, n).str(); }
  // The free-memory field of the pages that show it.
  std::string heap() { return padded(std::to_string(freeHeapKb(rig.kit)) + "k", 10) + spaces(16); }
  // 10 characters of label and 30 of name fill the left 40 columns of the pages that begin with
  // it.
  std::string location() { return " Location:" + padded("Springfield", 30); }

  InputRig rig;
};

TEST_F(StatusBar, RowOneShowsUserMinutesAndFlags) {
  // The fields add up to 80 columns: the name takes columns 7 to 36 and the right-aligned minutes
  // 47 to 56. The attribute tests below rely on these columns.
  EXPECT_EQ(statusRowOne(rig.kit).str(), " User:" + padded("Bob Caller", 30) + "     Time:" +
                                             "        60" + "        Flags: [Ascqf-] ");
  EXPECT_EQ(statusRowOne(rig.kit).length(), 80u);
}

struct RowOneCase {
  const char* name;
  void (*set)(records::DropRecord&);
  const char* expected;  // what row 1 contains
};

// Takes the rig and helpers from StatusBar and adds only the parameter, so every row of the table
// starts from a fresh bar.
class RowOneFields : public StatusBar, public ::testing::WithParamInterface<RowOneCase> {};

TEST_P(RowOneFields, Show) {
  GetParam().set(rig.kit.drop);
  EXPECT_NE(statusRowOne(rig.kit).str().find(GetParam().expected), std::string::npos)
      << statusRowOne(rig.kit).str();
}

INSTANTIATE_TEST_SUITE_P(
    Table, RowOneFields,
    ::testing::Values(RowOneCase{"LongNameCutAt30",
                                 [](records::DropRecord& d) {
                                   d.setStr(dr::kUserName, dr::kNameCapacity, std::string(30, 'N'));
                                 },
                                 " User:NNNNNNNNNNNNNNNNNNNNNNNNNNNNNN     Time:"},
                      RowOneCase{"FiftyNineSecondsAreNoMinute",
                                 [](records::DropRecord& d) { d.setSecondsLeft(59); },
                                 "Time:         0 "},
                      RowOneCase{"AllFlagsOn",
                                 [](records::DropRecord& d) {
                                   // A flag shows as a capital when it is on. The first letter
                                   // follows the terminal mode and not a flag of its own, so it is
                                   // set through the mode's text.
                                   d.setStr(dr::kTerminalMode, dr::kTerminalModeCapacity, "ans");
                                   d.setStatusFlagS(true);
                                   d.setStatusFlagC(true);
                                   d.setCaptureOn(true);
                                   d.setStatusFlagF(true);
                                 },
                                 "Flags: [ASCQF-] "},
                      RowOneCase{"AsciiMode",
                                 [](records::DropRecord& d) {
                                   d.setStr(dr::kTerminalMode, dr::kTerminalModeCapacity, "ASC");
                                 },
                                 "Flags: [ascqf-] "},
                      RowOneCase{"ForcedFShowsWithTheFlagOff",
                                 [](records::DropRecord& d) { d.setU8(dr::kStatusFForced, 1); },
                                 "Flags: [AscqF-] "}),
    [](const ::testing::TestParamInfo<RowOneCase>& info) { return std::string(info.param.name); });

TEST_F(StatusBar, PageOneShowsLocationAndHeap) {
  EXPECT_EQ(page(1), location() + " Heap memory: " + heap());
}

TEST_F(StatusBar, PageTwoShowsTransfers) {
  records::DropRecord& d = rig.kit.drop;
  d.setReal(dr::kBytesUploaded, 1234.6);
  d.setI32(dr::kFilesUploaded, 3);
  d.setReal(dr::kBytesDownloaded, 98765432109.0);
  d.setI32(dr::kFilesDownloaded, 12);
  // Byte counts are rounded, so 1234.6 shows as 1235. The download count does not fit in 32 bits
  // and must be turned into text without passing through such an integer. The two halves come to
  // exactly 80 columns.
  EXPECT_EQ(page(2), location() + " UL:" + padded("1235(3)", 16) + " DL:" + "98765432109(12) ");
}

TEST_F(StatusBar, PageThreeShowsTheNextEvent) {
  OnlineState& online = rig.kit.online();
  online.eventTime = "12:30";
  online.eventKind = 8;
  online.eventParameter = "3";
  EXPECT_EQ(page(3), location() + " Next event:" + padded("12:30 Beep 3 ", 28));
  // The kind is the low part of the value and the bit 0x20 is a mark on top of it. The text must
  // be chosen after the mark is removed, or 41 would find none.
  online.eventKind = 0x20 | 9;  // forced logoff for the "Yes" users
  EXPECT_EQ(page(3), location() + " Next event:" + padded("12:30 Forced Logoff ", 28));
  online.eventKind = 12;  // a kind without a text
  // Without a text for the kind, the parameter "3" is left out too and only the time remains.
  EXPECT_EQ(page(3), location() + " Next event:" + padded("12:30", 28));
}

TEST_F(StatusBar, PageFourShowsAccessGroupAndSecurity) {
  rig.kit.drop.setStr(dr::kConferenceAccessGroup, dr::kConferenceAccessGroupCapacity, "VI");
  rig.kit.drop.setU8(dr::kSecurityLevel, 42);
  // The access group is filled up to three places on the right and the level on the left, so the
  // brackets stay in their columns.
  EXPECT_EQ(page(4), location() + " ConfAxx: [VI ] Securitylevel: [ 42]    ");
}

TEST_F(StatusBar, PageNineShowsHiddenAndLines) {
  // "No" is followed by an extra space to match the width of "Yes", so the line count does not
  // move. The text is 22 + 61 = 83 characters long, more than the screen has columns; the drawing
  // stops at column 80.
  EXPECT_EQ(page(9), " Hidden: No  Lines: 24" + spaces(61));
  rig.kit.drop.setU8(dr::kUserHidden, 1);
  EXPECT_EQ(page(9).substr(0, 22), " Hidden: Yes Lines: 24");
}

class OtherPages : public StatusBar, public ::testing::WithParamInterface<int> {};

TEST_P(OtherPages, ShowLocationAndHeap) {
  // Page numbers without a layout of their own, 0 and 255 included, fall back to this one. It is
  // 40 + 23 + 26 = 89 characters long, and what lies past column 80 is only the filling after the
  // heap value.
  EXPECT_EQ(page(static_cast<uint8_t>(GetParam())), location() + spaces(23) + heap());
}

INSTANTIATE_TEST_SUITE_P(Table, OtherPages, ::testing::Values(0, 5, 6, 13, 15, 17, 20, 255));

struct PasswordCase {
  const char* name;
  uint8_t page;
  size_t offset;  // the password's field in its record
  bool inDropRecord;
  std::string before;  // row 2 up to the masked field
  size_t width;
};

class MaskedPasswords : public StatusBar, public ::testing::WithParamInterface<PasswordCase> {
 protected:
  // The user's password is in the drop record and the others in the node configuration, each with
  // its own capacity, so the record has to be chosen before the offset means anything.
  void setPassword(const std::string& text) {
    const PasswordCase& c = GetParam();
    if (c.inDropRecord) {
      rig.kit.drop.setStr(c.offset, dr::kUserPasswordCapacity, text);
    } else {
      rig.kit.nodeConfig.setStr(c.offset, nc::kPasswordCapacity, text);
    }
  }
};

TEST_P(MaskedPasswords, ShowAsterisksOrSpacesNeverTheText) {
  const PasswordCase& c = GetParam();
  setPassword("Secret7");
  std::string row = page(c.page);
  // The mask fills the whole field whatever the password's length: seven characters show as 30 or
  // 15 asterisks, so the row does not give the length away. An empty password shows spaces, which
  // tells the sysop that none is set.
  EXPECT_EQ(row.substr(0, c.before.size() + c.width), c.before + std::string(c.width, '*'));
  EXPECT_EQ(row.find("Secret7"), std::string::npos);
  setPassword("");
  EXPECT_EQ(page(c.page).substr(0, c.before.size() + c.width), c.before + spaces(c.width));
}

// Page 14 shows two passwords and so has two rows here. Only the one under test is set, which is
// why the VIP row expects blanks in the new user field before it.
INSTANTIATE_TEST_SUITE_P(
    Table, MaskedPasswords,
    ::testing::Values(
        PasswordCase{"User", 10, dr::kUserPassword, true, " Password:", 30},
        PasswordCase{"System", 11, nc::kSystemPassword, false, " System password:", 15},
        PasswordCase{"SecondSystem", 12, nc::kSecondSystemPassword, false, " System password:", 15},
        PasswordCase{"NewUser", 14, nc::kNewUserPassword, false, " Newuser password:", 15},
        PasswordCase{"Vip", 14, nc::kVipPassword, false,
                     " Newuser password:" + spaces(15) + " VIP password:", 15}),
    [](const ::testing::TestParamInfo<PasswordCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(StatusBar, PasswordPagesEndWithTheHeap) {
  // No password is set here, so the masked fields are blank. Pages 11 and 14 both reach 63
  // characters before the heap value, which puts it in the same column, 64, as on the pages
  // without a layout of their own.
  EXPECT_EQ(page(10), " Password:" + spaces(30) + " Heap memory: " + heap());
  EXPECT_EQ(page(11), " System password:" + spaces(15) + spaces(31) + heap());
  EXPECT_EQ(page(14),
            " Newuser password:" + spaces(15) + " VIP password:" + spaces(15) + " " + heap());
}

TEST_F(StatusBar, FreeMemoryCountsTheKitsHeapData) {
  // 400 KB less the visit record, and less the four string table blocks
  // (200 texts of 256 bytes) while they are held.
  EXPECT_EQ(freeHeapKb(rig.kit), 349u);
  EXPECT_EQ(page(1).substr(40), " Heap memory: 349k" + spaces(6) + spaces(16));
  rig.kit.strings.release();
  EXPECT_EQ(freeHeapKb(rig.kit), 399u);
}

TEST_F(StatusBar, DrawsBothRowsInTheNormalAttribute) {
  rig.kit.online().statusPage = 4;
  drawStatusBar(rig.kit);
  EXPECT_EQ(rig.machine.screenRow(1), statusRowOne(rig.kit).str());
  EXPECT_EQ(rig.machine.screenRow(2), statusPageText(rig.kit, 4).str());
  for (int column : {1, 40, 80}) {
    EXPECT_EQ(rig.machine.attributeAt(1, column), kNormal);
    EXPECT_EQ(rig.machine.attributeAt(2, column), kNormal);
  }
  // Blinking has to be enabled on the adapter, since the alerts use the attribute's top bit, which
  // would otherwise mean a bright background.
  EXPECT_TRUE(rig.video().blinkEnabled());
}

TEST_F(StatusBar, LongPagesStopAtTheLastColumn) {
  // Window row 1 is screen row 3, directly below the bar. Page 11 is 89 characters long, so if the
  // surplus wrapped it would overwrite the start of this text.
  pc::crt::gotoXY(1, 1);
  pc::crt::write("caller's text");
  rig.kit.nodeConfig.setStr(nc::kSystemPassword, nc::kPasswordCapacity, "x");
  rig.kit.online().statusPage = 11;
  drawStatusBar(rig.kit);
  EXPECT_EQ(rig.machine.screenRow(2), statusPageText(rig.kit, 11).str().substr(0, 80));
  EXPECT_EQ(rig.machine.screenRow(3).substr(0, 14), "caller's text ");
}

TEST_F(StatusBar, IncomingCallBlinksInTheAlertColour) {
  rig.kit.online().statusPage = status_bar::kPageIncomingCall;
  drawStatusBar(rig.kit);
  std::string call = " INCOMMING CALL!";
  EXPECT_EQ(rig.machine.screenRow(2), call + spaces(40 - call.size()) + " Heap memory: " + heap());
  // 16 + 12 + 128 = 156, or 0x9C: the bar's background, the alert foreground and the blink bit. It
  // covers only the 16 characters of the message; the spaces after it keep the normal attribute.
  uint8_t alert = 16 * kBackground + kAlert + 128;
  EXPECT_EQ(rig.machine.attributeAt(2, 1), alert);
  EXPECT_EQ(rig.machine.attributeAt(2, 16), alert);
  EXPECT_EQ(rig.machine.attributeAt(2, 17), kNormal);
}

TEST_F(StatusBar, AskedForSysopFlashesTheName) {
  rig.kit.drop.setUserWantsSysop(true);
  drawStatusBar(rig.kit);
  EXPECT_EQ(rig.machine.screenRow(1), statusRowOne(rig.kit).str());
  // Adding 8 to the background before multiplying by 16 sets the same top bit as adding 128: 16 *
  // 9 + 12 = 156. The flashing covers the whole 30-column name field, columns 7 to 36, including
  // the spaces after a short name, and the row's text stays the same.
  uint8_t flashing = 16 * (kBackground + 8) + kAlert;
  EXPECT_EQ(rig.machine.attributeAt(1, 6), kNormal);
  EXPECT_EQ(rig.machine.attributeAt(1, 7), flashing);
  EXPECT_EQ(rig.machine.attributeAt(1, 36), flashing);
  EXPECT_EQ(rig.machine.attributeAt(1, 37), kNormal);
}

TEST_F(StatusBar, DrawingLeavesCursorAttributeAndWindow) {
  // The bar lies outside the output window, so whatever the drawing changes to reach it must be
  // put back, or the caller's next text would land in the wrong place or colour.
  pc::crt::gotoXY(7, 4);
  pc::crt::setTextAttr(0x1F);
  drawStatusBar(rig.kit);
  EXPECT_EQ(pc::crt::windowTop(), 3);
  EXPECT_EQ(pc::crt::windowBottom(), 25);
  EXPECT_EQ(pc::crt::whereX(), 7);
  EXPECT_EQ(pc::crt::whereY(), 4);
  EXPECT_EQ(pc::crt::textAttr(), 0x1F);
  EXPECT_EQ(rig.video().cursorShape(), status_bar::kNormalCursorShape);
}

// The time field follows the minutes left at each minute of the clock; the
// rest of the bar, the cursor and the caller's output stay as they were.
TEST_F(StatusBar, TimeFieldFollowsTheClockMinuteByMinute) {
  rig.kit.online().statusPage = 4;
  drawStatusBar(rig.kit);
  const std::string rowTwo = rig.machine.screenRow(2);
  pc::crt::gotoXY(5, 3);
  pc::crt::write("caller");
  // Works as a marker: a full redraw would now make the name flash, so the normal attribute at
  // column 7 shows that only the time field was rewritten.
  rig.kit.drop.setUserWantsSysop(true);  // shown only once the whole bar is drawn again
  for (int minute = 1; minute <= 3; ++minute) {
    rig.machine.clock().advanceMs(60 * 1000);
    EXPECT_FALSE(rig.input.keyWaiting());
    const std::string minutes = std::to_string(60 - minute);
    EXPECT_EQ(rig.machine.screenRow(1), " User:" + padded("Bob Caller", 30) +
                                            "     Time:" + spaces(10 - minutes.size()) + minutes +
                                            "        Flags: [Ascqf-] ");
    EXPECT_EQ(rig.machine.attributeAt(1, 7), kNormal);
    EXPECT_EQ(rig.machine.attributeAt(1, 56), kNormal);
    EXPECT_EQ(rig.machine.screenRow(2), rowTwo);
    // Window row 3 is screen row 5. The six letters start at column 5, so the cursor waits at
    // column 11 and must still be there after each update.
    EXPECT_EQ(rig.machine.screenRow(5).substr(0, 10), "    caller");
    EXPECT_EQ(pc::crt::whereX(), 11);
    EXPECT_EQ(pc::crt::whereY(), 3);
  }
}

TEST_F(StatusBar, HiddenBarDrawsNothing) {
  rig.kit.drop.setStatusBarShown(false);
  // Needed because the fixture set the window for a visible bar; changing the flag alone does not
  // move it back to row 1.
  rig.local.setOutputWindow();
  pc::crt::write("row one\r\nrow two");
  drawStatusBar(rig.kit);
  EXPECT_EQ(rig.screen(2), "row one|row two");
  EXPECT_EQ(pc::crt::windowTop(), 1);
  EXPECT_EQ(rig.video().cursorShape(), status_bar::kNormalCursorShape);
}

TEST_F(StatusBar, F10HidesTheBarAndShowsItWithTheCurrentPage) {
  drawStatusBar(rig.kit);
  pc::crt::gotoXY(1, 2);
  pc::crt::write("output row");
  // The keys are only queued here. getKeyHandled acts on F10 and the Alt key itself and returns at
  // the first ordinary key, so the 'z' is what ends the call.
  rig.pressExtended(keys::kScanF10);
  rig.pressExtended(static_cast<uint8_t>(keys::kScanAlt1 + 3));  // page 4 while hidden
  rig.pressKeys("z");
  EXPECT_EQ(rig.input.getKeyHandled(), 'z');
  // Window row 2 was screen row 4 when the text was written. Hiding the bar blanks its rows but
  // leaves the output where it was, so three empty rows come first.
  EXPECT_EQ(rig.screen(4), "|||output row");
  rig.pressExtended(keys::kScanF10);
  rig.pressKeys("z");
  EXPECT_EQ(rig.input.getKeyHandled(), 'z');
  // The page chosen while the bar was hidden was remembered without being drawn, and it appears
  // once F10 brings the bar back.
  EXPECT_EQ(rig.machine.screenRow(2), statusPageText(rig.kit, 4).str());
  EXPECT_EQ(rig.machine.screenRow(4).substr(0, 10), "output row");
}

}  // namespace
}  // namespace lx::velora
