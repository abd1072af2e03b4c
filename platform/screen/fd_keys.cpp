/*
 * Reads key bytes from a descriptor without blocking, decodes them and pushes the finished keys to
 * the keyboard in order of arrival.
 */
#include "platform/screen/fd_keys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/coarse_clock.h"

namespace lx::pc {

namespace {
constexpr size_t kReadChunk = 256;
}  // namespace

int64_t keyTimeMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void FdKeySource::addPollFds(std::vector<pollfd>& fds) {
  if (open_) fds.push_back({fd_, POLLIN, 0});
  wake();
}

void FdKeySource::service() {
  quietUntil(coarseNowNs() + kReadIntervalNs);
  readKeys();
}

void FdKeySource::readKeys() {
  keys_.clear();
  int64_t now = keyTimeMs();
  pollfd p{fd_, POLLIN, 0};
  while (open_ && ::poll(&p, 1, 0) > 0) {
    uint8_t buffer[kReadChunk];
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    // Nothing to read just now is no end of input: the descriptor stays open for the next service.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
    if (n <= 0) {
      // The sender has gone: the descriptor leaves the idle wait, which
      // would otherwise wake at once for ever.
      open_ = false;
      decoder_.flush(keys_);
      break;
    }
    for (ssize_t i = 0; i < n; ++i) decoder_.feed(buffer[i], now, keys_);
  }
  // With no further byte, a lone ESC becomes a key here, at the first read 100 ms or more after
  // it.
  decoder_.expire(now, keys_);
  for (uint16_t key : keys_) keyboard_.pushKey(key);
}

}  // namespace lx::pc
