// The sysop chat: the replacement table and its file, the line chat's word
// wrap, backspace and replacements, both sides' colours, the split chat's
// two windows with their wrap and scrolling, the sysop keys inside a chat,
// and what every chat records: log lines with the time, node status, page
// pause, chat statistics and the language fix.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit_velora/sysop_chat.h"
#include "kit_velora/sysop_keys.h"
#include "records/node_status_record.h"
#include "supervision_fixture.h"

namespace lx::velora {
namespace {

using testing::InputRig;
using testing::Line;
namespace nc = testing::nc;
namespace dr = testing::dr;

// The DOS form of the path under which ChatRig writes its string file into the test tree; the two
// must name the same file.
constexpr char kStrings[] = "C:\\VELORA\\SYS\\STRS1.1";
// Two and a half minutes, chosen to tell the two records apart: the log shows 12:00:00 and
// 12:02:30, while the statistics count just the two full minutes, 120 seconds.
constexpr int64_t kChatMs = (2 * 60 + 30) * 1000;
// The sides' colours as the caller's ANSI terminal and the local mirror get them.
constexpr char kSysopAnsi[] = "\x1b[1;33;40m";
constexpr char kCallerAnsi[] = "\x1b[1;36;40m";
// These attributes match the codes @X0E and @X0B that ChatRig puts in strings 10 and 11. Changing
// a colour means changing the string, the ANSI sequence and the attribute together.
constexpr uint8_t kSysopAttribute = 0x0E;
constexpr uint8_t kCallerAttribute = 0x0B;

// Repeats s until there are at least n characters and cuts the rest, so text("ab", 3) gives "aba".
// The string s must not be empty, or the loop would not end.
std::string text(const std::string& s, size_t n) {
  std::string out;
  while (out.size() < n) out += s;
  return out.substr(0, n);
}

// Ends the chat with the sysop's key once the chat has nothing left to do
// (every key read, the caller's bytes all taken), and keeps the local
// screen as it was then, before the chat's end clears it. The chat only
// lets the machine idle when a pass found no key, which is when the idle
// wait asks its sources for descriptors.
class SysopEndsChat final : public pc::IdleSource {
 public:
  // The machine is given a pointer to this object, so the object must stay in place while
  // registered. That is why the destructor takes it out again and copying is ruled out.
  SysopEndsChat(InputRig& rig, Line line, int64_t afterMs)
      : rig_(rig), line_(line), afterMs_(afterMs) {
    rig_.machine.machine().addIdleSource(this);
  }
  ~SysopEndsChat() override { rig_.machine.machine().removeIdleSource(this); }
  SysopEndsChat(const SysopEndsChat&) = delete;
  SysopEndsChat& operator=(const SysopEndsChat&) = delete;

  void addPollFds(std::vector<pollfd>&) override {
    // Ending too early would lose input that the test still expects on the screen. The caller's
    // bytes count only with a serial line, and ended_ keeps a further idle pass from pressing the
    // key twice or overwriting the snapshot.
    if (ended_ || rig_.keyboard().buffered() > 0 || rig_.keyboard().queued() > 0 ||
        (line_ == Line::Uart && !rig_.machine.link().toChip.empty())) {
      return;
    }
    ended_ = true;
    screen = rig_.screen(22);
    for (int r = 1; r <= 22; ++r) {
      for (int c = 1; c <= 80; ++c) attributes.push_back(rig_.machine.attributeAt(r, c));
    }
    pauseOn = rig_.kit.online().pauseOn;
    // The clock moves before the key is pressed, so the chat sees its end afterMs_ later than its
    // last activity, and the log and statistics get a known duration.
    rig_.machine.clock().advanceMs(afterMs_);
    if (useF1) {
      rig_.pressExtended(keys::kScanF1);
    } else {
      rig_.pressKeys("\x1b");
    }
  }
  // All the work is done in addPollFds, which adds no descriptor, so there is nothing to serve
  // here.
  void service() override {}

  bool useF1 = false;
  std::string screen;               // rows 1..22, as InputRig::screen gives them
  std::vector<uint8_t> attributes;  // of rows 1..22, row by row
  // Starts as true so that a chat in which no snapshot was taken fails the test that expects the
  // pause to be off.
  bool pauseOn = true;              // the page pause while the chat ran

 private:
  InputRig& rig_;
  Line line_;
  int64_t afterMs_;
  bool ended_ = false;
};

class ChatRig {
 public:
  // Writes 200 string records, all "Text" except the two colour strings, and loads them before any
  // chat starts. The page pause begins switched on, so a test can see the chat turn it off and
  // bring it back.
  explicit ChatRig(Line line = Line::None) : rig(line), line_(line) {
    std::string bytes;
    for (int n = 1; n <= 200; ++n) {
      records::StringRecord record;
      record.setText(n == 10 ? "@X0E sysop colour" : n == 11 ? "@X0B caller colour" : "Text");
      bytes += testing::bytesOf(record);
    }
    rig.tree.writeFile("VELORA/SYS/STRS1.1", bytes);
    rig.kit.strings.load(kStrings);
    rig.kit.online().pauseOn = true;
  }
  // The ending source lives just for this call, so it cannot press a key outside the chat. Its
  // snapshot is copied out before it goes, because the rig's own screen has been cleared by then.
  void lineChat(uint8_t style = 1) {
    SysopEndsChat end(rig, line_, afterMs);
    end.useF1 = endWithF1;
    // The namespace is needed: inside the class the plain name would find this member function
    // instead of the chat under test.
    velora::lineChat(chat, style);
    screen = end.screen;
    attributes = end.attributes;
    pauseOnDuring = end.pauseOn;
  }
  void splitChat() {
    SysopEndsChat end(rig, line_, afterMs);
    end.useF1 = endWithF1;
    velora::splitChat(chat);
    screen = end.screen;
    attributes = end.attributes;
    pauseOnDuring = end.pauseOn;
  }
  // Has to be called before the chat or table read that should use the file. Without it there is
  // no such file, which is the case of an empty table.
  void replacements(const std::string& file) {
    rig.tree.writeFile("VELORA/SYS/WORDWRAP.CFG", file);
  }
  // Row and column count from 1, so (2, 2) is cell 80 + 1 = 81. A cell outside the snapshot, or a
  // snapshot that was not taken, gives 0.
  uint8_t attributeAt(int r, int c) const {
    const int cell = (r - 1) * 80 + (c - 1);
    const auto at = static_cast<size_t>(cell);
    return at < attributes.size() ? attributes[at] : 0;
  }
  // Row r of the screen as the chat left it before its end.
  std::string row(int r) {
    std::vector<std::string> rows;
    size_t start = 0;
    // The snapshot holds its rows joined by '|', so "ab|cd" gives "cd" for row 2. A '|' typed in a
    // test would split a row in two and shift the ones below it.
    for (size_t bar = screen.find('|'); bar != std::string::npos; bar = screen.find('|', start)) {
      rows.push_back(screen.substr(start, bar - start));
      start = bar + 1;
    }
    // The last row has no bar after it and is added here. A row number past the end then gives an
    // empty string.
    rows.push_back(screen.substr(start));
    return static_cast<size_t>(r) <= rows.size() ? rows[r - 1] : "";
  }

  // Must stay declared above chat: members are initialised in this order, and chat is built from
  // the parts of rig.
  InputRig rig;
  ChatContext chat{rig.kit, rig.output, rig.input, rig.local, rig.services};
  int64_t afterMs = 0;
  bool endWithF1 = false;
  std::string screen;
  std::vector<uint8_t> attributes;
  bool pauseOnDuring = true;

 private:
  Line line_;
};

// The replacement table.

struct EntryCase {
  const char* line;
  const char* trigger;
  const char* replacement;
};

class ReplacementEntries : public ::testing::TestWithParam<EntryCase> {};

TEST_P(ReplacementEntries, AreReadFromOneLine) {
  ChatReplacement entry = replacementOf(GetParam().line);
  EXPECT_EQ(entry.trigger, GetParam().trigger);
  EXPECT_EQ(entry.replacement, GetParam().replacement);
}

// The first word is the trigger and the second the replacement; underscores become spaces in both,
// and a third word is ignored. In the last case "t" and the space use 2 of the 45 characters, so
// 43 of the 46 digits remain.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplacementEntries,
    ::testing::Values(EntryCase{"BRB be_right_back", "BRB", "be right back"},
                      EntryCase{"   lol    laughing_out_loud  extra", "lol", "laughing out loud"},
                      EntryCase{"_x_ y", " x ", "y"}, EntryCase{"alone", "alone", ""},
                      // Only the first 45 characters of a line count.
                      EntryCase{"t 0123456789012345678901234567890123456789012345", "t",
                                "0123456789012345678901234567890123456789012"}));

TEST(ReplacementTable, HoldsAtMost25LinesAndNoEmptyTrigger) {
  ChatRig chat;
  std::string file = "\r\n   \r\n";
  // With the two blank lines the file has 27 lines. The first 25 are read, up to t25, and the two
  // blanks among them are dropped, which leaves 23 entries. Blank lines therefore count toward the
  // limit.
  for (int n = 3; n <= 27; ++n) file += "t" + std::to_string(n) + " r\r\n";
  chat.replacements(file);
  std::vector<ChatReplacement> table = readReplacements(chat.rig.kit);
  ASSERT_EQ(table.size(), 23u);
  EXPECT_EQ(table.front().trigger, "t3");
  EXPECT_EQ(table.back().trigger, "t25");
}

// An empty trigger could match anywhere in the typed text. The blank first line must give no
// entry, while the entry after it still works.
TEST(LineChat, BlankReplacementLineLeavesSpacesAlone) {
  ChatRig chat;
  chat.replacements("\r\nBRB be_right_back\r\n");
  chat.rig.pressKeys("a b brb");
  chat.lineChat();
  EXPECT_EQ(chat.row(1), "a b be right back");
}

TEST(ReplacementTable, MissingFileGivesNone) {
  ChatRig chat;
  EXPECT_TRUE(readReplacements(chat.rig.kit).empty());
}

// Line chat.

struct LineCase {
  const char* name;
  std::string keys;
  // Only the rows listed are compared, so a closing "" states that nothing ran over into the next
  // row.
  std::vector<std::string> rows;  // rows 1.. of the local screen
};

class LineChatTyping : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineChatTyping, Shows) {
  ChatRig chat;
  chat.replacements("BRB be_right_back\r\nomw on_my_way\r\n");
  chat.rig.pressKeys(GetParam().keys);
  chat.lineChat();
  for (size_t r = 0; r < GetParam().rows.size(); ++r) {
    EXPECT_EQ(chat.row(static_cast<int>(r + 1)), GetParam().rows[r]) << "row " << r + 1;
  }
}

// With a space after it this fills 75 columns, so a six-letter word would end in column 81, past
// 78, and has to move down whole.
const std::string kSeventyFour = text("x", 74);

// In the backspace case the first one finds an empty line and does nothing, and two more take
// "abc" back to "a" before the "d". In the last case 70 characters, a space and the 13 of "be
// right back" would reach column 84, so the replacement starts a new line.
INSTANTIATE_TEST_SUITE_P(
    Table, LineChatTyping,
    ::testing::Values(
        LineCase{"Plain", "hello\rthere", {"hello", "there", ""}},
        LineCase{"BackspaceDropsTheLastCharacter", "\babc\b\bd", {"ad"}},
        LineCase{"WordPastColumn78MovesAsAWhole",
                 kSeventyFour + " abcdef",
                 {kSeventyFour, "abcdef", ""}},
        LineCase{"LineWithoutSpacesGoesOn", text("y", 85), {text("y", 78), text("y", 7)}},
        // A wrapped word is shown again; a display code typed in it stays text.
        LineCase{
            "TypedDisplayCodeIsShownAsTyped", kSeventyFour + " @CLS@", {kSeventyFour, "@CLS@", ""}},
        LineCase{"SpaceAtTheEndIsKept", text("z", 78) + " q", {text("z", 78), "q"}},
        LineCase{"ReplacementAnyCase", "ok bRb!", {"ok be right back!"}},
        LineCase{"ReplacementAtTheEndOfAWord", "xbrb", {"xbe right back"}},
        LineCase{"EveryTypedCharacterIsChecked", "omwbrb", {"on my waybe right back"}},
        LineCase{"ReplacementThatWouldNotFitStartsANewLine",
                 text("x", 70) + " brb",
                 {text("x", 70), "be right back"}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(LineChat, BothSidesTypeInTheirColours) {
  ChatRig chat(Line::Uart);
  // The caller can only type over a serial line, so tests with caller input ask for the Uart rig
  // instead of the default one.
  chat.rig.callerSends("hi\r");
  chat.rig.pressKeys("yo");
  chat.lineChat();
  // The key reader takes what the caller sent before the sysop's keys.
  EXPECT_EQ(chat.row(1), "hi");
  EXPECT_EQ(chat.row(2), "yo");
  EXPECT_EQ(chat.attributeAt(1, 1), kCallerAttribute);
  EXPECT_EQ(chat.attributeAt(2, 2), kSysopAttribute);
  std::string sent = chat.rig.received();
  // The colour sequence goes out before each typed character, even when the side has not changed,
  // and the caller's Enter is sent as "\n\r".
  EXPECT_NE(sent.find(std::string(kCallerAnsi) + "h" + kCallerAnsi + "i\n\r" + kSysopAnsi + "y" +
                      kSysopAnsi + "o"),
            std::string::npos)
      << ::testing::PrintToString(sent);
}

TEST(LineChat, CallerCannotEndIt) {
  ChatRig chat(Line::Uart);
  // The literal is split because "b" is a hex digit and would otherwise become part of the escape.
  // The Escape byte from the caller is dropped and the chat goes on to show "ab".
  chat.rig.callerSends(
      "a\x1b"
      "b");
  chat.lineChat();
  EXPECT_EQ(chat.row(1), "ab");
}

TEST(LineChat, F1EndsIt) {
  ChatRig chat;
  chat.endWithF1 = true;
  chat.rig.pressKeys("bye");
  chat.lineChat();
  EXPECT_EQ(chat.row(1), "bye");
}

TEST(LineChat, SysopKeysOfTheChatAct) {
  ChatRig chat;
  chat.rig.pressExtended(keys::kScanAltS);
  chat.rig.pressExtended(keys::kScanF2);  // no second chat
  chat.rig.pressKeys("k");
  chat.lineChat();
  EXPECT_TRUE(chat.rig.kit.drop.statusFlagS());
  EXPECT_EQ(chat.row(1), "k");
  // One opening and one closing file show that F2 did not start a chat inside the chat.
  EXPECT_EQ(chat.rig.services.calls,
            (std::vector<std::string>{"showFile C:\\VELORA\\TEXT\\CHATSTAR",
                                      "showFile C:\\VELORA\\TEXT\\CHATEND"}));
}

TEST(LineChat, StyleTwoOpensWithItsOwnFile) {
  ChatRig chat;
  chat.lineChat(2);
  EXPECT_EQ(chat.rig.services.calls.front(), "showFile C:\\VELORA\\TEXT\\CHATSTA1");
}

// Split chat.

TEST(SplitChat, NamesTheSidesUnderTheirWindows) {
  ChatRig chat;
  chat.rig.kit.nodeConfig.setStr(nc::kSysopName, nc::kSysopNameCapacity, "The Sysop Of This Board");
  chat.splitChat();
  // The name begins in column 60, after 59 blanks, and only the first 12 characters of this longer
  // sysop name appear.
  EXPECT_EQ(chat.row(11), text(" ", 59) + "The Sysop Of");
  EXPECT_EQ(chat.row(22), text(" ", 59) + "Bob Caller");
  EXPECT_EQ(chat.rig.services.calls,
            (std::vector<std::string>{"showFile C:\\VELORA\\TEXT\\SPLIT"}));
}

// The caller's name is what the caller chose: shown as typed, never obeyed.
TEST(SplitChat, CallersNameIsShownAsText) {
  for (const std::string name : {"@HANGUP@", "@CLS@JOE", "@X0C@PAUSE@x", "@USERNAME@"}) {
    ChatRig chat;
    chat.rig.kit.drop.setStr(records::drop_record::kUserName, records::drop_record::kNameCapacity,
                             name);
    chat.rig.kit.nodeConfig.setStr(nc::kSysopName, nc::kSysopNameCapacity, "Sam Sysop");
    // Each name holds display codes. If one were obeyed, the text in row 22 would differ, the
    // sysop's name in row 11 could be gone, or the colour could change.
    chat.splitChat();
    EXPECT_EQ(chat.row(22), text(" ", 59) + name) << name;
    EXPECT_EQ(chat.row(11), text(" ", 59) + "Sam Sysop") << name;  // nothing cleared
    EXPECT_EQ(chat.attributeAt(22, 60), chat.attributeAt(22, 61)) << name;
  }
}

TEST(SplitChat, EachSideWritesInItsWindow) {
  ChatRig chat(Line::Uart);
  chat.rig.callerSends("hi\rthere");
  chat.rig.pressKeys("ab\rcd");
  chat.splitChat();
  // Text starts in column 2 of each window: the sysop's from row 2 and the caller's from row 12.
  // Both sides keep their own position, so the caller's lines do not move the sysop's.
  EXPECT_EQ(chat.row(2), " ab");
  EXPECT_EQ(chat.row(3), " cd");
  EXPECT_EQ(chat.row(12), " hi");
  EXPECT_EQ(chat.row(13), " there");
  EXPECT_EQ(chat.attributeAt(2, 2), kSysopAttribute);
  EXPECT_EQ(chat.attributeAt(12, 2), kCallerAttribute);
  // The chat's end clears the caller's screen.
  EXPECT_NE(chat.rig.received().rfind("\x1b[2J"), std::string::npos);
}

TEST(SplitChat, WordPastColumn78MovesToTheNextRow) {
  ChatRig chat;
  // 70 characters and a space leave 7 columns up to 78, too few for the ten letters, so the whole
  // word moves to row 3.
  chat.rig.pressKeys(text("x", 70) + " abcdefghij");
  chat.splitChat();
  EXPECT_EQ(chat.row(2), " " + text("x", 70));
  EXPECT_EQ(chat.row(3), " abcdefghij");
}

TEST(SplitChat, CallersBackspaceLeavesTheRightWordToWrap) {
  ChatRig chat(Line::Uart);
  // The backspace must also take the "z" out of the word kept for wrapping. Otherwise the moved
  // word would bring it back on row 13.
  chat.rig.callerSends(text("x", 70) + " abcz\bdefghij");
  chat.splitChat();
  EXPECT_EQ(chat.row(12), " " + text("x", 70));
  EXPECT_EQ(chat.row(13), " abcdefghij");
}

TEST(SplitChat, FullWindowStartsAgainWithItsLastTwoLines) {
  ChatRig chat;
  std::string keys;
  // The sysop's window has nine rows, 2 to 10, and nine lines fill it. The last Enter needs a
  // tenth row, so the window starts again with l8 and l9 on top, and l10 follows in row 4.
  for (int n = 1; n <= 9; ++n) keys += "l" + std::to_string(n) + "\r";
  chat.rig.pressKeys(keys + "l10");
  chat.splitChat();
  EXPECT_EQ(chat.row(2), " l8");
  EXPECT_EQ(chat.row(3), " l9");
  EXPECT_EQ(chat.row(4), " l10");
  for (int r = 5; r <= 10; ++r) EXPECT_EQ(chat.row(r), "") << "row " << r;
}

TEST(SplitChat, OnlyItsOwnSysopKeysAct) {
  ChatRig chat;
  // Pressed first, so the effects of the keys after it prove that the chat was still running.
  chat.rig.pressExtended(keys::kScanAltH);  // no hang-up inside the split chat
  chat.rig.pressExtended(keys::kScanAltR);
  chat.rig.pressExtended(keys::kScanAltV);
  chat.rig.pressExtended(keys::kScanAltQ);
  chat.splitChat();
  EXPECT_TRUE(chat.rig.kit.drop.captureOn());
  EXPECT_TRUE(chat.rig.tree.exists("VELORA/CAP/VLRCAP.1"));
  const std::string split = "showFile C:\\VELORA\\TEXT\\SPLIT";
  // The first SPLIT opens the chat. The file is shown again later, the last time right after the
  // local file view, so the chat returns to its windows.
  EXPECT_EQ(chat.rig.services.calls,
            (std::vector<std::string>{split, split, "localFileView", split}));
}

TEST(SplitChat, F1EndsIt) {
  ChatRig chat;
  chat.endWithF1 = true;
  chat.rig.pressKeys("x");
  chat.splitChat();
  EXPECT_EQ(chat.row(2), " x");
}

// What every chat records.

struct RecordCase {
  const char* name;
  // Holds the call that runs one kind of chat, so the same record tests cover both. The two kinds
  // differ in their log texts and in whether they mark the sysop as having chatted.
  std::function<void(ChatRig&)> run;
  const char* started;
  const char* ended;
  bool marksSysopChatted;
};

class ChatRecords : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ChatRecords, LogNodeStatusPauseAndStatistics) {
  const RecordCase& c = GetParam();
  ChatRig chat(Line::Uart);
  records::DropRecord& drop = chat.rig.kit.drop;
  // The flag and the totals start with values the chat has to change, so a chat that records
  // nothing cannot pass.
  drop.setUserWantsSysop(true);
  drop.setChatSecondsTotal(100);
  drop.setLongestChatSeconds(60);
  chat.afterMs = kChatMs;
  c.run(chat);

  EXPECT_EQ(chat.rig.tree.readFile("VELORA/CAP/LOG1.TXT"),
            std::string("12:00:00  ") + c.started + "\r\n12:02:30  " + c.ended + "\r\n");
  std::string status = chat.rig.tree.readFile("VELORA/NODE/NODE.1");
  // Stops the test if the record has the wrong size, before the next line indexes into it.
  ASSERT_EQ(status.size(), records::node_status::kSize);
  EXPECT_EQ(static_cast<uint8_t>(status[records::node_status::kNodeStatus]), 17);
  EXPECT_FALSE(drop.userWantsSysop());
  EXPECT_TRUE(chat.rig.kit.online().pauseOn);
  EXPECT_EQ(drop.sysopHasChatted(), c.marksSysopChatted);
  // The chat lasts 150 seconds but counts as 120, so the total grows from 100 to 220 and the
  // longest chat from 60 to 120.
  EXPECT_EQ(drop.chatSecondsTotal(), 100 + 120);
  EXPECT_EQ(drop.longestChatSeconds(), 120);
}

TEST_P(ChatRecords, ShorterChatKeepsTheLongest) {
  ChatRig chat(Line::Uart);
  chat.rig.kit.drop.setLongestChatSeconds(500);
  chat.afterMs = kChatMs;
  GetParam().run(chat);
  // 120 seconds do not beat 500, so the longest chat stays, while the total still grows from zero.
  EXPECT_EQ(chat.rig.kit.drop.longestChatSeconds(), 500);
  EXPECT_EQ(chat.rig.kit.drop.chatSecondsTotal(), 120);
}

TEST_P(ChatRecords, PagePauseIsOffWhileTheChatRuns) {
  ChatRig chat;
  GetParam().run(chat);
  // Comes from the snapshot taken inside the chat; the line after it reads the live setting once
  // the chat is over.
  EXPECT_FALSE(chat.pauseOnDuring);
  EXPECT_TRUE(chat.rig.kit.online().pauseOn);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChatRecords,
    ::testing::Values(RecordCase{"Line", [](ChatRig& c) { c.lineChat(); },
                                 "Sysop started linechat.", "Sysop ended linechat.", true},
                      RecordCase{"Split", [](ChatRig& c) { c.splitChat(); },
                                 "Sysop started splitchat.", "Sysop ended splitchat.", false}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// The default rig has no serial line. The missing log must not stop the chat, so the typed
// character still has to appear.
TEST(ChatLog, LocalModeWritesNoneAndTheChatGoesOn) {
  ChatRig chat;
  chat.rig.pressKeys("x");
  chat.lineChat();
  EXPECT_FALSE(chat.rig.tree.exists("VELORA/CAP/LOG1.TXT"));
  EXPECT_EQ(chat.row(1), "x");
}

struct LanguageCase {
  uint8_t language;
  uint8_t kept;
};

class ChatLanguage : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(ChatLanguage, OutsideOneToFiveReadsAsOne) {
  ChatRig chat;
  // The sixth directory is set up too, so a language number 6 used unchecked would show as C:\L6
  // in the call below.
  for (size_t n = 1; n <= 6; ++n) {
    chat.rig.kit.nodeConfig.setStr(nc::languageDirectoryOffset(n), nc::kDirectoryCapacity,
                                   "C:\\L" + std::to_string(n));
  }
  chat.rig.kit.drop.setU8(dr::kLanguageNumber, GetParam().language);
  chat.lineChat();
  // The corrected number is also written back to the drop record, not just used to choose the
  // directory.
  EXPECT_EQ(chat.rig.kit.drop.languageNumber(), GetParam().kept);
  EXPECT_EQ(chat.rig.services.calls.front(),
            "showFile C:\\L" + std::to_string(GetParam().kept) + "\\CHATSTAR");
}

// 0 and 6 lie just outside the range and 1 and 5 are its ends, while 200 stands for a value far
// outside.
INSTANTIATE_TEST_SUITE_P(Table, ChatLanguage,
                         ::testing::Values(LanguageCase{0, 1}, LanguageCase{1, 1},
                                           LanguageCase{5, 5}, LanguageCase{6, 1},
                                           LanguageCase{200, 1}));

}  // namespace
}  // namespace lx::velora
