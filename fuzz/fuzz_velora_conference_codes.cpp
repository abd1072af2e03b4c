// Kit A's conference look-ups for the CONFNUM, CONFNAME and LASTDIR codes,
// on access, names, conference and data files of any content. Properties:
// a look-up never ends the program (an unreadable or missing file is "not
// found"); a position is -1, 0 for conference 0, or a count of the file's
// lines; a name is at most 20 characters, its "_" shown as spaces; the last
// area is never negative. "$D" in the conference file stands for the test
// conference directory, so that its data file is read too.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "fuzz/door_harness.h"
#include "fuzz/fuzz_support.h"
#include "kit_velora/conference_codes.h"

namespace {

using lx::ShortStr;
using lx::fuzz::mustHold;

constexpr size_t kNameMaxLength = 20;

using lx::fuzz::harness;

std::string withConferenceDir(std::string text) {
  for (size_t at; (at = text.find("$D")) != std::string::npos;)
    text.replace(at, 2, "C:\\BBS\\CONF1");
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return lx::fuzz::startHarness();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  auto conference = in.ConsumeIntegral<int32_t>();
  if (in.ConsumeBool()) conference = in.ConsumeIntegralInRange<int32_t>(0, 9);
  std::string access = in.ConsumeRandomLengthString();
  std::string names = in.ConsumeRandomLengthString();
  std::string conferences = withConferenceDir(in.ConsumeRandomLengthString());
  std::string dataFile = in.ConsumeRemainingBytesAsString();

  std::string accessPath = harness->writeFile("BBS/ACCESS.NFO", access);
  std::string namesPath = harness->writeFile("BBS/CONFCFG.1", names);
  std::string conferencePath = harness->writeFile("BBS/CONFFILE.1", conferences);
  harness->writeFile("BBS/CONF1/CONFDATA.1", dataFile);

  int32_t position = lx::velora::conferencePosition(accessPath, conference);
  mustHold(position >= -1);
  if (conference == 0) mustHold(position == 0);
  mustHold(position <= static_cast<int32_t>(std::count(access.begin(), access.end(), '\n') +
                                            std::count(access.begin(), access.end(), '\r') + 1));

  ShortStr name = lx::velora::conferenceName(namesPath, conference);
  mustHold(name.length() <= kNameMaxLength);
  mustHold(name.view().find('_') == std::string_view::npos);

  mustHold(lx::velora::lastFileArea(conferencePath, conference, "1") >= 0);
  // A file that is not there is "not found", never the end of the program.
  mustHold(lx::velora::conferencePosition("C:\\BBS\\MISSING.NFO", conference) ==
           (conference == 0 ? 0 : -1));
  return 0;
}
