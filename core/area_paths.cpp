#include "core/area_paths.h"

#include <algorithm>

#include "core/conference_files.h"

namespace lx {

const ShortStr& AreaPaths::of(DoorIo& io, uint8_t conference, uint16_t area) {
  revalidate(io);
  auto known = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return e.conference == conference && e.area == area;
  });
  if (known != entries_.end()) {
    if (known->conferenceUnlisted) noteUnlistedConference(io);
    return known->path;
  }
  // The configuration file is stamped before it is first read, so that a
  // change while it is read shows at the next check; the data file's name is
  // known only once it has been read.
  if (files_.empty()) watch(conferenceConfigPath(io));
  AreaLookup found = lookUpArea(io, conference, area);
  watch(found.dataFile);
  entries_.push_back({conference, area, found.path, found.conferenceUnlisted});
  return entries_.back().path;
}

void AreaPaths::revalidate(DoorIo& io) {
  const int64_t nowNs = clock_();
  if (checked_ && nowNs - checkedAtNs_ < kCheckIntervalNs) return;
  checked_ = true;
  checkedAtNs_ = nowNs;
  if (files_.empty()) return;
  bool changed = files_.front().path != conferenceConfigPath(io);
  for (const WatchedFile& file : files_) {
    changed = changed || pc::dos::fileStamp(file.path) != file.stamp;
  }
  if (!changed) return;
  entries_.clear();
  files_.clear();
}

void AreaPaths::watch(const std::string& path) {
  for (const WatchedFile& file : files_) {
    if (file.path == path) return;
  }
  files_.push_back({path, pc::dos::fileStamp(path)});
}

}  // namespace lx
