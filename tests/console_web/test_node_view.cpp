/*
 * Checks how a node's screen is turned into JSON updates for the browser. A NodeScreen takes in
 * cells, cursor, display flags, summary and end; a NodeView remembers what it has already sent,
 * and its update() writes only the difference and returns false when there is none. Most tests
 * therefore call update() once to get the full screen out of the way, change something, and look
 * at the next one. A run is [row, column, text, attributes].
 */
#include <gtest/gtest.h>

#include "tools/console/web/node_view.h"

namespace lx::tools::console::web {
namespace {

using nlohmann::json;

// Takes character and attribute bytes in turn, so the number of cells is half the number of bytes:
// six bytes set three cells.
void put(NodeScreen& screen, int row, int column, std::initializer_list<uint8_t> chAttr) {
  std::vector<uint8_t> bytes(chAttr);
  screen.setCells(row, column, bytes.data(), bytes.size() / 2);
}

TEST(NodeView, TheFirstUpdateCarriesTheWholeScreen) {
  NodeScreen screen;
  screen.resize(25, 80);
  put(screen, 0, 0, {'A', 0x1F, 0x01, 0x1F, 0xDB, 0x4E});
  screen.setCursor(3, 7, true);
  NodeView view;
  json out;
  ASSERT_TRUE(view.update(screen, out));
  EXPECT_EQ(out["rows"], 25);
  EXPECT_EQ(out["cols"], 80);
  // Row 0: one run for every cell; then one per row below.
  ASSERT_EQ(out["runs"].size(), 25u);
  const json& first = out["runs"][0];
  EXPECT_EQ(first[0], 0);
  EXPECT_EQ(first[1], 0);
  // The text is UTF-8, so three cells take 1 + 3 + 3 = 7 bytes here. The attributes are counted by
  // cell, which is why there are 80 of them.
  EXPECT_EQ(first[2].get<std::string>().substr(0, 7), "A\u263A\u2588");
  EXPECT_EQ(first[3].size(), 80u);
  EXPECT_EQ(first[3][0], 0x1F);
  EXPECT_EQ(first[3][2], 0x4E);
  EXPECT_EQ(first[3][3], NodeScreen::kBlankAttribute);
  EXPECT_EQ(out["cursor"], json({3, 7, true}));
  EXPECT_EQ(out["display"], json({{"blink", true}, {"visible", true}}));
  EXPECT_FALSE(out.contains("summary"));  // none has come yet
  EXPECT_FALSE(out.contains("ended"));
}

TEST(NodeView, LaterUpdatesCarryOnlyWhatChanged) {
  NodeScreen screen;
  NodeView view;
  json out;
  ASSERT_TRUE(view.update(screen, out));
  EXPECT_FALSE(view.update(screen, out));
  // An update without changes also empties out, so nothing of the previous message is left in it.
  EXPECT_TRUE(out.empty());

  put(screen, 4, 10, {'x', 0x07, 'y', 0x8C});
  put(screen, 4, 20, {'z', 0x70});
  put(screen, 9, 79, {0x00, 0x07, 'c', 0x07});  // the second cell is past the row's end
  ASSERT_TRUE(view.update(screen, out));
  // Row 4 gives two runs because the unchanged columns 12..19 lie between them. 0x8C is 140 in
  // JSON, and the 0 byte at column 79 is sent as a space.
  EXPECT_EQ(out["runs"], json::parse(R"([[4,10,"xy",[7,140]],[4,20,"z",[112]],[9,79," ",[7]]])"));
  EXPECT_FALSE(out.contains("rows"));
  EXPECT_FALSE(out.contains("cursor"));
  EXPECT_FALSE(out.contains("display"));

  screen.setCursor(4, 12, false);
  screen.setDisplay(false, true);
  ASSERT_TRUE(view.update(screen, out));
  EXPECT_FALSE(out.contains("runs"));
  EXPECT_EQ(out["cursor"], json({4, 12, false}));
  EXPECT_EQ(out["display"], json({{"blink", false}, {"visible", true}}));
}

TEST(NodeView, ASizeChangeSendsTheScreenAgain) {
  NodeScreen screen;
  NodeView view;
  json out;
  view.update(screen, out);
  screen.resize(50, 80);
  ASSERT_TRUE(view.update(screen, out));
  EXPECT_EQ(out["rows"], 50);
  EXPECT_EQ(out["runs"].size(), 50u);
}

TEST(NodeView, SummaryAndEndAreSentOnceEach) {
  NodeScreen screen;
  NodeView view;
  json out;
  view.update(screen, out);
  // The caller's name comes in the PC character set, where 0x94 is ö, and has to leave as UTF-8
  // since JSON text is Unicode.
  screen.setSummary({3, "lx_corvane", "J\x94rg", 600, "prompt", 12});
  ASSERT_TRUE(view.update(screen, out));
  EXPECT_EQ(out["summary"], json::parse(R"({"node":3,"program":"lx_corvane","caller":"Jörg",
                                            "timeLeft":600,"state":"prompt","idle":12})"));
  EXPECT_FALSE(view.update(screen, out));
  screen.setSummary({3, "lx_corvane", "J\x94rg", 599, "prompt", 13});
  ASSERT_TRUE(view.update(screen, out));
  EXPECT_EQ(out["summary"]["timeLeft"], 599);

  screen.end("the program has ended");
  ASSERT_TRUE(view.update(screen, out));
  EXPECT_EQ(out["ended"], "the program has ended");
  EXPECT_FALSE(view.update(screen, out));
}

TEST(NodeScreen, CellsOutsideTheScreenAreDropped) {
  NodeScreen screen;
  screen.resize(25, 80);
  put(screen, 25, 0, {'a', 0x1F});
  put(screen, -1, 0, {'a', 0x1F});
  put(screen, 0, 80, {'a', 0x1F});
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) ASSERT_EQ(screen.ch(r, c), ' ') << r << "," << c;
  }
  // A cursor outside the screen is moved to the nearest cell, (24, 79) on 25 by 80, whereas cells
  // outside are dropped.
  screen.setCursor(99, 99, true);
  EXPECT_EQ(screen.cursorRow(), 24);
  EXPECT_EQ(screen.cursorColumn(), 79);
}

TEST(GlyphText, EveryByteIsItsPcGlyph) {
  // Bytes below 0x20 are glyphs here, not control codes: 0x01 is a face. 0x00 turns into a plain
  // space and 0xFF into a no-break space.
  const uint8_t bytes[] = {0x00, 0x01, 0x20, 0x41, 0x7F, 0xB0, 0xC9, 0xFF};
  EXPECT_EQ(glyphText(bytes, sizeof bytes), " \u263A A\u2302\u2591\u2554\u00A0");
}

}  // namespace
}  // namespace lx::tools::console::web
