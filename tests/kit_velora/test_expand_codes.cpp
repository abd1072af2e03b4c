// Display-code expansion, table by table: colours, the clear code, word
// codes in their order, alignment, the press-a-key byte and the blocks.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kit_velora/expand_codes.h"

namespace lx::velora {
namespace {

// Words answer "<WORD>" values from a table; effects are logged.
class FakeHost : public CodeHost {
 public:
  bool ansi = true;
  std::map<WordCode, std::string> values;
  // The calls in the order they were made, each as a short word with its arguments, so one
  // comparison checks which effects ran, how often and in what order.
  std::vector<std::string> effects;

  // Counts the questions about the mode; mutable because ansiMode is const.
  mutable int ansiAsked = 0;

  bool ansiMode() const override {
    ++ansiAsked;
    return ansi;
  }
  // A word without an entry answers "?", so a lookup that a test did not expect shows in the
  // output, while an entry with an empty string still stands for an empty value.
  ShortStr wordValue(WordCode code) override {
    auto it = values.find(code);
    return it == values.end() ? ShortStr("?") : ShortStr(it->second);
  }
  // Text 1 has content and the others are empty, which covers both a code that takes room and one
  // that takes none.
  ShortStr mciText(uint8_t n) override { return n == 1 ? "first" : ""; }
  void pressKeyPrompt() override { effects.push_back("press"); }
  void hangUp() override { effects.push_back("hangup"); }
  void delayMs(uint32_t ms) override { effects.push_back("delay" + std::to_string(ms)); }
  void gotoXY(int16_t column, int16_t row) override {
    effects.push_back("goto" + std::to_string(column) + "," + std::to_string(row));
  }
  void setPause(bool on) override { effects.push_back(on ? "pauseon" : "pauseoff"); }
  void setLineCount(uint8_t count) override { effects.push_back("lines" + std::to_string(count)); }
};

std::string joined(const OutputBlocks& blocks) {
  return blocks.block[0].str() + blocks.block[1].str() + blocks.block[2].str();
}

std::string expand(FakeHost& host, const std::string& text, Expansion expansion = Expansion::Live) {
  return joined(expandCodes(ShortStr(text), expansion, host));
}

const std::string kEsc = "\x1B";

struct ColourCase {
  const char* code;
  const char* sequence;
};

class ColourCodes : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourCodes, BecomeAnsiSequencesInAnsMode) {
  FakeHost host;
  EXPECT_EQ(expand(host, GetParam().code), kEsc + GetParam().sequence);
}

// The first digit is the background and the second the text colour. In @X4C background 4 gives 41,
// and C, which is 4 plus bright, gives 1;31. A background of 8 or more blinks: in @XF6 the F is 7
// plus blink, giving 47;5. An unknown digit falls back to 1;30 for the text and 47 for the
// background, which is why the lower-case f in @x1f gives 1;30;44.
INSTANTIATE_TEST_SUITE_P(
    Table, ColourCodes,
    ::testing::Values(ColourCase{"@X1F", "[1;37;44m"}, ColourCase{"@X8E", "[1;33;40;5m"},
                      ColourCase{"@X07", "[0;37;40m"}, ColourCase{"@X70", "[0;30;47m"},
                      ColourCase{"@X4C", "[1;31;41m"}, ColourCase{"@X29", "[1;34;42m"},
                      ColourCase{"@XF6", "[0;33;47;5m"}, ColourCase{"@XA3", "[0;36;42;5m"},
                      ColourCase{"@XD5", "[0;35;45;5m"}, ColourCase{"@XBA", "[1;32;46;5m"},
                      // Lower-case background digits are upper-cased; foreground not.
                      ColourCase{"@x1f", "[1;30;44m"}, ColourCase{"@xe1", "[0;34;43;5m"},
                      ColourCase{"@XZZ", "[1;30;47m"}, ColourCase{"@XCB", "[1;36;41;5m"}));

TEST(ExpandCodes, ColourCodesVanishInAscMode) {
  FakeHost host;
  host.ansi = false;
  EXPECT_EQ(expand(host, "a@X0Fb@x1fc"), "abc");
}

TEST(ExpandCodes, ColourCodeCutShortAtTheEndUsesTheFallbackColours) {
  FakeHost host;
  // A missing digit is treated like an unknown one; with only the 1 there, the background is still
  // 44 and the text colour falls back.
  EXPECT_EQ(expand(host, "hi@X"), "hi" + kEsc + "[1;30;47m");
  EXPECT_EQ(expand(host, "hi@X1"), "hi" + kEsc + "[1;30;44m");
}

TEST(ExpandCodes, ClearScreenByTerminalMode) {
  FakeHost host;
  EXPECT_EQ(expand(host, "@CLS@hello"), kEsc + "[2Jhello");
  EXPECT_EQ(expand(host, "@cls@"), kEsc + "[2J");
  host.ansi = false;
  EXPECT_EQ(expand(host, "@CLS@hello"), "\x0Chello");
  // Each clear sets the line count back to 1, in both modes and in either case; the log holds all
  // three expansions because it is not emptied in between.
  EXPECT_EQ(host.effects, (std::vector<std::string>{"lines1", "lines1", "lines1"}));
}

TEST(ExpandCodes, ClearScreenAlwaysGoesToBlockOne) {
  FakeHost host;
  OutputBlocks blocks =
      expandCodes(ShortStr(std::string(250, 'x') + "@CLS@"), Expansion::Live, host);
  // 250 + 4 = 254. A colour sequence that reached this length would move to block 2; the clear
  // stays.
  EXPECT_EQ(blocks.block[0].length(), 254u);
  EXPECT_EQ(blocks.block[0].view().substr(250), kEsc + "[2J");
  EXPECT_TRUE(blocks.block[1].empty());

  // Block 1 full (24 colour codes of 10 bytes and 14 letters) and the text
  // gone on to block 2: the clear still goes to block 1, whole, in place of
  // the letters it wipes.
  std::string text;
  for (int i = 0; i < 24; ++i) text += "@X07";
  text += std::string(14, 'a') + "b@CLS@";
  blocks = expandCodes(ShortStr(text), Expansion::Live, host);
  // Block 1 held 254 bytes (24 x 10 + 14). It is cut to 251 so that the four bytes of the clear
  // end at 255, which costs the last three letters.
  EXPECT_EQ(blocks.block[0].length(), 255u);
  EXPECT_EQ(blocks.block[0].view().substr(251), kEsc + "[2J");
  EXPECT_EQ(blocks.block[1].str(), "b");
}

struct WordCase {
  const char* text;
  const char* expected;
};

class WordCodes : public ::testing::TestWithParam<WordCase> {};

// The cursor words, ENTER and the MCI words have no entry because they are expanded without
// wordValue; if one did ask, a "?" would show in the output. NetName is empty on purpose, for the
// rows about codes that take no room.
FakeHost hostWithValues() {
  FakeHost host;
  host.values = {
      {WordCode::BaudStr, "CONNECT 2400"},
      {WordCode::BoardName, "Board"},
      {WordCode::BytesAvail, "1000"},
      {WordCode::Calls, "12"},
      {WordCode::Computer, "PC"},
      {WordCode::ConfNum, "3"},
      {WordCode::ConfName, "Main"},
      {WordCode::CpsDown, "1700"},
      {WordCode::CpsUp, "1600"},
      {WordCode::RealName, "Real"},
      {WordCode::Location, "Town"},
      {WordCode::Phone, "555"},
      {WordCode::Who1, "YES"},
      {WordCode::LastDir, "9"},
      {WordCode::Sysop, "Sys"},
      {WordCode::Located, "Here"},
      {WordCode::UserName, "Bob"},
      {WordCode::SentBy, "Sender"},
      {WordCode::Name, "Bob"},
      {WordCode::OnlineBaud, "14400"},
      {WordCode::Node, "1"},
      {WordCode::NetName, ""},
      {WordCode::TimeLeft, "45"},
      {WordCode::Time, "12:34:56"},
      {WordCode::Date, "05-15-24"},
      {WordCode::Protocol, "Zmodem"},
      {WordCode::DlBytes, "2000"},
      {WordCode::RatioType, "BYTES"},
      {WordCode::Ratio, "5"},
      {WordCode::MsgLeft, "7"},
      {WordCode::MsgRead, "8"},
      {WordCode::LastDateOn, "01-01-24"},
      {WordCode::Security, "100"},
      {WordCode::UpBytes, "3000"},
      {WordCode::DlFiles, "4"},
      {WordCode::UpFiles, "6"},
  };
  return host;
}

TEST_P(WordCodes, Expand) {
  FakeHost host = hostWithValues();
  EXPECT_EQ(expand(host, GetParam().text), GetParam().expected) << GetParam().text;
}

// The brackets show what a code takes from the text around it. Order matters where one word begins
// another: were RATIO tried before RATIOTYPE, or TIME before TIMELEFT, the results would be
// "5TYPE@" and "12:34:56LEFT@".
INSTANTIATE_TEST_SUITE_P(
    Table, WordCodes,
    ::testing::Values(WordCase{"[@BAUDSTR@]", "[CONNECT 2400]"},
                      WordCase{"[@BOARDNAME@]", "[Board]"}, WordCase{"[@BYTESAVAIL@]", "[1000]"},
                      WordCase{"[@CALLS@]", "[12]"}, WordCase{"[@COMPUTER@]", "[PC]"},
                      WordCase{"[@CONFNUM@]", "[3]"}, WordCase{"[@CONFNAME@]", "[Main]"},
                      WordCase{"[@CPSDOWN@]", "[1700]"}, WordCase{"[@CPSUP@]", "[1600]"},
                      WordCase{"[@LEFT@]", "[\x1B[1D]"}, WordCase{"[@RIGHT@]", "[\x1B[1C]"},
                      WordCase{"[@REALNAME@]", "[Real]"}, WordCase{"[@LOCATION@]", "[Town]"},
                      WordCase{"[@PHONE@]", "[555]"}, WordCase{"[@WHO1@]", "[YES]"},
                      WordCase{"[@LASTDIR@]", "[9]"}, WordCase{"[@SYSOP@]", "[Sys]"},
                      WordCase{"[@LOCATED@]", "[Here]"}, WordCase{"[@USERNAME@]", "[Bob]"},
                      WordCase{"[@SENTBY@]", "[Sender]"}, WordCase{"[@NAME@]", "[Bob]"},
                      WordCase{"[@ONLINEBAUD@]", "[14400]"}, WordCase{"[@NODE@]", "[1]"},
                      WordCase{"[@ENTER@]", "[\r\n]"}, WordCase{"[@TIMELEFT@]", "[45]"},
                      WordCase{"[@TIME@]", "[12:34:56]"}, WordCase{"[@DATE@]", "[05-15-24]"},
                      WordCase{"[@PROTOCOL@]", "[Zmodem]"}, WordCase{"[@DLBYTES@]", "[2000]"},
                      WordCase{"[@RATIOTYPE@]", "[BYTES]"}, WordCase{"[@RATIO@]", "[5]"},
                      WordCase{"[@MSGLEFT@]", "[7]"}, WordCase{"[@MSGREAD@]", "[8]"},
                      WordCase{"[@LASTDATEON@]", "[01-01-24]"}, WordCase{"[@SECURITY@]", "[100]"},
                      WordCase{"[@UPBYTES@]", "[3000]"}, WordCase{"[@DLFILES@]", "[4]"},
                      WordCase{"[@UPFILES@]", "[6]"}, WordCase{"[@UP@]", "[\x1B[1A]"},
                      WordCase{"[@DOWN@]", "[\x1B[1B]"}, WordCase{"[@MCI1@]", "[first]"},
                      WordCase{"[@MCI2@x]", "[x]"},
                      // Case-blind; the closing "@" is optional; the first row that
                      // matches wins, so @NAMES is NAME and an S.
                      WordCase{"[@username]", "[Bob]"}, WordCase{"[@NAMES]", "[BobS]"},
                      WordCase{"[@TIMELEFTx]", "[45x]"}, WordCase{"[@RATIOTYPE]", "[BYTES]"},
                      WordCase{"[@UPFILES@]", "[6]"},
                      // A code that takes no room drops the next character, whatever it is.
                      WordCase{"[@NETNAME@x]", "[x]"}, WordCase{"[@NETNAMEx]", "[]"},
                      // Not a code: the "@" and the word stay as they are.
                      WordCase{"@HELLO@", "@HELLO@"},
                      WordCase{"Hi @HELLO@ there", "Hi @HELLO@ there"},
                      WordCase{"mail me@home", "mail me@home"}, WordCase{"@", "@"}));

TEST(ExpandCodes, EffectCodesActOnlyWhenLive) {
  FakeHost host;
  EXPECT_EQ(expand(host, "a@HANGUP@b@DELAY@c@PAUSE@d"), "abcd");
  EXPECT_EQ(host.effects, (std::vector<std::string>{"hangup", "delay100", "press"}));

  host.effects.clear();
  // A capture keeps HANGUP and PAUSE as text but drops DELAY without waiting, so the three codes
  // cannot be handled alike.
  EXPECT_EQ(expand(host, "a@HANGUP@b@DELAY@c@PAUSE@d", Expansion::Capture), "a@HANGUP@bc@PAUSE@d");
  EXPECT_TRUE(host.effects.empty());
}

// Text from a file list: no code acts, whatever its case or place; colours
// and word values still show, and nothing of the text is lost.
TEST(ExpandCodes, ListTextActsOnNothing) {
  // In each row but the last the text must come out as typed. The literals with \x01 are split
  // because the b after it would be read as a hex digit.
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"a@HANGUP@b", "a@HANGUP@b"},
      {"a@hangup@b", "a@hangup@b"},
      {"a@DELAY@b", "a@DELAY@b"},
      {"a@PAUSE@b", "a@PAUSE@b"},
      {"a@PAUSEON@b@PauseOff@c", "a@PAUSEON@b@PauseOff@c"},
      {"a@CLS@b", "a@CLS@b"},
      {"@cls@JOE", "@cls@JOE"},
      {"a@GOTOXY:10,5@b", "a@GOTOXY:10,5@b"},
      {"a\x01"
       "b",
       "a\x01"
       "b"},
      {"@DELAY@.ZIP", "@DELAY@.ZIP"},
      {"@CLS@@HANGUP@@PAUSE@", "@CLS@@HANGUP@@PAUSE@"},
      {"cut @HANG", "cut @HANG"},
      {"cut @CLS", "cut @CLS"},
      {"@X1Fblue @USERNAME@", kEsc + "[1;37;44mblue <NAME>"},
  };
  for (const Case& c : cases) {
    FakeHost host;
    host.values[WordCode::UserName] = "<NAME>";
    EXPECT_EQ(expand(host, c.in, Expansion::ListText), c.out) << c.in;
    EXPECT_TRUE(host.effects.empty()) << c.in;
  }
  // A full line made of nothing but codes that act comes out whole.
  std::string codes;
  while (codes.size() + 8 <= 255) codes += "@HANGUP@";
  // 31 codes make 248 characters, and seven more "@" fill the line to 255, the ShortStr limit, so
  // a single character lost on the way would be seen.
  codes += std::string(255 - codes.size(), '@');
  FakeHost host;
  EXPECT_EQ(expand(host, codes, Expansion::ListText), codes);
  EXPECT_TRUE(host.effects.empty());
}

TEST(ExpandCodes, PauseSwitches) {
  FakeHost host;
  // PAUSEON begins with PAUSE, so the longer words have to be matched first; otherwise "press"
  // would be logged and "ON@x" shown.
  EXPECT_EQ(expand(host, "@PAUSEON@x@PAUSEOFF@y"), "xy");
  EXPECT_EQ(host.effects, (std::vector<std::string>{"pauseon", "pauseoff"}));
}

TEST(ExpandCodes, PressKeyByteRunsThePromptInLiveExpansionOnly) {
  FakeHost host;
  EXPECT_EQ(expand(host, "a\x01z"), "az");
  EXPECT_EQ(host.effects, (std::vector<std::string>{"press"}));
  host.effects.clear();
  // In a capture the byte disappears without a prompt, unlike @PAUSE@, which stays in the captured
  // text.
  EXPECT_EQ(expand(host, "a\x01z", Expansion::Capture), "az");
  EXPECT_TRUE(host.effects.empty());
}

TEST(ExpandCodes, GotoXyMovesAndTakesNoRoom) {
  FakeHost host;
  EXPECT_EQ(expand(host, "a@GOTOXY:10,5@b"), "ab");
  EXPECT_EQ(expand(host, "@gotoxy:7,12@c"), "c");
  EXPECT_EQ(host.effects, (std::vector<std::string>{"goto10,5", "goto7,12"}));
  host.effects.clear();
  // A capture removes the whole code without moving the cursor, so no digits end up in the
  // captured text.
  EXPECT_EQ(expand(host, "a@GOTOXY:10,5@b", Expansion::Capture), "ab");
  EXPECT_TRUE(host.effects.empty());
}

struct AlignCase {
  const char* text;
  const char* expected;
};

class Alignment : public ::testing::TestWithParam<AlignCase> {};

TEST_P(Alignment, PadsAndCuts) {
  FakeHost host = hostWithValues();
  EXPECT_EQ(expand(host, GetParam().text), GetParam().expected) << GetParam().text;
}

// A pads on the right and B on the left: USERNAME with B10 gets 10 - 3 = 7 spaces in front. Both
// cut a value that is too long and keep its start, so B2 gives "Bo", not "ob". The suffix may
// follow the bare word or its closing "@".
INSTANTIATE_TEST_SUITE_P(Table, Alignment,
                         ::testing::Values(AlignCase{"[@USERNAME:B10@]", "[       Bob]"},
                                           AlignCase{"[@USERNAME@:B10@]", "[       Bob]"},
                                           AlignCase{"[@USERNAME:A10@]", "[Bob       ]"},
                                           AlignCase{"[@USERNAME@:a10@]", "[Bob       ]"},
                                           AlignCase{"[@USERNAME:A2@]", "[Bo]"},
                                           AlignCase{"[@USERNAME:B2@]", "[Bo]"},
                                           AlignCase{"[@CONFNAME:B6@]", "[  Main]"},
                                           // TIME records its 8 characters.
                                           AlignCase{"[@TIME:A10@]", "[12:34:56  ]"},
                                           // Not a width: the suffix is text.
                                           AlignCase{"[@USERNAME:Axy@]", "[Bob:Axy@]"},
                                           AlignCase{"[@USERNAME:A123456]", "[Bob:A123456]"},
                                           // Only right after a word code.
                                           AlignCase{"[x:A10@]", "[x:A10@]"}));

TEST(ExpandCodes, BlocksFillInOrderAndDropWhatDoesNotFit) {
  FakeHost host;
  OutputBlocks plain = expandCodes(ShortStr(std::string(255, 'p')), Expansion::Live, host);
  EXPECT_EQ(plain.block[0].length(), 254u);
  EXPECT_EQ(plain.block[1].length(), 1u);
  EXPECT_TRUE(plain.block[2].empty());

  // A full line of blinking colours: 63 sequences of 12 bytes after three
  // letters. Block 1 takes 20 (a 21st would reach 254), block 2 takes 21,
  // block 3 keeps the 255 bytes that fit and the rest is lost.
  std::string text = "aaa";
  for (int i = 0; i < 63; ++i) text += "@X8F";
  OutputBlocks full = expandCodes(ShortStr(text), Expansion::Live, host);
  std::string seq = kEsc + "[1;37;40;5m";
  // The counts below rest on this size, so a changed sequence stops the test here rather than in a
  // confusing comparison of blocks.
  ASSERT_EQ(seq.size(), 12u);
  std::string twenty, twentyOne;
  for (int i = 0; i < 20; ++i) twenty += seq;
  twentyOne = twenty + seq;
  EXPECT_EQ(full.block[0].str(), "aaa" + twenty);
  EXPECT_EQ(full.block[1].str(), twentyOne);
  // Blocks 1 and 2 hold 41 sequences, which leaves 22 for block 3: 21 of them are 252 bytes, and
  // three bytes of the last one fit.
  EXPECT_EQ(full.block[2].str(), twentyOne + seq.substr(0, 3));
}

TEST(ExpandCodes, ExpansionsMoveToTheNextBlockWhole) {
  FakeHost host = hostWithValues();
  host.values[WordCode::SentBy] = std::string(20, 's');
  // 240 + 20 would pass the limit, so the value moves as a whole and the rest of block 1 stays
  // unused.
  std::string text = std::string(240, 'x') + "@SENTBY@";
  OutputBlocks blocks = expandCodes(ShortStr(text), Expansion::Live, host);
  EXPECT_EQ(blocks.block[0].str(), std::string(240, 'x'));
  EXPECT_EQ(blocks.block[1].str(), std::string(20, 's'));
}

// Blocks filled piece by piece: a plain character is a piece of one that a
// block other than the last takes while it stays below 255 bytes, a colour
// sequence a piece of 12 that it takes while it stays below 254; the last
// block keeps what fits in 255.
std::vector<std::string> blocksPieceByPiece(const std::vector<std::string>& pieces) {
  std::vector<std::string> blocks(OutputBlocks::kCount);
  // Moves forward only: a short piece does not go back to room left in an earlier block.
  size_t current = 0;
  for (const std::string& piece : pieces) {
    // Compared with >= below, so a block other than the last ends with at most 254 bytes after a
    // single character and at most 253 after a sequence.
    const size_t limit = piece.size() == 1 ? 255 : 254;
    if (current + 1 < blocks.size() && blocks[current].size() + piece.size() >= limit) ++current;
    // The cut matters in the last block only, since the others are left before they reach 255.
    blocks[current] = (blocks[current] + piece).substr(0, ShortStr::kMaxLength);
  }
  return blocks;
}

TEST(ExpandCodes, RunsOfPlainTextFillBlocksAsSingleCharactersWould) {
  FakeHost host;
  const std::string seq = kEsc + "[1;37;40;5m";
  // Runs that end just before, at and after each block's limit, with
  // colour codes between them and a ":" (plain after plain text) inside.
  for (size_t first : {1u, 200u, 241u, 242u, 243u, 253u, 254u, 255u}) {
    // The lengths of the first run sit on both sides of the limit: 241 + 12 = 253 still fits in
    // block 1, while 242 + 12 = 254 does not. A second run of 0 puts two colour codes back to
    // back.
    for (size_t second : {0u, 1u, 12u, 200u, 255u}) {
      std::vector<std::string> pieces;
      std::string text;
      auto plain = [&](size_t n, char c) {
        // Stops at 255 characters, the ShortStr limit, so that text and pieces keep describing the
        // same line.
        for (size_t i = 0; i < n && text.size() < ShortStr::kMaxLength; ++i) {
          text += i == n / 2 ? ':' : c;
          pieces.push_back(std::string(1, text.back()));
        }
      };
      auto colour = [&] {
        // A code that would be cut short is left out of both text and pieces: cut, it would expand
        // to the fallback colours, which seq does not match.
        if (text.size() + 4 > ShortStr::kMaxLength) return;
        text += "@X8F";
        pieces.push_back(seq);
      };
      plain(first, 'a');
      colour();
      plain(second, 'b');
      colour();
      plain(ShortStr::kMaxLength, 'c');
      OutputBlocks blocks = expandCodes(ShortStr(text), Expansion::Live, host);
      std::vector<std::string> want = blocksPieceByPiece(pieces);
      for (size_t b = 0; b < OutputBlocks::kCount; ++b) {
        EXPECT_EQ(blocks.block[b].str(), want[b])
            << "first " << first << " second " << second << " block " << b;
      }
    }
  }
}

// The terminal mode is asked once for a run of colour codes, and again
// after any call to the host, which may have changed it.
TEST(ExpandCodes, TheTerminalModeIsAskedAgainOnlyAfterTheHostWasCalled) {
  struct ModeSwitchingHost : FakeHost {
    // Flips the mode inside the call, so an expansion that kept the earlier answer would give the
    // wrong output.
    void pressKeyPrompt() override {
      FakeHost::pressKeyPrompt();
      ansi = !ansi;
    }
  };
  ModeSwitchingHost host;
  const std::string white = kEsc + "[1;37;40m";
  // Neither a second colour code nor plain text makes the expansion ask again, so these three
  // codes need one question.
  EXPECT_EQ(expand(host, "@X0F@X0Fa@X0F"), white + white + "a" + white);
  EXPECT_EQ(host.ansiAsked, 1);

  host.ansiAsked = 0;
  // ANS mode gives the first white; the prompt switches to ASC, so the code before b vanishes; the
  // second prompt switches back. That is one question at the start and one after each prompt,
  // three in all.
  EXPECT_EQ(expand(host, "@X0F\x01@X0Fb\x01@X0F"), white + "b" + white);
  EXPECT_EQ(host.ansiAsked, 3);
  EXPECT_EQ(host.effects, (std::vector<std::string>{"press", "press"}));
}

}  // namespace
}  // namespace lx::velora
