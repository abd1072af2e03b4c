#include "kit_velora/local_ansi.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/screen/byte_scan.h"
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

// The output's line end: CR through the interpreter, then CR LF as they are.
constexpr std::string_view kRawLineEnd = "\r\n";
constexpr std::string_view kLineEndWritten = "\r\r\n";

constexpr std::string_view kFinalLetters = "ABCDHJKfmsu";
// kFinalLetters by byte value: the test runs for every byte of a sequence.
constexpr std::array<bool, 256> kIsFinalLetter = [] {
  std::array<bool, 256> table{};
  for (char c : kFinalLetters) table[static_cast<unsigned char>(c)] = true;
  return table;
}();
constexpr size_t kIntroducer = 2;  // ESC [
constexpr size_t kMaxParamDigits = 2;
constexpr int kTabWidth = 8;
constexpr int kLastTabStop = 72;

constexpr uint8_t kBlinkColourBit = 0x10;  // colour value bit that means blink
constexpr uint8_t kDefaultForeground = 7;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isFinalLetter(char c) {
  return kIsFinalLetter[static_cast<unsigned char>(c)];
}

uint8_t attributeOf(uint8_t foreground, uint8_t background) {
  uint8_t attr = static_cast<uint8_t>(foreground & pc::video::kForegroundBits);
  if (foreground & kBlinkColourBit) attr |= pc::video::kBlinkBit;
  attr |=
      static_cast<uint8_t>((background & pc::video::kColourBits) << pc::video::kBackgroundShift);
  return attr;
}

}  // namespace

RenditionMemo::Words RenditionMemo::wordsOf(std::string_view text) {
  Words words{};
  if (text.size() >= kMaxText) {
    std::memcpy(words.data(), text.data(), kMaxText);
  } else {
    std::array<char, kMaxText> bytes{};
    std::copy(text.begin(), text.end(), bytes.begin());
    std::memcpy(words.data(), bytes.data(), kMaxText);
  }
  return words;
}

// A text shorter than an entry's does not match it: the entry ends with
// its final letter where the text's words hold a zero.
const RenditionMemo::Entry* RenditionMemo::find(std::string_view text, size_t place) {
  const Words words = wordsOf(text);
  uint8_t& first = foundAt_[std::min(place, kPlaces - 1)];
  for (size_t n = 0; n < kEntries; ++n) {
    const size_t at = (first + n) % kEntries;
    const Entry& entry = entries_[at];
    bool same = entry.length != 0;
    for (size_t w = 0; w < kWords; ++w) same = same && (words[w] & entry.mask[w]) == entry.text[w];
    if (same) {
      first = static_cast<uint8_t>(at);
      return &entry;
    }
  }
  return nullptr;
}

void RenditionMemo::remember(std::string_view text, const RenditionChange& change) {
  if (text.empty() || text.size() > kMaxText) return;
  Entry& entry = entries_[nextFree_];
  entry.text = wordsOf(text);
  std::array<unsigned char, kMaxText> ones{};
  std::fill_n(ones.begin(), text.size(), UINT8_MAX);
  std::memcpy(entry.mask.data(), ones.data(), kMaxText);
  entry.length = static_cast<uint8_t>(text.size());
  entry.change = change;
  nextFree_ = (nextFree_ + 1) % kEntries;
}

void LocalAnsi::reset() {
  escape_.clear();
  sequencesInLine_ = 0;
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

// A character that show() writes as it is: no control it acts on, no
// escape (pc::runAbove finds runs of them).
bool isPlain(char c) {
  return static_cast<unsigned char>(c) > static_cast<unsigned char>(kReturn) && c != kEsc;
}

bool isParameterChar(char c) {
  return isDigit(c) || c == ';';
}

}  // namespace

void LocalAnsi::putChars(std::string_view text, LocalScreenOps& screen) {
  size_t i = 0;
  while (i < text.size()) {
    if (escape_.empty() && text[i] == kEsc) {
      size_t used = actOnRememberedSequence(text.substr(i));
      if (used == 0) used = actOnWholeSequence(text.substr(i), screen);
      if (used > 0) {
        i += used;
        continue;
      }
    }
    if (!escape_.empty() || !isPlain(text[i])) {
      putChar(text[i++], screen);
      continue;
    }
    const size_t end =
        i + 1 +
        pc::runAbove(text.substr(i + 1), static_cast<uint8_t>(kReturn), static_cast<uint8_t>(kEsc));
    showRun(text.substr(i, end - i), screen);
    i = end;
  }
}

void LocalAnsi::lineEnd(LocalScreenOps& screen) {
  sequencesInLine_ = 0;
  if (!escape_.empty()) {
    putChar(kReturn, screen);
    screen.writeChars(kRawLineEnd);
    return;
  }
  // What show(CR) writes, with the raw CR LF after it in the same attribute.
  applyRendition();
  screen.writeCharsIn(kLineEndWritten, lineAttribute());
}

// A whole sequence at the start of text that putChar, byte by byte, would
// end by acting on: it is acted on at once, and its length is the answer.
// Anything else (cut off by the end of text, too long, a number of too many
// digits, no command letter) is left to putChar: 0. The parameters are read
// in the same pass that finds the sequence's end.
size_t LocalAnsi::actOnWholeSequence(std::string_view text, LocalScreenOps& screen) {
  constexpr size_t kMaxBody = kMaxEscapeLength - kIntroducer;
  if (text.size() <= kIntroducer || text[1] != '[') return 0;
  Parameters p;
  int value = 0;
  size_t digits = 0;
  bool tooManyDigits = false;
  size_t end = kIntroducer;
  for (; end < text.size(); ++end) {
    const char c = text[end];
    if (isDigit(c)) {
      if (++digits > kMaxParamDigits) tooManyDigits = true;
      if (!tooManyDigits) value = value * 10 + (c - '0');
    } else if (c == ';') {
      p.add(value);
      value = 0;
      digits = 0;
    } else {
      break;
    }
  }
  if (end == text.size() || end - kIntroducer > kMaxBody || tooManyDigits) return 0;
  const char final = text[end];
  if (!isFinalLetter(final)) return 0;
  p.bare = end == kIntroducer;
  if (!p.bare) p.add(value);
  // Colours, the sequence of nearly every field, go straight to their
  // change, which is remembered for the next time the same text comes.
  if (final == 'm') {
    const RenditionChange change = renditionChange(p);
    renditions_.remember(text.substr(kIntroducer, end + 1 - kIntroducer), change);
    applyRenditionChange(change);
  } else {
    perform(final, p, screen);
  }
  return end + 1;
}

// A colour sequence at the start of text that the memo holds: its change
// is made at once and its length is the answer; otherwise 0.
size_t LocalAnsi::actOnRememberedSequence(std::string_view text) {
  if (text.size() <= kIntroducer || text[1] != '[') return 0;
  const RenditionMemo::Entry* entry =
      renditions_.find(text.substr(kIntroducer), sequencesInLine_++);
  if (!entry) return 0;
  applyRenditionChange(entry->change);
  return kIntroducer + entry->length;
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
  if (isParameterChar(c)) {
    escape_ += c;
    if (escape_.size() > kMaxEscapeLength) showPending('\0', screen);
    return;
  }
  if (!isFinalLetter(c)) {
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

bool LocalAnsi::parse(std::string_view body, Parameters& p) {
  p.bare = body.empty();
  if (p.bare) return true;
  int value = 0;
  size_t digits = 0;
  for (char c : body) {
    if (c == ';') {
      p.add(value);
      value = 0;
      digits = 0;
    } else if (++digits > kMaxParamDigits) {
      return false;
    } else {
      value = value * 10 + (c - '0');
    }
  }
  p.add(value);
  return true;
}

void LocalAnsi::act(char final, LocalScreenOps& screen) {
  Parameters p;
  if (!parse(std::string_view(escape_).substr(2), p)) {
    showPending(final, screen);
    return;
  }
  escape_.clear();
  perform(final, p, screen);
}

// Only the commands that need the cursor or the window's height ask the
// screen for them.
void LocalAnsi::perform(char final, const Parameters& p, LocalScreenOps& screen) {
  auto steps = [&](size_t i) { return std::max(p.at(i).value_or(1), 1); };
  switch (final) {
    case 'A':
      screen.gotoXY(screen.whereX(), std::max(1, screen.whereY() - steps(0)));
      break;
    case 'B': {
      int x = screen.whereX();
      int y = screen.whereY();
      int bottom = std::min(screen.screenLines(), screen.windowRows());
      screen.gotoXY(x, std::min(bottom, y + steps(0)));
      break;
    }
    case 'C': {
      int x = screen.whereX();
      screen.gotoXY(std::min(kColumns, x + steps(0)), screen.whereY());
      break;
    }
    case 'D': {
      int x = screen.whereX();
      screen.gotoXY(std::max(1, x - steps(0)), screen.whereY());
      break;
    }
    case 'H':
    case 'f': {
      int row = std::max(p.at(0).value_or(1), 1);
      int column = std::max(p.at(1).value_or(1), 1);
      if (column <= kColumns && row <= screen.callerLines() && row <= screen.windowRows()) {
        screen.gotoXY(column, row);
      }
      break;
    }
    case 'J':
      if (!p.at(0)) break;
      if (*p.at(0) == 2) {
        screen.setAttribute(lineAttribute());
        screen.clearScreen();
      } else if (*p.at(0) == 0) {
        clearRows(screen.whereY(), screen.windowRows(), screen);
      } else if (*p.at(0) == 1) {
        clearRows(1, screen.whereY(), screen);
      }
      break;
    case 'K':
      screen.setAttribute(lineAttribute());
      screen.clearToEndOfLine();
      break;
    case 'm':
      setGraphicRendition(p);
      break;
    case 's': {
      int x = screen.whereX();
      saved_ = std::make_pair(x, screen.whereY());
      break;
    }
    case 'u':
      if (saved_) screen.gotoXY(saved_->first, saved_->second);
      saved_.reset();
      break;
    default:
      break;
  }
}

RenditionChange LocalAnsi::renditionChange(const Parameters& params) {
  RenditionChange change;
  change.reset = params.bare;
  for (size_t i = 0; i < params.count; ++i) {
    int p = params.values[i];
    if (p == 0) {
      // Whatever came before the reset is undone by it.
      const bool changed = change.changed;
      change = RenditionChange{};
      change.reset = true;
      change.changed = changed;
      continue;
    }
    if (p == 1) {
      change.bold = true;
    } else if (p == 5) {
      change.blink = true;
    } else if (p == 7) {
      change.reverse = true;
    } else if (p >= 30 && p <= 37) {
      change.foreground = pc::video::kAnsiColourToPc[p - 30];
    } else if (p >= 40 && p <= 47) {
      change.background = pc::video::kAnsiColourToPc[p - 40];
    } else {
      continue;
    }
    change.changed = true;
  }
  return change;
}

void LocalAnsi::setGraphicRendition(const Parameters& params) {
  applyRenditionChange(renditionChange(params));
}

void LocalAnsi::applyRenditionChange(const RenditionChange& change) {
  if (change.reset) resetColours();
  if (change.foreground != RenditionChange::kKeep) foreground_ = change.foreground;
  if (change.background != RenditionChange::kKeep) background_ = change.background;
  bold_ = bold_ || change.bold;
  blink_ = blink_ || change.blink;
  reverse_ = reverse_ || change.reverse;
  attributeChanged_ = attributeChanged_ || change.changed;
}

void LocalAnsi::clearRows(int first, int last, LocalScreenOps& screen) {
  int x = screen.whereX();
  int y = screen.whereY();
  screen.setAttribute(lineAttribute());
  for (int row = first; row <= last; ++row) {
    screen.gotoXY(1, row);
    screen.clearToEndOfLine();
  }
  screen.gotoXY(x, y);
}

// Bold, blink and reverse take effect at the next character shown.
void LocalAnsi::applyRendition() {
  if (!attributeChanged_) return;
  if (bold_) foreground_ |= pc::video::kBrightBit;
  if (blink_) foreground_ |= kBlinkColourBit;
  if (reverse_) std::swap(foreground_, background_);
  attributeChanged_ = false;
}

// Line ends and clears: the foreground on background 0.
uint8_t LocalAnsi::lineAttribute() const {
  return attributeOf(foreground_, 0);
}

// show() for each of the plain characters: one attribute, one write.
void LocalAnsi::showRun(std::string_view run, LocalScreenOps& screen) {
  applyRendition();
  screen.writePlainIn(run, attribute());
}

void LocalAnsi::show(char c, LocalScreenOps& screen) {
  applyRendition();
  switch (c) {
    case kLineFeed:
    case kReturn:
      screen.writeCharsIn(std::string_view(&c, 1), lineAttribute());
      return;
    case kFormFeed:
      screen.setAttribute(lineAttribute());
      screen.clearScreen();
      return;
    default:
      break;
  }
  screen.setAttribute(attribute());
  switch (c) {
    case kBell:
      break;
    case kBackspace: {
      int x = screen.whereX();
      int y = screen.whereY();
      if (x > 1) {
        screen.gotoXY(x - 1, y);
        screen.putCharInPlace(' ');
      } else if (y > 1) {
        screen.gotoXY(kColumns, y - 1);
        screen.putCharInPlace(' ');
      }
      break;
    }
    case kTab: {
      int x = screen.whereX();
      if (x >= kLastTabStop) {
        screen.writeChar(kReturn);
        screen.writeChar(kLineFeed);
      } else {
        screen.gotoXY((x / kTabWidth + 1) * kTabWidth, screen.whereY());
      }
      break;
    }
    case kVerticalTab:
      screen.gotoXY(1, 1);
      break;
    default:
      screen.writeChar(c);
      break;
  }
}

}  // namespace lx::velora
