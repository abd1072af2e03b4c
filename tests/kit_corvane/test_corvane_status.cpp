// Host kit B's status line: its fields, its colours and its redraws.
#include <gtest/gtest.h>

#include <string>

#include "kit_corvane/status_line.h"
#include "kit_corvane/test_corvane_fixture.h"

namespace lx::corvane::kit_test {
namespace {

// Checks the two status rows in two steps: first the functions that build each field's text, then
// the screen of a started door. startShown fills the drop record before start(), and the tests
// then move the clock or press a key and call pollKey, which is what brings a redraw. Screen text
// is compared by fixed column, so a field of the wrong width shifts everything after it. Text
// given to padded must not be longer than width, as the unsigned subtraction would wrap.
std::string padded(const std::string& text, size_t width) {
  return text + std::string(width - text.size(), ' ');
}

TEST(StatusFields, Texts) {
  EXPECT_EQ(statusNameText(std::string(35, 'n')), std::string(28, 'n'));
  EXPECT_EQ(statusNameText("Short"), "Short" + std::string(23, ' '));
  // Part minutes are dropped: 3599 / 60 gives 59. The field stays 17 columns wide, and time
  // overrun counts as 0.
  EXPECT_EQ(statusLeftText(3599), "Left: 59" + std::string(9, ' '));
  EXPECT_EQ(statusLeftText(7200), "Left: 120" + std::string(8, ' '));
  EXPECT_EQ(statusLeftText(-30), "Left: 0" + std::string(10, ' '));
  EXPECT_EQ(statusFlagsText(true, false, false, true, false), "Flags:[AscQf-]");
  EXPECT_EQ(statusFlagsText(false, true, true, false, true), "Flags:[aSCqF-]");
  EXPECT_EQ(statusMemoryText(412345), "412kb");
  EXPECT_EQ(statusMemoryText(5000), "  5kb");
  // Five columns hold the number and its unit, so at 1234 the "b" is cut off.
  EXPECT_EQ(statusMemoryText(1234567), "1234k");
  EXPECT_EQ(statusLevelText(7), "SecLvl:[7  ]");
  EXPECT_EQ(statusGroupText("ab"), "CnfAxs:[AB ]");
  EXPECT_EQ(statusTransferText("UL:", 1500000.0, 12), padded("UL:1500000(12)", 19));
  // The full text would be 24 characters; it is cut at 19 even inside the file count.
  EXPECT_EQ(statusTransferText("DL:", 1e12, 123456), "DL:1000000000000(12");
}

class StatusTest : public CorvaneKitTest {
 protected:
  void startShown() {
    auto heap = std::make_unique<HeapAccount>();
    heap->limit = 412345;
    m.machine().addComponent(std::move(heap));
    inLocalMode();
    tree.drop.setStatusBarShown(true);
    tree.drop.setU8(dr::kSecurityLevel, 20);
    tree.drop.setStr(dr::kConferenceAccessGroup, dr::kConferenceAccessGroupCapacity, "a");
    tree.drop.setReal(dr::kBytesUploaded, 1500000.0);
    tree.drop.setI32(dr::kFilesUploaded, 12);
    tree.drop.setReal(dr::kBytesDownloaded, 250.0);
    tree.drop.setI32(dr::kFilesDownloaded, 3);
    tree.drop.setU8(dr::kCaptureOn, 1);
    start();
  }
};

TEST_F(StatusTest, BothRowsAtStart) {
  startShown();
  // The columns add up to a full row: 28 + 14 + 17 + 21 = 80. The time field therefore starts at
  // index 42, which the redraw test relies on.
  EXPECT_EQ(m.screenRow(1), padded("Bob Caller", 28) + " SecLvl:[20 ] " + padded("Left: 60", 17) +
                                " Flags:[AscQf-] 412kb");
  EXPECT_EQ(m.screenRow(2), padded("Springfield", 28) + " CnfAxs:[A  ] " +
                                padded("UL:1500000(12)", 19) + padded("DL:250(3)", 19));
  for (int c = 1; c <= 80; ++c) {
    EXPECT_EQ(m.attributeAt(1, c), 0x1F) << c;
    EXPECT_EQ(m.attributeAt(2, c), 0x1F) << c;
  }
}

TEST_F(StatusTest, TimeIsRedrawnAtLeastEverySecond) {
  startShown();
  // 3600 - 61 leaves 3539 seconds, which is 58 whole minutes.
  m.advanceTicks(KitMachine::ticksOfSeconds(61));
  m.pressKeys("k");  // a key, so no inactivity
  door().pollKey();
  EXPECT_EQ(m.screenRow(1).substr(42, 17), padded("Left: 58", 17));
  // Without a caller's name only the memory is redrawn.
  kit().drop.setStr(dr::kUserName, dr::kNameCapacity, "");
  // Two more minutes would make it 56, so an unchanged 58 proves the field was not drawn.
  m.advanceTicks(KitMachine::ticksOfSeconds(120));
  door().pollKey();
  EXPECT_EQ(m.screenRow(1).substr(42, 17), padded("Left: 58", 17));
}

TEST_F(StatusTest, StatusWriteMovesNoCursor) {
  startShown();
  door().writeText("abc");
  const int x = pc::crt::whereX(), y = pc::crt::whereY();
  statusWrite(70, 2, "zz", 14, 4);
  EXPECT_EQ(m.screenRow(2).substr(69, 2), "zz");
  // Background 4 in the high half and foreground 14 in the low half: 4 * 16 + 14 = 4Eh.
  EXPECT_EQ(m.attributeAt(2, 70), 0x4E);
  EXPECT_EQ(pc::crt::whereX(), x);
  EXPECT_EQ(pc::crt::whereY(), y);
  EXPECT_EQ(kit().cursorCol, 4);
}

TEST_F(StatusTest, HiddenStatusLineIsNotDrawn) {
  inLocalMode();
  start();
  door().writeText("first row");
  m.pressScan(keys::kScanAltA);
  door().pollKey();
  EXPECT_EQ(m.trimmedRow(1), "first row");
}

}  // namespace
}  // namespace lx::corvane::kit_test
