// The scan loop: reading the list backwards, gathering entries, paging in
// each scan mode, nonstop, jumps and the end of the list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/fixtures/lister_fixture.h"
#include "core/list_records.h"
#include "core/scan_loop.h"
#include "platform/dos/read_back.h"

namespace lx {
namespace {

using test::FakeDoorIo;
using test::fileLine;
using test::kBarFirstPart;
using test::kBarPositionPart;
using test::ListerFixture;
using test::visible;

constexpr const char* kToday = "05-15-24";

std::string name(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "F%03d.ZIP", i);
  return text;
}

// Entry i's first line, padded so that with its CR LF it takes 100 bytes.
std::string line100(int i) {
  std::string line = fileLine(name(i), kToday, "Description of " + name(i));
  line.resize(98, '.');
  return line;
}

std::string continuation(const std::string& text) {
  return std::string(33, ' ') + text;
}

class ScanTest : public ListerFixture {
 protected:
  // Waits until the file's times must move with its next change (what lets
  // a read-back window serve the list).
  void waitUntilSettled(const std::string& relative) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    struct stat st {};
    const std::string host = (root() / relative).string();
    while (::stat(host.c_str(), &st) == 0 &&
           !pc::dos::stampIsSettled(pc::dos::stampOf(st), pc::dos::hostRealNowNs())) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the list's times never settled";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  ScanTest() {
    makeLister();
    setLinesPerPage(255);
  }

  // Lists the content with the given keys for the prompts.
  void scan(const std::string& content, const std::string& keys = "Q") {
    writeFile("BBS/CONF1/DIR1.TXT", content);
    openList("BBS/CONF1/DIR1.TXT");
    io_.queueKeys(keys);
    runScan(lister());
  }

  // What the caller saw: file lines by name, other lines by their trimmed
  // text; headers left out.
  std::vector<std::string> content() const {
    std::vector<std::string> out;
    for (const std::string& line : shownLines()) {
      if (isHeaderEnd(line)) continue;
      if (line.size() > 16 && line[13] == '#') {
        out.push_back(line.substr(0, line.find(' ')));
        continue;
      }
      const size_t first = line.find_first_not_of(' ');
      out.push_back(first == std::string::npos
                        ? ""
                        : line.substr(first, line.find_last_not_of(' ') - first + 1));
    }
    return out;
  }

  // The order of bars (P), headers (H), file lines (F) and other lines (L).
  std::string events() const {
    std::string out;
    for (const auto& call : io_.calls()) {
      const std::string text = visible(call.text);
      if (call.op == FakeDoorIo::Op::WriteText && text.starts_with(kBarFirstPart)) out += 'P';
      if (call.op != FakeDoorIo::Op::WriteLine) continue;
      if (isHeaderEnd(text)) {
        out += 'H';
      } else {
        out += text.size() > 16 && text[13] == '#' ? 'F' : 'L';
      }
    }
    return out;
  }
};

using Lines = std::vector<std::string>;

// One text for a list of lines, so a failure shows all of them.
std::string joined(const Lines& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "|";
  return out;
}

TEST_F(ScanTest, ReadingCases) {
  const std::string a = fileLine("A.ZIP", kToday), b = fileLine("B.ZIP", kToday),
                    c = fileLine("C.ZIP", kToday);
  struct Case {
    const char* what;
    std::string list;
    Lines shown;
  } cases[] = {
      {"three entries reversed", listOf({a, b, c}), {"C.ZIP", "B.ZIP", "A.ZIP"}},
      {"no final line end", a + "\r\n" + b, {"B.ZIP", "A.ZIP"}},
      {"an empty last line", listOf({a, b, ""}), {"B.ZIP", "", "A.ZIP"}},
      {"LF alone ends a line", a + "\n" + b + "\n", {"B.ZIP", "A.ZIP"}},
      {"trailing NULs", listOf({a, b}) + std::string(20, '\0'), {"B.ZIP", "A.ZIP"}},
      {"a NUL drops the rest of its line",
       a + "\r\n" + b + std::string(1, '\0') + "TAIL\r\n",
       {"B.ZIP", "A.ZIP"}},
      {"continuation lines in file order",
       listOf({a, b, continuation("one"), continuation("two")}),
       {"B.ZIP", "one", "two", "A.ZIP"}},
      {"empty list", "", {""}},
      // A CR left in would show as a space.
      {"CRs inside a line are left out",
       listOf({a, b, continuation("o\rn\r\re")}),
       {"B.ZIP", "one", "A.ZIP"}},
      {"more than one CR before the LF", a + "\r\r\n" + b + "\r\n", {"B.ZIP", "A.ZIP"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    io_.clearCalls();
    makeLister();
    setLinesPerPage(255);
    scan(k.list);
    Lines shown = content();
    EXPECT_EQ(shown, k.shown);
    EXPECT_EQ(barsWritten(), 1u);  // only the end-of-list prompt
  }
}

TEST_F(ScanTest, NulInsideALineKeepsItsStart) {
  scan(listOf({fileLine("A.ZIP", kToday)}) + fileLine("B.ZIP", kToday, "kept") + '\0' + "lost\r\n");
  const Lines lines = shownLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[1].find("kept"), std::string::npos);
  EXPECT_EQ(lines[1].find("lost"), std::string::npos);
}

// Entries of a first line and two continuation lines across many records:
// each is shown whole, newest first, its lines in file order.
TEST_F(ScanTest, EntriesAcrossRecordBoundaries) {
  Lines file, expected;
  for (int i = 1; i <= 60; ++i) {
    file.push_back(fileLine(name(i), kToday));
    file.push_back(continuation("first of " + std::to_string(i)));
    file.push_back(continuation("second of " + std::to_string(i)));
  }
  for (int i = 60; i >= 1; --i) {
    expected.push_back(name(i));
    if (i == 1) break;  // the oldest entry's lines follow below
    expected.push_back("first of " + std::to_string(i));
    expected.push_back("second of " + std::to_string(i));
  }
  // At the end of the list the lines left are shown as they were read: the
  // oldest first line, then its continuation lines.
  expected.push_back("first of 1");
  expected.push_back("second of 1");
  const std::string list = listOf(file);
  ASSERT_GT(list.size(), 4000u);
  scan(list);
  EXPECT_EQ(joined(content()), joined(expected));
}

TEST_F(ScanTest, LineEndsAtRecordBoundaries) {
  // Line 1 fills the first record exactly, its LF the record's last byte;
  // then the same with the CR as the last byte and the LF in the next record.
  const std::string first = fileLine("A.ZIP", kToday);
  for (size_t crAt : {998u, 999u}) {
    SCOPED_TRACE(crAt);
    std::string line1 = fileLine("B.ZIP", kToday, "filler");
    line1.resize(crAt - first.size() - 2, 'x');
    const std::string list = listOf({first, line1, fileLine("C.ZIP", kToday)});
    ASSERT_EQ(list[crAt], '\r');
    io_.clearCalls();
    makeLister();
    setLinesPerPage(255);
    scan(list);
    EXPECT_EQ(content(), (Lines{"C.ZIP", "B.ZIP", "A.ZIP"}));
  }
}

TEST_F(ScanTest, LengthAMultipleOfTheRecordSize) {
  Lines file;
  for (int i = 1; i <= 20; ++i) file.push_back(line100(i));
  const std::string list = listOf(file);
  ASSERT_EQ(list.size(), 2000u);
  scan(list);
  Lines expected;
  for (int i = 20; i >= 1; --i) expected.push_back(name(i));
  EXPECT_EQ(joined(content()), joined(expected));
}

TEST_F(ScanTest, MoreThanFiftyContinuationLines) {
  Lines file = {fileLine("E.ZIP", kToday), fileLine("F.ZIP", kToday)};
  for (int i = 1; i <= 55; ++i) file.push_back(continuation("c" + std::to_string(i)));
  scan(listOf(file));
  Lines expected;
  for (int i = 6; i <= 55; ++i) expected.push_back("c" + std::to_string(i));  // the first 50 read
  expected.push_back("F.ZIP");
  for (int i = 1; i <= 5; ++i) expected.push_back("c" + std::to_string(i));
  expected.push_back("E.ZIP");
  EXPECT_EQ(joined(content()), joined(expected));
}

TEST(PercentRead, RoundsHalvesToEven) {
  for (int32_t read = 0; read <= 10; ++read) {
    const int32_t expected[] = {0, 9, 18, 27, 36, 45, 55, 64, 73, 82, 91};
    EXPECT_EQ(percentOf(read, 10), expected[read]) << read;
  }
  EXPECT_EQ(percentOf(1, 7), 12);  // 12.5
  EXPECT_EQ(percentOf(3, 7), 38);  // 37.5
  EXPECT_EQ(percentOf(0, 0), 0);
}

TEST_F(ScanTest, PercentShownAsRecordsAreRead) {
  Lines file;
  for (int i = 1; i <= 105; ++i) file.push_back(line100(i));  // 10 whole records and a part
  setLinesPerPage(24);
  lister().state.scanMode = ScanMode::Line;  // a prompt after every line
  scan(listOf(file), std::string(500, 'Y'));
  std::vector<std::string> seen;
  for (const auto& call : io_.calls()) {
    const std::string text = visible(call.text);
    if (call.op == FakeDoorIo::Op::WriteText && text.starts_with(kBarPositionPart)) {
      const std::string percent = text.substr(kBarPositionPart.size(), 3);
      if (seen.empty() || seen.back() != percent) seen.push_back(percent);
    }
  }
  EXPECT_EQ(seen,
            (Lines{" 0%", " 9%", "18%", "27%", "36%", "45%", "55%", "64%", "73%", "82%", "91%"}));
}

// A list that changes while the caller sits at a prompt is read as it is
// then: its new length places the next record, its new bytes are shown.
// The list is settled first, so that a kept read-back window would be
// there to mislead.
TEST_F(ScanTest, AListChangedDuringTheVisitIsReadAsItIsThen) {
  constexpr int kLines = 50;  // five whole records of ten lines
  const std::string path = "BBS/CONF1/DIR1.TXT";
  Lines file;
  for (int i = 0; i < kLines; ++i) file.push_back(line100(i));
  const std::string list = listOf(file);
  auto renamed = [&](int first, int count) {
    std::string bytes = list;
    for (int i = first; i < first + count; ++i) bytes[static_cast<size_t>(i) * 100] = 'G';
    return bytes;
  };
  // Names lead..last, from the newest down, as the list shows them.
  auto down = [](char lead, int from, int to) {
    Lines out;
    for (int i = from; i >= to; --i) out.push_back(lead + name(i).substr(1));
    return out;
  };
  auto then = [](Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The first prompt comes after F030, with record 3 (lines 30 to 39) read.
  struct Case {
    const char* what;
    std::string changed;  // the list from the first prompt on
    Lines shown;
  } cases[] = {
      {"unchanged", list, down('F', 49, 0)},
      // The record that was being read is the next one again.
      {"grown by a record", list + std::string(1000, ' '),
       then(down('F', 49, 30), down('F', 39, 0))},
      // No record is left to read: the lines gathered end the list.
      {"shrunk to two records", list.substr(0, 2000), down('F', 49, 31)},
      {"rewritten in place", renamed(0, kLines), then(down('F', 49, 30), down('G', 29, 0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    io_.clearCalls();
    makeLister();
    setLinesPerPage(24);
    writeFile(path, list);
    waitUntilSettled(path);
    openList(path);
    bool changed = false;
    io_.beforePoll = [&](size_t) {
      if (!changed) writeFile(path, c.changed);
      changed = true;
    };
    io_.queueKeys(std::string(20, 'Y'));  // page on to the end
    runScan(lister());
    io_.beforePoll = nullptr;
    EXPECT_EQ(joined(shownFileNames()), joined(c.shown));
  }
}

// ---- paging ----

TEST_F(ScanTest, LineByLinePromptsBeforeEachEntryAndAfterEachLine) {
  lister().state.scanMode = ScanMode::Line;
  setLinesPerPage(24);
  scan(listOf({fileLine("A.ZIP", kToday), fileLine("B.ZIP", kToday), continuation("more"),
               fileLine("C.ZIP", kToday)}),
       "YYYYYYYYY");
  // C: prompt, header, line, prompt; B: prompt, line, prompt, line, prompt;
  // A at the end of the list: line, prompt; then the end-of-list prompt.
  EXPECT_EQ(events(), "PHFPPFPLPFPP");
}

TEST_F(ScanTest, QuitStopsReadingShowingAndPrompting) {
  lister().state.scanMode = ScanMode::Line;
  scan(listOf({fileLine("A.ZIP", kToday), fileLine("B.ZIP", kToday), fileLine("C.ZIP", kToday)}),
       "q");
  EXPECT_EQ(events(), "P");
  EXPECT_TRUE(lister().state.quitRequested);
}

TEST_F(ScanTest, ScreenModePagesOfTheScreenLength) {
  Lines file;
  for (int i = 1; i <= 60; ++i) file.push_back(fileLine(name(i), kToday));
  setLinesPerPage(24);
  scan(listOf(file), "YYYYQ");
  std::vector<size_t> pages;
  size_t files = 0;
  for (char e : events()) {
    if (e == 'F') ++files;
    if (e == 'P') {
      pages.push_back(files);
      files = 0;
    }
  }
  // The banner's 3 rows and a header, then 19 files; 22 a page after that;
  // the last 19 before the end-of-list prompt.
  EXPECT_EQ(pages, (std::vector<size_t>{19, 22, 19}));
}

TEST_F(ScanTest, FileIdModeKeepsEntriesWhole) {
  Lines file = {fileLine("V.ZIP", kToday), fileLine("Z.ZIP", kToday)};
  for (int i = 1; i <= 29; ++i) file.push_back(continuation("z" + std::to_string(i)));
  file.push_back(fileLine("Y.ZIP", kToday));
  for (int i = 1; i <= 3; ++i) file.push_back(continuation("y" + std::to_string(i)));
  file.push_back(fileLine("X.ZIP", kToday));
  for (int i = 1; i <= 16; ++i) file.push_back(continuation("x" + std::to_string(i)));
  lister().state.scanMode = ScanMode::FileId;
  setLinesPerPage(24);
  scan(listOf(file), "YYYYY");
  // X (17 lines) fits below the banner and a header; Y (4 lines) would end
  // below row 24 and waits for the prompt; Z (30 lines) shows 23 lines.
  const std::string e = events();
  EXPECT_EQ(e.substr(0, 19), "HF" + std::string(16, 'L') + "P");
  EXPECT_EQ(e.substr(19, 5), "FLLLP");
  EXPECT_EQ(e.substr(24, 23), "F" + std::string(22, 'L'));
  EXPECT_EQ(e.substr(47), "FPP");  // V at the end of the list, then its prompt
}

TEST_F(ScanTest, NonstopUntilAKeyThatIsNoCommand) {
  Lines file;
  for (int i = 1; i <= 40; ++i) file.push_back(fileLine(name(i), kToday));
  setLinesPerPage(24);
  writeFile("BBS/CONF1/DIR1.TXT", listOf(file));
  openList("BBS/CONF1/DIR1.TXT");
  io_.queueKeys("S");
  io_.queueNoKeys(10);  // five entries, each polled before and after its line
  io_.queueKeys("X");   // ends nonstop; not taken as the colour toggle
  io_.queueKeys("Q");
  runScan(lister());
  const Lines names = content();
  ASSERT_EQ(names.size(), 24u);  // 19 on the first page and 5 nonstop
  EXPECT_EQ(names.back(), name(17));
  EXPECT_TRUE(lister().state.colourOn);
  EXPECT_FALSE(lister().state.nonstop);
  EXPECT_EQ(barsWritten(), 2u);  // the entry that met the key waits for the prompt
  EXPECT_TRUE(lister().state.quitRequested);
}

TEST_F(ScanTest, LongNonstopRunStillEndsInAPrompt) {
  Lines file;
  for (int i = 1; i <= 20; ++i) file.push_back(fileLine(name(i), kToday));
  setLinesPerPage(24);
  lister().state.nonstop = true;
  lister().state.rowCount = 32760;  // deep into a nonstop run: the count must not wrap
  writeFile("BBS/CONF1/DIR1.TXT", listOf(file));
  openList("BBS/CONF1/DIR1.TXT");
  io_.queueNoKeys(20);  // ten entries
  io_.queueKeys("KQ");  // a key ends nonstop; the next entry waits for the prompt
  runScan(lister());
  EXPECT_EQ(lister().state.rowCount, 1);
  EXPECT_EQ(shownFileNames().size(), 10u);
  EXPECT_EQ(barsWritten(), 1u);
}

TEST(RowCount, StopsAtItsTop) {
  int16_t rows = 32766;
  countRows(rows);
  countRows(rows);
  countRows(rows, 5);
  EXPECT_EQ(rows, 32767);
}

// ---- jumps ----

class JumpTest : public ScanTest {
 protected:
  // 105 entries of 100 bytes: 10 whole records and a partial one.
  JumpTest() {
    for (int i = 0; i <= 104; ++i) file_.push_back(line100(i));
    setLinesPerPage(24);
  }
  Lines namesFrom(int newest, int oldest) const {
    Lines out;
    for (int i = newest; i >= oldest; --i) out.push_back(name(i));
    return out;
  }
  Lines file_;
};

TEST_F(JumpTest, OlderSkipsARecordAndResyncs) {
  scan(listOf(file_), "+Q");
  Lines expected = namesFrom(104, 86);  // the first page
  Lines older = namesFrom(68, 50);      // record 7 skipped, line 69 dropped; a fresh page
  expected.insert(expected.end(), older.begin(), older.end());
  EXPECT_EQ(joined(shownFileNames()), joined(expected));
  EXPECT_EQ(io_.calls()[io_.calls().size() - 1].op, FakeDoorIo::Op::CursorLeft);
  EXPECT_NE(io_.log().find("T(@CLS@)"), std::string::npos);
}

TEST_F(JumpTest, NewerFromTheStartShowsTheNewestAgain) {
  scan(listOf(file_), "-Q");
  Lines expected = namesFrom(104, 86);
  Lines again = namesFrom(104, 86);
  expected.insert(expected.end(), again.begin(), again.end());
  EXPECT_EQ(joined(shownFileNames()), joined(expected));
  EXPECT_EQ(lister().state.recordsRead, 3);
}

// ---- the end of the list ----

class EndOfListTest : public ScanTest {
 protected:
  std::string list() const {
    return listOf(
        {fileLine("A.ZIP", kToday), fileLine("B.ZIP", kToday), fileLine("C.ZIP", kToday)});
  }
};

TEST_F(EndOfListTest, CommandsThatLeaveRescanEndTheListing) {
  for (const char* keys : {"Y", "N", "Q", "q", "+", "S", "X", "?ab", "Z", "\x1B"}) {
    SCOPED_TRACE(keys);
    io_.clearCalls();
    makeLister();
    setLinesPerPage(255);
    scan(list(), keys);
    EXPECT_EQ(shownFileNames().size(), 3u);
    EXPECT_EQ(barsWritten(), 1u);
    EXPECT_EQ(io_.keysLeft(), 0u);
    EXPECT_FALSE(lister().state.rescanRequested);
  }
}

TEST_F(EndOfListTest, ModeShowsTheOldestEntryAgain) {
  scan(list(), "MYQ");
  EXPECT_EQ(shownFileNames(), (Lines{"C.ZIP", "B.ZIP", "A.ZIP", "A.ZIP"}));
  EXPECT_EQ(barsWritten(), 3u);  // the bar, rewritten after "M", and the next end of list
  EXPECT_EQ(lister().state.scanMode, ScanMode::FileId);
}

TEST_F(EndOfListTest, JumpAmongTheLastLinesReadsOnAtOnce) {
  lister().state.scanMode = ScanMode::Line;
  scan(list(), "YYYY-YQ");  // "-" at the prompt after the oldest entry's line
  EXPECT_EQ(joined(shownFileNames()), "C.ZIP|B.ZIP|A.ZIP|C.ZIP|");
  EXPECT_EQ(barsWritten(), 7u);
}

TEST_F(EndOfListTest, CursorRightListsTheNextConferenceWhole) {
  Lines second;
  for (int i = 1; i <= 30; ++i) second.push_back(line100(i));  // three records
  writeFile("BBS/CONF2/DIR2.TXT", listOf(second));
  io_.queueArrow(ArrowKey::Right, 255);
  scan(list(), "Q");
  Lines expected = {"C.ZIP", "B.ZIP", "A.ZIP"};
  for (int i = 30; i >= 1; --i) expected.push_back(name(i));
  EXPECT_EQ(joined(shownFileNames()), joined(expected));
  EXPECT_EQ(io_.drop.currentConference(), 2);
  EXPECT_EQ(lister().state.currentArea, 2);
}

}  // namespace
}  // namespace lx
