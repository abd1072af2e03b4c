/*
 * Drives an emulated PC text adapter mostly through its BIOS video interrupt, then reads the
 * outcome from video memory, the BIOS data area, an I/O port and the adapter object itself. The
 * fixture builds a machine with one adapter, and its helpers turn register values into interrupt
 * calls and cells into text. Parameterised tables cover runs drawn past the screen edges and the
 * detection of changes between two looks at the page. The remaining tests need no machine: they
 * cover accepted row counts, the reading of screen settings, the CP437 glyph tables and the
 * splitting of attributes into colours.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "platform/bios_data.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/screen/cp437.h"
#include "platform/screen/renderer.h"
#include "platform/screen/screen_setup.h"
#include "platform/screen/video.h"

namespace lx::pc {
namespace {

// The adapter is handed to the machine, so video_ is a borrowed pointer, good only while machine_
// lives. Tests run on a clock made at zero.
class VideoTest : public ::testing::Test {
 protected:
  // The row count is a parameter so that a derived fixture can ask for a taller screen. The
  // adapter joins the machine before install() is called, and the bell callback counts into the
  // fixture rather than making a sound.
  explicit VideoTest(int rows = 25) : machine_(std::make_unique<ManualClock>(0)) {
    video_ = &machine_.addComponent(std::make_unique<Video>(machine_, rows));
    video_->install();
    video_->setBell([this] { ++bells_; });
  }
  // Runs the video interrupt with these registers and returns them as the service left them, so
  // one call both acts and answers. AH picks the service and AL is its argument: 0x0E58 is service
  // 0x0E with the character 0x58.
  Regs call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    machine_.int86(kIntVideo, r);
    return r;
  }
  // The service takes the row in DH and the column in DL, so row 5, column 70 becomes 0x0546. BH
  // stays 0, so it is page 0's cursor that moves.
  void setCursor(int row, int column) {
    call(0x0200, 0, 0, static_cast<uint16_t>(row << 8 | column));
  }
  // The characters of a row from a column on.
  std::string text(int row, int column, int length) {
    // Reads through the adapter, so it sees the page being shown, unlike cellWord().
    std::string s;
    for (int c = column; c < column + length; ++c) s.push_back(video_->cell(row, c).ch);
    return s;
  }
  // Reads raw memory at the start of the colour segment: two bytes a cell, character low and
  // attribute high. Row 1, column 1 lies at (80 + 1) * 2 = 162. It stays on page 0 of 80 columns
  // whatever page or mode is current.
  uint16_t cellWord(int row, int column) {
    return machine_.peek16(kColourTextSegment, static_cast<uint16_t>((row * 80 + column) * 2));
  }

  Machine machine_;
  Video* video_;
  int bells_ = 0;
};

// The data area holds the number of columns, 80, but the index of the last row, 24 for 25 rows. A
// cleared cell is 0x0720, a space with attribute 7. Service 0x0F reports the mode in AL, the
// columns in AH and the page shown in BH.
TEST_F(VideoTest, StartsInColourTextWithTheBiosDataAreaSet) {
  EXPECT_EQ(machine_.peek8(kBiosDataSegment, kBdaVideoMode), 3);
  EXPECT_EQ(machine_.peek16(kBiosDataSegment, kBdaVideoColumns), 80);
  EXPECT_EQ(machine_.peek8(kBiosDataSegment, kBdaVideoRows), 24);
  EXPECT_EQ(machine_.peek16(kBiosDataSegment, kBdaCrtcPort), 0x3D4);
  EXPECT_EQ(machine_.peek16(kBiosDataSegment, kBdaCursorShape), 0x0607);
  EXPECT_EQ(cellWord(0, 0), 0x0720);
  EXPECT_EQ(cellWord(24, 79), 0x0720);
  Regs mode = call(0x0F00);
  EXPECT_EQ(mode.al(), 3);
  EXPECT_EQ(mode.ah(), 80);
  EXPECT_EQ(mode.bh(), 0);
}

// 'M' is 0x4D and is stored first, so with attribute 0x70 the little-endian word reads 0x704D. The
// last mode query must still give 3, the mode set just before the refused graphics mode.
TEST_F(VideoTest, MonochromeModeUsesItsOwnSegmentAndPort) {
  call(0x0007);
  EXPECT_EQ(video_->segment(), kMonoTextSegment);
  EXPECT_EQ(machine_.peek16(kBiosDataSegment, kBdaCrtcPort), 0x3B4);
  video_->setCell(0, 0, {'M', 0x70});
  EXPECT_EQ(machine_.peek16(kMonoTextSegment, 0), 0x704D);
  call(0x0003);
  EXPECT_EQ(video_->segment(), kColourTextSegment);
  call(0x0013);  // a graphics mode: a text adapter keeps its mode
  EXPECT_EQ(call(0x0F00).al(), 3);
}

// Column 70 is 0x46, which gives the position word 0x0546. In shape 0x2607 the start line's byte
// is 0x26, whose bit 0x20 hides the cursor; 0x0506 has that bit clear and brings it back.
TEST_F(VideoTest, CursorPositionAndShapeLiveInTheBiosDataArea) {
  setCursor(5, 70);
  EXPECT_EQ(machine_.peek16(kBiosDataSegment, kBdaCursorPos), 0x0546);
  Regs r = call(0x0300);
  EXPECT_EQ(r.dh(), 5);
  EXPECT_EQ(r.dl(), 70);
  call(0x0100, 0, 0x2607);
  EXPECT_TRUE(video_->cursorHidden());
  EXPECT_EQ(call(0x0300).cx, 0x2607);
  call(0x0100, 0, 0x0506);
  EXPECT_FALSE(video_->cursorHidden());
}

// Four copies from column 78 fill (0,78), (0,79), (1,0) and (1,1), so (1,2) must still be blank.
// The cursor word stays 0x004E, row 0 and column 78, which is why the next two calls act on the
// same cell.
TEST_F(VideoTest, WriteCharacterAndAttributeLeavesTheCursor) {
  setCursor(0, 78);
  call(0x0941, 0x001E, 4);  // 'A' in yellow on blue, four times: wraps to the next row
  EXPECT_EQ(cellWord(0, 78), 0x1E41);
  EXPECT_EQ(cellWord(1, 1), 0x1E41);
  EXPECT_EQ(cellWord(1, 2), 0x0720);
  EXPECT_EQ(call(0x0300).dx, 0x004E);
  call(0x0A42, 0, 1);  // 'B' keeps the attribute
  EXPECT_EQ(cellWord(0, 78), 0x1E42);
  EXPECT_EQ(call(0x0800).ax, 0x1E42);
  setCursor(24, 79);
  call(0x0943, 0x0007, 10);  // stops at the end of the page
  EXPECT_EQ(cellWord(24, 79), 0x0743);
}

// Y fills the last column, so the cursor wraps below row 24 and the screen scrolls: "XY" ends up
// on row 23 and the cursor at 0x1800, row 24 and column 0. The colour of cell (24,0) is set
// beforehand to show where the new line's attribute comes from.
TEST_F(VideoTest, TeletypeMovesWrapsAndScrolls) {
  setCursor(24, 78);
  video_->setCell(24, 0, {' ', 0x1F});
  call(0x0E58);  // X
  call(0x0E59);  // Y: last column, wraps and scrolls
  EXPECT_EQ(text(23, 78, 2), "XY");
  EXPECT_EQ(call(0x0300).dx, 0x1800);
  // The new line takes the colour of the cell the cursor wrapped to, as the BIOS reads it.
  EXPECT_EQ(video_->cell(24, 0).attribute, 0x1F);
  // After 'A' the backspace steps back to column 0, so 'B' replaces it. The carriage return then
  // puts the column back to 0, and the line feed pushes the 'B' up to row 23.
  call(0x0E41);
  call(0x0E08);
  call(0x0E42);
  EXPECT_EQ(text(24, 0, 1), "B");
  call(0x0E0D);
  call(0x0E0A);
  EXPECT_EQ(call(0x0300).dx, 0x1800);  // LF on the last row scrolls again
  EXPECT_EQ(text(23, 0, 1), "B");
  call(0x0E07);
  EXPECT_EQ(bells_, 1);
  EXPECT_EQ(text(24, 0, 1), " ");  // BEL draws nothing
}

// CX holds the top left corner and DX the bottom right, both inclusive, with the row in the high
// byte; BH colours the blanked lines. Rows 0 to 3 go from "0123" to "123 " and then, two down, to
// "  12".
TEST_F(VideoTest, ScrollWindowUpAndDown) {
  for (int row = 0; row < 5; ++row) video_->setCell(row, 10, {static_cast<uint8_t>('0' + row), 7});
  call(0x0601, 0x4F00, 0x000A, 0x030A);  // rows 0..3, column 10, up one, red blank
  EXPECT_EQ(text(0, 10, 1) + text(1, 10, 1) + text(2, 10, 1), "123");
  EXPECT_EQ(cellWord(3, 10), 0x4F20);
  EXPECT_EQ(text(4, 10, 1), "4");        // outside the window
  call(0x0702, 0x0700, 0x000A, 0x030A);  // down two
  EXPECT_EQ(text(2, 10, 1) + text(3, 10, 1), "12");
  EXPECT_EQ(cellWord(0, 10), 0x0720);
  call(0x0600, 0x1700, 0x0000, 0xFFFF);  // AL=0 clears, clipped to the screen
  EXPECT_EQ(cellWord(0, 0), 0x1720);
  EXPECT_EQ(cellWord(24, 79), 0x1720);
}

// Rows as wide as the screen move up and down; the page shown is the one scrolled.
TEST_F(VideoTest, ScrollWholeRowsOfTheActivePage) {
  call(0x0501);  // page 1
  // Letters in both edge columns show that a row moves over its full width. They are written again
  // before each later scroll, so every case starts from the same rows.
  auto mark = [this] {
    for (int row = 0; row < 25; ++row) {
      video_->setCell(row, 0, {static_cast<uint8_t>('A' + row), 0x07});
      video_->setCell(row, 79, {static_cast<uint8_t>('a' + row), 0x07});
    }
  };
  auto column = [this](int x, int from, int to) {
    std::string s;
    for (int row = from; row <= to; ++row) s.push_back(video_->cell(row, x).ch);
    return s;
  };
  mark();
  call(0x0602, 0x1E00, 0x0200, 0x064F);  // rows 2..6, up two
  EXPECT_EQ(column(0, 0, 8), "ABEFG  HI");
  EXPECT_EQ(column(79, 0, 8), "abefg  hi");
  EXPECT_EQ(cellWord(5, 40), 0x0720);  // page 0 is left alone
  EXPECT_EQ(video_->cell(5, 40).attribute, 0x1E);
  mark();
  // Moving down three leaves room for only C and D, at rows 5 and 6, with rows 2 to 4 blank.
  call(0x0703, 0x2F00, 0x0200, 0x064F);  // down three
  EXPECT_EQ(column(0, 0, 8), "AB   CDHI");
  EXPECT_EQ(column(79, 0, 8), "ab   cdhi");
  EXPECT_EQ(video_->cell(4, 79).attribute, 0x2F);
  mark();
  call(0x0609, 0x0700, 0x0200, 0x064F);  // more lines than rows: blanks them all
  EXPECT_EQ(column(0, 0, 8), "AB     HI");
}

// One string handed to writeRun() and the part of it that should show. The start may lie outside
// the screen, even at a negative row or column.
struct RunCase {
  int row, column;
  const char* text;
  int firstColumn;    // where the run's first drawn character lands, or -1
  const char* drawn;  // what is drawn there
};

class WriteRuns : public VideoTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(WriteRuns, StayOnTheirRowAndInsideTheScreen) {
  const RunCase& c = GetParam();
  video_->writeRun({c.row, c.column}, c.text, 0x4E);
  std::string screen;
  for (int row = 0; row < 25; ++row) screen += text(row, 0, 80);
  // The whole screen of 2000 characters is compared, so a character that spills onto another row
  // fails the test as surely as a missing one. With firstColumn at -1 the screen must stay blank.
  std::string expected(25 * 80, ' ');
  int drawn = static_cast<int>(std::string(c.drawn).size());
  if (c.firstColumn >= 0) expected.replace(c.row * 80 + c.firstColumn, drawn, c.drawn);
  EXPECT_EQ(screen, expected) << c.text;
  if (c.firstColumn >= 0) {
    EXPECT_EQ(video_->cell(c.row, c.firstColumn).attribute, 0x4E);
  }
  EXPECT_EQ(video_->cursor().column, 0);  // the cursor stays
}

// Starting at column -2, "left" loses two letters and "ft" lands at column 0. Starting at column
// 77, "edge" has room for three letters and the fourth is dropped, not wrapped. Column 80 and rows
// 25 and -1 lie just outside, so nothing is drawn.
INSTANTIATE_TEST_SUITE_P(
    Table, WriteRuns,
    ::testing::Values(RunCase{3, 10, "plain", 10, "plain"}, RunCase{24, 77, "edge", 77, "edg"},
                      RunCase{0, -2, "left", 0, "ft"}, RunCase{5, 80, "past", -1, ""},
                      RunCase{25, 0, "below", -1, ""}, RunCase{-1, 0, "above", -1, ""},
                      RunCase{7, 0, "", -1, ""}));

// Two services set the border, from BL in 0x0B and from BH in 0x1001, and the later one wins. The
// refresh switch runs against intuition: AL=1 turns refresh off and AL=0 turns it on. AL coming
// back as 0x12 says that the service is supported.
TEST_F(VideoTest, BorderBlinkAndRefreshAreRemembered) {
  call(0x0B00, 0x0004);
  EXPECT_EQ(video_->borderColour(), 4);
  call(0x1001, 0xFE00);
  EXPECT_EQ(video_->borderColour(), 0xFE);
  EXPECT_EQ(call(0x1008).bh(), 0xFE);
  call(0x1003, 0x0000);
  EXPECT_FALSE(video_->blinkEnabled());
  call(0x1003, 0x0001);
  EXPECT_TRUE(video_->blinkEnabled());
  EXPECT_EQ(call(0x1201, 0x0036).al(), 0x12);
  EXPECT_FALSE(video_->refreshEnabled());
  EXPECT_EQ(call(0x1200, 0x0036).al(), 0x12);
  EXPECT_TRUE(video_->refreshEnabled());
}

// The adapter test of the colour-code kit: state buffer size, then EGA information.
TEST_F(VideoTest, AnswersAsAVgaAdapter) {
  EXPECT_EQ(call(0x1C00, 0, 0xFFFF).al(), 0x1C);
  // BH and CX go in filled with ones, so a service that left them alone could not pass for one
  // that answered.
  Regs ega = call(0x1200, 0xFF10, 0xFFFF);
  EXPECT_EQ(ega.bh(), 0);  // colour
  EXPECT_NE(ega.cx, 0xFFFF);
  EXPECT_EQ(ega.bl(), 3);
  Regs dcc = call(0x1A00);
  EXPECT_EQ(dcc.al(), 0x1A);
  EXPECT_EQ(dcc.bl(), 0x08);
  EXPECT_EQ(call(0x1200, 0x0032).al(), 0x12);
}

// Polls the way a program waiting for retrace does, but gives up after eight reads with -1 instead
// of hanging. Bit 0x01 marks the display as inactive and 0x08 the vertical retrace. Repeating the
// waits for both states of each bit shows that they keep changing and do not stick after one
// cycle.
TEST_F(VideoTest, RetraceWaitsOnTheStatusPortEnd) {
  auto readsUntil = [this](uint8_t bit, bool set) {
    for (int reads = 1; reads <= 8; ++reads) {
      if (((machine_.in8(kCgaStatusPort) & bit) != 0) == set) return reads;
    }
    return -1;
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_GT(readsUntil(0x01, false), 0);
    EXPECT_GT(readsUntil(0x01, true), 0);
    EXPECT_GT(readsUntil(0x08, true), 0);
    EXPECT_GT(readsUntil(0x08, false), 0);
  }
}

class TallVideoTest : public VideoTest {
 protected:
  TallVideoTest() : VideoTest(50) {}
};

// The last row's index is 49, both in the data area and in DL from service 0x1130. The line feed
// there must scroll, which carries the 'Z' up to row 48.
TEST_F(TallVideoTest, FiftyRowsScrollAtTheFiftiethRow) {
  EXPECT_EQ(machine_.peek8(kBiosDataSegment, kBdaVideoRows), 49);
  EXPECT_EQ(call(0x1130).dl(), 49);
  setCursor(49, 0);
  call(0x0E5A);
  call(0x0E0A);
  EXPECT_EQ(text(48, 0, 1), "Z");
}

TEST(VideoRows, OnlyTheVgaTextHeights) {
  // 24 is refused although it is the last row index of a 25-row screen: the argument is a count of
  // rows.
  for (int rows : {25, 28, 43, 50}) EXPECT_TRUE(Video::validRows(rows)) << rows;
  for (int rows : {0, 24, 26, 30, 60}) EXPECT_FALSE(Video::validRows(rows)) << rows;
}

// What may happen between two looks at the page, and whether the second
// look finds it changed. Each case starts from a cleared page on a fresh
// machine, page 1 holding an 'X' in its corner.
struct PageWrite {
  const char* name;
  // A plain function pointer, so the lambdas in the table capture nothing and get all they need as
  // arguments. heldPointer is null unless pointerHeld is set.
  void (*write)(Machine& machine, Video& video, uint8_t* heldPointer);
  bool changed;
  // A pointer to the page is taken from the machine before the first look.
  bool pointerHeld = false;
};

class PageSeen : public VideoTest, public ::testing::WithParamInterface<PageWrite> {};

// The order matters: a held pointer is taken first, then the page is kept, then the write happens.
// Asking whether the page changed also keeps it anew, so the second question gets "no". The same
// holds after the '#', which leaves forgetPageSeen() as the one reason for the last "yes".
TEST_P(PageSeen, ALookFindsWhatChangedTheBytes) {
  // Without this 'X' pages 0 and 1 would hold the same bytes, and showing page 1 would not count
  // as a change.
  call(0x0A58, 0x0100, 1);  // 'X' on page 1, the page not shown
  // Held from before the first look, as a writer might keep it.
  uint8_t* held = GetParam().pointerHeld ? machine_.memory(kColourTextSegment, 0) : nullptr;
  video_->keepPageSeen();
  GetParam().write(machine_, *video_, held);
  EXPECT_EQ(video_->pageChangedSinceSeen(), GetParam().changed);
  // The look took the page in again: with nothing written since, the
  // next one finds it as it was.
  EXPECT_FALSE(video_->pageChangedSinceSeen());
  video_->setCell(3, 3, {'#', 0x1E});
  EXPECT_TRUE(video_->pageChangedSinceSeen());
  video_->forgetPageSeen();
  EXPECT_TRUE(video_->pageChangedSinceSeen()) << "nothing kept to compare with";
}

// The answer follows the bytes on show, not the act of writing. Writing a blank over a blank is no
// change, and neither is moving to the monochrome segment when the mode set clears it to the same
// blanks; mode 0x87 has bit 7 set, which skips the clearing. Even offsets are characters and odd
// ones attributes, so a space poked at 320 changes nothing while a 'p' at 321 recolours that cell.
INSTANTIATE_TEST_SUITE_P(
    Writers, PageSeen,
    ::testing::Values(
        PageWrite{"nothing", [](Machine&, Video&, uint8_t*) {}, false},
        PageWrite{"cell, same bytes", [](Machine&, Video& v, uint8_t*) { v.setCell(0, 0, {}); },
                  false},
        PageWrite{"cell, new character",
                  [](Machine&, Video& v, uint8_t*) {
                    v.setCell(24, 79, {'a', 0x07});
                  },
                  true},
        PageWrite{"run",
                  [](Machine&, Video& v, uint8_t*) {
                    v.writeRun({5, 5}, "ab", 0x07);
                  },
                  true},
        PageWrite{"scroll of blanks, same attribute",
                  [](Machine&, Video& v, uint8_t*) {
                    // Every row is blank with attribute 7 already, so scrolling in one more such
                    // row leaves the same bytes.
                    v.scrollUp({0, 0, 24, 79}, 1, 0x07);
                  },
                  false},
        PageWrite{"scroll of blanks, new attribute",
                  [](Machine&, Video& v, uint8_t*) {
                    // The same scroll brings in a bottom row of 0x1F20 cells, which does differ.
                    v.scrollUp({0, 0, 24, 79}, 1, 0x1F);
                  },
                  true},
        PageWrite{"teletype", [](Machine&, Video& v, uint8_t*) { v.teletype('t'); }, true},
        PageWrite{"video service writing a character",
                  [](Machine& m, Video&, uint8_t*) {
                    Regs r;
                    r.ax = 0x0A41;
                    r.cx = 1;
                    m.int86(kIntVideo, r);
                  },
                  true},
        PageWrite{"video service showing page 1",
                  [](Machine& m, Video&, uint8_t*) {
                    Regs r;
                    r.ax = 0x0501;
                    m.int86(kIntVideo, r);
                  },
                  true},
        PageWrite{"mode 7 uncleared, another segment",
                  [](Machine&, Video& v, uint8_t*) { v.setMode(0x87); }, true},
        PageWrite{"mode 7 cleared, same bytes there",
                  [](Machine&, Video& v, uint8_t*) { v.setMode(0x07); }, false},
        PageWrite{"poke, new byte",
                  [](Machine& m, Video&, uint8_t*) { m.poke8(kColourTextSegment, 321, 'p'); },
                  true},
        PageWrite{"poke, same byte",
                  [](Machine& m, Video&, uint8_t*) { m.poke8(kColourTextSegment, 320, ' '); },
                  false},
        PageWrite{
            "poke of the shown page's number",
            [](Machine& m, Video&, uint8_t*) { m.poke8(kBiosDataSegment, kBdaActivePage, 1); },
            true},
        PageWrite{
            "poke outside the screen",
            [](Machine& m, Video&, uint8_t*) { m.poke32(kBiosDataSegment, kBdaTickCount, 9); },
            false},
        PageWrite{"held pointer, new byte", [](Machine&, Video&, uint8_t* p) { p[1] = 0x4E; }, true,
                  true},
        PageWrite{"held pointer, same byte", [](Machine&, Video&, uint8_t* p) { p[0] = ' '; },
                  false, true},
        PageWrite{"pointer taken after the look",
                  [](Machine& m, Video&, uint8_t*) { m.memory(kColourTextSegment, 0)[2] = 'm'; },
                  true}),
    [](const ::testing::TestParamInfo<PageWrite>& info) {
      // GoogleTest allows no spaces or punctuation in these names, so they are stripped. Case
      // names must therefore still differ once reduced to letters and digits.
      std::string name;
      for (const char* c = info.param.name; *c; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name.push_back(*c);
      }
      return name;
    });

TEST(ScreenSettingsTest, BadValuesNameTheirVariable) {
  const std::pair<const char*, const char*> cases[] = {
      {"LX_ROWS", "30"},        {"LX_ROWS", "25x"},      {"LX_SCREEN", "tty1"},
      {"LX_KEYBOARD", "fd:"},   {"LX_KEYBOARD", "fd:x"}, {"LX_KEYBOARD", "stdin"},
      {"LX_KEYBOARD", "fd:-1"},
  };
  for (const auto& c : cases) {
    // Named copies: clang 14 cannot capture structured bindings in a lambda.
    const char* name = c.first;
    const char* value = c.second;
    ScreenSettings settings;
    std::string error;
    // Returns null for other variables, as if they were unset, so the failure can come from this
    // value alone.
    auto lookup = [&](const char* n) { return std::string(n) == name ? value : nullptr; };
    EXPECT_FALSE(readScreenSettings(lookup, settings, error)) << name << "=" << value;
    // rfind() from position 0 can match only at the start, so the message must open with the
    // setting as given, such as "LX_ROWS=30".
    EXPECT_EQ(error.rfind(std::string(name) + "=" + value, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST(ScreenSettingsTest, GoodValues) {
  ScreenSettings settings;
  std::string error;
  // With no variable set, reading still succeeds and leaves the defaults.
  auto none = [](const char*) -> const char* { return nullptr; };
  ASSERT_TRUE(readScreenSettings(none, settings, error));
  EXPECT_EQ(settings.rows, 25);
  EXPECT_EQ(settings.screen, ScreenSettings::Screen::Auto);
  EXPECT_EQ(settings.keys, ScreenSettings::Keys::Auto);
  EXPECT_TRUE(settings.dumpPath.empty());
  EXPECT_FALSE(settings.stdioLink);

  // A path for the screen selects a device, "fd:5" gives key descriptor 5, and "stdio" is
  // recognised even with an option after the comma.
  auto set = [](const char* n) -> const char* {
    std::string name = n;
    if (name == "LX_ROWS") return "43";
    if (name == "LX_SCREEN") return "/dev/pts/7";
    if (name == "LX_KEYBOARD") return "fd:5";
    if (name == "LX_SCREEN_DUMP") return "/tmp/screen";
    if (name == "LX_COM2") return "stdio,uart=16450";
    return nullptr;
  };
  ASSERT_TRUE(readScreenSettings(set, settings, error));
  EXPECT_EQ(settings.rows, 43);
  EXPECT_EQ(settings.screen, ScreenSettings::Screen::Device);
  EXPECT_EQ(settings.device, "/dev/pts/7");
  EXPECT_EQ(settings.keys, ScreenSettings::Keys::Fd);
  EXPECT_EQ(settings.keyFd, 5);
  EXPECT_EQ(settings.dumpPath, "/tmp/screen");
  EXPECT_TRUE(settings.stdioLink);
}

// Control bytes have pictures too, apart from 0x00, which is drawn as a space.
TEST(Cp437, GlyphsOfTheWholeFont) {
  const std::pair<uint8_t, char32_t> cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x02, U'☻'},      {0x07, U'•'}, {0x0D, U'♪'}, {0x1B, U'←'},
      {0x1F, U'▼'}, {0x20, U' '}, {0x41, U'A'},      {0x7E, U'~'}, {0x7F, U'⌂'}, {0x80, U'Ç'},
      {0xB0, U'░'}, {0xB3, U'│'}, {0xC4, U'─'},      {0xC9, U'╔'}, {0xCD, U'═'}, {0xDB, U'█'},
      {0xE1, U'ß'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (auto [byte, glyph] : cases) EXPECT_EQ(cp437Glyph(byte), glyph) << int(byte);
  std::string utf8;
  appendCp437Utf8(utf8, 0xDB);
  appendCp437Utf8(utf8, 'a');
  appendCp437Utf8(utf8, 0x9C);
  EXPECT_EQ(utf8, "\u2588a\u00A3");
}

// The loop starts at 0x20 because 0x00 shares the space glyph and could not be told apart on the
// way back. 0xFF does come back, since its no-break space is a separate character. A glyph without
// a CP437 byte gives an empty result.
TEST(Cp437, PrintableAndHighGlyphsMapBack) {
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    if (byte == 0x7F) continue;
    EXPECT_EQ(cp437FromUnicode(cp437Glyph(static_cast<uint8_t>(byte))), byte);
  }
  EXPECT_FALSE(cp437FromUnicode(U'☃').has_value());
}

// 0x9E has low nibble 0x0E for the foreground and high nibble 9. With blinking on, the top bit
// means blink and leaves background 1; with it off, all four bits count and the background is 9.
TEST(RendererColours, BlinkBitAndColourOrder) {
  CellColours blink = cellColours(0x9E, true);
  EXPECT_EQ(blink.foreground, 0x0E);
  EXPECT_EQ(blink.background, 1);
  EXPECT_TRUE(blink.blink);
  CellColours bright = cellColours(0x9E, false);
  EXPECT_EQ(bright.background, 9);
  EXPECT_FALSE(bright.blink);
  // PC blue-green-red to curses red-green-blue, intensity kept.
  const std::pair<int, int> order[] = {{0, 0}, {1, 4}, {2, 2}, {3, 6},  {4, 1},
                                       {5, 5}, {6, 3}, {7, 7}, {9, 12}, {14, 11}};
  // Bits 0 and 2 trade places while bits 1 and 3 stay: 3 (011) becomes 6 (110), and 14 (1110)
  // becomes 11 (1011).
  for (auto [pc, curses] : order) EXPECT_EQ(cursesColour(pc), curses) << pc;
}

}  // namespace
}  // namespace lx::pc
