// Tells whether a key has been taken from the BIOS keyboard buffer since
// the last look, whoever took it: the buffer's head word moves on with
// every key read. A program that lets other parts read the keyboard uses it
// to notice the sysop's activity it did not see itself.
#pragma once
#include <cstdint>
#include <optional>

#include "platform/bios_data.h"
#include "platform/machine.h"

namespace lx::pc {

class KeyReadWatch {
 public:
  // The first look only takes note of where the buffer stands.
  bool keyReadSince() {
    const uint16_t head = machine().peek16(kBiosDataSegment, kBdaKeyBufferHead);
    const bool moved = lastHead_ && head != *lastHead_;
    lastHead_ = head;
    return moved;
  }

 private:
  std::optional<uint16_t> lastHead_;
};

}  // namespace lx::pc
