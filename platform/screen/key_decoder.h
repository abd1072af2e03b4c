// Turns the bytes a terminal sends for its keys into PC key words: xterm's
// default sequences for the function, cursor and editing keys (with their
// Shift/Alt/Ctrl modifiers), ESC + key for Alt, UTF-8 characters as their
// code page 437 byte. Pure: bytes and their arrival times in, keys out.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lx::pc {

class KeyDecoder {
 public:
  // An ESC (or a started sequence) with no further byte for this long is
  // the key itself.
  static constexpr int64_t kEscapeTimeoutMs = 100;

  // One byte, received at nowMs (any monotonic milliseconds); finished keys
  // are appended to keys.
  void feed(uint8_t byte, int64_t nowMs, std::vector<uint16_t>& keys);
  // Ends a pending sequence that has been quiet for the time-out.
  void expire(int64_t nowMs, std::vector<uint16_t>& keys);
  // Ends a pending sequence now (the source knows nothing more is coming).
  void flush(std::vector<uint16_t>& keys);
  bool pending() const { return state_ != State::Ground; }

 private:
  enum class State : uint8_t { Ground, Escape, Csi, Ss3, Utf8 };
  void ground(uint8_t byte, std::vector<uint16_t>& keys);
  void escape(uint8_t byte, std::vector<uint16_t>& keys);
  void sequence(uint8_t byte, std::vector<uint16_t>& keys);
  void utf8(uint8_t byte, std::vector<uint16_t>& keys);
  void finishCsi(uint8_t final, std::vector<uint16_t>& keys);
  void finishSs3(uint8_t final, std::vector<uint16_t>& keys);
  std::vector<int> parameters() const;

  State state_ = State::Ground;
  std::string params_;
  bool overlong_ = false;
  int64_t lastByteMs_ = 0;
  char32_t utf8Value_ = 0;
  int utf8Remaining_ = 0;
};

}  // namespace lx::pc
