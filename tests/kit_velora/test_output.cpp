// The output pipeline through the started kit: local screen, capture file
// and caller, line ends, cursor moves, the page pause and the prompts, the
// word codes from the host records and files, and the minimal key input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kit_fixture.h"
#include "kit_velora/code_values.h"
#include "kit_velora/velora_door.h"

namespace lx::velora {
namespace {

using testing::BbsTree;
using testing::KitMachine;
namespace nc = records::node_config;
namespace dr = records::drop_record;

const std::string kEsc = "\x1B";

// Each test first changes tree, the drop record, the node configuration or the host files, and
// then calls start(), which writes the tree out before the door starts. Once the door runs, the
// tests change records through door.dropRecord() and door.nodeConfig() instead. The kit is
// declared first, so it exists before the tree and the door are built and outlives both.
class OutputTest : public ::testing::Test {
 protected:
  OutputTest() {
    tree.useUartOnCom1();
    kit.addUart();
  }
  void start() {
    tree.write();
    tree.install({"1"});
    door.doorStart();
  }
  // Empties the link's buffer as it reads it, so each check sees only what went out since the
  // previous call. A bare sent() throws away output the test does not care about.
  std::string sent() {
    std::string s = kit.link().fromChip;
    kit.link().fromChip.clear();
    return s;
  }

  KitMachine kit;
  BbsTree tree;
  VeloraDoor door;
};

TEST_F(OutputTest, WriteTextSendsColoursAndShowsThemLocally) {
  start();
  pc::crt::gotoXY(1, 1);
  door.writeText("@X1FHi @X04there");
  // The first digit of a colour code is the background and the second the foreground. 1F is bright
  // white on blue, which ANSI writes as 1;37;44, and 04 is red on black, 0;31;40. The local screen
  // takes the same value as its attribute byte; "Hi " fills columns 1 to 3, so column 4 already
  // has the second colour.
  EXPECT_EQ(sent(), kEsc + "[1;37;44mHi " + kEsc + "[0;31;40mthere");
  EXPECT_EQ(kit.screenRow(1).substr(0, 8), "Hi there");
  EXPECT_EQ(kit.attributeAt(1, 1), 0x1F);
  EXPECT_EQ(kit.attributeAt(1, 4), 0x04);
}

// The terminal mode as the drop record holds it (length byte, then the
// characters): "ANS" in any case means colour; a length byte past the
// field's three characters reads as all three.
TEST(TerminalMode, AnsInAnyCaseMeansColour) {
  struct Case {
    uint8_t length;
    const char* chars;
    bool ansi;
  };
  const Case cases[] = {
      {3, "ANS", true},  {3, "ans", true},  {3, "aNs", true}, {3, "ASC", false},
      {2, "ANS", false}, {0, "ANS", false}, {9, "ANS", true}, {9, "ANA", false},
  };
  for (const Case& c : cases) {
    KitState state;
    // The bytes are written directly so that the length byte can disagree with the characters. All
    // three characters are copied each time: {2, "ANS"} fails on its length alone, while {9,
    // "ANS"} passes because the length is brought down to 3.
    uint8_t* field = state.drop.bytes() + dr::kTerminalMode;
    field[0] = c.length;
    std::memcpy(field + 1, c.chars, dr::kTerminalModeCapacity);
    EXPECT_EQ(state.ansiMode(), c.ansi) << int{c.length} << " " << c.chars;
  }
}

TEST_F(OutputTest, AsciiModeDropsColoursAndUartLinesEndInLfCr) {
  tree.drop.setStr(dr::kTerminalMode, dr::kTerminalModeCapacity, "asc");
  start();
  door.writeLine("@X1FPlain");
  // A caller in ASCII mode gets the text with the colour code removed and no escape sequence in
  // its place. The line end over the UART is LF before CR, the reverse of the capture file's
  // order.
  EXPECT_EQ(sent(), "Plain\n\r");
  tree.drop.setStr(dr::kTerminalMode, dr::kTerminalModeCapacity, "ans");
}

// Expansion can make a text longer than one block. 51 pieces are 255 characters in the source and
// 561 when sent, so the line end has to wait for the last block and go out once. Sending the same
// text with writeText shows that splitting adds no line end of its own.
TEST_F(OutputTest, ALineOfSeveralBlocksEndsAfterTheLastOne) {
  start();
  // Each piece grows from 5 to 11 bytes: one block, then two, then three.
  for (int pieces : {1, 30, 51}) {
    std::string text, expanded;
    for (int i = 0; i < pieces; ++i) {
      text += "@X1Fa";
      expanded += kEsc + "[1;37;44ma";
    }
    door.writeLine(ShortStr(text));
    EXPECT_EQ(sent(), expanded + "\n\r") << pieces;
    door.writeText(ShortStr(text));
    EXPECT_EQ(sent(), expanded) << pieces;
  }
}

TEST_F(OutputTest, LowerCaseAnsIsAnsi) {
  tree.drop.setStr(dr::kTerminalMode, dr::kTerminalModeCapacity, "ans");
  start();
  door.writeText("@X07");
  EXPECT_EQ(sent(), kEsc + "[0;37;40m");
}

TEST_F(OutputTest, RawTextKeepsItsCodes) {
  start();
  pc::crt::gotoXY(1, 1);
  door.writeRaw("@X1Fraw");
  // Raw output skips expansion on both sides: the code reaches the caller and the local screen as
  // the seven characters it is written with, and the colour does not change.
  EXPECT_EQ(sent(), "@X1Fraw");
  EXPECT_EQ(kit.screenRow(1).substr(0, 7), "@X1Fraw");
  door.writeRawLine("x");
  EXPECT_EQ(sent(), "x\n\r");
}

TEST_F(OutputTest, LocalModeSendsNothing) {
  // The flag is read from the drop record, so it is set before start(). Expanded and raw output
  // both have to respect it, which is why one call of each is made before the line is checked.
  tree.drop.setU8(dr::kLocalMode, 1);
  start();
  pc::crt::gotoXY(1, 1);
  door.writeLine("local only");
  door.writeRaw("raw");
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(kit.screenRow(1).substr(0, 10), "local only");
}

TEST_F(OutputTest, ClearScreenCodeClearsBothScreens) {
  start();
  door.writeLine("junk");
  // Drops the bytes of "junk", so the next check starts with the clear sequence.
  sent();
  door.writeText("@CLS@top");
  EXPECT_EQ(sent(), kEsc + "[2Jtop");
  EXPECT_EQ(kit.screenRow(1).substr(0, 4), "top ");
  // The count starts at 1 and "junk" had taken it to 2. Clearing the screen begins a new page, so
  // the count is back at 1; otherwise the page prompt would come too early.
  EXPECT_EQ(door.kit().online().lineCount, 1);
}

TEST_F(OutputTest, CursorMoves) {
  start();
  door.cursorDown(30);
  // A vertical move goes out in steps of at most 25 rows, so 30 becomes 25 and 5. Exactly 25 is
  // one step with no empty one after it.
  EXPECT_EQ(sent(), kEsc + "[25B" + kEsc + "[5B");
  door.cursorDown(25);
  EXPECT_EQ(sent(), kEsc + "[25B");
  // Zero and negative distances must send nothing at all. Terminals commonly take a count of 0 as
  // 1, so a sequence with 0 in it would still move the cursor.
  door.cursorDown(0);
  door.cursorUp(0);
  door.cursorLeft(0);
  door.cursorRight(-2);
  EXPECT_EQ(sent(), "");
  door.cursorUp(30);
  EXPECT_EQ(sent(), kEsc + "[25A" + kEsc + "[5A");
  door.cursorRight(3);
  door.cursorLeft(12);
  // Sideways moves are checked as single sequences holding the whole distance.
  EXPECT_EQ(sent(), kEsc + "[3C" + kEsc + "[12D");
  door.eraseLeft(2);
  // Erasing moves back, overwrites with spaces and moves back again, so the cursor ends where the
  // erased text began.
  EXPECT_EQ(sent(), kEsc + "[2D  " + kEsc + "[2D");
}

TEST_F(OutputTest, CursorUpTakesBackALine) {
  start();
  door.writeLine("a");
  door.writeLine("b");
  // The count starts at 1, so two lines bring it to 3. Moving up a row takes one off again,
  // because that row will be written a second time and must not count twice towards the page.
  EXPECT_EQ(door.kit().online().lineCount, 3);
  door.cursorUp(1);
  EXPECT_EQ(door.kit().online().lineCount, 2);
}

TEST_F(OutputTest, GotoXyCodeGoesOutFirstAsItsOwnText) {
  start();
  door.writeText("ab@GOTOXY:5,3@c");
  // The code gives column then row, while the ANSI sequence takes row then column. The move is
  // sent during expansion, ahead of the "ab" that stands before it in the text. So "abc" fills
  // columns 5 to 7 of row 3 and the cursor stops at column 8.
  EXPECT_EQ(sent(), kEsc + "[3;5Habc");
  EXPECT_EQ(pc::crt::whereX(), 8);
  EXPECT_EQ(pc::crt::whereY(), 3);
}

TEST_F(OutputTest, WordCodesFromTheHostRecords) {
  tree.drop.setI32(dr::kSecondsLeft, 3599);
  tree.drop.setU8(dr::kDefaultProtocol, 2);
  tree.config.setStr(nc::protocolNameOffset(2), nc::kProtocolNameCapacity, "Zmodem");
  start();
  door.writeText("@USERNAME@ has @TIMELEFT@ min, @PROTOCOL@, @WHO1@, @BOARDNAME:B12@.");
  // 3599 seconds are 59 whole minutes, since the remainder is dropped. The protocol number 2 picks
  // its name from the node configuration. B12 sets the ten characters of "Test Board" to the right
  // in twelve columns, which gives two of the three spaces before it; the third is in the text
  // itself.
  EXPECT_EQ(sent(), "Bob Caller has 59 min, Zmodem, NO ,   Test Board.");
}

TEST_F(OutputTest, PageCountStopsWithTheMorePrompt) {
  tree.drop.setU16(dr::kLinesPerPage, 3);
  start();
  door.writeLine("@PAUSEON@one");
  door.writeLine("two");
  EXPECT_EQ(sent(), "one\n\rtwo\n\r");
  // The answer is queued first because writeLine itself shows the prompt and reads the reply
  // before it returns. The count starts at 1 and only the third line takes it past the page length
  // of 3, so "two" passed without a prompt.
  kit.pressKeys("n\r");
  door.writeLine("three");
  std::string out = sent();
  EXPECT_NE(out.find("three\n\rMore? n"), std::string::npos) << out;
  // The prompt is wiped by moving 78 columns left, writing 78 spaces and moving back, which leaves
  // the cursor at the start of the row for the next line.
  EXPECT_NE(out.find(kEsc + "[78D" + std::string(78, ' ') + kEsc + "[78D"), std::string::npos);
  EXPECT_TRUE(door.kit().online().listingAborted);
  // Answering the prompt starts a new page even when the answer stops the listing.
  EXPECT_EQ(door.kit().online().lineCount, 1);
}

// A key the lister read at its prompt straight from the local keyboard
// answers the page like one the kit read: the count starts again, so the
// next page does not stop early.
TEST_F(OutputTest, KeyTheListerReadStartsThePageCountAgain) {
  tree.drop.setU16(dr::kLinesPerPage, 3);
  start();
  door.writeLine("@PAUSEON@one");
  door.writeLine("two");
  kit.pressKeys("x");
  // Read past the door, directly from the keyboard, so the door takes no part in fetching this
  // key.
  EXPECT_EQ(pc::crt::readKey(), 'x');
  door.writeLine("three");  // the third line of the count, had it gone on
  EXPECT_EQ(sent(), "one\n\rtwo\n\rthree\n\r");
  // The count went back to 1 and "three" made it 2. Had it gone on from 3, the third line would
  // have brought up the prompt.
  EXPECT_EQ(door.kit().online().lineCount, 2);
}

TEST_F(OutputTest, NonStopAnswerTurnsThePauseOff) {
  tree.drop.setU16(dr::kLinesPerPage, 2);
  start();
  door.writeLine("@PAUSEON@one");
  // Only this one answer is queued. The five lines that follow have no key to answer a prompt
  // with, so they rely on the pause really being off.
  kit.pressKeys("ns\r");
  door.writeLine("two");
  EXPECT_FALSE(door.kit().online().pauseOn);
  for (int i = 0; i < 5; ++i) door.writeLine("more");
  EXPECT_FALSE(door.kit().online().listingAborted);
}

TEST_F(OutputTest, PausedNeverWithThePauseOff) {
  tree.drop.setU16(dr::kLinesPerPage, 2);
  start();
  // Ten lines on a page of two would prompt several times if the page length alone were enough;
  // @PAUSEON@ has to come first.
  for (int i = 0; i < 10; ++i) door.writeLine("line");
  EXPECT_EQ(sent().find("More?"), std::string::npos);
}

// The prompt runs while the text is expanded, so it comes out before the
// text around it.
TEST_F(OutputTest, PressKeyByteWaitsForAKey) {
  start();
  kit.pressKeys("x");
  // The literal is split because a hexadecimal escape takes in every hex digit that follows.
  // Written as one piece, \x01b would be the single byte 1B, an escape character, and not the byte
  // 1 followed by the letter b.
  door.writeText(
      "a\x01"
      "b");
  EXPECT_EQ(sent(), "Press a key " + kEsc + "[78D" + std::string(78, ' ') + kEsc + "[78Dab");
  // The prompt has to take the key out of the keyboard; left there, it would answer the next read.
  EXPECT_FALSE(pc::crt::keyPressed());
}

TEST_F(OutputTest, CaptureGetsTheTextWithoutColoursCutAt79) {
  tree.drop.setU8(dr::kCaptureOn, 1);
  start();
  kit.pressKeys("x");  // for the live @PAUSE@
  door.writeLine("@X1FRed @USERNAME@ @PAUSE@ @HANGUP@");
  door.writeText("@X07no end ");
  // The cut at 79 applies to each text written and not to the row in the file: "no end " is
  // already on this row, which therefore ends up 86 characters long.
  door.writeLine(std::string(100, 'z'));
  door.writeRaw("@X07raw");
  // The capture file is read only after the door has closed.
  door.doorClose();
  // The live @PAUSE@'s prompt was shown, so it is in the copy too.
  std::string prompt = "Press a key " + kEsc + "[78D" + std::string(78, ' ') + kEsc + "[78D";
  // The prompt comes first because it runs while the line is still being expanded. In the copy,
  // colour codes vanish and the user name is filled in, but the @PAUSE@ and @HANGUP@ codes stay as
  // text. Raw text is copied with its codes, and lines end in CR LF here.
  EXPECT_EQ(
      tree.readFile("VELORA/CAP/VLRCAP.1"),
      prompt + "Red Bob Caller @PAUSE@ @HANGUP@\r\nno end " + std::string(79, 'z') + "\r\n@X07raw");
}

TEST_F(OutputTest, CallerCursorSequenceIsAnArrowKey) {
  start();
  // With nothing waiting, pollKey returns key 0 at once and does not block.
  EXPECT_EQ(door.pollKey().key, 0);
  kit.link().send("\x1B[Bq");
  kit.run();
  PolledKey down = door.pollKey();
  // The three bytes of the sequence come back from one poll as key 255 with the direction in
  // arrow. The 'q' right behind them must not be swallowed and arrives with the next poll as an
  // ordinary key.
  EXPECT_EQ(down.key, 255);
  EXPECT_EQ(down.arrow, ArrowKey::Down);
  PolledKey q = door.pollKey();
  EXPECT_EQ(q.key, 'q');
  EXPECT_EQ(q.arrow, ArrowKey::None);
  EXPECT_EQ(door.pollKey().key, 0);
}

TEST_F(OutputTest, ReadLineEchoesAndHonoursBackspace) {
  start();
  kit.link().send("ab\bc\x1B[Ad\r");
  kit.run();
  EXPECT_EQ(door.readLine(255), "acd");
  // The backspace removes the 'b' from the line and from the caller's screen by stepping back,
  // writing a space and stepping back again. The cursor-up sequence adds nothing to the line or
  // the echo, and the carriage return ends the input and is echoed as a line end.
  EXPECT_EQ(sent(), "ab\b \bcd\n\r");
}

TEST_F(OutputTest, ReadLineKeepsToItsLength) {
  start();
  kit.pressKeys("xyz\r");
  // Once two characters are held, the 'z' is dropped, and Enter still ends the input.
  EXPECT_EQ(door.readLine(2), "xy");
}

struct BytesCase {
  uint8_t ratioType;
  uint8_t ratio;
  double up, down;
  int32_t today, limit;
  const char* value;
};

class BytesAvailable : public ::testing::TestWithParam<BytesCase> {};

// Needs only a drop record, with no kit or door started. The result is text, so the table compares
// strings.
TEST_P(BytesAvailable, Value) {
  const BytesCase& c = GetParam();
  records::DropRecord d;
  d.setU8(dr::kRatioType, c.ratioType);
  d.setU8(dr::kTransferRatio, c.ratio);
  d.setReal(dr::kBytesUploaded, c.up);
  d.setReal(dr::kBytesDownloaded, c.down);
  d.setI32(dr::kBytesDownloadedToday, c.today);
  d.setI32(dr::kDailyDownloadLimit, c.limit);
  EXPECT_EQ(bytesAvailable(d), c.value);
}

// Type 4 gives the daily limit less today's bytes: 1000 - 300 = 700. With a ratio, uploads are
// multiplied and downloads taken off: 100 * 10 - 200 = 800. The daily limit caps 10000 to 5000,
// and 100 * 2 - 500 stops at 0 instead of going negative. Rounding comes after the multiplication,
// so 100.4 * 2 = 200.8 gives 201. The last row's product is far beyond 32 bits and must be capped
// before it is converted.
INSTANTIATE_TEST_SUITE_P(Table, BytesAvailable,
                         ::testing::Values(BytesCase{4, 0, 0, 0, 300, 1000, "700"},
                                           BytesCase{1, 10, 100, 200, 0, 5000, "800"},
                                           BytesCase{1, 10, 1000, 0, 0, 5000, "5000"},
                                           BytesCase{3, 2, 100, 500, 0, 5000, "0"},
                                           BytesCase{2, 2, 100.4, 0, 0, 5000, "201"},
                                           BytesCase{1, 255, 1e12, 0, 0, 2147483647,
                                                     "2147483647"}));

TEST_F(OutputTest, ConferenceCodesReadTheHostFiles) {
  tree.config.setStr(nc::kInfoDirectory, nc::kDirectoryCapacity, "C:\\VELORA\\INFO");
  tree.config.setU8(nc::kNumberConferencesByPosition, 1);
  tree.drop.setStr(dr::kConferenceAccessGroup, dr::kConferenceAccessGroupCapacity, "ABC");
  tree.drop.setI32(dr::kCurrentConference, 7);
  // The file is found by the access group's name in the information directory. Its keyword matches
  // in any case: conference 7 is on the lower-case line and still gets its position, 2.
  tree.writeFile("VELORA/INFO/ABC.NFO",
                 "CONFERENCE 2\r\nCONFERENCE 0\r\nconference 7\r\nCONFERENCE 9\r\n");
  // Names are stored with underscores for spaces, so Lucky_Seven is shown as "Lucky Seven".
  tree.writeFile("VELORA/SYS/CONFCFG.1",
                 "; names\r\n"
                 "CONFERENCE   2     Second_One C:\\VELORA\\C2\r\n"
                 "CONFERENCE   7     Lucky_Seven C:\\VELORA\\C7\r\n");
  // @LASTDIR@ is the highest number and not the one on the last line: 4 wins over the later 2. The
  // 9 does not count because its line is a comment, and the lower-case keyword does.
  tree.writeFile("VELORA/C7/CONFDATA.1",
                 "CONF_FILEPATH     1 C:\\F1\r\n; CONF_FILEPATH 9 x\r\nconf_filepath 4 C:\\F4\r\n"
                 "CONF_FILEPATH     2 C:\\F2\r\n");
  start();
  door.writeText("[@CONFNUM@][@CONFNAME@][@LASTDIR@]");
  EXPECT_EQ(sent(), "[2][Lucky Seven][4]");

  door.dropRecord().setCurrentConference(5);
  door.writeText("[@CONFNUM@][@CONFNAME@][@LASTDIR@]");
  // Conference 5 is in none of the files: the position reads -1, the name is empty and the last
  // directory is 0. Conference 0 reads as 0 below, although the group's file lists it on the
  // second line.
  EXPECT_EQ(sent(), "[-1][][0]");
  door.dropRecord().setCurrentConference(0);
  door.writeText("[@CONFNUM@]");
  EXPECT_EQ(sent(), "[0]");
  // With positions switched off, the conference's own number is shown without regard to its place
  // in the file.
  door.nodeConfig().setU8(nc::kNumberConferencesByPosition, 0);
  door.dropRecord().setCurrentConference(7);
  door.writeText("[@CONFNUM@]");
  EXPECT_EQ(sent(), "[7]");
}

}  // namespace
}  // namespace lx::velora

namespace lx::velora {
namespace {

TEST_F(OutputTest, WriteLocalSetsColoursDirectlyAndStaysOffTheLine) {
  start();
  pc::crt::gotoXY(1, 1);
  // The local path sets the attribute directly and sends no sequence. The code letter must be a
  // capital, so "@x07" stays on the screen as text, while @XZZ is still taken as a colour code
  // despite its digits.
  door.local().writeLocal("@X1Eab@XZZc@x07d");
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(kit.screenRow(1).substr(0, 8), "abc@x07d");
  EXPECT_EQ(kit.attributeAt(1, 1), 0x1E);
  EXPECT_EQ(kit.attributeAt(1, 3), 0x73);  // not hexadecimal: background 7, foreground 3
  door.local().writeLocal("x@CLS@y");
  // The clear wipes the 'x' written just before it as well as the older text, and 'y' starts again
  // at the top left.
  EXPECT_EQ(kit.screenRow(1).substr(0, 2), "y ");
}

TEST_F(OutputTest, ClearLocalScreenRedrawsTheStatusBar) {
  tree.drop.setU8(dr::kStatusBarShown, 1);
  start();
  door.writeLine("some text");
  door.local().clearLocalScreen();
  EXPECT_EQ(kit.screenRow(1).substr(0, 16), " User:Bob Caller");
  EXPECT_EQ(kit.screenRow(3), std::string(80, ' '));
  // The bar takes rows 1 and 2, so the output window starts at row 3. The cursor position is
  // relative to the window: 1,1 is the first column of screen row 3.
  EXPECT_EQ(pc::crt::windowTop(), 3);
  EXPECT_EQ(pc::crt::whereX(), 1);
  EXPECT_EQ(pc::crt::whereY(), 1);

  // The next clear reads the flag again: with the bar off, the window goes back to row 1 and the
  // bar's old text is wiped with the rest.
  door.dropRecord().setStatusBarShown(false);
  door.local().clearLocalScreen();
  EXPECT_EQ(pc::crt::windowTop(), 1);
  EXPECT_EQ(kit.screenRow(1), std::string(80, ' '));
}

}  // namespace
}  // namespace lx::velora
