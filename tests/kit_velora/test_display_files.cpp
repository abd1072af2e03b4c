// Display files: the variant chosen by terminal mode, access group and the
// files present; lines with codes and page pauses or raw; the stops (the
// sysop's "G" flag, the caller's "N"); and the sysop's local file view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit_velora/display_files.h"
#include "kit_velora/file_view.h"
#include "supervision_fixture.h"

namespace lx::velora {
namespace {

using testing::InputRig;
namespace dr = records::drop_record;

const std::string kTextDir = testing::kLanguageDirectory;  // C:\VELORA\TEXT
// The same directory as kTextDir in the form the tree's file writer takes: no drive, forward
// slashes and a closing slash, so that a name can follow directly. The two must name the same
// place, or files written here are not found through path().
const std::string kTextTree = "VELORA/TEXT/";
const std::string kCallerLineEnd = "\n\r";  // the UART driver's line end

// Adds display files to the input rig: textFile puts a file on the simulated disk, path gives its
// DOS name, and the setters edit the drop record in memory. Set group and mode before the call
// that picks a variant.
class DisplayRig : public InputRig {
 public:
  // The group's name takes the place of ALL in a file name, so with VIP the name NEWSALL can lead
  // to NEWSVIP.
  DisplayRig() { setGroup("VIP"); }
  void setGroup(const std::string& group) {
    kit.drop.setStr(dr::kConferenceAccessGroup, dr::kConferenceAccessGroupCapacity, group);
  }
  void setTerminalMode(const std::string& mode) {
    kit.drop.setStr(dr::kTerminalMode, dr::kTerminalModeCapacity, mode);
  }
  void textFile(const std::string& name, const std::string& bytes) {
    tree.writeFile(kTextTree + name, bytes);
  }
  ShortStr path(const std::string& name) const { return ShortStr(kTextDir + "\\" + name); }

  DisplayFiles files{kit, output};
};

struct VariantCase {
  const char* label;
  std::vector<const char*> present;
  const char* mode;
  const char* name;
  FamilyChoice choice;
  const char* chosen;
};

class DisplayVariant : public ::testing::TestWithParam<VariantCase> {};

TEST_P(DisplayVariant, FollowsFilesModeAndGroup) {
  DisplayRig rig;
  rig.setTerminalMode(GetParam().mode);
  for (const char* file : GetParam().present) rig.textFile(file, "x\r\n");
  EXPECT_EQ(displayFileName(rig.kit, rig.path(GetParam().name), GetParam().choice),
            rig.path(GetParam().chosen));
}

using FC = FamilyChoice;
// A PCB file wins in either mode; without one the mode itself becomes the extension. With just
// NOTIME.ANS present and mode ASC the result is NOTIME.ASC, so whoever opens the name must still
// cope with a missing file. AllFirst keeps NEWSALL while a file of that name exists and turns to
// NEWSVIP when none does.
INSTANTIATE_TEST_SUITE_P(
    Table, DisplayVariant,
    ::testing::Values(
        VariantCase{"GroupFileWins",
                    {"NEWSVIP.ANS", "NEWSALL.ANS"},
                    "ANS",
                    "NEWSALL",
                    FC::GroupFirst,
                    "NEWSVIP.ANS"},
        VariantCase{"RawPrefersAll",
                    {"NEWSVIP.ANS", "NEWSALL.ANS"},
                    "ANS",
                    "NEWSALL",
                    FC::AllFirst,
                    "NEWSALL.ANS"},
        VariantCase{"NoGroupFileKeepsAll",
                    {"NEWSALL.ASC"},
                    "ASC",
                    "NEWSALL",
                    FC::GroupFirst,
                    "NEWSALL.ASC"},
        VariantCase{"RawWithoutAllTakesGroup",
                    {"NEWSVIP.PCB"},
                    "ANS",
                    "NEWSALL",
                    FC::AllFirst,
                    "NEWSVIP.PCB"},
        // Any variant makes the group's name win; the extension then
        // follows the terminal mode, whether that file is there or not.
        VariantCase{"GroupAsciiOnlyInAnsiMode",
                    {"NEWSVIP.ASC"},
                    "ANS",
                    "NEWSALL",
                    FC::GroupFirst,
                    "NEWSVIP.ANS"},
        VariantCase{
            "FamilyInAnyCase", {"newsvip.ans"}, "ANS", "newsall", FC::GroupFirst, "newsVIP.ANS"},
        VariantCase{"PcbWinsInAscii",
                    {"NOTIME.PCB", "NOTIME.ANS"},
                    "ASC",
                    "NOTIME",
                    FC::GroupFirst,
                    "NOTIME.PCB"},
        VariantCase{"PcbWinsInAnsi",
                    {"NOTIME.PCB", "NOTIME.ANS"},
                    "ANS",
                    "NOTIME",
                    FC::AllFirst,
                    "NOTIME.PCB"},
        VariantCase{"TerminalModeWithoutPcb",
                    {"NOTIME.ANS"},
                    "ASC",
                    "NOTIME",
                    FC::GroupFirst,
                    "NOTIME.ASC"},
        VariantCase{
            "ExtensionGiven", {"NOTIME.PCB"}, "ANS", "NOTIME.TXT", FC::GroupFirst, "NOTIME.TXT"},
        VariantCase{"NothingPresent", {}, "ANS", "LOGOFF", FC::GroupFirst, "LOGOFF.ANS"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DisplayFileName, ExtensionIsLookedForInTheLastComponentOnly) {
  // The dot of VELORA.V2 lies before the last backslash, so it does not count; a plain search for
  // a dot would take NOTIME as having an extension, and no variant would be tried.
  EXPECT_FALSE(hasExtension("C:\\VELORA.V2\\TEXT\\NOTIME"));
  EXPECT_TRUE(hasExtension("C:\\VELORA\\TEXT\\NOTIME.ANS"));
  EXPECT_TRUE(hasExtension("NEWS.TXT"));
  EXPECT_FALSE(hasExtension("A:NEWS"));
}

TEST(LineChunks, NewChunkBeforeEveryEscAndWhenAChunkIsFull) {
  std::vector<ShortStr> chunks = lineChunks("ab\x1B[1mcd\x1B\x1B[0m");
  EXPECT_EQ(chunks, (std::vector<ShortStr>{"ab", "\x1B[1mcd", "\x1B", "\x1B[0m"}));
  std::vector<ShortStr> long600 = lineChunks(std::string(600, 'x'));
  // 600 letters split as 255 + 255 + 90, 255 being the most one ShortStr holds.
  ASSERT_EQ(long600.size(), 3u);
  EXPECT_EQ(long600[0].length(), 255u);
  EXPECT_EQ(long600[1].length(), 255u);
  EXPECT_EQ(long600[2].length(), 90u);
  EXPECT_TRUE(lineChunks("").empty());
}

TEST(ShowFile, ExpandsCodesAndEndsEachLine) {
  DisplayRig rig;
  // No mode is set, so finding HELLO.ANS relies on the rig's drop record starting in ANS mode. The
  // first line ends in CR LF and the second in LF alone, and both count as line ends.
  rig.textFile("HELLO.ANS", "Hi @USERNAME@\r\n@X1FBlue\nlast\r\n");
  EXPECT_TRUE(rig.files.showFile(rig.path("HELLO")));
  EXPECT_EQ(rig.received(), "Hi Bob Caller" + kCallerLineEnd + "\x1B[1;37;44mBlue" +
                                kCallerLineEnd + "last" + kCallerLineEnd);
  EXPECT_NE(rig.screen().find("Hi Bob Caller"), std::string::npos) << rig.screen();
}

TEST(ShowFile, LastLineWithoutLineEndGetsNone) {
  DisplayRig rig;
  rig.textFile("END.ANS", "one\r\ntwo");
  EXPECT_TRUE(rig.files.showFile(rig.path("END")));
  EXPECT_EQ(rig.received(), "one" + kCallerLineEnd + "two");
}

TEST(ShowFile, CtrlZEndsTheText) {
  DisplayRig rig;
  rig.textFile("EOF.ANS", "one\r\n\x1Atwo\r\n");
  EXPECT_TRUE(rig.files.showFile(rig.path("EOF")));
  EXPECT_EQ(rig.received(), "one" + kCallerLineEnd);
}

TEST(ShowFile, LongLineGoesOutWholeWithOneLineEnd) {
  DisplayRig rig;
  rig.textFile("LONG.ANS", std::string(600, 'x') + "\r\n");
  EXPECT_TRUE(rig.files.showFile(rig.path("LONG")));
  EXPECT_EQ(rig.received(), std::string(600, 'x') + kCallerLineEnd);
}

TEST(ShowFile, MissingFileShowsNothing) {
  DisplayRig rig;
  EXPECT_FALSE(rig.files.showFile(rig.path("NOTHERE")));
  EXPECT_FALSE(rig.files.showFileRaw(rig.path("NOTHERE")));
  EXPECT_EQ(rig.received(), "");
  // Showing a file leaves the pause on, so its staying off shows that this step is not reached for
  // a missing file.
  EXPECT_FALSE(rig.kit.online().pauseOn);
}

TEST(ShowFile, SysopFlagGShowsNothing) {
  DisplayRig rig;
  rig.textFile("NOTIME.ANS", "Your time is up\r\n");
  rig.kit.online().sysopFlagG = true;
  // The result is true although nothing goes out, so true does not prove that the caller saw any
  // text.
  EXPECT_TRUE(rig.files.showFile(rig.path("NOTIME")));
  EXPECT_TRUE(rig.files.showFileRaw(rig.path("NOTIME")));
  EXPECT_EQ(rig.received(), "");
}

std::string numberedLines(int count) {
  std::string text;
  for (int n = 1; n <= count; ++n) text += "line " + std::to_string(n) + "\r\n";
  return text;
}

struct PagingCase {
  const char* label;
  bool pauseOn;
  const char* answer;  // what the caller types at the more prompt
  int lastLineShown;
  bool prompted;
};

class ShowFilePaging : public ::testing::TestWithParam<PagingCase> {};

// 24 lines a page: the count starts at 1, so the prompt comes after line 23.
TEST_P(ShowFilePaging, PausesAndStops) {
  DisplayRig rig;
  rig.textFile("LIST.ANS", numberedLines(30));
  rig.kit.online().pauseOn = GetParam().pauseOn;
  // The answer is queued before the call because showFile runs to its end before returning, with
  // no chance to type in between. In the PauseOff row no prompt asks for it.
  rig.callerSends(GetParam().answer);
  EXPECT_TRUE(rig.files.showFile(rig.path("LIST")));
  std::string sent = rig.received();
  const int last = GetParam().lastLineShown;
  EXPECT_NE(sent.find("line " + std::to_string(last) + kCallerLineEnd), std::string::npos);
  EXPECT_EQ(sent.find("line " + std::to_string(last + 1) + kCallerLineEnd), std::string::npos);
  EXPECT_EQ(sent.find("More? ") != std::string::npos, GetParam().prompted) << sent;
  // An N stops this listing only: the flag is clear again by the time showFile returns, and the
  // pause is on in all four rows, even after NS or a start with it off.
  EXPECT_FALSE(rig.kit.online().listingAborted);
  EXPECT_TRUE(rig.kit.online().pauseOn);
}

INSTANTIATE_TEST_SUITE_P(Table, ShowFilePaging,
                         ::testing::Values(PagingCase{"NoStops", true, "N\r", 23, true},
                                           PagingCase{"NonStop", true, "NS\r", 30, true},
                                           PagingCase{"GoOn", true, "\r", 30, true},
                                           PagingCase{"PauseOff", false, "N\r", 30, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ShowFile, PauseTurnedOnAfterwardsRestartsTheCount) {
  DisplayRig rig;
  rig.textFile("TWO.ANS", "a\r\nb\r\n");
  rig.kit.online().pauseOn = false;
  EXPECT_TRUE(rig.files.showFile(rig.path("TWO")));
  EXPECT_TRUE(rig.kit.online().pauseOn);
  // Two counted lines would have left 3; the 1 shows that switching the pause on restarted the
  // count.
  EXPECT_EQ(rig.kit.online().lineCount, 1);
  // With the pause already on the count goes on from where the file left it.
  rig.kit.online().lineCount = 5;
  EXPECT_TRUE(rig.files.showFile(rig.path("TWO")));
  EXPECT_EQ(rig.kit.online().lineCount, 7);
}

TEST(ShowFileRaw, SendsLinesWithoutCodesOrPauses) {
  DisplayRig rig;
  rig.textFile("NOTIME.ANS", "@X1FTime is up @USERNAME@\r\n" + numberedLines(30) + "end");
  // With the pause on, the 32 lines would pass the 24-line page, so the missing prompt below
  // proves that raw output does not page.
  rig.kit.online().pauseOn = true;
  EXPECT_TRUE(rig.files.showFileRaw(rig.path("NOTIME")));
  std::string sent = rig.received();
  EXPECT_EQ(sent.rfind("@X1FTime is up @USERNAME@" + kCallerLineEnd, 0), 0u) << sent;
  EXPECT_NE(sent.find("line 30" + kCallerLineEnd), std::string::npos);
  EXPECT_EQ(sent.find("More?"), std::string::npos);
  // Every line gets its line end, the last one too.
  EXPECT_EQ(sent.substr(sent.size() - 5), "end" + kCallerLineEnd);
}

TEST(ShowFileRaw, LongLineIsNotCut) {
  DisplayRig rig;
  rig.textFile("WIDE.ASC", std::string(300, 'y') + "\r\n");
  // The file is .ASC and there is no PCB variant, so the mode must be ASC for WIDE to resolve to
  // it.
  rig.setTerminalMode("ASC");
  EXPECT_TRUE(rig.files.showFileRaw(rig.path("WIDE")));
  EXPECT_EQ(rig.received(), std::string(300, 'y') + kCallerLineEnd);
}

struct LocalLineCase {
  const char* label;
  std::vector<uint16_t> keys;
  size_t maxLength;
  const char* text;
};

class LocalLine : public ::testing::TestWithParam<LocalLineCase> {};

TEST_P(LocalLine, ReadsAsTheRuntimeDoes) {
  InputRig rig;
  // The keys go in first because readLocalLine does not return before it gets Enter; each row of
  // the table therefore ends in '\r'.
  for (uint16_t key : GetParam().keys) rig.keyboard().pushKey(key);
  EXPECT_EQ(readLocalLine(GetParam().maxLength), GetParam().text);
}

constexpr uint16_t kF1Key = pc::keys::extendedKey(59);
// Backspace takes back one character and does nothing on an empty line: a, b, backspace, c gives
// "ac". With room for 2 the third letter is dropped, and Enter still ends the line.
INSTANTIATE_TEST_SUITE_P(
    Table, LocalLine,
    ::testing::Values(LocalLineCase{"Plain", {'a', 'b', '\r'}, 255, "ab"},
                      LocalLineCase{"Backspace", {'a', 'b', '\b', 'c', '\r'}, 255, "ac"},
                      LocalLineCase{"BackspaceAtStart", {'\b', 'z', '\r'}, 255, "z"},
                      LocalLineCase{"ExtendedKeyIgnored", {kF1Key, 'z', '\r'}, 255, "z"},
                      LocalLineCase{"EscIgnored", {0x1B, 'q', '\r'}, 255, "q"},
                      LocalLineCase{"Full", {'a', 'b', 'c', '\r'}, 2, "ab"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(LocalFileView, ShowsTheTypedFileAndPutsTheScreenBack) {
  DisplayRig rig;
  rig.textFile("VIEW.TXT", "Viewed @USERNAME@\r\n");
  // The name and Enter answer the filename prompt; the k answers the press-a-key prompt that
  // follows the file. Without it the view would go on waiting for a key.
  rig.pressKeys(kTextDir + "\\VIEW.TXT\rk");
  localFileView(rig.kit, rig.output, rig.local, rig.files);
  std::string sent = rig.received();
  EXPECT_EQ(sent.rfind("Text 73" + kCallerLineEnd + "Text 74" + kCallerLineEnd +
                           "Viewed Bob Caller" + kCallerLineEnd + "Press a key ",
                       0),
            0u)
      << sent;
  // The prompt and the typed name were for the sysop only, and are gone.
  EXPECT_EQ(sent.find("Enter local filename"), std::string::npos);
  EXPECT_EQ(rig.screen(25).find("Enter local filename"), std::string::npos) << rig.screen(25);
  EXPECT_NE(rig.screen(25).find("Viewed Bob Caller"), std::string::npos);
  EXPECT_TRUE(rig.kit.online().pauseOn);
}

TEST(LocalFileView, PromptIsOnTheLocalScreenWhileTheSysopTypes) {
  DisplayRig rig;
  // The sysop types only once the kit waits for the name's first key.
  std::string seen;
  testing::ClockRunner runner(rig.machine.machine(), rig.machine.clock());
  // The hook runs as the simulated clock advances. Once the screen has been captured, seen is not
  // empty and later runs return at once, so the keys are pressed a single time.
  runner.onStep = [&](int64_t) {
    if (!seen.empty()) return;
    seen = rig.screen(25);
    rig.pressKeys("\rk");
  };
  localFileView(rig.kit, rig.output, rig.local, rig.files);
  EXPECT_NE(seen.find("Text 73|Enter local filename to view:"), std::string::npos) << seen;
  // An empty name opens nothing: the caller gets the two texts and the prompt.
  EXPECT_EQ(rig.received(), "Text 73" + kCallerLineEnd + "Text 74" + kCallerLineEnd +
                                "Press a key \x1B[78D" + std::string(78, ' ') + "\x1B[78D");
}

}  // namespace
}  // namespace lx::velora
