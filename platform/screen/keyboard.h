// The BIOS keyboard: the 15-key type-ahead buffer in the BIOS data area
// (head and tail words, 16 word slots with one always free) and INT 16h.
// Keys from the sysop's terminal queue here until the buffer has room, so
// none is lost however fast they come. The shift-state bytes at 0040:0017
// belong to the programs (they set the keyboard lights there).
#pragma once
#include <cstdint>
#include <deque>
#include <optional>

#include "platform/machine.h"

namespace lx::pc {

class Keyboard {
 public:
  static constexpr int kBufferKeys = 15;

  // The standard functions (INT 16h 00h..02h) skip the keys only an enhanced
  // keyboard has (F11, F12, ...), as the BIOS does for old programs.
  enum class KeySet : uint8_t { Standard, Enhanced };

  explicit Keyboard(Machine& machine);
  ~Keyboard();
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // Serves INT 16h and empties the buffer.
  void install();

  // A key word (scan code high, character low) from the terminal.
  void pushKey(uint16_t key);
  // Keys still waiting for room in the BIOS buffer.
  size_t queued() const { return queue_.size(); }
  int buffered() const;

  // The next key without taking it.
  std::optional<uint16_t> peekKey(KeySet set);
  std::optional<uint16_t> takeKey(KeySet set);
  // Takes the next key, idling the machine until there is one. Holds are
  // lifted meanwhile: whoever waits for a key gets the keys typed.
  uint16_t waitKey(KeySet set);

  // While held, keys from the terminal wait here, out of the BIOS buffer;
  // they enter it in order when the last hold goes. lift() ends every hold
  // and returns how many there were, for restore().
  void hold() { ++holds_; }
  void release();
  int lift();
  void restore(int holds) { holds_ = holds; }
  bool held() const { return holds_ > 0; }

  // INT 16h.
  void service(Regs& regs);

 private:
  uint16_t head() const;
  uint16_t tail() const;
  static uint16_t next(uint16_t slot);
  bool storeKey(uint16_t key);
  void dropHead();
  void refill();

  Machine& machine_;
  std::deque<uint16_t> queue_;
  int holds_ = 0;
};

// A hold on the machine's keyboard for the life of the object (nothing when
// the machine has no keyboard). A key reader that lets other parts look at
// the keyboard between its own looks holds the keys meanwhile, so that every
// key typed while it waits reaches its own next look first.
class KeyHold {
 public:
  explicit KeyHold(Machine& machine);
  ~KeyHold();
  KeyHold(const KeyHold&) = delete;
  KeyHold& operator=(const KeyHold&) = delete;

 private:
  Keyboard* keyboard_;
};

// Lifts every hold for its life: a part that waits for a key of its own
// inside a held stretch gets the keys typed meanwhile.
class KeyHoldLift {
 public:
  explicit KeyHoldLift(Machine& machine);
  ~KeyHoldLift();
  KeyHoldLift(const KeyHoldLift&) = delete;
  KeyHoldLift& operator=(const KeyHoldLift&) = delete;

 private:
  Keyboard* keyboard_;
  int holds_ = 0;
};

}  // namespace lx::pc
