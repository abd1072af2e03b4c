// Sysop keys read from a descriptor (LX_KEYBOARD=fd:N) as the bytes an
// xterm sends, decoded into the BIOS keyboard. The descriptor is read as it
// is: a pipe, a socket, or a terminal that its owner has set up.
#pragma once
#include <vector>

#include "platform/machine.h"
#include "platform/screen/key_decoder.h"
#include "platform/screen/keyboard.h"

namespace lx::pc {

class FdKeySource final : public IdleSource {
 public:
  FdKeySource(int fd, Keyboard& keyboard) : fd_(fd), keyboard_(keyboard) {}

  // Also makes the next service point read: the wait may have seen keys.
  void addPollFds(std::vector<pollfd>& fds) override;
  // Reads what has come, and ends an ESC that has waited long enough.
  void service() override;
  bool open() const { return open_; }

  // A busy program serves its sources at every port access; the descriptor
  // is asked at most this often then. After an idle wait it is asked at once.
  static constexpr int64_t kReadIntervalNs = 1'000'000;

 private:
  void readKeys();
  int fd_;
  bool open_ = true;
  Keyboard& keyboard_;
  KeyDecoder decoder_;
  std::vector<uint16_t> keys_;
};

// Monotonic milliseconds for the decoder's ESC time-out.
int64_t keyTimeMs();

}  // namespace lx::pc
