#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/bios_data.h"
#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "platform/machine.h"
#include "platform/screen/crt.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/scan_codes.h"
#include "platform/screen/screen_setup.h"
#include "platform/screen/video.h"

namespace lx::pc::crt {
namespace {

// Counts the machine's idle waits (only they ask for descriptors).
class IdleCounter final : public IdleSource {
 public:
  void addPollFds(std::vector<pollfd>&) override { ++waits; }
  void service() override {}
  int waits = 0;
};

class CrtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto clock = std::make_unique<ManualClock>(0);
    clock_ = clock.get();
    machine_ = std::make_unique<Machine>(std::move(clock));
    setCurrentMachine(machine_.get());
    dos::setExitHandler([](int code) { throw dos::ProgramEnded{code}; });
    std::string error;
    ASSERT_TRUE(installScreen(*machine_, ScreenSettings{}, error)) << error;
    video_ = machine_->findComponent<Video>();
    keyboard_ = machine_->findComponent<Keyboard>();
    machine_->addIdleSource(&idle_);
    video_->setBell([this] { ++bells_; });
  }
  void TearDown() override {
    machine_->removeIdleSource(&idle_);
    machine_.reset();
    setCurrentMachine(nullptr);
  }
  // Screen text, 1-based like the console.
  std::string text(int y, int x, int length) {
    std::string s;
    for (int c = x; c < x + length; ++c) s.push_back(video_->cell(y - 1, c - 1).ch);
    return s;
  }
  uint8_t attributeAt(int y, int x) { return video_->cell(y - 1, x - 1).attribute; }

  ManualClock* clock_ = nullptr;
  std::unique_ptr<Machine> machine_;
  Video* video_ = nullptr;
  Keyboard* keyboard_ = nullptr;
  IdleCounter idle_;
  int bells_ = 0;
};

TEST_F(CrtTest, LineFeedsScrollInsideTheWindowOnly) {
  gotoXY(1, 1);
  write("top of the screen");
  window(10, 5, 20, 7);
  EXPECT_EQ(whereX(), 1);
  EXPECT_EQ(whereY(), 1);
  setTextAttr(0x1E);
  write("one\r\ntwo\r\nthree\r\nfour");
  EXPECT_EQ(text(5, 10, 5), "two  ");
  EXPECT_EQ(text(6, 10, 5), "three");
  EXPECT_EQ(text(7, 10, 5), "four ");
  EXPECT_EQ(attributeAt(7, 20), 0x1E);  // the scrolled-in row takes the attribute
  EXPECT_EQ(text(1, 1, 17), "top of the screen");
  EXPECT_EQ(text(8, 10, 1), " ");
  EXPECT_EQ(whereX(), 5);
  EXPECT_EQ(whereY(), 3);
}

TEST_F(CrtTest, TextWrapsAtTheWindowsRightEdge) {
  window(1, 1, 5, 2);
  write("abcdefgh");
  EXPECT_EQ(text(1, 1, 6), "abcde ");
  EXPECT_EQ(text(2, 1, 3), "fgh");
  write("ij");  // the last column: the window scrolls
  EXPECT_EQ(text(1, 1, 5), "fghij");
  EXPECT_EQ(whereX(), 1);
  EXPECT_EQ(whereY(), 2);
  write("XY\n");  // a line feed keeps the column
  EXPECT_EQ(text(1, 1, 2), "XY");
  EXPECT_EQ(whereX(), 3);
  write("\b\b\bZ");  // backspace stops at the window's edge
  EXPECT_EQ(text(2, 1, 2), "Z ");
}

struct WriteCase {
  int window[4];    // x1, y1, x2, y2
  int row, column;  // the cursor before, 0-based screen coordinates
  const char* text;
};

class WriteAtOnce : public CrtTest, public ::testing::WithParamInterface<WriteCase> {
 protected:
  // The screen and cursor after the case's text, written by writeOne.
  std::string after(void (*writeOne)(std::string_view)) {
    textMode(kCo80);
    const WriteCase& c = GetParam();
    window(c.window[0], c.window[1], c.window[2], c.window[3]);
    setTextAttr(0x1E);
    video_->setCursor({c.row, c.column});
    writeOne(c.text);
    Video::Position at = video_->cursor();
    const uint8_t* page = video_->pageBytes();
    return std::string(page, page + 25 * 160) + std::to_string(at.row) + "," +
           std::to_string(at.column);
  }
};

TEST_P(WriteAtOnce, DrawsWhatOneByteAtATimeDraws) {
  std::string atOnce = after([](std::string_view text) { write(text); });
  std::string byteByByte = after([](std::string_view text) {
    for (char c : text) write(std::string_view(&c, 1));
  });
  EXPECT_EQ(atOnce, byteByByte) << GetParam().text;
  // The attribute given with the text, from another one before.
  std::string inAttribute = after([](std::string_view text) {
    setTextAttr(Video::kNormalAttribute);
    writeIn(0x1E, text);
  });
  EXPECT_EQ(inAttribute, byteByByte) << GetParam().text;
  EXPECT_EQ(textAttr(), 0x1E);
  // A text without controls may also go the way that does not look for them.
  const std::string_view text = GetParam().text;
  if (std::none_of(text.begin(), text.end(), [](char c) { return c <= '\r'; })) {
    std::string drawn = after([](std::string_view text) {
      setTextAttr(Video::kNormalAttribute);
      writeDrawnIn(0x1E, text);
    });
    EXPECT_EQ(drawn, byteByByte) << GetParam().text;
  }
  // Each case draws or scrolls in the attribute somewhere.
  EXPECT_NE(atOnce.find('\x1e'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WriteAtOnce,
    ::testing::Values(
        WriteCase{{1, 1, 80, 25},
                  0,
                  0,
                  "a line\r\nand a line that is far longer than the row is wide, so it wraps"},
        WriteCase{{1, 1, 80, 25}, 24, 70, "at the bottom: wraps and scrolls\r\n\r\nagain"},
        WriteCase{
            {10, 5, 20, 8}, 4, 9, "in a window\bX\x07 with a bell, and on and on past its bottom"},
        WriteCase{{10, 5, 20, 8}, 6, 40, "right of the window"},
        WriteCase{{10, 5, 20, 8}, 2, 0, "above and left of it\n\n\n\n\nmore"},
        WriteCase{{1, 3, 80, 25}, 30, 90, "off the screen"},
        WriteCase{{1, 1, 80, 25},
                  24,
                  75,
                  "no controls at the bottom: this wraps, scrolls, and goes on along the next row"
                  " and the one after that, to scroll again"},
        WriteCase{{10, 5, 20, 8}, 4, 9, "no controls in a window, on past its bottom and on"},
        WriteCase{{1, 1, 80, 25}, 3, 5, "\x1b[1;31mESC and tab\tare drawn\x00too"}));

TEST_F(CrtTest, BadWindowsAndPositionsAreIgnored) {
  window(3, 3, 40, 10);
  gotoXY(5, 4);
  const int bad[][4] = {
      {0, 1, 80, 25}, {1, 1, 81, 25}, {1, 1, 80, 26}, {10, 1, 9, 25}, {1, 10, 80, 9}};
  for (const auto& w : bad) window(w[0], w[1], w[2], w[3]);
  EXPECT_EQ(windowLeft(), 3);
  EXPECT_EQ(windowTop(), 3);
  EXPECT_EQ(windowRight(), 40);
  EXPECT_EQ(windowBottom(), 10);
  gotoXY(39, 1);
  gotoXY(1, 9);
  gotoXY(0, 1);
  EXPECT_EQ(whereX(), 5);
  EXPECT_EQ(whereY(), 4);
  EXPECT_EQ(screenRows(), 25);
}

TEST_F(CrtTest, ClearScreenAndClearToEndOfLineUseTheAttribute) {
  write("0123456789");
  window(3, 1, 8, 3);
  setTextAttr(0x4F);
  clrScr();
  EXPECT_EQ(text(1, 1, 10), "01      89");
  EXPECT_EQ(attributeAt(3, 8), 0x4F);
  EXPECT_EQ(attributeAt(3, 9), 0x07);
  window(1, 1, 80, 25);
  gotoXY(5, 1);
  setTextAttr(0x07);
  clrEol();
  EXPECT_EQ(text(1, 1, 10), "01        ");
  EXPECT_EQ(attributeAt(1, 80), 0x07);
  EXPECT_EQ(whereX(), 5);
}

TEST_F(CrtTest, ColourRoutinesKeepTheOtherHalf) {
  setTextAttr(0x9E);
  textColor(0x02);
  EXPECT_EQ(textAttr(), 0x12);  // blink cleared with the new foreground
  textBackground(0x0C);
  EXPECT_EQ(textAttr(), 0x42);
  textColor(0x8F);
  EXPECT_EQ(textAttr(), 0xCF);
  textMode(kCo80);
  EXPECT_EQ(textAttr(), 0x07);
}

TEST_F(CrtTest, ExtendedKeysComeAsZeroThenTheScanCode) {
  EXPECT_FALSE(keyPressed());
  keyboard_->pushKey(keys::extendedKey(keys::kScanF1));
  keyboard_->pushKey(keys::keyWord(keys::letterScan('a'), 'a'));
  EXPECT_TRUE(keyPressed());
  EXPECT_EQ(readKey(), kExtendedKeyLead);
  EXPECT_TRUE(keyPressed());
  EXPECT_EQ(readKey(), keys::kScanF1);
  EXPECT_EQ(readKey(), 'a');
  EXPECT_FALSE(keyPressed());
}

TEST_F(CrtTest, PollingWithNothingHappeningIdles) {
  EXPECT_FALSE(keyPressed());
  EXPECT_FALSE(keyPressed());
  EXPECT_EQ(idle_.waits, 0);
  EXPECT_FALSE(keyPressed());
  EXPECT_FALSE(keyPressed());
  EXPECT_EQ(idle_.waits, 2);
  // Output between the polls shows a working program: no idling.
  for (int i = 0; i < 5; ++i) {
    write(".");
    EXPECT_FALSE(keyPressed());
  }
  EXPECT_EQ(idle_.waits, 2);
  // So does the screen changing under it (a direct video write).
  for (int i = 0; i < 5; ++i) {
    video_->setCell(10, i, {'#', 0x07});
    EXPECT_FALSE(keyPressed());
  }
  EXPECT_EQ(idle_.waits, 2);
  keyboard_->pushKey(keys::kKeyEnter);
  EXPECT_TRUE(keyPressed());
  EXPECT_EQ(readKey(), keys::kCharEnter);
  EXPECT_FALSE(keyPressed());
  EXPECT_EQ(idle_.waits, 2);
}

// A poll after output takes in the screen as it is then, so the polls after
// it compare with that; a direct write of the bytes already there is no change.
TEST_F(CrtTest, ThePollAfterOutputTakesTheScreenIn) {
  write("working");
  video_->setCell(10, 0, {'#', 0x07});  // a direct write as well
  EXPECT_FALSE(keyPressed());
  EXPECT_FALSE(keyPressed());
  EXPECT_EQ(idle_.waits, 0);
  EXPECT_FALSE(keyPressed());  // the second empty poll after it: idles
  EXPECT_EQ(idle_.waits, 1);
  video_->setCell(10, 0, {'#', 0x07});
  EXPECT_FALSE(keyPressed());
  EXPECT_EQ(idle_.waits, 2);
  video_->setCell(10, 0, {'%', 0x07});
  EXPECT_FALSE(keyPressed());
  EXPECT_FALSE(keyPressed());
  EXPECT_EQ(idle_.waits, 2);
  EXPECT_FALSE(keyPressed());
  EXPECT_EQ(idle_.waits, 3);
}

// Bytes written with no console or adapter call between the polls: a
// poke, or a pointer to the page the writer holds from before them.
TEST_F(CrtTest, WritesPastTheAdapterCountAsChangesToo) {
  uint8_t* page = machine_->memory(kColourTextSegment, 0);
  write("working");
  EXPECT_FALSE(keyPressed());
  for (uint8_t i = 0; i < 4; ++i) {
    page[2 * i] = static_cast<uint8_t>('a' + i);
    EXPECT_FALSE(keyPressed());
  }
  EXPECT_EQ(idle_.waits, 0);
  for (uint8_t i = 0; i < 4; ++i) {
    machine_->poke8(kColourTextSegment, 2 * i, static_cast<uint8_t>('A' + i));
    EXPECT_FALSE(keyPressed());
  }
  EXPECT_EQ(idle_.waits, 0);
  // The same bytes again are no change: the polls idle from the third on.
  for (uint8_t i = 0; i < 4; ++i) {
    machine_->poke8(kColourTextSegment, 0, 'D');
    page[1] = Video::kNormalAttribute;
    EXPECT_FALSE(keyPressed());
  }
  EXPECT_EQ(idle_.waits, 2);
}

TEST_F(CrtTest, DelayMovesTheClock) {
  int64_t before = clock_->nowMs();
  delay(600);
  EXPECT_EQ(clock_->nowMs() - before, 600);
}

TEST_F(CrtTest, BellAndSound) {
  write("a\x07");
  EXPECT_EQ(bells_, 1);
  EXPECT_EQ(text(1, 1, 2), "a ");
  sound(1000);
  sound(1000);
  EXPECT_EQ(bells_, 2);
  noSound();
  sound(440);
  EXPECT_EQ(bells_, 3);
}

TEST_F(CrtTest, RuntimeErrorIsShownOnTheLocalScreen) {
  write("working");
  EXPECT_THROW(
      {
        try {
          dos::runtimeError(2);
        } catch (const dos::ProgramEnded& e) {
          EXPECT_EQ(e.exitCode, 2);
          throw;
        }
      },
      dos::ProgramEnded);
  EXPECT_EQ(text(2, 1, 15), "Runtime error 2");
}

}  // namespace
}  // namespace lx::pc::crt
