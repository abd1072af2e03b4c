// The read-back window: a handle that asks its file's size before each read
// and reads the file backwards is served from one host read per window while
// the file stays as it was, and reads the file again once anything changed
// it; every other reading goes to the host read by read, as before.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "platform/dos/read_back.h"
#include "platform/machine.h"
#include "support/temp_drive.h"

namespace lx::pc::dos {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRecord = 1000;
constexpr auto kSettleDeadline = std::chrono::seconds(20);

// Read calls this process has made (syscr of /proc/self/io), less the
// calls this count itself makes.
uint64_t hostReads() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "syscr:") return value;
  }
  ADD_FAILURE() << "no syscr in /proc/self/io";
  return 0;
}

struct ReadResult {
  int rc;
  size_t got;
  std::string bytes;
  uint32_t position;
  bool operator==(const ReadResult&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ReadResult& r) {
  return out << "rc " << r.rc << " got " << r.got << " at " << r.position << " '"
             << r.bytes.substr(0, 8) << "'";
}

// Record `record` as the lister reads it: optionally the size first, then
// a seek and a read of one record.
ReadResult readRecord(File& f, uint32_t record, bool askSize) {
  if (askSize) {
    uint32_t bytes = 0;
    EXPECT_EQ(f.size(bytes), kOk);
  }
  EXPECT_EQ(f.seek(record * kRecord), kOk);
  std::string buffer(kRecord, '\0');
  size_t got = 0;
  const int rc = f.read(buffer.data(), kRecord, got);
  buffer.resize(got);
  return {rc, got, buffer, f.position()};
}

// Records `from` down to `to`.
std::vector<ReadResult> readDown(File& f, uint32_t from, uint32_t to, bool askSize = true) {
  std::vector<ReadResult> out;
  for (uint32_t r = from + 1; r-- > to;) out.push_back(readRecord(f, r, askSize));
  return out;
}

// Distinct bytes for every record, so a stale record shows.
std::string records(int count, char first, size_t tail = 0) {
  std::string out;
  for (int r = 0; r < count; ++r) out += std::string(kRecord, static_cast<char>(first + r));
  return out + std::string(tail, '~');
}

class ReadBackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = test_support::tempPattern("lx_read_back");
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = fs::canonical(pattern);
    machine_ = std::make_unique<Machine>(std::make_unique<ManualClock>(0));
    setCurrentMachine(machine_.get());
    dosState().drives.mapDrive('C', root_.string());
    dosState().drives.setCurrentDirectory(root_.string());
  }
  void TearDown() override {
    machine_.reset();
    setCurrentMachine(nullptr);
    fs::remove_all(root_);
  }

 public:  // the cases' changes reach these
  std::string path() const { return (root_ / "LIST").string(); }
  void write(const std::string& bytes) const {
    std::ofstream(path(), std::ios::binary | std::ios::trunc) << bytes;
  }
  // Overwrites bytes in place: the size stays.
  void overwrite(uint32_t at, const std::string& bytes) const {
    std::fstream f(path(), std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(at);
    f << bytes;
  }
  // Waits until the file's times must move with its next change, which is
  // what lets a window be used.
  void waitUntilSettled() const {
    const auto deadline = std::chrono::steady_clock::now() + kSettleDeadline;
    struct stat st {};
    while (::stat(path().c_str(), &st) == 0 && !stampIsSettled(stampOf(st), hostRealNowNs())) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the file's times never settled";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // What each read returns with the file as it is now, read by a fresh
  // handle without asking its size: no window can be in play.
  std::vector<ReadResult> plainDown(uint32_t from, uint32_t to) const {
    File fresh;
    EXPECT_EQ(fresh.open("LIST", Access::Read, Share::DenyNone), kOk);
    return readDown(fresh, from, to, false);
  }

  fs::path root_;
  std::unique_ptr<Machine> machine_;
};

TEST_F(ReadBackTest, BackwardReadsAfterTheSizeTakeOneHostReadPerWindow) {
  constexpr uint32_t kWhole = 20;
  write(records(kWhole, 'A', 300));
  waitUntilSettled();
  const std::vector<ReadResult> expected = plainDown(kWhole, 0);
  ASSERT_EQ(expected.front().got, 300u);  // the partial record comes back short

  struct Case {
    const char* what;
    bool askSize;
    bool backwards;
    bool windowed;
  } cases[] = {
      {"size, then backwards", true, true, true},
      {"backwards without the size", false, true, false},
      {"size, then forwards", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File f;
    ASSERT_EQ(f.open("LIST", Access::ReadWrite, Share::Compatibility), kOk);
    const uint64_t before = hostReads();
    std::vector<ReadResult> got;
    if (c.backwards) {
      got = readDown(f, kWhole, 0, c.askSize);
    } else {
      for (uint32_t r = 0; r <= kWhole; ++r) got.push_back(readRecord(f, r, c.askSize));
      std::reverse(got.begin(), got.end());
    }
    const uint64_t reads = hostReads() - before - 1;  // less the second count's own read
    EXPECT_EQ(got, expected);
    const uint64_t windows =
        (kWhole * kRecord + ReadBackWindow::kBytes - 1) / ReadBackWindow::kBytes;
    if (c.windowed) {
      // The partial record takes two (the short one and the one that finds
      // the end), then each window one.
      EXPECT_LE(reads, 2 + windows);
    } else {
      EXPECT_GE(reads, kWhole + 1);
    }
  }
}

TEST_F(ReadBackTest, AChangeBetweenReadsIsReadAsItIsNow) {
  constexpr uint32_t kWhole = 10;
  struct Case {
    const char* what;
    std::function<void(ReadBackTest&, File&)> change;
  } cases[] = {
      {"nothing changes", [](ReadBackTest&, File&) {}},
      {"the list grows", [](ReadBackTest& t, File&) { t.write(records(kWhole + 1, 'a')); }},
      {"the list shrinks", [](ReadBackTest& t, File&) { t.write(records(4, 'a', 500)); }},
      {"a record is rewritten in place",
       [](ReadBackTest& t, File&) { t.overwrite(3 * kRecord, std::string(kRecord, '#')); }},
      {"the handle itself writes",
       [](ReadBackTest&, File& f) {
         ASSERT_EQ(f.seek(2 * kRecord), kOk);
         ASSERT_EQ(f.write(std::string(kRecord, '*').data(), kRecord), kOk);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(records(kWhole, 'A'));
    waitUntilSettled();
    File f;
    ASSERT_EQ(f.open("LIST", Access::ReadWrite, Share::Compatibility), kOk);
    // The window now holds records 9 down to 2.
    EXPECT_EQ(readDown(f, kWhole, 6), plainDown(kWhole, 6));
    c.change(*this, f);
    EXPECT_EQ(readDown(f, 5, 0), plainDown(5, 0));
  }
}

TEST_F(ReadBackTest, OnlyTimesThatMustMoveWithTheNextChangeVouch) {
  constexpr int64_t kSecond = 1'000'000'000;
  constexpr int64_t kNow = 1'700'000'000 * kSecond;
  constexpr int64_t kFine = 123'456'789;  // a time kept to the nanosecond
  struct Case {
    int64_t changedNs;
    bool settled;
  } cases[] = {
      {kNow - 1'234'567, false},       // changed a moment ago
      {kNow - kSecond + kFine, true},  // fine times, changed most of a second ago
      {kNow - kSecond, false},         // whole-second times may not move for a second or two
      {kNow - 2 * kSecond, false},     // FAT keeps times to two seconds
      {kNow - 4 * kSecond, true},
      {kNow + kSecond + kFine, false},  // a change time ahead of the clock
  };
  for (const Case& c : cases) {
    FileStamp stamp;
    stamp.changedNs = c.changedNs;
    EXPECT_EQ(stampIsSettled(stamp, kNow), c.settled) << kNow - c.changedNs;
  }
}

}  // namespace
}  // namespace lx::pc::dos
