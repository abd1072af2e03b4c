// Line input and the pause prompt of host kit B (Input's waits for the
// caller's typing).
#include "core/node_activity.h"
#include "core/str_util.h"
#include "kit_corvane/input.h"
#include "kit_corvane/output.h"
#include "platform/machine.h"
#include "platform/screen/crt.h"

namespace lx::corvane {

namespace {

constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kCtrlX = 0x18;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kSpace = 0x20;
// One backspace would only move the cursor, so the space blanks the cell and the second backspace
// returns to it: from column 5 the cursor ends in column 4.
constexpr const char* kEraseOne = "\b \b";
constexpr const char* kPausePrompt = "@X02(@X06Pause@X02)@X01...@X02Space to Resume@X06:@X07 ";

uint8_t upperKey(uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

// A wait with nothing happening lets the machine sleep.
void idleIfNoKey(const PolledKey& polled) {
  if (polled.key == 0) pc::machine().idle();
}

}  // namespace

// A key of no handled kind, the 0 of an empty poll included, changes nothing, so readLine can pass
// on what each poll returns.
void Input::editLineKey(ShortStr& line, uint8_t key, uint8_t maxLength) {
  if (key == kBackspace) {
    if (line.empty()) return;
    line.setLength(line.length() - 1);
    output_.writeRaw(kEraseOne);
  } else if (isPrintableAscii(key)) {
    // At the limit the key is dropped without an echo, so screen and line stay equal.
    if (line.length() >= maxLength) return;
    const char c = static_cast<char>(key);
    line += c;
    output_.writeRaw(ShortStr::ofChar(c));
  } else if (key == kCtrlX) {
    // The count comes from the line, so the erasing must precede the emptying.
    eraseChars(line.length());
    line = ShortStr();
  }
}

ShortStr Input::readLine(uint8_t maxLength) {
  ShortStr line;
  for (;;) {
    const PolledKey polled = pollKey();
    if (polled.key == kCarriageReturn) {
      output_.writeRawLine(ShortStr());
      break;
    }
    editLineKey(line, polled.key, maxLength);
    // Sysop action ends the input without Enter; what was typed so far is returned.
    if (kit_.sysopActed) break;
    idleIfNoKey(polled);
  }
  return line;
}

void Input::eraseChars(size_t n) {
  for (size_t i = 0; i < n; ++i) {
    pc::crt::write(kEraseOne);
    output_.sendRemote(kEraseOne);
  }
  kit_.cursorCol = pc::crt::whereX();
}

void Input::pausePrompt() {
  NodeActivity::Scope waiting(nodeActivity(), DoorActivity::KitPrompt);
  // Without this, a flag left from an earlier sysop action would end the prompt at its first poll.
  kit_.sysopActed = false;
  output_.writeText(kPausePrompt);
  for (;;) {
    const PolledKey polled = pollKey();
    const uint8_t key = upperKey(polled.key);
    if (key == kCarriageReturn || key == kSpace || kit_.sysopActed) break;
    idleIfNoKey(polled);
  }
  // writeText counted only the characters shown, not the colour codes, so 27 are erased here.
  eraseChars(kit_.visibleCount);
}

}  // namespace lx::corvane
