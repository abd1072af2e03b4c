#include "kit_velora/key_input.h"

#include "core/str_util.h"
#include "kit_velora/close_down.h"
#include "platform/dos/dos.h"
#include "platform/machine.h"
#include "platform/screen/crt.h"
#include "platform/screen/keyboard.h"

namespace lx::velora {

namespace {

constexpr uint8_t kBell = 0x07;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kReturn = 0x0D;
constexpr uint8_t kEsc = 0x1B;
constexpr char kEraseBack[] = "\b \b";

}  // namespace

bool InactivityWatch::limitReached(uint8_t minute) {
  if (minute != lastMinute_) {
    lastMinute_ = minute;
    ++changes_;
  }
  return changes_ > key_input::kInactiveMinuteChanges;
}

void KitArrowFlags::set(ArrowKey arrow) {
  up = arrow == ArrowKey::Up;
  down = arrow == ArrowKey::Down;
  left = arrow == ArrowKey::Left;
  right = arrow == ArrowKey::Right;
}

ArrowKey KitArrowFlags::key() const {
  if (up) return ArrowKey::Up;
  if (down) return ArrowKey::Down;
  if (left) return ArrowKey::Left;
  if (right) return ArrowKey::Right;
  return ArrowKey::None;
}

bool KeyInput::callerByteWaiting() {
  return !kit_.localMode() && kit_.port.portCharReady() && kit_.port.portCarrier();
}

PolledKey KeyInput::pollKey() {
  if (keyReads_.keyReadSince()) keySeen();
  pc::DosTime now = clockSecond();
  if (!keyWaiting(now)) {
    checkInactivity(now.minute);
    return {};
  }
  uint8_t key = getKeyHandled();
  return {key == 0 ? key_input::kKitKey : key, arrows_.key()};
}

bool KeyInput::keyWaiting() {
  pc::DosTime now = clockSecond();
  return keyWaiting(now);
}

// All the checks of one pass see one reading of the clock's second.
bool KeyInput::keyWaiting(pc::DosTime& now) {
  arrows_.clear();
  supervision_.timeCheck(now);
  if (callerByteWaiting()) return true;
  return supervision_.supervisionCheck(now);
}

void KeyInput::whileOutputWaits(TransmitWait pass) {
  // A wait of the kit's own: the sysop's keys reach it even inside a poll
  // during which the lister holds them.
  pc::KeyHoldLift ownWait(pc::machine());
  if (pass == TransmitWait::Starts) outputWaitInactivity_ = InactivityWatch();
  pc::DosTime now = clockSecond();
  if (outputWaitInactivity_.limitReached(now.minute)) {
    closeDown(kit_, close_code::kNormal, "User timeout", HangUp::Yes);
  }
  supervision_.timeCheck(now);
  if (!supervision_.supervisionCheck(now) || !localExtendedKeyWaiting()) return;
  // Only the sysop's function and Alt keys act here; a typed key waits in
  // the keyboard buffer for the next read.
  pc::crt::readKey();
  sysopKeys_.act(pc::crt::readKey(), KeyReader::Normal);
}

uint8_t KeyInput::waitRawKey() {
  return waitKey(KeySources::CallerAndLocal);
}

// The loop checks the call on every pass and lets the machine idle when a
// pass finds nothing, so a long wait costs no CPU. It is the kit's own wait
// for a key, so the sysop's keys reach it even when the lister holds them.
uint8_t KeyInput::waitKey(KeySources sources) {
  pc::KeyHoldLift ownWait(pc::machine());
  while (true) {
    pc::DosTime now = clockSecond();
    supervision_.timeCheck(now);
    if (callerByteWaiting()) {
      kit_.online().lastKeySource = KeySource::Caller;
      keySeen();
      return kit_.port.portReadChar();
    }
    if (supervision_.supervisionCheck(now) && sources == KeySources::CallerAndLocal) {
      kit_.online().lastKeySource = KeySource::Local;
      keySeen();
      return pc::crt::readKey();
    }
    // Only a pass that finds no key counts: a key waiting is never lost to
    // the limit.
    checkInactivity(now.minute);
    pc::machine().idle();
  }
}

void KeyInput::checkInactivity(uint8_t minute) {
  if (inactivity_.limitReached(minute)) {
    closeDown(kit_, close_code::kNormal, "User timeout", HangUp::Yes);
  }
}

uint8_t KeyInput::getKeyHandled() {
  kit_.online().lineCount = 1;
  while (true) {
    arrows_.clear();
    uint8_t key = waitRawKey();
    if (kit_.online().lastKeySource == KeySource::Caller) {
      if (key == kEsc) key = callerSequence();
    } else if (key == pc::crt::kExtendedKeyLead) {
      SysopKeyResult result = sysopKeys_.act(pc::crt::readKey(), KeyReader::Normal);
      if (result.then == SysopKeyResult::Then::WaitOn) continue;
      arrows_.set(result.arrow);
      key = result.key;
    }
    return (key == kEsc || key == kBell) ? 0 : key;
  }
}

// After a caller's ESC: "[" and a letter make a cursor key; whatever else
// follows the ESC is swallowed with it. The bytes that follow are the
// caller's only, so a sysop key pressed meanwhile is not torn apart.
uint8_t KeyInput::callerSequence() {
  if (waitKey(KeySources::CallerOnly) != '[') return 0;
  switch (waitKey(KeySources::CallerOnly)) {
    case 'A':
      arrows_.up = true;
      break;
    case 'B':
      arrows_.down = true;
      break;
    case 'D':
      arrows_.left = true;
      break;
    case 'C':
      arrows_.right = true;
      break;
    default:
      break;
  }
  return 0;
}

uint8_t KeyInput::chatKey() {
  kit_.online().lineCount = 1;
  arrows_.clear();
  uint8_t key = waitRawKey();
  if (kit_.online().lastKeySource == KeySource::Local && key == pc::crt::kExtendedKeyLead) {
    SysopKeyResult result = sysopKeys_.act(pc::crt::readKey(), KeyReader::Chat);
    arrows_.set(result.arrow);
    return result.key;
  }
  return key;
}

ShortStr KeyInput::lineInput(uint8_t maxLength) {
  ShortStr text;
  while (true) {
    arrows_.clear();
    uint8_t key = getKeyHandled();
    if (key == kReturn) return text;
    if (key == kBackspace) {
      if (!text.empty()) {
        output_.writeRaw(kEraseBack);
        text.setLength(text.length() - 1);
      }
      continue;
    }
    // Control bytes (NUL and ESC among them) are dropped: the line may name a file.
    if (!isPrintableAscii(key) || text.length() >= maxLength) continue;
    text += static_cast<char>(key);
    output_.writeRaw(ShortStr::ofChar(static_cast<char>(key)));
  }
}

ShortStr KeyInput::readLine(uint8_t maxLength) {
  ShortStr text = lineInput(maxLength);
  output_.writeRawLine(ShortStr());
  return text;
}

ShortStr KeyInput::readChars(uint8_t maxLength) {
  return lineInput(maxLength);
}

}  // namespace lx::velora
