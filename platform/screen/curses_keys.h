// Sysop keys from the terminal the screen is drawn on: curses decodes the
// terminal's own key sequences (from its terminfo entry), the rest (Alt as
// ESC + key, sequences the entry lacks, UTF-8) goes through the KeyDecoder.
#pragma once
#include <chrono>
#include <functional>
#include <unordered_map>
#include <vector>

#include "platform/machine.h"
#include "platform/screen/key_decoder.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/renderer.h"
#include "platform/screen/terminal.h"

namespace lx::pc {

// The PC key of a curses key code (KEY_F(n), KEY_UP, ...); 0 for none.
uint16_t pcKeyOfCursesKey(int code);

class CursesKeySource final : public IdleSource {
 public:
  using KeySink = std::function<void(uint16_t)>;

  // Keys go to the BIOS keyboard; a resize makes the renderer draw anew.
  CursesKeySource(Terminal& terminal, Keyboard& keyboard, Renderer& renderer);
  // Keys go to `sink`; `resized` is told of a change of the terminal's size.
  CursesKeySource(Terminal& terminal, KeySink sink, std::function<void()> resized);

  void addPollFds(std::vector<pollfd>& fds) override;
  void service() override;
  // The terminal has gone (its window closed).
  bool hungUp() const { return hungUp_; }

 private:
  void learnModifiedKeys();
  void readKeys();

  Terminal& terminal_;
  KeySink sink_;
  std::function<void()> resized_;
  KeyDecoder decoder_;
  // Key codes curses gives the modified cursor keys of this terminal.
  std::unordered_map<int, uint16_t> modifiedKeys_;
  std::vector<uint16_t> keys_;
  bool hungUp_ = false;
  std::chrono::steady_clock::time_point lastRead_{};
};

}  // namespace lx::pc
