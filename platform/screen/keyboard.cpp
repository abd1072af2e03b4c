/*
 * Keys pass through two stages: pushKey appends to a queue without a limit, and refill moves them
 * on into the ring in BIOS memory while it has room and no hold is set. Readers take keys from the
 * ring alone, directly or through the INT 16h service, and each key dropped from it makes room for
 * the next queued one.
 */
#include "platform/screen/keyboard.h"

#include "platform/bios_data.h"
#include "platform/screen/scan_codes.h"

namespace lx::pc {

namespace {

constexpr uint8_t kStoreFull = 0x01;
constexpr uint16_t kSlotBytes = 2;

bool inSet(uint16_t key, Keyboard::KeySet set) {
  return set == Keyboard::KeySet::Enhanced || keys::scanOf(key) <= keys::kLastStandardScan;
}

}  // namespace

Keyboard::Keyboard(Machine& machine) : machine_(machine) {}

Keyboard::~Keyboard() {
  // The handler set by install captures this object, so it must not outlive it.
  machine_.setService(kIntKeyboard, {});
}

void Keyboard::install() {
  machine_.poke16(kBiosDataSegment, kBdaKeyBufferHead, kBdaKeyBufferStart);
  machine_.poke16(kBiosDataSegment, kBdaKeyBufferTail, kBdaKeyBufferStart);
  machine_.setService(kIntKeyboard, [this](Regs& regs) { service(regs); });
}

uint16_t Keyboard::head() const {
  return machine_.peek16(kBiosDataSegment, kBdaKeyBufferHead);
}
uint16_t Keyboard::tail() const {
  return machine_.peek16(kBiosDataSegment, kBdaKeyBufferTail);
}

uint16_t Keyboard::next(uint16_t slot) {
  slot = static_cast<uint16_t>(slot + kSlotBytes);
  return slot >= kBdaKeyBufferEnd ? kBdaKeyBufferStart : slot;
}

// The difference is taken as int and turns negative once the tail has wrapped: head at slot 14 and
// tail at slot 2 give -12, plus 16 slots is 4 keys.
int Keyboard::buffered() const {
  int slots = (kBdaKeyBufferEnd - kBdaKeyBufferStart) / kSlotBytes;
  int used = (tail() - head()) / kSlotBytes;
  return used < 0 ? used + slots : used;
}

// Equal head and tail mean empty, so a key that would make them equal is refused and the ring
// stays as it was.
bool Keyboard::storeKey(uint16_t key) {
  uint16_t at = tail();
  if (next(at) == head()) return false;
  machine_.poke16(kBiosDataSegment, at, key);
  machine_.poke16(kBiosDataSegment, kBdaKeyBufferTail, next(at));
  return true;
}

void Keyboard::dropHead() {
  machine_.poke16(kBiosDataSegment, kBdaKeyBufferHead, next(head()));
  refill();
}

// A key leaves the queue only after the ring has accepted it, which keeps the order and loses
// none.
void Keyboard::refill() {
  if (held()) return;
  while (!queue_.empty() && storeKey(queue_.front())) queue_.pop_front();
}

void Keyboard::pushKey(uint16_t key) {
  machine_.noteInput();
  queue_.push_back(key);
  refill();
}

// Even a peek removes for good the keys outside the set that lie ahead of the first match.
std::optional<uint16_t> Keyboard::peekKey(KeySet set) {
  while (head() != tail()) {
    uint16_t key = machine_.peek16(kBiosDataSegment, head());
    if (inSet(key, set)) return key;
    dropHead();
  }
  return std::nullopt;
}

std::optional<uint16_t> Keyboard::takeKey(KeySet set) {
  std::optional<uint16_t> key = peekKey(set);
  if (key) dropHead();
  return key;
}

uint16_t Keyboard::waitKey(KeySet set) {
  std::optional<uint16_t> key = takeKey(set);
  if (key) return *key;
  // Reached only with no suitable key in the ring; lifting the holds lets queued keys in before
  // the first idle.
  const int holds = lift();
  while (!(key = takeKey(set))) machine_.idle();
  restore(holds);
  return *key;
}

// With two holds the first release only counts down; the second refills the ring.
void Keyboard::release() {
  if (holds_ > 0 && --holds_ == 0) refill();
}

int Keyboard::lift() {
  const int holds = holds_;
  holds_ = 0;
  refill();
  return holds;
}

KeyHold::KeyHold(Machine& machine) : keyboard_(machine.findComponent<Keyboard>()) {
  if (keyboard_) keyboard_->hold();
}
KeyHold::~KeyHold() {
  if (keyboard_) keyboard_->release();
}

KeyHoldLift::KeyHoldLift(Machine& machine) : keyboard_(machine.findComponent<Keyboard>()) {
  if (keyboard_) holds_ = keyboard_->lift();
}
KeyHoldLift::~KeyHoldLift() {
  if (keyboard_) keyboard_->restore(holds_);
}

void Keyboard::service(Regs& regs) {
  uint8_t fn = regs.ah();
  KeySet set = fn >= keys::kReadEnhanced ? KeySet::Enhanced : KeySet::Standard;
  switch (fn) {
    case keys::kRead:
    case keys::kReadEnhanced:
      regs.ax = waitKey(set);
      break;
    case keys::kPeek:
    case keys::kPeekEnhanced: {
      std::optional<uint16_t> key = peekKey(set);
      // The zero flag set reports that no key waits, and AX then keeps its value.
      regs.zero = !key;
      if (key) regs.ax = *key;
      break;
    }
    case keys::kShiftFlags:
      regs.setAl(machine_.peek8(kBiosDataSegment, kBdaKeyboardFlags));
      break;
    case keys::kShiftFlagsEnhanced:
      regs.setAl(machine_.peek8(kBiosDataSegment, kBdaKeyboardFlags));
      regs.setAh(machine_.peek8(kBiosDataSegment, kBdaKeyboardFlags2));
      break;
    case keys::kStore:
      regs.setAl(storeKey(regs.cx) ? 0 : kStoreFull);
      break;
    default:
      break;
  }
}

}  // namespace lx::pc
