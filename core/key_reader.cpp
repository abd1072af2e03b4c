#include "core/key_reader.h"

#include "core/node_activity.h"
#include "platform/machine.h"
#include "platform/screen/crt.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/scan_codes.h"

namespace lx {

namespace {

uint8_t upperCaseByte(uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

uint8_t readLocalKey(ArrowFlags& arrows) {
  uint8_t key = pc::crt::readKey();
  if (key != pc::crt::kExtendedKeyLead) return key;
  uint8_t scan = pc::crt::readKey();
  arrows.up = scan == pc::keys::kScanUp;
  arrows.down = scan == pc::keys::kScanDown;
  arrows.right = scan == pc::keys::kScanRight;
  arrows.left = scan == pc::keys::kScanLeft;
  return upperCaseByte(scan);
}

void setFromArrowKey(ArrowKey arrow, ArrowFlags& arrows) {
  arrows.up = arrow == ArrowKey::Up;
  arrows.down = arrow == ArrowKey::Down;
  arrows.right = arrow == ArrowKey::Right;
  arrows.left = arrow == ArrowKey::Left;
}

// The kit polls between the looks at the local keyboard and reads that
// keyboard too, for the sysop's keys. Keys typed meanwhile are held, so
// that whenever a key comes, this loop's own look sees it first: the
// sysop's function and Alt keys reach the lister as plain keys every time.
PolledKey pollHoldingLocalKeys(DoorIo& io) {
  pc::KeyHold hold(pc::machine());
  return io.pollKey();
}

}  // namespace

uint8_t getKey(DoorIo& io, ArrowFlags& arrows) {
  arrows = ArrowFlags{};
  NodeActivity::Scope waiting(nodeActivity(), DoorActivity::Prompt);
  for (;;) {
    if (pc::crt::keyPressed()) {
      nodeActivity().noteKey();
      return readLocalKey(arrows);
    }
    PolledKey polled = pollHoldingLocalKeys(io);
    if (polled.key != 0) {
      nodeActivity().noteKey();
      setFromArrowKey(polled.arrow, arrows);
      return polled.key;
    }
    pc::machine().idle();
  }
}

}  // namespace lx
