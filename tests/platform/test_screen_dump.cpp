/*
 * Checks how a screen becomes two dump files, one of UTF-8 glyphs and one of hex attributes with
 * the cursor, and what causes them to be written. The first tests set cells directly on Video and
 * compare the generated text and files; the later ones print through crt and let the program's end
 * or SIGUSR1 bring about the dump. Each test has its own machine and temporary directory, and must
 * call install() before it touches the screen, since that puts the Video component on the machine.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/coarse_clock.h"
#include "platform/dos/dos.h"
#include "platform/dos/signals.h"
#include "platform/machine.h"
#include "platform/screen/crt.h"
#include "platform/screen/screen_dump.h"
#include "platform/screen/screen_setup.h"
#include "platform/screen/video.h"

namespace lx::pc {
namespace {

namespace fs = std::filesystem;

// A newline at the very end adds no empty line, so 25 terminated rows give 25 entries.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 only continue a character.
// The full block U+2588 is E2 96 88 and counts once.
size_t codePoints(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ScreenDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number and test name keep tests that run at the same time out of each other's
    // directory.
    dir_ = fs::temp_directory_path() /
           ("lx_dump_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    path_ = (dir_ / "screen").string();
    machine_ = std::make_unique<Machine>(std::make_unique<ManualClock>(0));
    setCurrentMachine(machine_.get());
    // Throwing takes control back to the test when the program ends, where a real exit would end
    // the whole test run.
    dos::setExitHandler([](int code) { throw dos::ProgramEnded{code}; });
  }
  void TearDown() override {
    machine_.reset();
    setCurrentMachine(nullptr);
    fs::remove_all(dir_);
  }
  // The returned reference belongs to the machine and is good only until TearDown destroys it.
  Video& install(const std::string& dumpPath = "") {
    ScreenSettings settings;
    settings.dumpPath = dumpPath;
    std::string error;
    EXPECT_TRUE(installScreen(*machine_, settings, error)) << error;
    return *machine_->findComponent<Video>();
  }

  fs::path dir_;
  std::string path_;
  std::unique_ptr<Machine> machine_;
};

TEST_F(ScreenDumpTest, EveryCellAsItsGlyphNothingTrimmed) {
  Video& video = install();
  // Codes below 0x20 have glyphs of their own on the screen, so 0x01 must come out as a face and
  // 0x1B as an arrow, not as control characters.
  video.setCell(0, 0, {0x01, 0x1F});
  video.setCell(0, 1, {0xDB, 0x07});
  video.setCell(0, 2, {0xC4, 0x07});
  video.setCell(0, 3, {0x00, 0x07});
  video.setCell(0, 79, {'Z', 0x07});
  video.setCell(24, 79, {0x1B, 0xAB});
  video.setCursor({3, 7});

  std::vector<std::string> text = lines(screenDumpText(video));
  ASSERT_EQ(text.size(), 25u);
  for (const std::string& line : text) EXPECT_EQ(codePoints(line), 80u);
  // Finding the text at position 0 means the row starts with it. The two spaces are the zero cell
  // and the untouched cell after it.
  EXPECT_EQ(text[0].rfind("\u263A\u2588\u2500  ", 0), 0u);
  EXPECT_EQ(text[0].back(), 'Z');
  EXPECT_EQ(text[1], std::string(80, ' '));
  // The left arrow takes three bytes in UTF-8, so the last three bytes are the last cell.
  EXPECT_EQ(text[24].substr(text[24].size() - 3), "\u2190");

  std::vector<std::string> attributes = lines(screenDumpAttributes(video));
  // One line for each of the 25 rows, then the cursor line.
  ASSERT_EQ(attributes.size(), 26u);
  for (int row = 0; row < 25; ++row) {
    ASSERT_EQ(attributes[row].size(), 160u);
    EXPECT_EQ(attributes[row].find_first_not_of("0123456789ABCDEF"), std::string::npos);
  }
  EXPECT_EQ(attributes[0].substr(0, 6), "1F0707");
  // Two digits a cell put column 78 at offset 156: the untouched cell's 07, then AB from the
  // corner.
  EXPECT_EQ(attributes[24].substr(156), "07AB");
  // The cursor is set counting from 0 and written counting from 1, so {3, 7} reads 4 8.
  EXPECT_EQ(attributes[25], "cursor 4 8");
}

TEST_F(ScreenDumpTest, FilesAreReplacedWhole) {
  Video& video = install();
  std::string error;
  video.setCell(0, 0, {'1', 0x07});
  ASSERT_TRUE(writeScreenDump(video, path_, error)) << error;
  video.setCell(0, 0, {'2', 0x70});
  ASSERT_TRUE(writeScreenDump(video, path_, error)) << error;
  EXPECT_EQ(readFile(path_), screenDumpText(video));
  EXPECT_EQ(readFile(path_ + ".attr"), screenDumpAttributes(video));
  EXPECT_EQ(readFile(path_)[0], '2');
  // No temporary file may be left beside the two finished ones.
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
}

TEST_F(ScreenDumpTest, UnwritablePlaceIsReported) {
  Video& video = install();
  std::string error;
  // The parent directory does not exist, so the file cannot be created.
  std::string bad = (dir_ / "missing" / "screen").string();
  EXPECT_FALSE(writeScreenDump(video, bad, error));
  EXPECT_NE(error.find(bad), std::string::npos);
}

TEST_F(ScreenDumpTest, ProgramEndWritesTheDump) {
  install(path_);
  crt::write("goodbye");
  EXPECT_THROW(dos::terminate(0), dos::ProgramEnded);
  EXPECT_EQ(lines(readFile(path_))[0].substr(0, 7), "goodbye");
  // Seven characters leave the cursor at column 7 counted from 0, written as 8.
  EXPECT_EQ(lines(readFile(path_ + ".attr")).back(), "cursor 1 8");
}

TEST_F(ScreenDumpTest, UserSignalAsksForADump) {
  install(path_);
  dos::installSignalHandlers(*machine_);
  crt::write("on request");
  // Shows that a service point alone, without a request, writes nothing.
  machine_->servicePoint();
  EXPECT_FALSE(fs::exists(path_));
  // std::raise returns only after the handler has run, so the request is in place before the next
  // service point.
  std::raise(SIGUSR1);
  machine_->servicePoint();
  EXPECT_EQ(lines(readFile(path_))[0].substr(0, 10), "on request");
}

// Between requests the dumper is passed by; the request's signal wakes it.
TEST_F(ScreenDumpTest, TheDumperIsQuietBetweenRequests) {
  Video& video = install();
  dos::installSignalHandlers(*machine_);
  ScreenDumper dumper(video, path_);
  // A new dumper is due from the start; its first service puts it to rest until a signal arrives.
  EXPECT_TRUE(dumper.serviceDue(coarseNowNs()));
  dumper.service();
  EXPECT_FALSE(dumper.serviceDue(coarseNowNs()));
  std::raise(SIGUSR1);
  EXPECT_TRUE(dumper.serviceDue(coarseNowNs()));
  dumper.service();
  EXPECT_TRUE(fs::exists(path_));
  EXPECT_FALSE(dumper.serviceDue(coarseNowNs()));
}

}  // namespace
}  // namespace lx::pc
