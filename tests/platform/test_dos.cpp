/*
 * Exercises the DOS layer against a real temporary directory tree, from path lookup and file
 * handles to program end, error reports and set-up from environment strings. The fixture builds
 * the tree, makes a machine current and maps its drives; the calls under test then find their
 * state through that current machine. Results are checked twice where it matters, by the DOS
 * number returned and by the bytes left on the host. Program end becomes testable because the exit
 * handler throws, and endCode turns that exception back into an exit code. The report and set-up
 * fixtures extend the same base, so a tree and machine are made afresh for each of their tests.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_setup.h"
#include "platform/dos/sysop_report.h"
#include "platform/machine.h"
#include "support/temp_drive.h"

namespace lx::pc::dos {
namespace {

namespace fs = std::filesystem;

// A machine with drive C at <tmp>/c and D at <tmp>/d, the current
// directory C:\BBS, and an exit handler that throws.
class DosTest : public ::testing::Test {
 protected:
  // The order matters: the tree has to exist before the drives are mapped onto it, and the machine
  // has to be current before dos() is asked for its state.
  void SetUp() override {
    std::string pattern = test_support::tempPattern("lx_dos");
    // mkdtemp fills in the name in place, so it needs a writable string, and pattern holds the
    // real directory name afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // Canonical, so that root_ holds no symlink and the host paths the tests expect are plain
    // strings below it.
    root_ = fs::canonical(pattern);
    fs::create_directories(root_ / "c" / "BBS" / "Sub");
    fs::create_directories(root_ / "d");
    writeHost("c/BBS/Config.1", "cfg");
    machine_ = std::make_unique<Machine>(std::make_unique<ManualClock>(0));
    setCurrentMachine(machine_.get());
    dos().drives.mapDrive('C', (root_ / "c").string());
    // A lower-case letter maps the same drive as its capital: the path cases below reach this one
    // as D:.
    dos().drives.mapDrive('d', (root_ / "d").string());
    dos().drives.setCurrentDirectory((root_ / "c" / "BBS").string());
    // Throwing takes control out of terminate() and back to the test; endCode catches the
    // exception there.
    setExitHandler([](int code) { throw ProgramEnded{code}; });
  }
  // The current-machine pointer is borrowed from machine_, so it is cleared here and no later test
  // can reach the destroyed machine through it.
  void TearDown() override {
    machine_.reset();
    setCurrentMachine(nullptr);
    fs::permissions(root_, fs::perms::owner_all);
    fs::remove_all(root_);
  }

  // Asked for at each call and not kept, so it follows a change of the current machine.
  DosState& dos() { return dosState(); }
  std::string host(const std::string& relative) const { return (root_ / relative).string(); }
  // Goes past the DOS layer, so no handle or sharing mode is involved. An existing file is
  // replaced, and the temporary stream is destroyed at the end of the statement, which puts the
  // bytes on disk before the next line of the test runs.
  void writeHost(const std::string& relative, const std::string& bytes) const {
    std::ofstream(root_ / relative, std::ios::binary) << bytes;
  }
  // Binary, so CR LF and the 0x1A mark come back as they were written. A missing file reads as no
  // text and so fails a comparison with expected contents.
  std::string readHost(const std::string& relative) const {
    std::ifstream in(root_ / relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Replaces the whole mode and does not just drop the write bits: the owner and group keep read,
  // and others have nothing.
  void makeReadOnly(const std::string& relative) const {
    fs::permissions(root_ / relative, fs::perms::owner_read | fs::perms::group_read);
  }

  fs::path root_;
  // Owns the machine; setCurrentMachine is given a raw pointer to it.
  std::unique_ptr<Machine> machine_;
};

// ---- drive mapping ----

struct ResolveCase {
  // A std::string and not a C string, because some cases carry NUL characters inside the path.
  std::string dosPath;
  int error;
  // Null where resolve is expected to fail; the host path is then not looked at.
  const char* hostRelative;  // below the temp root
};

// Parts that exist take the spelling of the host, and a missing last part keeps the caller's:
// C:\bbs\new.txt gives c/BBS/new.txt. A missing directory on the way is an error. Going up stops
// at the drive's root, so ..\..\..\X from C:\BBS is c/X and does not leave the drive.
TEST_F(DosTest, ResolvesDosPaths) {
  // The cases with NULs state their length, since a bare literal would be cut at the first NUL:
  // C:\BBS is 6 characters and the four NULs make 10.
  const ResolveCase cases[] = {
      {"C:\\BBS\\CONFIG.1", kOk, "c/BBS/Config.1"},
      {"c:/bbs//config.1", kOk, "c/BBS/Config.1"},
      {"C:\\\\BBS\\\\\\CONFIG.1", kOk, "c/BBS/Config.1"},
      {"C:\\BBS\\NEW.TXT", kOk, "c/BBS/NEW.TXT"},
      {"C:\\bbs\\new.txt", kOk, "c/BBS/new.txt"},
      {"C:\\BBS\\", kOk, "c/BBS"},
      {"C:", kOk, "c/BBS"},  // the current directory of drive C
      {"\\BBS\\CONFIG.1", kOk, "c/BBS/Config.1"},
      {"CONFIG.1", kOk, "c/BBS/Config.1"},
      {"sub\\X", kOk, "c/BBS/Sub/X"},
      {"C:SUB\\X", kOk, "c/BBS/Sub/X"},
      {"D:X", kOk, "d/X"},
      {"D:\\X", kOk, "d/X"},
      {"..\\..\\..\\X", kOk, "c/X"},
      {".\\SUB\\..\\CONFIG.1", kOk, "c/BBS/Config.1"},
      {"C:\\NOPE\\X", kErrPathNotFound, nullptr},
      {"C:\\BBS\\CONFIG.1\\X", kErrPathNotFound, nullptr},
      {"E:\\X", kErrPathNotFound, nullptr},
      {"", kErrPathNotFound, nullptr},
      // A NUL anywhere is a bad path, not the name before it.
      {std::string("C:\\BBS\0\0\0\0", 10), kErrPathNotFound, nullptr},
      {std::string("C:\\BBS\\CONFIG.1\0.TXT", 19), kErrPathNotFound, nullptr},
      {std::string("\0", 1), kErrPathNotFound, nullptr},
  };
  for (const ResolveCase& c : cases) {
    std::string hostPath;
    EXPECT_EQ(dos().drives.resolve(c.dosPath, hostPath), c.error) << c.dosPath;
    if (c.hostRelative) {
      EXPECT_EQ(hostPath, host(c.hostRelative)) << c.dosPath;
    }
  }
}

// The path starts with the forward slash of the temp root and is taken from the host's root
// although C is the current drive, whereas \BBS\CONFIG.1 above starts at the root of C. Both kinds
// of separator may be mixed after that.
TEST_F(DosTest, HostPathsStartAtTheHostRootAndAreLookedUpCaseBlind) {
  std::string hostPath;
  ASSERT_EQ(dos().drives.resolve(host("c/bbs\\CONFIG.1"), hostPath), kOk);
  EXPECT_EQ(hostPath, host("c/BBS/Config.1"));
  EXPECT_EQ(dos().drives.resolve(host("nope/X"), hostPath), kErrPathNotFound);
}

// The temp root lies above both c and d, so no drive holds it and there is no current drive whose
// root a leading backslash could mean. /X need not exist, as a last part may be missing.
TEST_F(DosTest, RootedPathOutsideEveryDriveStartsAtTheHostRoot) {
  dos().drives.setCurrentDirectory(root_.string());
  EXPECT_FALSE(dos().drives.currentDrive().has_value());
  std::string hostPath;
  ASSERT_EQ(dos().drives.resolve("\\X", hostPath), kOk);
  EXPECT_EQ(hostPath, "/X");
  ASSERT_EQ(dos().drives.resolve("C:SUB", hostPath), kOk);  // not on C: from C's root
  EXPECT_EQ(hostPath, host("c/SUB"));
}

// C and F both hold c/BBS, and F, mapped further down, wins. The host path is what tells them
// apart: from the root of C, \CONFIG.1 would also resolve without an error, but to a new name in
// c.
TEST_F(DosTest, DeepestDriveHoldingTheCurrentDirectoryIsCurrent) {
  EXPECT_EQ(dos().drives.currentDrive(), 'C');
  dos().drives.mapDrive('F', host("c/BBS"));
  EXPECT_EQ(dos().drives.currentDrive(), 'F');
  std::string hostPath;
  ASSERT_EQ(dos().drives.resolve("\\CONFIG.1", hostPath), kOk);
  EXPECT_EQ(hostPath, host("c/BBS/Config.1"));
}

// Needs a host file system that tells case apart, or the three writes would land in one file.
// C:\aBC matches none of them exactly; in byte order capitals come before small letters, so ABC
// sorts before Abc and abc and is taken.
TEST_F(DosTest, ExactNameWinsOverCaseBlindMatches) {
  writeHost("c/abc", "lower");
  writeHost("c/ABC", "upper");
  writeHost("c/Abc", "mixed");
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\abc", "c/abc"}, {"C:\\ABC", "c/ABC"}, {"C:\\Abc", "c/Abc"}, {"C:\\aBC", "c/ABC"}};
  for (const auto& [dosPath, expected] : cases) {
    std::string hostPath;
    ASSERT_EQ(dos().drives.resolve(dosPath, hostPath), kOk);
    EXPECT_EQ(hostPath, host(expected)) << dosPath;  // else the first in byte order
  }
}

// The file bbs matches the asked name exactly, yet the directory BBS is taken: for a part on the
// way, being a directory outranks the exact spelling.
TEST_F(DosTest, DirectoryOnTheWayMustBeADirectory) {
  writeHost("c/bbs", "a file that shares the directory's name");
  std::string hostPath;
  ASSERT_EQ(dos().drives.resolve("C:\\bbs\\CONFIG.1", hostPath), kOk);
  EXPECT_EQ(hostPath, host("c/BBS/Config.1"));
}

// ---- opening files ----

TEST_F(DosTest, OpenReportsDosErrorNumbers) {
  // The number tells which part of the path failed: a missing last part is "file not found", a
  // missing directory or unmapped drive is "path not found", and a directory in place of a file is
  // "access denied".
  writeHost("c/BBS/RO.DAT", "x");
  makeReadOnly("c/BBS/RO.DAT");
  struct Case {
    const char* path;
    Access access;
    int error;
  };
  const Case cases[] = {
      {"C:\\BBS\\CONFIG.1", Access::ReadWrite, kOk},
      {"C:\\BBS\\MISSING.1", Access::Read, kErrFileNotFound},
      {"C:\\NODIR\\CONFIG.1", Access::Read, kErrPathNotFound},
      {"Z:\\CONFIG.1", Access::Read, kErrPathNotFound},
      {"C:\\BBS\\SUB", Access::Read, kErrAccessDenied},
      {"C:\\BBS\\RO.DAT", Access::Read, kOk},
      {"C:\\BBS\\RO.DAT", Access::Write, kErrAccessDenied},
      {"C:\\BBS\\RO.DAT", Access::ReadWrite, kErrAccessDenied},
  };
  for (const Case& c : cases) {
    File f;
    EXPECT_EQ(f.open(c.path, c.access, Share::DenyNone), c.error) << c.path;
    // A failed open must leave the handle closed, so isOpen agrees with the returned number.
    EXPECT_EQ(f.isOpen(), c.error == kOk) << c.path;
  }
}

TEST_F(DosTest, CreateReportsDosErrorNumbers) {
  writeHost("c/BBS/RO.DAT", "x");
  makeReadOnly("c/BBS/RO.DAT");
  const std::pair<const char*, int> cases[] = {
      {"C:\\BBS\\New.Dat", kOk},
      {"C:\\NODIR\\NEW.DAT", kErrPathNotFound},
      {"C:\\BBS\\SUB", kErrAccessDenied},
      {"C:\\BBS\\RO.DAT", kErrAccessDenied},
  };
  for (const auto& [path, error] : cases) {
    File f;
    EXPECT_EQ(f.create(path), error) << path;
  }
  EXPECT_TRUE(fs::exists(host("c/BBS/New.Dat")));  // new files keep their case
  // Create empties an existing file, so the refusal has to come before the truncation for the old
  // byte to survive.
  EXPECT_EQ(readHost("c/BBS/RO.DAT"), "x");
}

TEST_F(DosTest, CreateTruncatesAndWrites) {
  File f;
  ASSERT_EQ(f.create("CONFIG.1"), kOk);  // case-blind: the existing file
  ASSERT_EQ(f.write("new!", 4), kOk);
  ASSERT_EQ(f.close(), kOk);
  EXPECT_EQ(readHost("c/BBS/Config.1"), "new!");
}

// A handle that is not open answers with the I/O number for that, while one opened the other way
// gives "access denied". Text files differ here and have their own numbers for the wrong
// direction.
TEST_F(DosTest, ClosedAndWrongWayHandlesReportErrors) {
  File f;
  char byte = 0;
  size_t got = 0;
  EXPECT_EQ(f.read(&byte, 1, got), kIoFileNotOpen);
  EXPECT_EQ(f.write(&byte, 1), kIoFileNotOpen);
  EXPECT_EQ(f.seek(0), kIoFileNotOpen);
  EXPECT_EQ(f.close(), kIoFileNotOpen);
  ASSERT_EQ(f.open("CONFIG.1", Access::Read, Share::DenyNone), kOk);
  EXPECT_EQ(f.write(&byte, 1), kErrAccessDenied);
  // Opening a File that is already open is allowed and takes the new access in place of the old.
  ASSERT_EQ(f.open("CONFIG.1", Access::Write, Share::DenyNone), kOk);
  EXPECT_EQ(f.read(&byte, 1, got), kErrAccessDenied);
}

// From offset 7 of 10 bytes, a read of 8 gets 3 and still returns kOk, so callers have to look at
// the count. The position moves by what was read, 7 + 3 = 10. Truncating at offset 4 keeps bytes 0
// to 3.
TEST_F(DosTest, SeekReadAndTruncate) {
  writeHost("c/BBS/DATA", "0123456789");
  File f;
  ASSERT_EQ(f.open("DATA", Access::ReadWrite, Share::DenyNone), kOk);
  uint32_t size = 0;
  ASSERT_EQ(f.size(size), kOk);
  EXPECT_EQ(size, 10u);
  char buf[8] = {};
  size_t got = 0;
  ASSERT_EQ(f.seek(7), kOk);
  ASSERT_EQ(f.read(buf, sizeof buf, got), kOk);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(std::string(buf, got), "789");
  EXPECT_EQ(f.position(), 10u);
  ASSERT_EQ(f.seek(4), kOk);
  ASSERT_EQ(f.truncateHere(), kOk);
  ASSERT_EQ(f.close(), kOk);
  EXPECT_EQ(readHost("c/BBS/DATA"), "0123");
}

// The first handle stays open while the second is tried on the same file; error is the result of
// the second open.
struct ShareCase {
  Access firstAccess;
  Share firstShare;
  Access secondAccess;
  Share secondShare;
  int error;
};

// The check runs both ways: the first handle's denial against the second's access, and the
// second's denial against the access the first holds. So a reader that denies writing is refused
// beside an open writer, though nobody denies reading, and let in beside an open reader.
TEST_F(DosTest, SharingModesBetweenHandles) {
  const ShareCase cases[] = {
      {Access::Read, Share::DenyNone, Access::ReadWrite, Share::DenyNone, kOk},
      {Access::Read, Share::Compatibility, Access::ReadWrite, Share::Compatibility, kOk},
      {Access::Read, Share::DenyAll, Access::Read, Share::DenyNone, kErrSharingViolation},
      {Access::Read, Share::DenyWrite, Access::Read, Share::DenyNone, kOk},
      {Access::Read, Share::DenyWrite, Access::Write, Share::DenyNone, kErrSharingViolation},
      {Access::Write, Share::DenyRead, Access::Write, Share::DenyNone, kOk},
      {Access::Write, Share::DenyRead, Access::Read, Share::DenyNone, kErrSharingViolation},
      // The second handle may not deny what the first already does.
      {Access::Write, Share::DenyNone, Access::Read, Share::DenyWrite, kErrSharingViolation},
      {Access::Read, Share::DenyNone, Access::Write, Share::DenyRead, kErrSharingViolation},
      {Access::Read, Share::DenyNone, Access::Read, Share::DenyWrite, kOk},
  };
  for (const ShareCase& c : cases) {
    // Declared inside the loop, so that their destruction ends the denials before the next case:
    // the fourth case can open the file again after the DenyAll of the third.
    File first, second;
    ASSERT_EQ(first.open("CONFIG.1", c.firstAccess, c.firstShare), kOk);
    EXPECT_EQ(second.open("CONFIG.1", c.secondAccess, c.secondShare), c.error)
        << static_cast<int>(c.firstAccess) << "/" << static_cast<int>(c.firstShare) << " then "
        << static_cast<int>(c.secondAccess) << "/" << static_cast<int>(c.secondShare);
  }
}

TEST_F(DosTest, ClosingEndsTheDenialAndCreateKeepsDeniedContents) {
  File first, second;
  ASSERT_EQ(first.open("CONFIG.1", Access::Read, Share::DenyAll), kOk);
  // The sharing check has to come before create empties the file, or the holder of the denial
  // would lose its contents.
  EXPECT_EQ(second.create("CONFIG.1"), kErrSharingViolation);
  EXPECT_EQ(readHost("c/BBS/Config.1"), "cfg");
  ASSERT_EQ(first.close(), kOk);
  // The object whose create failed is used again, so a failure must not leave it in a state that
  // blocks a later open.
  EXPECT_EQ(second.open("CONFIG.1", Access::ReadWrite, Share::DenyNone), kOk);
}

TEST_F(DosTest, TooManyOpenFiles) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // dup returns the lowest free descriptor, so those below it are in use. If it is 5, the limit
  // set below is 6, which allows descriptors 0 to 5: the first open takes 5 and the second has
  // none left.
  int probe = ::dup(0);
  ASSERT_GE(probe, 0);
  ::close(probe);
  // A failed open sets up the machine's failure note first: made inside the
  // tight limit, the sanitizer's pointer check (which needs a pipe) would fail.
  File missing;
  ASSERT_EQ(missing.open("MISSING.1", Access::Read, Share::DenyNone), kErrFileNotFound);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(probe) + 1;  // room for exactly one more
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  File a, b;
  // The results are kept and checked after the old limit is back, so that the test framework does
  // not have to report a failure while short of descriptors.
  int first = a.open("CONFIG.1", Access::Read, Share::DenyNone);
  int second = b.open("CONFIG.1", Access::Read, Share::DenyNone);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(first, kOk);
  EXPECT_EQ(second, kErrTooManyOpenFiles);
}

// Several host errors share one DOS number, so the mapping cannot be reversed. A full disk or
// quota is the exception to the low DOS error numbers here: it becomes the I/O error 101.
TEST(DosErrors, HostErrorsMapToDosNumbers) {
  const std::pair<int, int> cases[] = {
      {0, kOk},
      {ENOENT, kErrFileNotFound},
      {ENOTDIR, kErrPathNotFound},
      {ENAMETOOLONG, kErrPathNotFound},
      {EMFILE, kErrTooManyOpenFiles},
      {ENFILE, kErrTooManyOpenFiles},
      {EACCES, kErrAccessDenied},
      {EPERM, kErrAccessDenied},
      {EROFS, kErrAccessDenied},
      {EISDIR, kErrAccessDenied},
      {EXDEV, kErrNotSameDevice},
      {ENOSPC, kIoWriteFailed},
      {EDQUOT, kIoWriteFailed},
  };
  for (const auto& [hostErrno, dosError] : cases) {
    EXPECT_EQ(dosErrorFromErrno(hostErrno), dosError) << hostErrno;
  }
}

// ---- records ----

TEST_F(DosTest, RecordReadPastEndIs100) {
  // Ten bytes in records of 4 make 10 / 4 = 2 whole records; the last 2 bytes are not counted.
  // Positions are in records, so seek(5) means byte 20. Seeking past the end succeeds, and the
  // read after it is what fails.
  writeHost("c/BBS/REC", "AAAABBBBCC");
  RecordFile f(4);
  ASSERT_EQ(f.open("REC", Access::Read, Share::DenyNone), kOk);
  uint32_t count = 0;
  ASSERT_EQ(f.recordCount(count), kOk);
  EXPECT_EQ(count, 2u);
  char rec[4];
  ASSERT_EQ(f.read(rec), kOk);
  EXPECT_EQ(std::string(rec, 4), "AAAA");
  ASSERT_EQ(f.read(rec), kOk);
  EXPECT_EQ(std::string(rec, 4), "BBBB");
  EXPECT_EQ(f.read(rec), kIoReadPastEnd);  // a short record
  EXPECT_EQ(f.position(), 2u);             // was not read
  ASSERT_EQ(f.seek(5), kOk);
  EXPECT_EQ(f.read(rec), kIoReadPastEnd);  // beyond the end
}

TEST_F(DosTest, RecordsWriteAtTheirPositions) {
  // Records of 3 bytes: writing at record 0 again changes bytes 0 to 2 and leaves "def" alone. The
  // position then is 1, counted from the last write and not from the end of the file.
  RecordFile f(3);
  ASSERT_EQ(f.create("C:\\BBS\\NODE.1"), kOk);
  ASSERT_EQ(f.write("abc"), kOk);
  ASSERT_EQ(f.write("def"), kOk);
  ASSERT_EQ(f.seek(0), kOk);
  ASSERT_EQ(f.write("xyz"), kOk);
  EXPECT_EQ(f.position(), 1u);
  ASSERT_EQ(f.close(), kOk);
  EXPECT_EQ(readHost("c/BBS/NODE.1"), "xyzdef");
  // The null buffer shows that the check for an open file comes before the buffer is touched.
  EXPECT_EQ(f.read(nullptr), kIoFileNotOpen);
}

// ---- text files ----

std::vector<std::string> readAllLines(TextFile& t) {
  // Asks eof before each read, as a caller would, and then checks that one more read reports the
  // end. It uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
  // value.
  std::vector<std::string> lines;
  std::string line;
  while (!t.eof()) {
    EXPECT_EQ(t.readLine(line), kOk);
    lines.push_back(line);
  }
  EXPECT_EQ(t.readLine(line), kIoReadPastEnd);
  return lines;
}

// CR, LF and CR LF each end one line, so A CR CR LF B holds an empty line between A and B. A line
// end at the end of the file starts no further line. The byte 0x1A ends the text wherever it
// stands, and what follows it is not read.
TEST_F(DosTest, TextLineEnds) {
  using Lines = std::vector<std::string>;
  // Some literals are split after \x1A because a hex escape takes in all the hex digits that
  // follow: joined to the C or A of the next part, it would no longer be the byte 0x1A.
  const std::pair<std::string, Lines> cases[] = {
      {"", {}},
      {"\r\n", {""}},
      {"A\nB\r\nC\rD", {"A", "B", "C", "D"}},
      {"A\r\r\nB", {"A", "", "B"}},
      {"A\n\nB\n", {"A", "", "B"}},
      {"A\r\nB\x1A"
       "C\r\n",
       {"A", "B"}},
      {"\x1A"
       "A\r\n",
       {}},
      {"A\r\n\x1A", {"A"}},
  };
  for (const auto& [content, expected] : cases) {
    writeHost("c/BBS/T.TXT", content);
    TextFile t;
    ASSERT_EQ(t.openRead("T.TXT"), kOk);
    EXPECT_EQ(readAllLines(t), expected) << testing::PrintToString(content);
    EXPECT_EQ(t.close(), kOk);
  }
}

TEST_F(DosTest, LineEndAcrossTheReadBuffer) {
  // Lengths around the 4096-byte read block put the CR LF pair on both sides of it.
  for (size_t length : {4094u, 4095u, 4096u, 8191u}) {
    // With 4095 characters the CR is the last byte of the first block and the LF the first byte of
    // the second, and 8191 does the same one block later. A reader that forgot the CR between
    // blocks would return an extra empty line before "next".
    writeHost("c/BBS/T.TXT", std::string(length, 'x') + "\r\nnext\r\n");
    TextFile t;
    ASSERT_EQ(t.openRead("T.TXT"), kOk);
    EXPECT_EQ(readAllLines(t), (std::vector<std::string>{std::string(length, 'x'), "next"}))
        << length;
  }
}

// The part of a line beyond the limit is read and dropped, so the next call starts at the next
// line and not in the middle of this one. A limit of 0 still uses up a line. The end mark also
// stops the skipping: in the last case, nothing after 0x1A becomes a line.
TEST_F(DosTest, ReadLineKeepsWhatItIsAskedToAndPassesOverTheRest) {
  const std::string longLine = std::string(10000, 'a') + "bc";
  struct Case {
    std::string content;
    size_t keep;
    std::vector<std::string> lines;
  } cases[] = {
      {longLine + "\r\nnext\r\n", 255, {std::string(255, 'a'), "next"}},
      {longLine + "\rnext", 3, {"aaa", "nex"}},
      {std::string(4095, 'x') + "\r\ny", 0, {"", ""}},
      {"short\nline\n", 255, {"short", "line"}},
      {longLine + "\x1A" + "more\r\n", 10, {std::string(10, 'a')}},
  };
  for (const Case& c : cases) {
    writeHost("c/BBS/T.TXT", c.content);
    TextFile t;
    ASSERT_EQ(t.openRead("T.TXT"), kOk);
    std::vector<std::string> lines;
    std::string line;
    while (!t.eof()) {
      // ASSERT and not EXPECT: a read that failed without moving on would leave eof false and the
      // loop endless.
      ASSERT_EQ(t.readLine(line, c.keep), kOk);
      lines.push_back(line);
    }
    EXPECT_EQ(lines, c.lines) << c.keep;
    EXPECT_EQ(t.readLine(line, c.keep), kIoReadPastEnd);
  }
}

TEST_F(DosTest, TextWritesCrLfAndAppends) {
  TextFile t;
  // Appending does not create the file, so a caller that wants a new log has to fall back to
  // create.
  EXPECT_EQ(t.openAppend("LOG1.TXT"), kErrFileNotFound);
  ASSERT_EQ(t.create("LOG1.TXT"), kOk);
  ASSERT_EQ(t.writeLine("one"), kOk);
  ASSERT_EQ(t.write("tw"), kOk);
  ASSERT_EQ(t.writeLine("o"), kOk);
  ASSERT_EQ(t.close(), kOk);
  EXPECT_EQ(readHost("c/BBS/LOG1.TXT"), "one\r\ntwo\r\n");
  ASSERT_EQ(t.openAppend("log1.txt"), kOk);
  ASSERT_EQ(t.writeLine("three"), kOk);
  ASSERT_EQ(t.close(), kOk);
  EXPECT_EQ(readHost("c/BBS/LOG1.TXT"), "one\r\ntwo\r\nthree\r\n");
}

// The mark sits at offset 5, after "old" and CR LF, and the new text starts there. Written behind
// the mark, it would be out of reach of readLine, which stops at 0x1A.
TEST_F(DosTest, AppendWritesOverTheEndMark) {
  writeHost("c/BBS/CAP.TXT", "old\r\n\x1A");
  TextFile t;
  ASSERT_EQ(t.openAppend("CAP.TXT"), kOk);
  ASSERT_EQ(t.writeLine("new"), kOk);
  ASSERT_EQ(t.close(), kOk);
  EXPECT_EQ(readHost("c/BBS/CAP.TXT"), "old\r\nnew\r\n");
}

TEST_F(DosTest, TextFileWrongDirectionAndClosed) {
  TextFile t;
  std::string line;
  EXPECT_EQ(t.readLine(line), kIoFileNotOpen);
  EXPECT_EQ(t.writeLine("x"), kIoFileNotOpen);
  EXPECT_EQ(t.close(), kIoFileNotOpen);
  ASSERT_EQ(t.openRead("CONFIG.1"), kOk);
  EXPECT_EQ(t.writeLine("x"), kIoNotOpenForOutput);
  // Creating on an object still open for reading is allowed and turns it into an output file.
  ASSERT_EQ(t.create("OUT.TXT"), kOk);
  EXPECT_EQ(t.readLine(line), kIoNotOpenForInput);
}

TEST_F(DosTest, TextWriteToAFullDiskIs101) {
  TextFile t;
  // On Linux, /dev/full can be opened but fails writes with ENOSPC. The error therefore shows when
  // the buffer is written out, in flush or close, and not in writeLine, so a caller that ignores
  // those two results loses text without knowing.
  ASSERT_EQ(t.create("/dev/full"), kOk);
  ASSERT_EQ(t.writeLine("lost"), kOk);  // still in the buffer
  EXPECT_EQ(t.flush(), kIoWriteFailed);
  ASSERT_EQ(t.writeLine("lost again"), kOk);
  EXPECT_EQ(t.close(), kIoWriteFailed);
}

TEST_F(DosTest, MovedTextFileKeepsItsOutput) {
  TextFile a;
  ASSERT_EQ(a.create("MOVED.TXT"), kOk);
  ASSERT_EQ(a.write("kept"), kOk);
  // "kept" is still unwritten output here, so the move has to carry the buffer along with the open
  // file.
  TextFile b = std::move(a);
  // The moved-from file is looked at on purpose.
  EXPECT_FALSE(a.isOpen());  // NOLINT(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
  EXPECT_EQ(b.close(), kOk);
  EXPECT_EQ(readHost("c/BBS/MOVED.TXT"), "kept");
}

// ---- directory search, delete, rename ----

TEST_F(DosTest, FileExistsFindsOnlyFiles) {
  // A directory, a missing name, a missing directory on the way and an unmapped drive all count as
  // no file; the caller gets no error number to tell them apart.
  const std::pair<const char*, bool> cases[] = {
      {"C:\\BBS\\CONFIG.1", true}, {"config.1", true},     {"C:\\BBS\\SUB", false},
      {"C:\\BBS\\NONE", false},    {"C:\\NONE\\X", false}, {"Q:\\CONFIG.1", false},
      {"C:\\BBS\\", false},
  };
  for (const auto& [path, exists] : cases) EXPECT_EQ(fileExists(path), exists) << path;
}

// A default FileStamp stands for "no such file", also on an unmapped drive, so two stamps can be
// compared without asking first whether the file exists.
TEST_F(DosTest, FileStampChangesWithTheFileOnly) {
  writeHost("c/BBS/STAMPED", "one");
  const FileStamp first = fileStamp("C:\\BBS\\stamped");
  EXPECT_NE(first, FileStamp{});
  EXPECT_EQ(first.size, 3u);
  EXPECT_EQ(fileStamp("C:\\BBS\\STAMPED"), first);
  // The new text differs in length, 5 bytes against 3, so the stamps differ even if both writes
  // get the same modification time.
  writeHost("c/BBS/STAMPED", "three");
  EXPECT_NE(fileStamp("C:\\BBS\\STAMPED"), first);
  EXPECT_EQ(fileStamp("C:\\BBS\\NONE"), FileStamp{});
  EXPECT_EQ(fileStamp("Q:\\STAMPED"), FileStamp{});
}

TEST_F(DosTest, DeleteFile) {
  writeHost("c/BBS/GONE", "x");
  writeHost("c/BBS/RO", "x");
  makeReadOnly("c/BBS/RO");
  // The order counts: the first case deletes the file that the second must no longer find. For RO,
  // POSIX would allow the unlink, as that depends on the directory's permissions and not the
  // file's, so the layer itself has to refuse read-only files.
  const std::pair<const char*, int> cases[] = {
      {"gone", kOk},
      {"GONE", kErrFileNotFound},
      {"RO", kErrAccessDenied},
      {"SUB", kErrAccessDenied},
      {"C:\\NO\\X", kErrPathNotFound},
  };
  for (const auto& [path, error] : cases) EXPECT_EQ(deleteFile(path), error) << path;
  EXPECT_TRUE(fs::exists(host("c/BBS/RO")));
}

// The target is looked up case-blind, so dump.txt replaces DUMP.TXT and the host spelling stays.
// The first rename uses up NEW.TMP, which is why the same source is missing in the next check.
TEST_F(DosTest, RenameReplacesTheTarget) {
  writeHost("c/BBS/NEW.TMP", "fresh");
  writeHost("c/BBS/DUMP.TXT", "stale");
  EXPECT_EQ(renameFile("NEW.TMP", "dump.txt"), kOk);
  EXPECT_EQ(readHost("c/BBS/DUMP.TXT"), "fresh");
  EXPECT_FALSE(fs::exists(host("c/BBS/NEW.TMP")));
  EXPECT_EQ(renameFile("NEW.TMP", "X"), kErrFileNotFound);
  EXPECT_EQ(renameFile("DUMP.TXT", "C:\\NO\\X"), kErrPathNotFound);
  EXPECT_EQ(renameFile("DUMP.TXT", "SUB"), kErrAccessDenied);
}

// ---- environment and command line ----

TEST_F(DosTest, EnvironmentNamesAreCaseBlind) {
  // An entry with the exact spelling wins, else the first case-blind match: "Path" gives /bin
  // because PATH stands before path. The name ends at the first equals sign, so A has the value
  // b=c.
  dos().environment = {"System=C:\\BBS", "PATH=/bin", "path=lower", "EMPTY=", "A=b=c"};
  const std::pair<const char*, const char*> cases[] = {
      {"SYSTEM", "C:\\BBS"}, {"system", "C:\\BBS"}, {"path", "lower"}, {"PATH", "/bin"},
      {"Path", "/bin"},      {"EMPTY", ""},         {"A", "b=c"},      {"VELORA", ""},
  };
  for (const auto& [name, value] : cases) EXPECT_EQ(getEnv(name), value) << name;
}

TEST_F(DosTest, CommandLineWords) {
  // The program name is word 0 and is not counted, and with no words at all the count is 0 and not
  // -1. An index outside the list is answered and not treated as an error.
  EXPECT_EQ(paramCount(), 0);
  dos().args = {"lx_velora", "7", "QUICK"};
  EXPECT_EQ(paramCount(), 2);
  EXPECT_EQ(paramStr(0), "lx_velora");
  EXPECT_EQ(paramStr(1), "7");
  EXPECT_EQ(paramStr(2), "QUICK");
  EXPECT_EQ(paramStr(3), "");
  EXPECT_EQ(paramStr(-1), "");
}

// ---- program end ----

int endCode(const std::function<void()>& f) {
  // Catches ProgramEnded alone; any other exception passes through and fails the test. If f
  // returns, that is a failure too, and the -1 merely completes the function.
  try {
    f();
  } catch (const ProgramEnded& e) {
    return e.exitCode;
  }
  ADD_FAILURE() << "the program did not end";
  return -1;
}

TEST_F(DosTest, ExitProcsRunLastAddedFirst) {
  std::vector<int> order;
  for (int i = 1; i <= 3; ++i) addExitProc([&order, i] { order.push_back(i); });
  EXPECT_EQ(endCode([] { terminate(7); }), 7);
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
  // The chain is used up by the end, so a second terminate in the same process would not run these
  // again.
  EXPECT_TRUE(dos().exitProcs.empty());
}

TEST_F(DosTest, ExitProcThatEndsTheProgramGoesOnWithTheChainAndTheFirstCode) {
  std::vector<int> order;
  addExitProc([&order] { order.push_back(1); });
  // This proc runs first and ends the program from inside the end. It must already be off the
  // chain by then, or it would run twice. The proc added before it still runs, and the code stays
  // 0, not 9.
  addExitProc([&order] {
    order.push_back(2);
    terminate(9);
  });
  EXPECT_EQ(endCode([] { terminate(0); }), 0);
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  // The end is over: the next one has its own code.
  EXPECT_EQ(endCode([] { terminate(4); }), 4);
}

TEST_F(DosTest, RuntimeErrorReportsAndEndsWithItsNumber) {
  std::vector<std::string> written;
  bool procRan = false;
  setRuntimeErrorWriter([&written](const std::string& text) { written.push_back(text); });
  addExitProc([&procRan] { procRan = true; });
  // A runtime error ends the program by the same road as terminate: the exit procs run, and the
  // error number becomes the exit code.
  EXPECT_EQ(endCode([] { runtimeError(kIoReadPastEnd); }), 100);
  EXPECT_EQ(written, (std::vector<std::string>{"Runtime error 100"}));
  EXPECT_TRUE(procRan);
}

TEST_F(DosTest, CheckIoPassesOkAndEndsWithAnyOtherResultAfterItsUndo) {
  std::vector<std::string> steps;
  auto undo = [&steps] { steps.push_back("undo"); };
  addExitProc([&steps] { steps.push_back("exit"); });
  checkIo(kOk);
  // With kOk the undo must not run; it is for a failed result alone, and then it comes before the
  // exit procs, so they see the state already undone.
  checkIo(kOk, undo);
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(endCode([&] { checkIo(kIoWriteFailed, undo); }), kIoWriteFailed);
  EXPECT_EQ(steps, (std::vector<std::string>{"undo", "exit"}));
  EXPECT_EQ(endCode([] { checkIo(kErrAccessDenied); }), kErrAccessDenied);
}

// ---- the sysop's report on stderr ----

class SysopReportTest : public DosTest {
 protected:
  void SetUp() override {
    // The override hides the base version, so it has to be called by hand: without it there would
    // be no tree, no drives and no throwing exit handler.
    DosTest::SetUp();
    setSysopReportWriter([this](const std::string& line) { lines.push_back(line); });
  }
  // What the report wrote, one entry per line and without line ends.
  std::vector<std::string> lines;
};

TEST_F(SysopReportTest, RuntimeErrorNamesTheDosPathAndTheHostPath) {
  File missing;
  // runtimeError is given just a number. The path in the report comes from the note this failed
  // open left behind, so the failure has to happen first.
  ASSERT_EQ(missing.open("C:\\BBS\\MISSING.DAT", Access::Read, Share::DenyNone), kErrFileNotFound);
  EXPECT_EQ(endCode([] { runtimeError(kErrFileNotFound); }), kErrFileNotFound);
  EXPECT_EQ(lines, (std::vector<std::string>{"Runtime error 2 (file not found) on "
                                             "C:\\BBS\\MISSING.DAT (host path " +
                                             host("c/BBS/MISSING.DAT") + ")"}));
}

TEST_F(SysopReportTest, ShortRecordAndUnmappedDriveAreNamedInTheReport) {
  writeHost("c/BBS/SHORT.DAT", "abc");
  RecordFile records(10);
  ASSERT_EQ(records.open("SHORT.DAT", Access::Read, Share::DenyNone), kOk);
  char record[10];
  // A read that fails leaves a note as well, with the path as the caller gave it to open:
  // SHORT.DAT, without drive or directory.
  ASSERT_EQ(records.read(record), kIoReadPastEnd);
  EXPECT_EQ(endCode([] { runtimeError(kIoReadPastEnd); }), kIoReadPastEnd);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("on SHORT.DAT (host path " + host("c/BBS/SHORT.DAT") + ")"),
            std::string::npos)
      << lines[0];

  // Cleared so that the second report is compared alone; it must name the later failure and not
  // the short record.
  lines.clear();
  TextFile log;
  ASSERT_EQ(log.create("E:\\LOG.TXT"), kErrPathNotFound);
  EXPECT_EQ(endCode([] { runtimeError(kErrPathNotFound); }), kErrPathNotFound);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Runtime error 3 (path not found) on E:\\LOG.TXT (drive E: is not mapped: "
                       "set LX_DRIVE_E to the host directory that is drive E:)"}));
}

TEST_F(SysopReportTest, AnErrorWithoutAFailedFileIsReportedByItsNumber) {
  EXPECT_EQ(endCode([] { runtimeError(kIoWriteFailed); }), kIoWriteFailed);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"Runtime error 101 (a write failed: is the disk full?)"}));
}

// The answer depends on how far the lookup gets: the host path if it succeeds, the variable to set
// if the drive is unmapped, and the drive's host directory if a directory below it is missing. The
// path is repeated as given, while the drive letter is shown as a capital.
TEST_F(SysopReportTest, DescribesWhereAPathLeads) {
  const std::pair<const char*, std::string> cases[] = {
      {"C:\\BBS\\CONFIG.1", "C:\\BBS\\CONFIG.1 (host path " + host("c/BBS/Config.1") + ")"},
      {"Q:\\X",
       "Q:\\X (drive Q: is not mapped: set LX_DRIVE_Q to the host directory that is "
       "drive Q:)"},
      {"c:\\NO\\X",
       "c:\\NO\\X (drive C: is " + host("c") + "; a directory on the way to it does not exist)"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(describePath(path), expected);
}

// The hold is still on when the program ends, and the lines come out all the same. The text is
// split at its line ends, and each line gets the last part of word 0 as prefix:
// /usr/bin/lx_corvane becomes "lx_corvane: ". The byte 0xFE is the black square of code page 437,
// U+25A0 in Unicode.
TEST_F(SysopReportTest, LinesWaitWhileHeldAndComeOutAtProgramEndAsUtf8) {
  bool held = true;
  setSysopReportHold([&held] { return held; });
  dos().args = {"/usr/bin/lx_corvane", "1"};
  reportToSysop("\xFE Invalid Node Number!\r\nsecond line\r\n");
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(endCode([] { terminate(0); }), 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"lx_corvane: \u25A0 Invalid Node Number!",
                                             "lx_corvane: second line"}));
}

TEST_F(SysopReportTest, LinesGoOutAtOnceWhenNothingHoldsThem) {
  // No command-line words are set in this test, so the line has no program name in front.
  reportToSysop("warning: no screen");
  EXPECT_EQ(lines, (std::vector<std::string>{"warning: no screen"}));
}

TEST_F(DosTest, OpenTextFileIsFlushedAtProgramEnd) {
  TextFile capture;
  ASSERT_EQ(capture.create("CAPTURE.TXT"), kOk);
  ASSERT_EQ(capture.writeLine("last words"), kOk);
  // The TextFile is still alive when the host file is read, so the bytes can only have come from
  // the program's end and not from its destructor.
  EXPECT_EQ(endCode([] { terminate(0); }), 0);
  EXPECT_EQ(readHost("c/BBS/CAPTURE.TXT"), "last words\r\n");
}

TEST_F(DosTest, DateAndTimeFollowTheMachineClock) {
  // The time is built from local parts, so the fields read back are the same in any time zone.
  Machine m(std::make_unique<ManualClock>(localMs(2024, 2, 29, 13, 5, 9)));
  setCurrentMachine(&m);
  DosDate d = getDate();
  DosTime t = getTime();
  // The fixture's machine is made current again before m goes out of scope, so the pointer does
  // not outlive it. The values were copied out before that.
  setCurrentMachine(machine_.get());
  EXPECT_EQ(d.year, 2024);
  EXPECT_EQ(d.month, 2);
  EXPECT_EQ(d.day, 29);
  // Weekdays count from Sunday as 0.
  EXPECT_EQ(d.weekday, 4);  // a Thursday
  EXPECT_EQ(t.hour, 13);
  EXPECT_EQ(t.minute, 5);
  EXPECT_EQ(t.second, 9);
}

// ---- set-up from the environment ----

struct SetupResult {
  // 0 on success and 1 for a bad setting, with error then holding the message.
  int rc;
  std::string error;
};

class DosSetupTest : public DosTest {
 protected:
  // Builds the two arrays as main receives them, each closed by a null pointer that argc does not
  // count. The strings are parameters taken by value, so the pointers are writable but die on
  // return; since tests ask for the environment and words afterwards, installDos has to keep
  // copies.
  SetupResult install(std::vector<std::string> env, std::vector<std::string> argv = {"door"}) {
    std::vector<char*> envp, args;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    SetupResult r{0, ""};
    r.rc = installDos(*machine_, static_cast<int>(argv.size()), args.data(), envp.data(), r.error);
    return r;
  }
};

TEST_F(DosSetupTest, MapsDrivesAndKeepsTheEnvironment) {
  SetupResult r = install({"LX_DRIVE_C=" + host("c"), "LX_DRIVE_Z=" + host("d") + "/", "SYSTEM=X"},
                          {"/usr/bin/lx_corvane", "7", "-SC  extra\tword", ""});
  ASSERT_EQ(r.rc, 0) << r.error;
  EXPECT_EQ(dos().drives.hostDirectory('C'), host("c"));
  EXPECT_EQ(dos().drives.hostDirectory('Z'), host("d"));
  // The fixture had mapped D, so set-up replaces the drive table and does not add to it.
  EXPECT_FALSE(dos().drives.isMapped('D'));
  EXPECT_EQ(getEnv("system"), "X");
  // Words are split again at blanks and tabs and empty ones dropped: 7, -SC, extra and word make
  // 4. The program name is not counted.
  EXPECT_EQ(paramCount(), 4);
  EXPECT_EQ(paramStr(0), "/usr/bin/lx_corvane");
  EXPECT_EQ(paramStr(2), "-SC");
  EXPECT_EQ(paramStr(4), "word");
}

// A drive variable must end in exactly one capital letter and name an existing directory; a file
// is refused too. The message is a single line that starts with the variable at fault.
TEST_F(DosSetupTest, BadDriveSettingsNameTheVariable) {
  const std::pair<std::string, std::string> cases[] = {
      {"LX_DRIVE_1=" + host("c"), "LX_DRIVE_1"},
      {"LX_DRIVE_AB=" + host("c"), "LX_DRIVE_AB"},
      {"LX_DRIVE_c=" + host("c"), "LX_DRIVE_c"},
      {"LX_DRIVE_=" + host("c"), "LX_DRIVE_"},
      {"LX_DRIVE_C=", "LX_DRIVE_C"},
      {"LX_DRIVE_C=" + host("nope"), "LX_DRIVE_C"},
      {"LX_DRIVE_C=" + host("c/BBS/Config.1"), "LX_DRIVE_C"},
  };
  for (const auto& [entry, name] : cases) {
    SetupResult r = install({"SYSTEM=X", entry});
    EXPECT_EQ(r.rc, 1) << entry;
    // rfind from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(r.error.rfind(name, 0), 0u) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
  }
}

TEST(DosClockSetting, BuildsTheClockLxClockAsksFor) {
  std::string error;
  std::unique_ptr<Clock> clock = makeClockFromSetting("2024-12-31T23:59:00x60", error);
  ASSERT_NE(clock, nullptr) << error;
  // At 60 times the normal speed, one clock millisecond takes 1/60 of a real one.
  EXPECT_DOUBLE_EQ(clock->realMsPerClockMs(), 1.0 / 60);
  EXPECT_GE(clock->nowMs(), localMs(2024, 12, 31, 23, 59, 0));
  // Midnight is 60 clock seconds after the start, which leaves one real second for the checks to
  // run.
  EXPECT_LT(clock->nowMs(), localMs(2025, 1, 1, 0, 0, 0));
  EXPECT_NE(makeClockFromSetting("", error), nullptr);
  EXPECT_EQ(makeClockFromSetting("2024-12-31", error), nullptr);
  EXPECT_EQ(error.rfind("LX_CLOCK", 0), 0u) << error;
}

}  // namespace
}  // namespace lx::pc::dos
