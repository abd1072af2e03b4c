// The directories of file areas as areaPathOf gives them, kept between
// calls: the lister asks for the current area's directory for every file
// line it shows, and reading the conference files each time cost most of a
// nonstop listing. What is kept is checked against the files whenever the
// clock has moved since the last check, so an edited or replaced file is
// read again.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/door_io.h"
#include "core/short_str.h"
#include "platform/dos/dos.h"

namespace lx {

class AreaPaths {
 public:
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
  pc::DosTime checkedAt_{};
  bool checked_ = false;
};

}  // namespace lx
