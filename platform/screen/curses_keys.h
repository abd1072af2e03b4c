// Sysop keys from the terminal the screen is drawn on: curses decodes the
// terminal's own key sequences (from its terminfo entry), the rest (Alt as
// ESC + key, sequences the entry lacks, UTF-8) goes through the KeyDecoder.
#pragma once
#include <chrono>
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
  CursesKeySource(Terminal& terminal, Keyboard& keyboard, Renderer& renderer);

  void addPollFds(std::vector<pollfd>& fds) override;
  void service() override;

 private:
  void learnModifiedKeys();
  void readKeys();

  Terminal& terminal_;
  Keyboard& keyboard_;
  Renderer& renderer_;
  KeyDecoder decoder_;
  // Key codes curses gives the modified cursor keys of this terminal.
  std::unordered_map<int, uint16_t> modifiedKeys_;
  std::vector<uint16_t> keys_;
  bool hungUp_ = false;
  std::chrono::steady_clock::time_point lastRead_{};
};

}  // namespace lx::pc
