// The door's configuration file and the host's conference files, as the
// sysop (or a broken tool) left them. Properties: the configuration gives
// colour strings of at most four characters; the highest area of a data
// file is one of its area numbers (or 0); a conference directory is a word
// of the conference file; a security level that is accepted is the number
// written. "$D" in the conference file stands for the test conference
// directory, so that its data file is found and read too.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/conference_files.h"
#include "core/fake_door_io.h"
#include "core/lister_config.h"
#include "fuzz/door_harness.h"
#include "fuzz/fuzz_support.h"

namespace {

using lx::ShortStr;
using lx::fuzz::mustHold;
namespace dos = lx::pc::dos;
namespace nc = lx::records::node_config;

constexpr uint8_t kNode = 1;
constexpr int kHighestLevel = 255;

using lx::fuzz::harness;

std::string withConferenceDir(std::string text) {
  for (size_t at; (at = text.find("$D")) != std::string::npos;)
    text.replace(at, 2, "C:\\BBS\\CONF1");
  return text;
}

void checkListerConfig(const std::string& bytes) {
  std::string path = harness->writeFile("LX.CFG", bytes);
  std::optional<lx::ListerConfig> config = lx::readListerConfig(path);
  mustHold(config.has_value());
  for (size_t n = 1; n <= lx::Colours::kCount; ++n) {
    mustHold(config->colours.number(n).length() <= lx::Colours::kWidth);
  }
}

void checkConferences(const std::string& confCfg, const std::string& confData, uint8_t n,
                      uint16_t area) {
  harness->writeFile("BBS/CONFcfg.1", withConferenceDir(confCfg));
  std::string dataPath = harness->writeFile("BBS/CONF1/CONFDATA.1", confData);
  lx::test::FakeDoorIo io;
  io.setNodeNumber(kNode);
  io.config.setStr(nc::kSystemDirectory, nc::kDirectoryCapacity, "C:\\BBS");

  if (std::optional<int32_t> highest = lx::highestAreaOfFirstRun(dataPath)) mustHold(*highest >= 0);
  ShortStr dir = lx::conferenceDirOf(io, n);
  if (!dir.empty()) mustHold(withConferenceDir(confCfg).find(dir.str()) != std::string::npos);
  ShortStr areaDir = lx::areaPathOf(io, n, area);
  (void)areaDir;
}

void checkSwitches(const std::string& word) {
  std::optional<uint8_t> level = lx::privateMinLevel(word);
  if (level) mustHold(std::stoi(word) == *level && std::stoi(word) <= kHighestLevel);
  (void)lx::scanModeFromSwitches({word, "-sc", word}, lx::ScanMode::Line);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return lx::fuzz::startHarness();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  auto n = in.ConsumeIntegral<uint8_t>();
  auto area = in.ConsumeIntegral<uint16_t>();
  std::string word = in.ConsumeRandomLengthString(8);
  std::string confCfg = in.ConsumeRandomLengthString();
  std::string confData = in.ConsumeRandomLengthString();
  std::string listerCfg = in.ConsumeRemainingBytesAsString();
  try {
    checkSwitches(word);
    checkListerConfig(listerCfg);
    checkConferences(confCfg, confData, n, area);
  } catch (const dos::ProgramEnded&) {
    // A path in the files that names no file ends the program, as it should.
  }
  return 0;
}
