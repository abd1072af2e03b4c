// Host kit B's output: colour codes to ANSI, "@" words, the pause byte, the
// raw path through the local ANSI interpreter, the kit's cursor and
// scrolling, and the local screen module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit_corvane/coded_text.h"
#include "kit_corvane/colour_codes.h"
#include "kit_corvane/local_ansi.h"
#include "kit_corvane/local_screen.h"
#include "kit_corvane/test_corvane_fixture.h"

namespace lx::corvane::kit_test {
namespace {

const std::string kEsc = "\x1b";

class OutputTest : public CorvaneKitTest {
 protected:
  void startWithCaller(const char* mode = "ANS") {
    withCaller();
    tree.drop.setStr(dr::kTerminalMode, dr::kTerminalModeCapacity, mode);
    start();
    sent();
  }
};

// ---- colour codes ------------------------------------------------------------

struct ColourCase {
  const char* name;
  std::vector<std::string> texts;  // written one after the other
  std::string toCaller;
};
// NOLINTNEXTLINE(readability-identifier-naming): the name GoogleTest looks for
void PrintTo(const ColourCase& c, std::ostream* os) {
  *os << c.name;
}

class ColourCodeTest : public OutputTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColourCodeTest, SendsTheSequences) {
  startWithCaller();
  for (const std::string& text : GetParam().texts) door().writeText(text);
  EXPECT_EQ(sent(), GetParam().toCaller);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ColourCodeTest,
    ::testing::Values(
        ColourCase{"BrightOnBlue", {"@X1F"}, kEsc + "[0;34;44m" + kEsc + "[0;1m"},
        // A bright foreground makes the next code send its background again.
        ColourCase{"BrightResendsBackground",
                   {"@X1F", "@X1F"},
                   kEsc + "[0;34;44m" + kEsc + "[0;1m" + kEsc + "[0;34;44m" + kEsc + "[0;1m"},
        ColourCase{"SameCodeTwice", {"@X07", "@X07"}, kEsc + "[0m" + kEsc + "[37m" + kEsc + "[37m"},
        ColourCase{
            "DarkGreyThenGrey", {"@X08@X07"}, kEsc + "[0m" + kEsc + "[1;30m" + kEsc + "[37m"},
        // A lower-case digit is no colour: only the background goes.
        ColourCase{"LowerCaseDigit", {"@x0e"}, kEsc + "[0m"},
        ColourCase{"BackgroundOutOfTable", {"@X9A"}, kEsc + "[1;32m"},
        // A code cut short by the end of the text sends nothing.
        ColourCase{"CutShort", {"ab@X1"}, "ab"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutputTest, BrightOnBlueShowsLocallyWhiteOnBlue) {
  startWithCaller();
  door().writeText("@X1Fhi");
  EXPECT_EQ(m.screenRow(1).substr(0, 2), "hi");
  EXPECT_EQ(m.attributeAt(1, 1), 0x1F);
  EXPECT_EQ(kit().currentBg, ' ');
}

TEST_F(OutputTest, LongTextWrapsAtTheLastColumnAndBackspaceTakesBack) {
  startWithCaller();
  door().writeText("@X1E" + std::string(75, 'a') + "bcdefghi\bZ");
  EXPECT_EQ(m.screenRow(1), std::string(75, 'a') + "bcdef");
  EXPECT_EQ(m.trimmedRow(2), "ghZ");
  EXPECT_EQ(m.attributeAt(1, 80), 0x1E);
  EXPECT_EQ(m.attributeAt(2, 2), 0x1E);
  EXPECT_EQ(kit().cursorRow, 2);
  EXPECT_EQ(kit().cursorCol, 4);
}

TEST_F(OutputTest, AsciiModeDropsCodesAndKeepsTheColour) {
  startWithCaller("ASC");
  door().writeText("@X0EHello");
  EXPECT_EQ(sent(), "Hello");
  EXPECT_EQ(m.trimmedRow(1), "Hello");
  EXPECT_EQ(m.attributeAt(1, 1), 0x07);
}

TEST_F(OutputTest, ClearScreenCodeClearsBothScreensAndKeepsTheBackground) {
  startWithCaller();
  door().writeText("old text");
  door().writeText("@X1F@cls@");
  EXPECT_EQ(sent(), "old text" + kEsc + "[0;34;44m" + kEsc + "[0;1m" + kEsc + "[2J");
  EXPECT_EQ(m.trimmedRow(1), "");
  EXPECT_EQ(kit().currentBg, ' ');
  EXPECT_EQ(kit().cursorRow, 1);
  EXPECT_EQ(kit().cursorCol, 1);
}

TEST(ColourCodes, AttributeArithmetic) {
  EXPECT_EQ(withForeground(0x9F, 0x03), 0x13);  // blink cleared, background kept
  EXPECT_EQ(withBackground(0x8F, 0x04), 0xCF);  // blink and foreground kept
  const ColourChange change = translateColourCode('4', 'C', '4');
  EXPECT_EQ(change.remote, kEsc + "[1;31m");  // same background: not sent again
  EXPECT_FALSE(change.background);
  EXPECT_EQ(change.foreground, 12);
  EXPECT_EQ(change.currentBg, ' ');
}

// The memo answers as the translation does, for codes that share an entry
// ("0" and "8" have the same low bits) as much as for repeats.
TEST(ColourCodes, MemoAnswersAsTheTranslation) {
  const std::string chars = std::string("0123456789ABCDEFaxz @") + '\0';
  const std::string backgrounds = std::string(" 01234567x") + '\0';
  ColourCodeMemo memo;
  for (int pass = 0; pass < 2; ++pass) {
    for (char bg : backgrounds) {
      for (char b : chars) {
        for (char f : chars) {
          const ColourChange want = translateColourCode(b, f, bg);
          const ColourChange& got = memo.translate(b, f, bg);
          ASSERT_EQ(got.remote, want.remote) << b << f << bg;
          ASSERT_EQ(got.background, want.background) << b << f << bg;
          ASSERT_EQ(got.foreground, want.foreground) << b << f << bg;
          ASSERT_EQ(got.currentBg, want.currentBg) << b << f << bg;
        }
      }
    }
  }
}

// ---- "@" words -----------------------------------------------------------

struct WordCase {
  std::string text;
  std::string shown;
};
// NOLINTNEXTLINE(readability-identifier-naming): the name GoogleTest looks for
void PrintTo(const WordCase& c, std::ostream* os) {
  *os << c.text;
}

class WordTest : public OutputTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(WordTest, ShownAndSent) {
  startWithCaller();
  door().writeText(GetParam().text);
  EXPECT_EQ(sent(), GetParam().shown);
  EXPECT_EQ(m.trimmedRow(1), GetParam().shown);
  EXPECT_EQ(kit().visibleCount, GetParam().shown.size());
}

INSTANTIATE_TEST_SUITE_P(
    Words, WordTest,
    ::testing::Values(WordCase{"see @docs now", "see @DOCS now"}, WordCase{"50 @ 3", "50 @ 3"},
                      WordCase{"at the end@", "at the end@"}, WordCase{"@NAME:A20@", "@NAME@"},
                      WordCase{"@name:b7@x", "@NAME@x"}, WordCase{"a@b@c", "a@B@c"}));

TEST(CodedText, Pieces) {
  const std::vector<CodedPiece> pieces = splitCodedText("ab@X1F@cls@\x01@x c");
  ASSERT_EQ(pieces.size(), 5u);
  EXPECT_EQ(pieces[0].text, "ab");
  EXPECT_EQ(pieces[1].kind, CodedPiece::Kind::Colour);
  EXPECT_EQ(pieces[1].background, '1');
  EXPECT_EQ(pieces[1].foreground, 'F');
  EXPECT_EQ(pieces[2].kind, CodedPiece::Kind::ClearScreen);
  EXPECT_EQ(pieces[3].kind, CodedPiece::Kind::Pause);
  EXPECT_EQ(pieces[4].kind, CodedPiece::Kind::Colour);  // "@x c": background " ", foreground "c"
  EXPECT_EQ(dropWordSuffix("@A:B:C@"), "@A@");
  EXPECT_EQ(dropWordSuffix("@TIME:12@"), "@TIME:12@");
}

// Plain text runs from one code to the next: a lone "@" at the very end is
// text, a colour code cut short is dropped, and with colours only the pause
// byte is text. Kinds are C(olour), P(ause), W(ord) and T(ext), each text
// after its kind letter.
TEST(CodedText, PlainRunsEndOnlyAtCodes) {
  struct Case {
    const char* text;
    CodeSet codes;
    const char* pieces;
  };
  const Case cases[] = {
      {"ab@", CodeSet::All, "Tab@"},
      {"ab@X1", CodeSet::All, "Tab"},
      {"a\x01"
       "b",
       CodeSet::All, "Ta|P|Tb"},
      {"a\x01"
       "b",
       CodeSet::ColoursOnly,
       "Ta\x01"
       "b"},
      {"x@X07y z@q", CodeSet::All, "Tx|C|Ty z|W@Q"},
      {"@X12@X34", CodeSet::All, "C|C"},
  };
  for (const Case& c : cases) {
    std::string got;
    for (const CodedPiece& piece : splitCodedText(c.text, c.codes)) {
      if (!got.empty()) got += '|';
      switch (piece.kind) {
        case CodedPiece::Kind::Colour:
          got += 'C';
          break;
        case CodedPiece::Kind::Pause:
          got += 'P';
          break;
        case CodedPiece::Kind::ClearScreen:
          got += 'S';
          break;
        case CodedPiece::Kind::Text:
          got += (piece.text.at(1) == '@' ? 'W' : 'T') + piece.text.str();
          break;
      }
    }
    EXPECT_EQ(got, c.pieces) << c.text;
  }
}

// Text from a file list: its colours colour, but neither the clear code nor
// the pause byte acts; both screens show the words as any other "@" word.
TEST_F(OutputTest, ListTextColoursButNothingActs) {
  startWithCaller();
  door().writeText("kept");
  door().writeListLine(
      "@X1F@cls@JOE \x01"
      "x");
  const std::string got = sent();
  EXPECT_EQ(got, "kept" + kEsc + "[0;34;44m" + kEsc +
                     "[0;1m@CLS@JOE \x01"
                     "x\r\n");
  EXPECT_EQ(m.trimmedRow(1),
            "kept@CLS@JOE \x01"
            "x");
  EXPECT_EQ(m.attributeAt(1, 5), 0x1F);
  const std::vector<CodedPiece> pieces = splitCodedText("@CLS@\x01", CodeSet::ColoursOnly);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].kind, CodedPiece::Kind::Text);
  EXPECT_EQ(pieces[1].text, "\x01");
}

// ---- the pause byte ---------------------------------------------------------

TEST_F(OutputTest, PauseByteStopsBeforeTheRest) {
  startWithCaller();
  m.tickWhileIdle(1000);  // no key ever comes: the visit ends for inactivity
  EXPECT_EQ(exitCodeOf([&] { door().writeText("one\x01two"); }), 0);
  const std::string got = sent();
  EXPECT_NE(got.find("one"), std::string::npos);
  EXPECT_NE(got.find("Pause"), std::string::npos);
  EXPECT_EQ(got.find("two"), std::string::npos);
}

TEST_F(OutputTest, PausePromptGoesOnWithSpaceAndErasesItself) {
  startWithCaller();
  m.link().send(" ");
  m.run();
  door().writeText("one\x01two");
  const std::string got = sent();
  const size_t prompt = got.find("Space to Resume");
  const size_t rest = got.find("two");
  ASSERT_NE(prompt, std::string::npos);
  ASSERT_NE(rest, std::string::npos);
  EXPECT_LT(prompt, rest);
  // 27 characters erased, each as backspace, space, backspace (a backspace
  // itself going out as three bytes).
  const std::string erase = "\b \b \b \b";
  std::string erased;
  for (int i = 0; i < 27; ++i) erased += erase;
  EXPECT_NE(got.find(erased + "two"), std::string::npos);
  EXPECT_EQ(m.trimmedRow(1), "onetwo");
}

// ---- the raw path -------------------------------------------------------------

TEST_F(OutputTest, RawBackspaceIsExpandedForTheCallerOnly) {
  withCaller();
  tree.drop.setCaptureOn(true);
  start();
  sent();
  door().writeRaw("ab\x08");
  EXPECT_EQ(sent(), "ab\x08 \x08");
  door().doorClose();
  EXPECT_EQ(tree.readFile("BBS/CAP/CVCAP1.CAP"), "ab\x08");
}

TEST_F(OutputTest, CursorRightStopsAtColumn80) {
  startWithCaller();
  pc::crt::gotoXY(78, 5);
  door().writeRaw(kEsc + "[5C");
  EXPECT_EQ(pc::crt::whereX(), 80);
  EXPECT_EQ(kit().cursorCol, 80);
  EXPECT_EQ(kit().cursorRow, 5);
  EXPECT_EQ(sent(), kEsc + "[5C");
}

TEST_F(OutputTest, ClearSequenceWithTheStatusLineClearsTheWindowOnly) {
  withCaller();
  tree.drop.setStatusBarShown(true);
  start();
  door().writeRaw("some text\r\nmore");
  door().writeRaw(kEsc + "[2J");
  EXPECT_EQ(kit().cursorRow, 3);
  EXPECT_EQ(kit().cursorCol, 1);
  for (int r = 3; r <= 25; ++r) EXPECT_EQ(m.trimmedRow(r), "") << r;
  EXPECT_EQ(m.trimmedRow(1).rfind("Bob Caller", 0), 0u);  // the status line stays
}

TEST_F(OutputTest, CodedWriteAtTheBottomRightScrollsOnce) {
  startWithCaller();
  door().writeText("top line");
  door().writeRaw(kEsc + "[25;79H");
  door().writeText("YZ");
  EXPECT_EQ(m.screenRow(24).substr(78, 2), "YZ");
  EXPECT_EQ(m.trimmedRow(25), "");
  EXPECT_EQ(m.trimmedRow(1), "");  // "top line" went up and off
  EXPECT_EQ(kit().cursorRow, 25);
  EXPECT_EQ(kit().cursorCol, 1);
  // The hardware cursor follows the kit's.
  EXPECT_EQ(pc::crt::whereY(), 25);
  EXPECT_EQ(pc::crt::whereX(), 1);
}

TEST_F(OutputTest, CodedLineEndsAndBackspaces) {
  startWithCaller();
  door().writeLine("abc\x08");
  door().writeText("\x08next");  // a backspace in column 1 stays there
  EXPECT_EQ(m.trimmedRow(1), "ab");
  EXPECT_EQ(m.trimmedRow(2), "next");
  EXPECT_EQ(kit().cursorCol, 5);
  sent();
  // A backspace in a later piece than a line end is found all the same.
  door().writeText("a\r\n@X07b\bc@X07d");
  EXPECT_EQ(sent(), "a\r\n" + kEsc + "[0m" + kEsc + "[37mb\b \bc" + kEsc + "[37md");
  EXPECT_EQ(m.trimmedRow(2), "nexta");
  EXPECT_EQ(m.trimmedRow(3), "cd");
}

TEST_F(OutputTest, CodedWriteUsesTheColourOfTheCode) {
  startWithCaller();
  door().writeText("@X4Ered@X07 grey");
  EXPECT_EQ(m.attributeAt(1, 1), 0x4E);
  EXPECT_EQ(m.attributeAt(1, 5), 0x07);
}

// ---- the pieces' bytes in one run ----------------------------------------------

// How many bytes the caller had got at each service point.
class ServicePointWatch final : public pc::IdleSource {
 public:
  explicit ServicePointWatch(KitMachine& m) : m_(m) { m_.machine().addIdleSource(this); }
  ~ServicePointWatch() override { m_.machine().removeIdleSource(this); }
  ServicePointWatch(const ServicePointWatch&) = delete;
  ServicePointWatch& operator=(const ServicePointWatch&) = delete;
  void addPollFds(std::vector<pollfd>&) override {}
  void service() override { seen.push_back(m_.link().fromChip.size()); }
  std::vector<size_t> seen;

 private:
  KitMachine& m_;
};

// "@X1Ename@X0Fsize" as a list line: for the caller and on the screen.
const std::string kListLineSent =
    kEsc + "[0;34;44m" + kEsc + "[1;33mname" + kEsc + "[0m" + kEsc + "[0;1msize\r\n";
constexpr const char* kListLine = "@X1Ename@X0Fsize";

void expectListLineShown(KitMachine& m, int row) {
  EXPECT_EQ(m.trimmedRow(row), "namesize");
  EXPECT_EQ(m.attributeAt(row, 1), 0x1E);
  EXPECT_EQ(m.attributeAt(row, 5), 0x0F);
}

// The pieces' bytes go out together only where nothing comes between them:
// a service point (here a scroll, after a line end or a wrap at the last
// column) sees the bytes of the pieces before it and none after, as when
// each piece went on its own.
TEST_F(OutputTest, ServicePointsSeeOnlyTheBytesOfThePiecesBeforeThem) {
  startWithCaller();
  struct Case {
    std::string text;
    // At each service point, the caller's bytes up to the end of this
    // text in them ("" for none): cursor hidden, the scrolls, cursor
    // placed and shown again.
    std::vector<std::string> upTo;
  };
  const std::string wrapping = "@X07" + std::string(78, 'x') + "@X0Eyz@X07w";
  for (const Case& c : {Case{"@X0Bab\r\ncd@X0Eef\r\n", {"", "cd", "ef\r\n", "ef\r\n", "ef\r\n"}},
                        Case{wrapping, {"", "yz", "w", "w"}}}) {
    door().writeRaw(kEsc + "[25;1H");
    sent();
    ServicePointWatch watch(m);
    door().writeText(c.text);
    const std::vector<size_t> seen = watch.seen;
    const std::string got = sent();
    std::vector<size_t> expected;
    for (const std::string& end : c.upTo) {
      expected.push_back(end.empty() ? 0 : got.find(end) + end.size());
    }
    EXPECT_EQ(seen, expected) << c.text;
  }
  EXPECT_EQ(m.trimmedRow(22), "ab");
  EXPECT_EQ(m.trimmedRow(23), "cdef");
  EXPECT_EQ(m.trimmedRow(24), std::string(78, 'x') + "yz");
  EXPECT_EQ(m.trimmedRow(25), "w");
}

// With capture on, each piece's copy goes to the file (a service point)
// right after its bytes went to the caller, so the pieces go one by one;
// with capture off nothing comes between them.
class CaptureTest : public OutputTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CaptureTest, TakesEachPieceAfterItsBytes) {
  const bool capture = GetParam();
  withCaller();
  tree.drop.setCaptureOn(capture);
  start();
  sent();
  ServicePointWatch watch(m);
  door().writeListLine(kListLine);
  const std::vector<size_t> seen = watch.seen;
  const std::string got = sent();
  EXPECT_EQ(got, kListLineSent);
  const size_t all = got.size();
  const size_t name = got.find("name");
  const size_t size = got.find("size");
  const std::vector<size_t> onePiece = {0, all, all};
  const std::vector<size_t> eachPiece = {0, name, name + 4, size, all, all, all};
  EXPECT_EQ(seen, capture ? eachPiece : onePiece);
  expectListLineShown(m, 1);
  door().doorClose();
  if (capture) {
    EXPECT_EQ(tree.readFile("BBS/CAP/CVCAP1.CAP"), got);
  }
}

INSTANTIATE_TEST_SUITE_P(OffAndOn, CaptureTest, ::testing::Bool());

// The colour adapter's status port, always in vertical retrace, noting how
// many bytes the caller had got at each read.
class RetraceWatch final : public pc::PortDevice {
 public:
  explicit RetraceWatch(KitMachine& m) : m_(m) {
    m_.machine().detachPorts(m_.machine().findComponent<pc::Video>());
    m_.machine().attachPorts(pc::kCgaStatusPort, 1, this);
  }
  ~RetraceWatch() override { m_.machine().detachPorts(this); }
  RetraceWatch(const RetraceWatch&) = delete;
  RetraceWatch& operator=(const RetraceWatch&) = delete;
  uint8_t portRead(uint16_t) override {
    seen.push_back(m_.link().fromChip.size());
    return kVerticalRetrace;
  }
  void portWrite(uint16_t, uint8_t) override {}
  std::vector<size_t> seen;

 private:
  static constexpr uint8_t kVerticalRetrace = 0x08;
  KitMachine& m_;
};

// Where each cell waits for the retrace (a port read), each text's bytes
// go before its cells and the next text's after them; without the wait the
// screen's cells are only memory, and the line goes in one run.
TEST_F(OutputTest, WithTheRetraceWaitEachTextGoesBeforeItsCells) {
  startWithCaller();
  door().screen() = LocalScreen(pc::kColourTextSegment, true);
  RetraceWatch watch(m);
  door().writeListLine(kListLine);
  const std::vector<size_t> seen = watch.seen;
  const std::string got = sent();
  EXPECT_EQ(got, kListLineSent);
  const size_t name = got.find("name") + 4;
  EXPECT_EQ(seen, (std::vector<size_t>{name, name, name, name, got.size(), got.size(), got.size(),
                                       got.size()}));
  expectListLineShown(m, 1);
}

// Where the peer stops taking, the rest of the line goes the ordinary way
// through the ring and reaches the caller all the same.
class PeerTakesPartTest : public OutputTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(PeerTakesPartTest, TheRestGoesThroughTheRing) {
  startWithCaller();
  m.link().txCapacity = GetParam();
  door().writeListLine(kListLine);
  m.link().txCapacity = SIZE_MAX;
  EXPECT_EQ(sent(), kListLineSent);
  expectListLineShown(m, 1);
  EXPECT_EQ(kit().currentBg, ' ');
  EXPECT_EQ(kit().cursorRow, 2);
}

INSTANTIATE_TEST_SUITE_P(Capacities, PeerTakesPartTest,
                         ::testing::Values(size_t{0}, size_t{5}, size_t{13}, size_t{21},
                                           kListLineSent.size() - 1, SIZE_MAX));

// A text with more pieces than one run holds goes out in several, the same.
TEST_F(OutputTest, ManyPiecesGoAsFew) {
  startWithCaller();
  std::string text;
  std::string expected = kEsc + "[0m";
  constexpr int kPieces = 51;  // 255 characters
  for (int i = 0; i < kPieces; ++i) {
    text += "@X07a";
    expected += kEsc + "[37ma";
  }
  door().writeText(text);
  EXPECT_EQ(sent(), expected);
  EXPECT_EQ(m.trimmedRow(1), std::string(kPieces, 'a'));
  EXPECT_EQ(m.attributeAt(1, kPieces), 0x07);
}

TEST_F(OutputTest, LocalColourSequencesAndMonochrome) {
  startWithCaller();
  door().writeRaw(kEsc + "[1;31;44mX");
  EXPECT_EQ(m.attributeAt(1, 1), 0x1C);
  kit().nodeConfig.setU8(nc::kMonochromeScreen, 1);
  door().writeRaw(kEsc + "[0;32mY");
  EXPECT_EQ(m.attributeAt(1, 2), 0x1C);  // ignored on a monochrome screen
}

// ---- the local ANSI interpreter, apart from the screen ---------------------

class FakeTarget final : public AnsiTarget {
 public:
  void put(uint8_t c) override { printed += static_cast<char>(c); }
  void clearWindow() override { ++clears; }
  void clearToEndOfLine() override { ++lineClears; }
  int column() override { return col; }
  int row() override { return r; }
  void moveTo(int column, int row) override {
    col = column;
    r = row;
  }
  int windowRows() override { return rows; }
  uint8_t attribute() override { return attr; }
  void setAttribute(uint8_t a) override { attr = a; }
  bool monochrome() override { return mono; }

  std::string printed;
  int clears = 0, lineClears = 0, col = 1, r = 1, rows = 25;
  uint8_t attr = 0x07;
  bool mono = false;
};

void feed(AnsiInterpreter& ansi, FakeTarget& target, const std::string& bytes) {
  for (unsigned char c : bytes) ansi.put(c, target);
}

TEST(LocalAnsi, Parameters) {
  EXPECT_EQ(ansiParameters("1;5"), (std::vector<int>{1, 5}));
  EXPECT_EQ(ansiParameters(";5"), (std::vector<int>{0, 5}));
  EXPECT_EQ(ansiParameters("5;"), (std::vector<int>{5}));
  EXPECT_EQ(ansiParameters(""), (std::vector<int>{}));
  // Ten digits would overflow: the number is held at a cap, beyond any screen.
  const std::vector<int> huge = ansiParameters("9999999999");
  ASSERT_EQ(huge.size(), 1u);
  EXPECT_GT(huge[0], 80 * 25);
}

TEST(LocalAnsi, GraphicRendition) {
  struct Case {
    uint8_t before;
    int parameter;
    uint8_t after;
  };
  for (const Case& c : std::vector<Case>{{0x9C, 0, 0x07},
                                         {0x07, 1, 0x0F},
                                         {0x07, 5, 0x87},
                                         {0x9E, 7, 0xE1},  // intensity off, swapped, blink kept
                                         {0x8F, 31, 0x8C},
                                         {0x8F, 36, 0x8B},
                                         {0x0F, 41, 0x4F},
                                         {0x0F, 43, 0x6F},
                                         {0x0F, 38, 0x0F}}) {
    EXPECT_EQ(applyGraphicRendition(c.before, c.parameter), c.after)
        << int(c.before) << " " << c.parameter;
  }
}

TEST(LocalAnsi, StatesAndCommands) {
  AnsiInterpreter ansi;
  FakeTarget t;
  feed(ansi, t, "a\x1bxb");  // ESC and the byte after it are dropped
  EXPECT_EQ(t.printed, "ab");
  feed(ansi, t, "\x1b[10;20H");
  EXPECT_EQ(t.r, 10);
  EXPECT_EQ(t.col, 20);
  feed(ansi, t, "\x1b[s\x1b[99;99H");
  EXPECT_EQ(t.r, 25);
  EXPECT_EQ(t.col, 80);
  feed(ansi, t, "\x1b[u\x1b[3A\x1b[D");
  EXPECT_EQ(t.r, 7);
  EXPECT_EQ(t.col, 19);
  feed(ansi, t, "\x1b[H");
  EXPECT_EQ(t.r, 1);
  EXPECT_EQ(t.col, 1);
  feed(ansi, t, "\x1b[5A\x1b[0J\x1b[1;2J\x0c\x1b[K");
  EXPECT_EQ(t.r, 1);
  EXPECT_EQ(t.clears, 2);  // the "2" of "1;2" and the form feed
  EXPECT_EQ(t.lineClears, 1);
  feed(ansi, t, "\x1b[m");  // no parameter: nothing changes
  EXPECT_EQ(t.attr, 0x07);
  t.rows = 23;  // the status line takes two rows
  feed(ansi, t, "\x1b[30B");
  EXPECT_EQ(t.r, 23);
}

TEST(LocalAnsi, ParameterTextKeepsTenCharacters) {
  AnsiInterpreter ansi;
  FakeTarget t;
  feed(ansi, t, "\x1b[1;1;1;1;1;44");
  EXPECT_EQ(ansi.parameterText(), "1;1;1;1;1;");
  feed(ansi, t, "m");
  EXPECT_EQ(ansi.state(), AnsiInterpreter::State::Ground);
  EXPECT_EQ(t.attr, 0x0F);  // the 44 never arrived
}

// ---- the local screen module -------------------------------------------------

// A machine of its own, with a video BIOS a test answers for.
class BareMachine {
 public:
  BareMachine() : machine_(std::make_unique<pc::ManualClock>(0)) {
    previous_ = pc::hasMachine() ? &pc::machine() : nullptr;
    pc::setCurrentMachine(&machine_);
  }
  ~BareMachine() { pc::setCurrentMachine(previous_); }
  pc::Machine& machine() { return machine_; }

 private:
  pc::Machine machine_;
  pc::Machine* previous_;
};

struct AdapterCase {
  uint8_t stateAnswer;
  uint8_t alternateAnswer;
  bool egaAnswers;
  uint8_t egaDisplay;
  uint8_t mode;
  Adapter expected;
};

TEST(DetectAdapter, AgainstTheVideoBios) {
  for (const AdapterCase& c : std::vector<AdapterCase>{
           {0x1C, 0x12, true, 0, 3, Adapter::Vga},
           {0x00, 0x12, true, 0, 3, Adapter::Mcga},
           {0x00, 0x00, true, 0, 3, Adapter::Ega},
           {0x00, 0x00, true, 1, 7, Adapter::Ega},
           {0x00, 0x00, true, 1, 3, Adapter::Cga},  // a mono EGA with a colour mode
           {0x00, 0x00, false, 0, 3, Adapter::Cga},
           {0x00, 0x00, false, 0, 7, Adapter::Mda}}) {
    BareMachine bare;
    bare.machine().setService(pc::kIntVideo, [&](pc::Regs& r) {
      if (r.ax == 0x1C00) r.setAl(c.stateAnswer);
      if (r.ax == 0x1200 && r.bl() == 0x32) r.setAl(c.alternateAnswer);
      if (r.ah() == 0x12 && r.bx == 0xFF10 && c.egaAnswers) {
        r.cx = 0x0009;
        r.setBh(c.egaDisplay);
      }
      if (r.ah() == 0x0F) r.setAl(c.mode);
    });
    EXPECT_EQ(detectAdapter(), c.expected) << int(c.stateAnswer) << int(c.mode);
  }
}

TEST_F(OutputTest, EmulatedDisplayIsVgaAtB800) {
  EXPECT_EQ(door().screen().adapter(), Adapter::Vga);
  EXPECT_EQ(door().screen().videoSegment(), 0xB800);
  EXPECT_FALSE(door().screen().cgaSnow());
}

// The colour adapter's status port, read by read.
class StatusPort final : public pc::PortDevice {
 public:
  explicit StatusPort(std::vector<uint8_t> script) : script_(std::move(script)) {}
  uint8_t portRead(uint16_t) override {
    ++reads;
    return next_ < script_.size() ? script_[next_++] : 0x01;
  }
  void portWrite(uint16_t, uint8_t) override {}
  int reads = 0;

 private:
  std::vector<uint8_t> script_;
  size_t next_ = 0;
};

TEST(FastWrite, CellsInOrderAndTheRetraceWait) {
  BareMachine bare;
  // Cell 1: vertical retrace, written at once (1 read). Cell 2: inside a
  // horizontal retrace, so it waits for it to end and the next to begin
  // (1 + 2 + 2 reads).
  StatusPort status({0x08, 0x01, 0x01, 0x00, 0x00, 0x01});
  bare.machine().attachPorts(0x3DA, 1, &status);
  LocalScreen cga(0xB800, true);
  cga.fastWrite(2, 79, "hi", 0x1E);
  EXPECT_EQ(status.reads, 6);
  EXPECT_EQ(bare.machine().peek16(0xB800, 160 + 78 * 2), 0x1E00 | 'h');
  EXPECT_EQ(bare.machine().peek16(0xB800, 160 + 79 * 2), 0x1E00 | 'i');

  LocalScreen mono(0xB000, false);
  mono.fastWrite(1, 1, "m", 0x07);
  EXPECT_EQ(status.reads, 6);  // no wait without snow
  EXPECT_EQ(bare.machine().peek8(0xB000, 0), 'm');
  bare.machine().detachPorts(&status);
}

// Offsets wrap inside the segment, and addresses at the top of memory, cell by cell.
TEST(FastWrite, RunsWrapAsSingleCellsDo) {
  BareMachine bare;
  pc::Machine& m = bare.machine();
  LocalScreen colour(0xB800, false);
  colour.fastWrite(410, 48, "abc", 0x1E);  // offset FFFEh: the segment's last cell
  EXPECT_EQ(m.peek16(0xB800, 0xFFFE), 0x1E00 | 'a');
  EXPECT_EQ(m.peek16(0xB800, 0), 0x1E00 | 'b');
  EXPECT_EQ(m.peek16(0xB800, 2), 0x1E00 | 'c');
  LocalScreen top(0xFFFF, false);
  top.fastWrite(1, 7, "xyz", 0x70);  // FFFF:000C, 4 bytes below 1 MiB
  EXPECT_EQ(m.peek16(0xFFFF, 0x0C), 0x7000 | 'x');
  EXPECT_EQ(m.peek16(0xFFFF, 0x0E), 0x7000 | 'y');
  EXPECT_EQ(m.peek16(0, 0), 0x7000 | 'z');
  colour.fastWrite(3, 5, "run of one row", 0x4F);
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(m.peek16(0xB800, static_cast<uint16_t>(2 * 160 + (4 + i) * 2)),
              0x4F00 | static_cast<uint8_t>("run of one row"[i]));
  }
}

}  // namespace
}  // namespace lx::corvane::kit_test
