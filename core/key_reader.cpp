#include "core/key_reader.h"

#include "platform/machine.h"
#include "platform/screen/crt.h"

namespace lx {

namespace {

// The first byte of an extended key; its scan code follows.
constexpr uint8_t kExtendedKeyLead = 0;
// Scan codes of the local cursor keys.
constexpr uint8_t kScanUp = 72;     // 'H'
constexpr uint8_t kScanDown = 80;   // 'P'
constexpr uint8_t kScanRight = 77;  // 'M'
constexpr uint8_t kScanLeft = 75;   // 'K'

uint8_t upperCaseByte(uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

uint8_t readLocalKey(ArrowFlags& arrows) {
  uint8_t key = pc::crt::readKey();
  if (key != kExtendedKeyLead) return key;
  uint8_t scan = pc::crt::readKey();
  arrows.up = scan == kScanUp;
  arrows.down = scan == kScanDown;
  arrows.right = scan == kScanRight;
  arrows.left = scan == kScanLeft;
  return upperCaseByte(scan);
}

void setFromArrowKey(ArrowKey arrow, ArrowFlags& arrows) {
  arrows.up = arrow == ArrowKey::Up;
  arrows.down = arrow == ArrowKey::Down;
  arrows.right = arrow == ArrowKey::Right;
  arrows.left = arrow == ArrowKey::Left;
}

}  // namespace

uint8_t getKey(DoorIo& io, ArrowFlags& arrows) {
  arrows = ArrowFlags{};
  for (;;) {
    if (pc::crt::keyPressed()) return readLocalKey(arrows);
    PolledKey polled = io.pollKey();
    if (polled.key != 0) {
      setFromArrowKey(polled.arrow, arrows);
      return polled.key;
    }
    pc::machine().idle();
  }
}

}  // namespace lx
