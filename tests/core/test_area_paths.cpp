// The area directories kept between file lines: the same answers and drop
// record effect as reading the conference files each time, and a new answer
// once a file changed and the check interval passed.
#include <gtest/gtest.h>

#include "core/area_paths.h"
#include "core/conference_files.h"
#include "core/fixtures/lister_fixture.h"

namespace lx {
namespace {

using test::ListerFixture;

// The check clock the kept paths read: moved by the tests only.
int64_t checkClockNs = 0;
int64_t readCheckClock() {
  return checkClockNs;
}

// Within one check interval of the last check, or a whole one on.
constexpr int64_t kWithinIntervalNs = AreaPaths::kCheckIntervalNs - 1;
constexpr int64_t kNextCheckNs = AreaPaths::kCheckIntervalNs;

class AreaPathsTest : public ListerFixture {
 protected:
  AreaPathsTest() { checkClockNs = 0; }
  void moveCheckClock(int64_t ns) { checkClockNs += ns; }
  AreaPaths paths_{&readCheckClock};
};

TEST_F(AreaPathsTest, AnswersAsTheFilesDoAskedAgainAndAgain) {
  struct Case {
    uint8_t conference;
    uint16_t area;
  };
  // Conference 7 is not listed: conference 1's areas, and the current
  // conference becomes 1 each time it is asked for.
  const Case cases[] = {{1, 1}, {1, 2}, {2, 1}, {3, 2}, {1, 9}, {7, 2}, {1, 2}, {7, 2}, {3, 2}};
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      io_.drop.setCurrentConference(5);
      const ShortStr expected = areaPathOf(io_, c.conference, c.area);
      const uint16_t currentAfterRead = io_.drop.currentConference();
      io_.drop.setCurrentConference(5);
      EXPECT_EQ(paths_.of(io_, c.conference, c.area), expected)
          << int(c.conference) << "/" << c.area;
      EXPECT_EQ(io_.drop.currentConference(), currentAfterRead) << int(c.conference);
      moveCheckClock(round == 0 ? 0 : kNextCheckNs);
    }
  }
  EXPECT_EQ(paths_.of(io_, 7, 2), "C:\\FILES\\C1_A2");
}

TEST_F(AreaPathsTest, AChangedFileIsReadAgainOnceTheIntervalPassed) {
  ASSERT_EQ(paths_.of(io_, 2, 2), "C:\\FILES\\C2_A2");
  // The data file written with a new line (a different size): not looked
  // at again within the interval, read again once it has passed.
  writeFile("BBS/CONF2/CONFDATA.1", "CONF_FILEPATH 2 C:\\MOVED\r\n");
  moveCheckClock(kWithinIntervalNs);
  EXPECT_EQ(paths_.of(io_, 2, 2), "C:\\FILES\\C2_A2");
  moveCheckClock(1);
  EXPECT_EQ(paths_.of(io_, 2, 2), "C:\\MOVED");

  // The configuration file replaced: conference 2 lives elsewhere now.
  writeFile("BBS/CONF3/CONFDATA.1", "CONF_FILEPATH 2 C:\\THIRD\r\n");
  writeFile("BBS/CONFcfg.1", "Main 1 x C:\\BBS\\CONF1\r\nFiles 2 x C:\\BBS\\CONF3\r\n");
  moveCheckClock(kNextCheckNs);
  EXPECT_EQ(paths_.of(io_, 2, 2), "C:\\THIRD");
  EXPECT_EQ(paths_.of(io_, 1, 1), "C:\\FILES\\C1_A1\\");
}

TEST_F(AreaPathsTest, AMissingDataFileEndsTheProgramAsReadingItDoes) {
  writeFile("BBS/CONFcfg.1", "Main 1 x C:\\NOWHERE\r\n");
  EXPECT_EQ(exitCodeOf([&] { paths_.of(io_, 1, 1); }), pc::dos::kErrPathNotFound);
}

}  // namespace
}  // namespace lx
