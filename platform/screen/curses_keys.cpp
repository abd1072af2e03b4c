#include "platform/screen/curses_keys.h"

#include <curses.h>
#include <poll.h>
#include <term.h>

#include <chrono>
#include <iterator>
#include <string>

#include "platform/screen/fd_keys.h"
#include "platform/screen/pc_keys.h"

namespace lx::pc {

namespace {

using keys::Modifiers;
using keys::NavKey;

constexpr int kFunctionKeysPerSet = 12;
// terminfo numbers the modified function keys in sets of twelve: plain,
// Shift, Ctrl, Ctrl+Shift, Alt, Alt+Shift.
constexpr Modifiers kFunctionKeySets[] = {{},
                                          {true, false, false},
                                          {false, false, true},
                                          {true, false, true},
                                          {false, true, false},
                                          {true, true, false}};

struct NavCode {
  int code;
  NavKey key;
};
// Shifted variants read as the plain key, as Shift does on a PC's grey keys.
constexpr NavCode kNavCodes[] = {
    {KEY_UP, NavKey::Up},          {KEY_SR, NavKey::Up},        {KEY_DOWN, NavKey::Down},
    {KEY_SF, NavKey::Down},        {KEY_LEFT, NavKey::Left},    {KEY_SLEFT, NavKey::Left},
    {KEY_RIGHT, NavKey::Right},    {KEY_SRIGHT, NavKey::Right}, {KEY_HOME, NavKey::Home},
    {KEY_SHOME, NavKey::Home},     {KEY_A1, NavKey::Home},      {KEY_END, NavKey::End},
    {KEY_SEND, NavKey::End},       {KEY_C1, NavKey::End},       {KEY_PPAGE, NavKey::PgUp},
    {KEY_SPREVIOUS, NavKey::PgUp}, {KEY_A3, NavKey::PgUp},      {KEY_NPAGE, NavKey::PgDn},
    {KEY_SNEXT, NavKey::PgDn},     {KEY_C3, NavKey::PgDn},      {KEY_IC, NavKey::Insert},
    {KEY_SIC, NavKey::Insert},     {KEY_DC, NavKey::Delete},    {KEY_SDC, NavKey::Delete},
};

// terminfo's extended names of the modified cursor keys: kUP3 is Alt-Up,
// kUP5 Ctrl-Up, and so on.
struct ExtendedName {
  const char* stem;
  NavKey key;
};
constexpr ExtendedName kExtendedNames[] = {{"kUP", NavKey::Up},     {"kDN", NavKey::Down},
                                           {"kLFT", NavKey::Left},  {"kRIT", NavKey::Right},
                                           {"kHOM", NavKey::Home},  {"kEND", NavKey::End},
                                           {"kPRV", NavKey::PgUp},  {"kNXT", NavKey::PgDn},
                                           {"kIC", NavKey::Insert}, {"kDC", NavKey::Delete}};
struct ExtendedSuffix {
  const char* suffix;
  Modifiers modifiers;
};
constexpr ExtendedSuffix kExtendedSuffixes[] = {{"3", {false, true, false}},
                                                {"5", {false, false, true}}};

constexpr int kFunctionKeySetCount = static_cast<int>(std::size(kFunctionKeySets));
constexpr int kLastByte = 0xFF;

}  // namespace

uint16_t pcKeyOfCursesKey(int code) {
  if (code >= KEY_F(1) && code < KEY_F(1) + kFunctionKeysPerSet * kFunctionKeySetCount) {
    int index = code - KEY_F(1);
    return keys::functionKey(index % kFunctionKeysPerSet + 1,
                             kFunctionKeySets[index / kFunctionKeysPerSet]);
  }
  for (const NavCode& nav : kNavCodes) {
    if (nav.code == code) return keys::navigationKey(nav.key, {});
  }
  switch (code) {
    case KEY_BACKSPACE:
      return keys::kKeyBackspace;
    case KEY_ENTER:
      return keys::kKeyEnter;
    case KEY_BTAB:
      return keys::kKeyShiftTab;
    default:
      return 0;
  }
}

CursesKeySource::CursesKeySource(Terminal& terminal, Keyboard& keyboard, Renderer& renderer)
    : CursesKeySource(
          terminal, [&keyboard](uint16_t key) { keyboard.pushKey(key); },
          [&renderer] { renderer.invalidate(); }) {}

CursesKeySource::CursesKeySource(Terminal& terminal, KeySink sink, std::function<void()> resized)
    : terminal_(terminal), sink_(std::move(sink)), resized_(std::move(resized)) {
  learnModifiedKeys();
}

void CursesKeySource::learnModifiedKeys() {
  terminal_.select();
  for (const ExtendedName& name : kExtendedNames) {
    for (const ExtendedSuffix& suffix : kExtendedSuffixes) {
      std::string capability = std::string(name.stem) + suffix.suffix;
      char* sequence = tigetstr(capability.c_str());
      // NOLINTNEXTLINE(performance-no-int-to-ptr): curses's value for a cancelled capability
      if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1)) continue;
      int code = key_defined(sequence);
      if (code > 0) modifiedKeys_[code] = keys::navigationKey(name.key, suffix.modifiers);
    }
  }
}

void CursesKeySource::addPollFds(std::vector<pollfd>& fds) {
  if (terminal_.active() && !hungUp_) fds.push_back({terminal_.inputFd(), POLLIN, 0});
}

void CursesKeySource::service() {
  if (!terminal_.active() || hungUp_) return;
  pollfd p{terminal_.inputFd(), POLLIN, 0};
  bool input = ::poll(&p, 1, 0) > 0;
  auto now = std::chrono::steady_clock::now();
  // Without input, curses is still asked once a frame: a resize of the
  // terminal comes as a key of its own.
  if (!input && now - lastRead_ < Renderer::kFrameInterval) return;
  lastRead_ = now;
  readKeys();
  if (input && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
    // The terminal has gone (its window closed): it would wake the idle
    // wait for ever.
    hungUp_ = true;
  }
}

void CursesKeySource::readKeys() {
  terminal_.select();
  keys_.clear();
  int64_t now = keyTimeMs();
  // Curses keeps the bytes after an ESC it could not match; reading until
  // it has nothing left hands them all over.
  for (int code = getch(); code != ERR; code = getch()) {
    if (code == KEY_RESIZE) {
      resized_();
    } else if (code <= kLastByte) {
      decoder_.feed(static_cast<uint8_t>(code), now, keys_);
    } else if (auto it = modifiedKeys_.find(code); it != modifiedKeys_.end()) {
      keys_.push_back(it->second);
    } else if (uint16_t key = pcKeyOfCursesKey(code)) {
      keys_.push_back(key);
    }
  }
  // Curses has already waited out the ESC delay: what is left is complete.
  decoder_.flush(keys_);
  for (uint16_t key : keys_) sink_(key);
}

}  // namespace lx::pc
