#include "kit_corvane/colour_codes.h"

#include <array>

#include "platform/screen/video_bios.h"

namespace lx::corvane {

namespace {

constexpr char kEscape = 27;

constexpr std::array<std::string_view, 8> kBackgroundSequences = {
    "[0m",       "[0;34;44m", "[0;34;42m", "[0;34;46m",
    "[0;34;41m", "[0;34;45m", "[0;34;43m", "[0;34;47m",
};

constexpr std::array<std::string_view, 16> kForegroundSequences = {
    "[30m",   "[34m",   "[32m",   "[36m",   "[31m",   "[35m",   "[33m",   "[37m",
    "[1;30m", "[1;34m", "[1;32m", "[1;36m", "[1;31m", "[1;35m", "[1;33m", "[0;1m",
};
// The key of a code with a background of its own that differs from the one
// last sent: no digit and neither of the marks.
constexpr char kOtherBackground = '\x7f';

// From "A" on, a foreground code makes the next code send its background.
constexpr uint8_t kFirstResendingColour = 10;

std::optional<uint8_t> hexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

}  // namespace

std::optional<BackgroundCode> backgroundCode(char digit) {
  if (digit < '0' || digit > '7') return std::nullopt;
  const auto colour = static_cast<uint8_t>(digit - '0');
  return BackgroundCode{kBackgroundSequences[colour], colour};
}

std::optional<ForegroundCode> foregroundCode(char digit) {
  const std::optional<uint8_t> colour = hexDigit(digit);
  if (!colour) return std::nullopt;
  return ForegroundCode{kForegroundSequences[*colour], *colour, *colour >= kFirstResendingColour};
}

ColourChange translateColourCode(char b, char f, char currentBg) {
  ColourChange change{{}, std::nullopt, std::nullopt, currentBg};
  if (b != currentBg) {
    if (const std::optional<BackgroundCode> bg = backgroundCode(b)) {
      change.currentBg = b;
      change.remote += kEscape;
      change.remote += bg->sequence;
      change.background = bg->colour;
    }
  }
  if (const std::optional<ForegroundCode> fg = foregroundCode(f)) {
    change.remote += kEscape;
    change.remote += fg->sequence;
    change.foreground = fg->colour;
    if (fg->resendsBackground) change.currentBg = kBackgroundResent;
  }
  return change;
}

const ColourChange& ColourCodeMemo::translate(char b, char f, char currentBg) {
  // A code with a background of its own does the same after every digit
  // but its own: it sends its background again and leaves its own digit (or
  // a space). Only a code without one leaves the digit it found, so only
  // then does that digit tell codes apart.
  const bool same = b == currentBg;
  const char keyBg = backgroundCode(b) ? (same ? b : kOtherBackground) : currentBg;
  const auto byte = [](char c) { return static_cast<size_t>(static_cast<uint8_t>(c)); };
  // The entry: the foreground's hex value, the background's low bits, and
  // whether the background is the one last sent.
  constexpr size_t kLowBits = 7;
  constexpr size_t kNibble = 15;
  constexpr size_t kLetterStep = 9;  // 'A' & 15 is 1, its value 10
  constexpr int kBShift = 4;
  constexpr int kSameShift = 7;
  const size_t fSlot = (byte(f) + (f >= 'A' ? kLetterStep : 0)) & kNibble;
  const size_t index = fSlot | (byte(b) & kLowBits) << kBShift | size_t{same} << kSameShift;
  Entry& e = entries_[index];
  if (!e.filled || e.b != b || e.f != f || e.currentBg != keyBg) {
    e = Entry{true, b, f, keyBg, translateColourCode(b, f, currentBg)};
  }
  return e.change;
}

uint8_t withForeground(uint8_t attribute, uint8_t colour) {
  return static_cast<uint8_t>((attribute & ~(pc::video::kForegroundBits | pc::video::kBlinkBit)) |
                              (colour & pc::video::kForegroundBits));
}

uint8_t withBackground(uint8_t attribute, uint8_t colour) {
  return static_cast<uint8_t>((attribute & ~pc::video::kBackgroundBits) |
                              ((colour & pc::video::kColourBits) << pc::video::kBackgroundShift));
}

}  // namespace lx::corvane
