/*
 * Turns a stream of bytes into operations on an AnsiTarget: ordinary bytes go straight through,
 * while an ESC [ sequence is collected and carried out at its final letter. State and parameter
 * text live on between calls, so a sequence may arrive split over several writes. Relative and
 * absolute moves are limited to the window before the target sees them. Position and colour are
 * read from the target each time; only the saved cursor position is kept here.
 */
#include "kit_corvane/local_ansi.h"

#include <algorithm>

#include "platform/screen/video_bios.h"

namespace lx::corvane {

namespace {

constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kFormFeed = 0x0C;
constexpr uint8_t kBracket = '[';
constexpr uint8_t kSeparator = ';';

// "J" with this parameter clears the window.
constexpr int kEraseWholeScreen = 2;

// Graphic rendition parameters and the attribute bits they touch.
constexpr int kSgrReset = 0;
constexpr int kSgrBold = 1;
constexpr int kSgrBlink = 5;
constexpr int kSgrReverse = 7;
constexpr int kSgrFirstForeground = 30;
constexpr int kSgrLastForeground = 37;
constexpr int kSgrFirstBackground = 40;
constexpr int kSgrLastBackground = 47;
constexpr uint8_t kNormalAttribute = 0x07;

bool isDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}

// The test comes before the multiplication, so 99999 still takes one more digit and the largest
// result is 999999, well within an int.
constexpr int kParameterCap = 100000;

// A missing number and a zero both mean 1, so "ESC[A" and "ESC[0A" each move up one row.
int parameterOr1(const std::vector<int>& p, size_t index) {
  const int value = index < p.size() ? p[index] : 0;
  return value == 0 ? 1 : value;
}

}  // namespace

// A separator at the end adds no number: "12;" gives just 12, because the index has already
// reached the end when the loop tests it again.
std::vector<int> ansiParameters(std::string_view text) {
  std::vector<int> numbers;
  size_t i = 0;
  while (i < text.size()) {
    int value = 0;
    while (i < text.size() && isDigit(static_cast<uint8_t>(text[i]))) {
      // A number that large means nothing to any command; holding it at the
      // cap keeps the arithmetic defined.
      if (value < kParameterCap) value = value * 10 + (text[i] - '0');
      ++i;
    }
    ++i;  // the character that ended the number goes with it
    numbers.push_back(value);
  }
  return numbers;
}

uint8_t applyGraphicRendition(uint8_t a, int p) {
  if (p == kSgrReset) return kNormalAttribute;
  if (p == kSgrBold) return static_cast<uint8_t>(a | pc::video::kBrightBit);
  if (p == kSgrBlink) return static_cast<uint8_t>(a | pc::video::kBlinkBit);
  // Reverse swaps the two colours, keeps blink and drops brightness, which has no place among the
  // background's colour bits: 0x1E loses the bright bit to become 0x16, then gives 0x61.
  if (p == kSgrReverse) {
    const auto plain = static_cast<uint8_t>(a & ~pc::video::kBrightBit);
    const uint8_t foreground = plain & pc::video::kColourBits;
    const uint8_t background = (plain >> pc::video::kBackgroundShift) & pc::video::kColourBits;
    return static_cast<uint8_t>((plain & pc::video::kBlinkBit) |
                                (foreground << pc::video::kBackgroundShift) | background);
  }
  // ANSI and the PC number the colours differently, hence the table: 31 is index 1, red, which is
  // colour 4 on the PC. Brightness, blink and background stay.
  if (p >= kSgrFirstForeground && p <= kSgrLastForeground) {
    return static_cast<uint8_t>((a & ~pc::video::kColourBits) |
                                pc::video::kAnsiColourToPc[p - kSgrFirstForeground]);
  }
  if (p >= kSgrFirstBackground && p <= kSgrLastBackground) {
    return static_cast<uint8_t>(
        (a & ~pc::video::kBackgroundBits) |
        (pc::video::kAnsiColourToPc[p - kSgrFirstBackground] << pc::video::kBackgroundShift));
  }
  return a;
}

void AnsiInterpreter::put(uint8_t c, AnsiTarget& target) {
  switch (state_) {
    case State::Ground:
      if (c == kEscape) {
        state_ = State::Escape;
      } else if (c == kFormFeed) {
        target.clearWindow();
      } else {
        target.put(c);
      }
      break;
    case State::Escape:
      // Anything but "[" after ESC is dropped with it.
      state_ = c == kBracket ? State::Parameters : State::Ground;
      parameters_.clear();
      break;
    case State::Parameters:
      if (isDigit(c) || c == kSeparator) {
        // Characters beyond the limit are swallowed, not shown, and the sequence still runs to its
        // final letter.
        if (parameters_.size() < kMaxParameterText) parameters_ += static_cast<char>(c);
      } else {
        // The command reads the collected text, so it must run before the text is cleared.
        command(c, target);
        state_ = State::Ground;
        parameters_.clear();
      }
      break;
  }
}

int AnsiInterpreter::lastRow(AnsiTarget& target) {
  // The caller's screen has 25 rows; the local window may have fewer.
  return std::min(kMaxRow, target.windowRows());
}

// Moves stop at the edges: from column 78, five columns to the right end in column 80.
void AnsiInterpreter::moveBy(int columns, int rows, AnsiTarget& target) {
  const int column = std::clamp(target.column() + columns, 1, kMaxColumn);
  const int row = std::clamp(target.row() + rows, 1, lastRow(target));
  target.moveTo(column, row);
}

// The sequence names the row first, moveTo the column: "ESC[5;10H" goes to row 5, column 10. No
// lower limit is needed, since parameterOr1 turns 0 into 1.
void AnsiInterpreter::position(const std::vector<int>& p, AnsiTarget& target) {
  const int row = std::min(parameterOr1(p, 0), lastRow(target));
  const int column = std::min(parameterOr1(p, 1), kMaxColumn);
  target.moveTo(column, row);
}

void AnsiInterpreter::colours(const std::vector<int>& p, AnsiTarget& target) {
  if (target.monochrome() || p.empty()) return;
  uint8_t attribute = target.attribute();
  // Each parameter builds on the result of the one before, so their order counts: "0;1;33" gives
  // 0x07, then 0x0F, then 0x0E.
  for (int value : p) attribute = applyGraphicRendition(attribute, value);
  target.setAttribute(attribute);
}

void AnsiInterpreter::command(uint8_t final, AnsiTarget& target) {
  const std::vector<int> p = ansiParameters(parameters_);
  switch (final) {
    case 'H':
    case 'f':
      position(p, target);
      break;
    case 'A':
      moveBy(0, -parameterOr1(p, 0), target);
      break;
    case 'B':
      moveBy(0, parameterOr1(p, 0), target);
      break;
    case 'C':
      moveBy(parameterOr1(p, 0), 0, target);
      break;
    case 'D':
      moveBy(-parameterOr1(p, 0), 0, target);
      break;
    case 'J':
      for (int value : p) {
        if (value == kEraseWholeScreen) target.clearWindow();
      }
      break;
    case 'K':
      target.clearToEndOfLine();
      break;
    case 'm':
      colours(p, target);
      break;
    case 's':
      savedColumn_ = target.column();
      savedRow_ = target.row();
      break;
    case 'u':
      // With nothing saved before, this goes to the top left, the starting value of both fields.
      target.moveTo(savedColumn_, savedRow_);
      break;
    default:
      break;
  }
}

}  // namespace lx::corvane
