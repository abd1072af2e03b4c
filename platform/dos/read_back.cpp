#include "platform/dos/read_back.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/coarse_clock.h"

namespace lx::pc::dos {

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
// File times in whole steps of 10 ms or more (FAT keeps 2 s, some keep 1 s)
// may not move with a change; such a time is trusted once it is older than
// the coarsest of those steps.
constexpr int64_t kFineTimeStepNs = 10'000'000;
constexpr int64_t kCoarseTimesSettleNs = 3 * kNsPerSecond;

int64_t nsOf(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * kNsPerSecond + t.tv_nsec;
}

}  // namespace

FileStamp stampOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
          static_cast<uint64_t>(st.st_size), nsOf(st.st_mtim), nsOf(st.st_ctim)};
}

bool stampOfOpen(int fd, FileStamp& stamp) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  stamp = stampOf(st);
  return true;
}

int64_t hostRealNowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return nsOf(now);
}

bool stampIsSettled(const FileStamp& stamp, int64_t realNowNs) {
  // Every change moves the change time (the modification time can be set
  // back by hand); host file times come from the coarse clock, so a fine
  // one may lag the real time by that clock's step.
  const bool fine = stamp.changedNs % kFineTimeStepNs != 0;
  const int64_t settle = fine ? coarseMarginNs() : kCoarseTimesSettleNs;
  return realNowNs - stamp.changedNs > settle;
}

bool ReadBackWindow::serve(uint32_t position, void* out, size_t count, const FileStamp& now) const {
  if (length_ == 0 || !(now == stamp_) || position < start_) return false;
  const uint64_t offset = position - start_;
  if (offset + count > length_) return false;
  std::memcpy(out, bytes_.get() + offset, count);
  return true;
}

bool ReadBackWindow::fill(int fd, uint32_t end, const FileStamp& stamp) {
  length_ = 0;
  if (!bytes_) bytes_ = std::make_unique<uint8_t[]>(kBytes);
  const uint32_t start = end > kBytes ? end - static_cast<uint32_t>(kBytes) : 0;
  const size_t want = end - start;
  size_t got = 0;
  while (got < want) {
    ssize_t n = ::pread(fd, bytes_.get() + got, want - got, static_cast<off_t>(start) + got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  start_ = start;
  length_ = got;
  stamp_ = stamp;
  return true;
}

}  // namespace lx::pc::dos
