// The directories of file areas as areaPathOf gives them, kept between
// calls: the lister asks for the current area's directory for every file
// line it shows, and reading the conference files each time cost most of a
// nonstop listing. What is kept is checked against the files once a check
// interval of the host's coarse clock has passed since the last check, so
// an edited or replaced file is read again; reading that clock costs a few
// nanoseconds where the DOS time costs a precise reading and its division
// into fields, at every file line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/door_io.h"
#include "core/short_str.h"
#include "platform/coarse_clock.h"
#include "platform/dos/dos.h"

namespace lx {

class AreaPaths {
 public:
  // How often the files are looked at while lines are shown.
  static constexpr int64_t kCheckIntervalNs = 10'000'000;
  // Nanoseconds on a clock that never goes back; tests pass their own.
  using CheckClock = int64_t (*)();

  explicit AreaPaths(CheckClock clock = &pc::coarseNowNs) : clock_(clock) {}

  // areaPathOf(io, conference, area), with the same effect on the drop
  // record.
  // The text stays until the next call.
  const ShortStr& of(DoorIo& io, uint8_t conference, uint16_t area);

 private:
  struct Entry {
    uint8_t conference;
    uint16_t area;
    ShortStr path;
    bool conferenceUnlisted;
  };
  struct WatchedFile {
    std::string path;
    pc::dos::FileStamp stamp;
  };
  // Forgets everything when a file read changed (or the files to read did).
  void revalidate(DoorIo& io);
  void watch(const std::string& path);

  std::vector<Entry> entries_;
  std::vector<WatchedFile> files_;  // the configuration file first
  CheckClock clock_;
  int64_t checkedAtNs_ = 0;
  bool checked_ = false;
};

}  // namespace lx
