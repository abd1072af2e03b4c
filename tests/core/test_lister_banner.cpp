// The banner, the help pages and the press-a-key line.
#include <gtest/gtest.h>

#include "core/banner_help.h"
#include "core/fixtures/lister_fixture.h"

namespace lx {
namespace {

using test::FakeDoorIo;
using test::ListerFixture;
using test::testColour;
using test::visible;

class BannerTest : public ListerFixture {};

TEST_F(BannerTest, TitlesAndFrame) {
  for (HostKind kind : {HostKind::Velora, HostKind::Corvane}) {
    // Both rounds share io_, so the first host's calls would otherwise add to the three rows
    // expected here.
    io_.clearCalls();
    makeLister(kind);
    writeBanner(lister());
    const std::vector<std::string> rows = shownLines();
    ASSERT_EQ(rows.size(), 3u);
    const std::string title = kind == HostKind::Velora ? "Velora" : "Tangle";
    EXPECT_EQ(rows[0], ".--[ " + title + " LX 3.8 ]-------------------------------------[ " +
                           "Marlow/Tangle ]--.");
    // The frame takes 2 columns on the left and 3 on the right; "Test BBS" and 64 blanks fill the
    // 72 between them, 77 in all.
    EXPECT_EQ(rows[1], "| Test BBS" + std::string(64, ' ') + "  |");
    EXPECT_EQ(rows[2], "`" + std::string(75, '-') + "'  ");
    EXPECT_EQ(rows[0].size(), 77u);
    EXPECT_EQ(rows[1].size(), 77u);
    // rfind from position 0 can match only at the start, so this asks that the very first text
    // written begins with the colour.
    EXPECT_EQ(io_.calls()[0].text.rfind(testColour(9), 0), 0u);
  }
}

// One text is too long and has to be cut, the other is short and has to be padded. The text starts
// at column 2 and fills 72, so the right frame must begin at index 74 for both.
TEST_F(BannerTest, BannerTextIsFittedToSeventyTwoColumns) {
  makeLister();
  const std::string cases[] = {std::string(80, 'L'), "@X0Fred @X0Agreen"};
  for (const std::string& text : cases) {
    io_.clearCalls();
    lister().state.bannerText = text;
    writeBanner(lister());
    EXPECT_EQ(shownLines()[1].size(), 77u) << text;
    EXPECT_EQ(shownLines()[1].substr(74), "  |") << text;
  }
}

TEST_F(BannerTest, HelpPages) {
  makeLister();
  // One key for each page: with too few the fake throws ScriptExhausted, and one left over fails
  // the keysLeft() check.
  io_.queueKeys("a");
  io_.queueArrow(ArrowKey::Down);  // any key ends a press-a-key wait
  showHelp(lister());
  EXPECT_EQ(io_.keysLeft(), 0u);
  const std::vector<std::string> rows = shownLines();
  // Per page: the banner, 16 rows, the banner and the blanked key line.
  ASSERT_EQ(rows.size(), 2u * (3 + 16 + 3 + 1) + 1);
  // A page takes 23 rows, so page 1's text is rows 3 to 18 and page 2's title is row 23 + 3 = 26.
  EXPECT_EQ(rows[3], " [Functions on the commandline] ");
  EXPECT_EQ(rows[4], "     0       private sysop directory");
  EXPECT_EQ(rows[18], "     ENTER   Quit tagging                                 More info -> ");
  EXPECT_EQ(rows[26], " [File scanmodes]");
  EXPECT_EQ(rows[32], " 2. File_id by File_id  All file_id's whil be shows complete.");
  EXPECT_EQ(rows[41], " Either a filename or a filename with wildcards.");
  EXPECT_EQ(io_.calls().back().op, FakeDoorIo::Op::WriteLine);
  EXPECT_EQ(io_.calls().back().text, "@CLS@");
  EXPECT_EQ(io_.calls().front().text, "@CLS@");
  // Page 2's rows after its title carry no colour of their own.
  std::vector<std::string> raw;
  for (const auto& call : io_.calls()) {
    if (call.op == FakeDoorIo::Op::WriteLine) raw.push_back(call.text);
  }
  // Page 1's key line ends with writeRawLine, which makes it a row but keeps it out of raw, so on
  // page 2 raw runs one index behind rows. Equal texts mean nothing was stripped for display.
  for (size_t i = 27; i <= 41; ++i) EXPECT_EQ(raw[i - 1], rows[i]);
}

TEST_F(BannerTest, PressAKeyBlanksItsLine) {
  for (HostKind kind : {HostKind::Velora, HostKind::Corvane}) {
    io_.clearCalls();
    makeLister(kind);
    io_.queueKeys("z");
    pressAKey(lister());
    // The prompt is 15 characters long, so going left 15 returns to its start before the blanks
    // overwrite it. One host uses the DoorIo cursor call, the other sends the sequence itself as
    // raw text.
    const std::string blanks(80, ' ');
    const std::string expected =
        kind == HostKind::Velora
            ? "T([-Press a key-])\nleft(15)\nR(" + blanks + ")\nleft(15)\nRL()\n"
            : "T([-Press a key-])\nR(^[[15D)\nR(" + blanks + ")\nR(^[[15D)\nRL()\n";
    EXPECT_EQ(visible(io_.log()), expected);
  }
}

}  // namespace
}  // namespace lx
