#include "kit_velora/local_ansi.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "platform/screen/video_bios.h"

namespace lx::velora {

namespace {

constexpr char kEsc = '\x1B';
constexpr char kBell = '\x07';
constexpr char kBackspace = '\x08';
constexpr char kTab = '\x09';
constexpr char kLineFeed = '\x0A';
constexpr char kVerticalTab = '\x0B';
constexpr char kFormFeed = '\x0C';
constexpr char kReturn = '\x0D';

constexpr std::string_view kFinalLetters = "ABCDHJKfmsu";
constexpr size_t kMaxParams = 25;
constexpr size_t kMaxParamDigits = 2;
constexpr int kTabWidth = 8;
constexpr int kLastTabStop = 72;

constexpr uint8_t kBlinkColourBit = 0x10;  // colour value bit that means blink
constexpr uint8_t kDefaultForeground = 7;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

uint8_t attributeOf(uint8_t foreground, uint8_t background) {
  uint8_t attr = static_cast<uint8_t>(foreground & pc::video::kForegroundBits);
  if (foreground & kBlinkColourBit) attr |= pc::video::kBlinkBit;
  attr |=
      static_cast<uint8_t>((background & pc::video::kColourBits) << pc::video::kBackgroundShift);
  return attr;
}

}  // namespace

void LocalAnsi::reset() {
  escape_.clear();
  saved_.reset();
  resetColours();
  attributeChanged_ = false;
}

void LocalAnsi::resetColours() {
  foreground_ = kDefaultForeground;
  background_ = 0;
  bold_ = blink_ = reverse_ = false;
}

uint8_t LocalAnsi::attribute() const {
  return attributeOf(foreground_, background_);
}

namespace {

// A character that show() writes as it is: no control it acts on, no escape.
bool isPlain(char c) {
  return static_cast<unsigned char>(c) > static_cast<unsigned char>(kReturn) && c != kEsc;
}

}  // namespace

void LocalAnsi::putChars(std::string_view text, LocalScreenOps& screen) {
  size_t i = 0;
  while (i < text.size()) {
    if (!escape_.empty() || !isPlain(text[i])) {
      putChar(text[i++], screen);
      continue;
    }
    size_t end = i + 1;
    while (end < text.size() && isPlain(text[end])) ++end;
    show(text[i], screen);
    // What show() does for the next ones: the same attribute, then the
    // character at the cursor.
    if (end > i + 1) screen.writeChars(text.substr(i + 1, end - i - 1));
    i = end;
  }
}

void LocalAnsi::putChar(char c, LocalScreenOps& screen) {
  if (escape_.empty()) {
    if (c == kEsc) {
      escape_ = kEsc;
    } else {
      show(c, screen);
    }
    return;
  }
  if (c == kEsc) {
    showPending(c, screen);
    return;
  }
  if (escape_.size() == 1) {
    if (c == '[') {
      escape_ += c;
    } else {
      showPending(c, screen);
    }
    return;
  }
  if (c == '[') {
    showPending(c, screen);
    return;
  }
  continueSequence(c, screen);
}

void LocalAnsi::continueSequence(char c, LocalScreenOps& screen) {
  if (isDigit(c) || c == ';') {
    escape_ += c;
    if (escape_.size() > kMaxEscapeLength) showPending('\0', screen);
    return;
  }
  if (kFinalLetters.find(c) == std::string_view::npos) {
    showPending(c, screen);
    return;
  }
  act(c, screen);
}

// The buffer, and then c unless it is 0, as plain characters.
void LocalAnsi::showPending(char c, LocalScreenOps& screen) {
  std::string pending = std::move(escape_);
  escape_.clear();
  for (char p : pending) show(p, screen);
  if (c != '\0') show(c, screen);
}

void LocalAnsi::act(char final, LocalScreenOps& screen) {
  // Parameters: up to two digits each, ";" between; empty reads 0, absent
  // reads as none.
  std::array<std::optional<int>, kMaxParams> params{};
  size_t count = 0;
  std::string_view body = std::string_view(escape_).substr(2);
  bool bare = body.empty();
  if (!bare) {
    size_t start = 0;
    while (true) {
      size_t end = body.find(';', start);
      std::string_view piece =
          body.substr(start, end == std::string_view::npos ? end : end - start);
      if (piece.size() > kMaxParamDigits) {
        showPending(final, screen);
        return;
      }
      int value = 0;
      for (char d : piece) value = value * 10 + (d - '0');
      if (count < kMaxParams) params[count++] = value;
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }
  escape_.clear();
  auto param = [&](size_t i) { return i < count ? params[i] : std::nullopt; };
  auto steps = [&](size_t i) { return std::max(param(i).value_or(1), 1); };
  int x = screen.whereX();
  int y = screen.whereY();
  int bottom = std::min(screen.screenLines(), screen.windowRows());
  switch (final) {
    case 'A':
      screen.gotoXY(x, std::max(1, y - steps(0)));
      break;
    case 'B':
      screen.gotoXY(x, std::min(bottom, y + steps(0)));
      break;
    case 'C':
      screen.gotoXY(std::min(kColumns, x + steps(0)), y);
      break;
    case 'D':
      screen.gotoXY(std::max(1, x - steps(0)), y);
      break;
    case 'H':
    case 'f': {
      int row = std::max(param(0).value_or(1), 1);
      int column = std::max(param(1).value_or(1), 1);
      if (column <= kColumns && row <= screen.callerLines() && row <= screen.windowRows()) {
        screen.gotoXY(column, row);
      }
      break;
    }
    case 'J':
      if (!param(0)) break;
      if (*param(0) == 2) {
        screen.setAttribute(attributeOf(foreground_, 0));
        screen.clearScreen();
      } else if (*param(0) == 0) {
        clearRows(y, screen.windowRows(), screen);
      } else if (*param(0) == 1) {
        clearRows(1, y, screen);
      }
      break;
    case 'K':
      screen.setAttribute(attributeOf(foreground_, 0));
      screen.clearToEndOfLine();
      break;
    case 'm':
      setGraphicRendition(params.data(), count, bare);
      break;
    case 's':
      saved_ = std::make_pair(x, y);
      break;
    case 'u':
      if (saved_) screen.gotoXY(saved_->first, saved_->second);
      saved_.reset();
      break;
    default:
      break;
  }
}

void LocalAnsi::setGraphicRendition(const std::optional<int>* params, size_t count, bool bare) {
  if (bare) resetColours();
  for (size_t i = 0; i < count; ++i) {
    int p = params[i].value_or(0);
    if (p == 0) {
      resetColours();
    } else if (p == 1) {
      bold_ = true;
    } else if (p == 5) {
      blink_ = true;
    } else if (p == 7) {
      reverse_ = true;
    } else if (p >= 30 && p <= 37) {
      foreground_ = pc::video::kAnsiColourToPc[p - 30];
    } else if (p >= 40 && p <= 47) {
      background_ = pc::video::kAnsiColourToPc[p - 40];
    } else {
      continue;
    }
    if (p != 0) attributeChanged_ = true;
  }
}

void LocalAnsi::clearRows(int first, int last, LocalScreenOps& screen) {
  int x = screen.whereX();
  int y = screen.whereY();
  screen.setAttribute(attributeOf(foreground_, 0));
  for (int row = first; row <= last; ++row) {
    screen.gotoXY(1, row);
    screen.clearToEndOfLine();
  }
  screen.gotoXY(x, y);
}

void LocalAnsi::show(char c, LocalScreenOps& screen) {
  if (attributeChanged_) {
    if (bold_) foreground_ |= pc::video::kBrightBit;
    if (blink_) foreground_ |= kBlinkColourBit;
    if (reverse_) std::swap(foreground_, background_);
    attributeChanged_ = false;
  }
  screen.setAttribute(attribute());
  int x = screen.whereX();
  int y = screen.whereY();
  switch (c) {
    case kBell:
      break;
    case kBackspace:
      if (x > 1) {
        screen.gotoXY(x - 1, y);
        screen.putCharInPlace(' ');
      } else if (y > 1) {
        screen.gotoXY(kColumns, y - 1);
        screen.putCharInPlace(' ');
      }
      break;
    case kTab:
      if (x >= kLastTabStop) {
        screen.writeChar(kReturn);
        screen.writeChar(kLineFeed);
      } else {
        screen.gotoXY((x / kTabWidth + 1) * kTabWidth, y);
      }
      break;
    case kLineFeed:
    case kReturn:
      screen.setAttribute(attributeOf(foreground_, 0));
      screen.writeChar(c);
      break;
    case kVerticalTab:
      screen.gotoXY(1, 1);
      break;
    case kFormFeed:
      screen.setAttribute(attributeOf(foreground_, 0));
      screen.clearScreen();
      break;
    default:
      screen.writeChar(c);
      break;
  }
}

}  // namespace lx::velora
