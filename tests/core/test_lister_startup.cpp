// The main routine: start-up choices, early ends, the normal end and the
// flag file around them.
#include <gtest/gtest.h>

#include "core/conference_files.h"
#include "core/fixtures/lister_fixture.h"
#include "core/flag_file.h"
#include "core/lister_config.h"
#include "core/lister_main.h"

namespace lx {
namespace {

using test::FakeDoorIo;
using test::fileLine;
using test::ListerFixture;

// Runs the door's main routine from start to end against a recording fake and test files, then
// judges it by exit code, lines shown, logged calls and the flag file's bytes. The lists hold one
// entry each, named after where the list lies, so the name on screen proves which one was opened.
// Input is queued before a run, and the recorded calls are cleared before a test runs the door
// again. Some tests call the configuration, switch and path readers directly instead.
constexpr const char* kToday = "05-15-24";

class StartupTest : public ListerFixture {
 protected:
  // DIR7 exists although the default area is 2, so a default taken from the files present instead
  // of the conference data would show CONF1DIR7 and fail.
  StartupTest() {
    const std::pair<const char*, const char*> lists[] = {{"BBS/CONF1/DIR1.TXT", "CONF1DIR1"},
                                                         {"BBS/CONF1/DIR2.TXT", "CONF1DIR2"},
                                                         {"BBS/CONF1/DIR7.TXT", "CONF1DIR7"},
                                                         {"BBS/CONF3/DIR2.TXT", "CONF3DIR2"},
                                                         {"BBS/PRIVATE/DIR0.TXT", "PRIVADIR0"}};
    for (const auto& [path, name] : lists) writeFile(path, fileLine(name, kToday) + "\r\n");
    // A list whose name holds a control byte: only the area word check keeps it unlisted.
    writeFile("BBS/CONF1/DIR2\x01.TXT", fileLine("CONTROL", kToday) + "\r\n");
  }
  // The door run to its end; its exit code.
  int run(HostKind kind, const std::string& keys, const std::vector<std::string>& lines = {}) {
    // The door runs to its end in one call, so its input must be waiting beforehand. Keys and
    // lines are kept apart: with "FQx" and one line, F is read, then the line, then Q.
    io_.queueKeys(keys);
    for (const std::string& l : lines) io_.queueLine(l);
    return exitCodeOf([&] { listerMain(io_, kind); });
  }
  bool shown(const std::string& text) const {
    for (const std::string& line : shownLines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

struct ListCase {
  const char* what;
  HostKind kind;
  // For Corvane the second argument is the level the private list asks for: 50 admits level 100,
  // 200 refuses it, 0 admits level 0. Left out, it closes the list even to level 255.
  std::vector<std::string> args;
  std::string words;
  uint8_t security;
  const char* shownName;  // the file listed, or the early end's line
  bool normalEnd;
};

TEST_F(StartupTest, WhichListIsShown) {
  constexpr HostKind kV = HostKind::Velora, kC = HostKind::Corvane;
  const ListCase cases[] = {
      {"no words: the highest area", kV, {"1"}, "", 10, "CONF1DIR2", true},
      {"second word 7", kV, {"1"}, "LX 7", 10, "CONF1DIR7", true},
      {"one word keeps the default", kV, {"1"}, "LX", 10, "CONF1DIR2", true},
      {"SYSOP in lx_velora is an area",
       kV,
       {"1"},
       "LX SYSOP",
       10,
       "Filelist not found area:SYSOP",
       false},
      {"SYSOP with enough level", kC, {"1", "50"}, "LX SYSOP", 100, "PRIVADIR0", true},
      {"0 opens to everyone", kC, {"1", "0"}, "LX PRIVATE", 0, "PRIVADIR0", true},
      {"too low a level", kC, {"1", "200"}, "LX SYSOP", 100, "NO ACCESS TO PRIVATE DIR.", false},
      {"no second word: closed", kC, {"1"}, "0", 255, "NO ACCESS TO PRIVATE DIR.", false},
      {"a level past 255: closed", kC, {"1", "300"}, "0", 100, "NO ACCESS TO PRIVATE DIR.", false},
      {"a private word is exact case",
       kC,
       {"1", "0"},
       "LX sysop",
       100,
       "Filelist not found area:sysop",
       false},
      {"a missing list", kV, {"1"}, "LX 5", 10, "Filelist not found area:5", false},
      {"a word leaving the directory",
       kV,
       {"1"},
       "LX ..\\CONF3\\DIR2",
       10,
       "Filelist not found area:..\\CONF3\\DIR2",
       false},
      {"a drive in the word", kV, {"1"}, "LX C:", 10, "Filelist not found area:C:", false},
      // A NUL would end the host's name at "DIR2"; other control bytes are refused alike.
      {"a NUL in the word",
       kV,
       {"1"},
       std::string("LX 2\0", 5),
       10,
       "Filelist not found area:2",
       false},
      {"a control byte in the word", kC, {"1"}, "LX 2\x01", 10, "Filelist not found area:2", false},
      {"a delete in the word", kV, {"1"}, "LX 7\x7f", 10, "Filelist not found area:7", false},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.what);
    io_.clearCalls();
    remove("SYSTEM/GLOBFLAG.1");
    setArgs(c.args);
    setCommandWords(c.words);
    io_.drop.setU8(records::drop_record::kSecurityLevel, c.security);
    // A normal end needs Q for the prompt and x for the closing pause; an early end takes a single
    // key. The check that no keys are left catches a missing pause.
    const int code = run(c.kind, c.normalEnd ? "Qx" : "x");
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(shown(c.shownName));
    EXPECT_EQ(io_.countOf(FakeDoorIo::Op::DoorClose), c.normalEnd ? 1u : 0u);
    EXPECT_EQ(io_.keysLeft(), 0u);
  }
}

TEST_F(StartupTest, CoreStartsOnlyLxVelorasKit) {
  run(HostKind::Velora, "Qx");
  EXPECT_EQ(io_.calls().front().op, FakeDoorIo::Op::DoorStart);
  io_.clearCalls();
  run(HostKind::Corvane, "Qx");
  EXPECT_EQ(io_.countOf(FakeDoorIo::Op::DoorStart), 0u);
}

// Switches match in either case, may stand before the number, and need the dash and the exact
// letters: LN and -LNX are passed over, which leaves the fallback given as the second argument.
TEST_F(StartupTest, SwitchesTheLastOneWins) {
  struct Case {
    std::vector<std::string> words;
    ScanMode mode;
  } cases[] = {
      {{"1", "-LN", "-SC"}, ScanMode::Screen},
      {{"1", "-sc", "-id"}, ScanMode::FileId},
      {{"-ln", "1"}, ScanMode::Line},
      {{"1", "LN", "-LNX"}, ScanMode::Screen},
  };
  for (const Case& c : cases) EXPECT_EQ(scanModeFromSwitches(c.words, ScanMode::Screen), c.mode);
  setArgs({"1", "-ID", "-LN"});
  run(HostKind::Velora, "Qx");
  EXPECT_NE(test::visible(io_.printed()).find("Mode[LN]"), std::string::npos);
}

TEST_F(StartupTest, HelpAmongTheCommandWords) {
  setCommandWords("X ? 5");
  EXPECT_EQ(run(HostKind::Velora, "ab"), 0);
  EXPECT_TRUE(shown("Functions on the commandline"));
  EXPECT_EQ(io_.countOf(FakeDoorIo::Op::DoorClose), 0u);
  EXPECT_EQ(readFile("SYSTEM/GLOBFLAG.1"), "");  // the empty file of the start stays
}

TEST_F(StartupTest, FileAreaRuns) {
  struct Case {
    const char* data;
    const char* shownName;
  } cases[] = {
      {"; areas\r\nOTHER\r\nCONF_FILEPATH 7 C:\\X", "CONF1DIR7"},  // the last line only
      {"CONF_FILEPATH 1 C:\\A\r\nCONF_FILEPATH 2 C:\\B\r\nX\r\nCONF_FILEPATH 7 C:\\C\r\n",
       "CONF1DIR2"},  // only the first run counts
      {"conf_filepath 7 C:\\A\r\nCONF_FILEPATH x C:\\B\r\nCONF_FILEPATH 1 C:\\C\r\n",
       "CONF1DIR1"},  // exact case; not a number counts 0
  };
  // The test sets no area word, so the first unbroken run of CONF_FILEPATH lines decides. In the
  // second case 1 and 2 form the run and X ends it, so 7 is never reached.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    io_.clearCalls();
    writeFile("BBS/CONF1/CONFDATA.1", c.data);
    EXPECT_EQ(run(HostKind::Velora, "Qx"), 0);
    EXPECT_TRUE(shown(c.shownName));
  }
}

TEST_F(StartupTest, NoFileArea) {
  writeFile("BBS/CONF1/CONFDATA.1", "; nothing\r\n");
  EXPECT_EQ(run(HostKind::Velora, ""), 0);
  EXPECT_EQ(test::visible(io_.log()), "start\nRL()\nRL(No filearea.)\nRL()\n");
}

// The exit code is still 0 here. The line feed put before the screen text lets the message match
// as a whole line even on the first row.
TEST_F(StartupTest, MissingConfigurationFile) {
  remove("DOOR/TGLLX.CFG");
  EXPECT_EQ(run(HostKind::Corvane, ""), 0);
  EXPECT_TRUE(io_.calls().empty());  // nothing reaches the caller
  // Its trailing space leaves no mark on the screen.
  EXPECT_NE(("\n" + screenText()).find("\n  TGLLX.CFG not found !\n"), std::string::npos)
      << screenText();
  EXPECT_EQ(readFile("SYSTEM/FILEFLAG.1"), "");
}

TEST_F(StartupTest, MissingConferenceDataIsAFileError) {
  remove("BBS/CONF1/CONFDATA.1");
  EXPECT_EQ(run(HostKind::Velora, ""), pc::dos::kErrFileNotFound);
  EXPECT_EQ(runtimeErrors_, "Runtime error 2");
}

// Lines that open with a semicolon are not counted, but empty ones are. So the banner is the first
// line that counts, @X01extra gives colour 1, the empty line colour 2 and @X03 colour 3.
TEST_F(StartupTest, ConfigurationValues) {
  writeFile("DOOR/X.CFG", "; comment\r\n@X0FMy banner\r\n;\r\n@X01extra\r\n\r\n@X03\r\n");
  std::optional<ListerConfig> config = readListerConfig("X.CFG");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->bannerText, "@X0FMy banner");
  EXPECT_EQ(config->colours.number(1), "@X01");  // cut to four characters
  EXPECT_EQ(config->colours.number(2), "");      // an empty line
  EXPECT_EQ(config->colours.number(3), "@X03");
  EXPECT_EQ(config->colours.number(4), "");  // past the end of the file
  EXPECT_FALSE(readListerConfig("NONE.CFG"));
}

TEST_F(StartupTest, ConferenceDirectories) {
  writeFile("BBS/CONFcfg.1", "Main 1 x C:\\ONE\r\nX 05 x C:\\FIVE\r\nLast 9 x C:\\NINE");
  EXPECT_EQ(conferenceDirOf(io_, 9), "C:\\NINE");  // on the last line
  EXPECT_EQ(io_.drop.currentConference(), 1);
  EXPECT_EQ(conferenceDirOf(io_, 5), "C:\\ONE");  // "05" is not 5: conference 1's
  EXPECT_EQ(io_.drop.currentConference(), 1);
  // The fallback also makes conference 1 current. Starting from 9 makes that visible, as the
  // earlier checks began and ended at 1.
  io_.drop.setCurrentConference(9);
  // Conference 9 stands after the empty line and is not reached; conference 1 is not listed
  // either, so the fallback finds no directory.
  writeFile("BBS/CONFcfg.1", "Main 2 x C:\\TWO\r\n\r\nX 9 x C:\\NINE\r\n");
  EXPECT_EQ(conferenceDirOf(io_, 9), "");  // an empty line ends the search
  EXPECT_EQ(io_.drop.currentConference(), 1);

  writeFile("BBS/CONFcfg.1", "Main 1 x C:\\BBS\\CONF1\r\n");
  // Area paths are looked up in any letter case, whereas the default area counts exact case. The
  // commented line must not match area 3, or C:\COMMENT would be returned.
  writeFile("BBS/CONF1/CONFDATA.1",
            "; CONF_FILEPATH 3 C:\\COMMENT\r\nconf_filepath 1 C:\\A1\r\nCONF_FILEPATH 3 C:\\A3\r\n"
            "CONF_FILEPATH 4 C:\\A4\r\n");
  EXPECT_EQ(areaPathOf(io_, 1, 3), "C:\\A3");
  EXPECT_EQ(areaPathOf(io_, 1, 1), "C:\\A1");
  EXPECT_EQ(areaPathOf(io_, 1, 8), "C:\\A4");  // not listed: the last line's
}

// ---- the flag file around a run ----

std::string velora(const std::string& path, uint8_t conference) {
  // A record has a fixed size filled out with NULs: a length byte, the path, and the conference at
  // its own offset. For C:\FILES\C1_A2\new.zip the first byte is 22. The path must end before the
  // conference byte.
  std::string r(kPathRecordSize, '\0');
  r[0] = static_cast<char>(path.size());
  r.replace(1, path.size(), path);
  r[kPathRecordConference] = static_cast<char>(conference);
  return r;
}

TEST_F(StartupTest, NothingFlaggedLeavesNoFlagFile) {
  EXPECT_EQ(run(HostKind::Velora, "Qx"), 0);
  EXPECT_FALSE(exists("SYSTEM/GLOBFLAG.1"));
  // The normal end: the banner, the key, then the kit's close.
  const std::string log = test::visible(io_.log());
  // The prompt is 15 characters wide, which is how far the cursor goes back before 80 spaces blank
  // the row. Just the tail is compared, since the listing comes before it.
  const std::string tail =
      "T([-Press a key-])\nleft(15)\nR(" + std::string(80, ' ') + ")\nleft(15)\nRL()\nclose\n";
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
  EXPECT_NE(log.find("L(`"), std::string::npos);
}

TEST_F(StartupTest, EarlyEndLeavesTheEmptyFlagFile) {
  setCommandWords("LX 5");
  EXPECT_EQ(run(HostKind::Velora, "x"), 0);
  ASSERT_TRUE(exists("SYSTEM/GLOBFLAG.1"));
  EXPECT_EQ(readFile("SYSTEM/GLOBFLAG.1"), "");
}

TEST_F(StartupTest, EarlierNamesAreMarkedButNotRewritten) {
  // The record from an earlier run makes the entry show its mark, but the file written at the end
  // holds just the name typed in this run, in the letter case typed.
  writeFile("SYSTEM/GLOBFLAG.1", velora("C:\\FILES\\CONF1DIR2", 1));
  EXPECT_EQ(run(HostKind::Velora, "FQx", {"new.zip"}), 0);
  EXPECT_TRUE(shown("CONF1DIR2   \xFE#01"));
  EXPECT_EQ(readFile("SYSTEM/GLOBFLAG.1"), velora("C:\\FILES\\C1_A2\\new.zip", 1));
}

TEST_F(StartupTest, PathOfTheConferenceFlaggedInAndTheAreaListed) {
  // The conference number and its directory are separate values, so both are moved to 3 for the
  // list shown and the path written to agree.
  io_.drop.setCurrentConference(3);
  io_.drop.setConferenceDirectory("C:\\BBS\\CONF3");
  EXPECT_EQ(run(HostKind::Velora, "FQx", {"X.ZIP"}), 0);
  EXPECT_EQ(readFile("SYSTEM/GLOBFLAG.1"), velora("C:\\FILES\\C3_A2\\X.ZIP", 3));
  // lx_corvane writes the bare name.
  io_.clearCalls();
  // The line typed is the entry's number, not its name, yet the record holds CONF3DIR2 with its
  // length of 9 in front and no conference.
  EXPECT_EQ(run(HostKind::Corvane, "F1Qx", {"1"}), 0);
  std::string record(kBareNameRecordSize, '\0');
  record[0] = 9;
  record.replace(1, 9, "CONF3DIR2");
  EXPECT_EQ(readFile("SYSTEM/FILEFLAG.1"), record);
}

}  // namespace
}  // namespace lx
