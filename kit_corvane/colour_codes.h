// The "@X" colour codes: the ANSI sequence each digit sends to the caller,
// the PC colour it sets locally, and the attribute arithmetic. Pure: the
// output path decides what to do with the answers.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lx::corvane {

// The background digit of the last background sequence sent: none yet, or
// a space after a bright foreground (which makes the next code send its
// background again).
inline constexpr char kNoBackground = '\0';
inline constexpr char kBackgroundResent = ' ';

struct BackgroundCode {
  std::string_view sequence;  // without the leading ESC
  uint8_t colour;             // 0..7
};

struct ForegroundCode {
  std::string_view sequence;  // without the leading ESC
  uint8_t colour;             // 0..15
  bool resendsBackground;     // the bright codes: the next code sends its background again
};

// "0".."7"; anything else has no background.
std::optional<BackgroundCode> backgroundCode(char digit);
// "0".."9" and "A".."F" (upper case only).
std::optional<ForegroundCode> foregroundCode(char digit);

// What one code "@X" + b + f does, given the background digit last sent.
struct ColourChange {
  std::string remote;                 // for the caller, ESC included
  std::optional<uint8_t> background;  // new local background
  std::optional<uint8_t> foreground;  // new local foreground
  char currentBg;                     // the background digit afterwards
};
ColourChange translateColourCode(char b, char f, char currentBg);

// translateColourCode for the codes met lately: a listing uses a few codes
// on every line, so each is worked out once and its answer kept.
class ColourCodeMemo {
 public:
  const ColourChange& translate(char b, char f, char currentBg);

 private:
  struct Entry {
    bool filled = false;
    char b = 0;
    char f = 0;
    char currentBg = 0;  // as the key keeps it (see translate)
    ColourChange change;
  };
  static constexpr size_t kEntries = 256;
  std::array<Entry, kEntries> entries_{};
};

// The attribute with a new foreground (bits 3..0; blink cleared) or a new
// background (bits 6..4).
uint8_t withForeground(uint8_t attribute, uint8_t colour);
uint8_t withBackground(uint8_t attribute, uint8_t colour);

}  // namespace lx::corvane
