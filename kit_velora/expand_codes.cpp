#include "kit_velora/expand_codes.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/str_util.h"

namespace lx::velora {

namespace {

constexpr char kEsc = '\x1B';
constexpr char kPressKeyByte = '\x01';
constexpr char kFormFeed = '\x0C';
constexpr char kCodeStart = '@';
constexpr char kAlignStart = ':';

// A block moves on to the next one before it would reach these lengths.
constexpr size_t kBlockLimit = 255;
constexpr size_t kColourBlockLimit = 254;

constexpr int kAlignWidthDigits = 5;
constexpr int kGotoFieldChars = 2;
constexpr uint32_t kDelayCodeMs = 100;

// How a word code sets the recorded length that alignment works with.
enum class LengthRule : uint8_t { OfValue, Fixed, Unchanged };

struct WordRow {
  std::string_view word;
  WordCode code;
  LengthRule rule = LengthRule::OfValue;
  uint8_t fixedLength = 0;
};

// The first row whose word starts the text wins: @NAMES is NAME and an S.
constexpr WordRow kWordCodes[] = {
    {"BAUDSTR", WordCode::BaudStr},
    {"BOARDNAME", WordCode::BoardName},
    {"BYTESAVAIL", WordCode::BytesAvail},
    {"CALLS", WordCode::Calls},
    {"COMPUTER", WordCode::Computer},
    {"CONFNUM", WordCode::ConfNum},
    {"CONFNAME", WordCode::ConfName},
    {"CPSDOWN", WordCode::CpsDown},
    {"CPSUP", WordCode::CpsUp},
    {"LEFT", WordCode::Left},
    {"RIGHT", WordCode::Right},
    {"REALNAME", WordCode::RealName},
    {"LOCATION", WordCode::Location},
    {"PHONE", WordCode::Phone},
    {"WHO1", WordCode::Who1},
    {"LASTDIR", WordCode::LastDir},
    {"SYSOP", WordCode::Sysop},
    {"HANGUP", WordCode::HangUp, LengthRule::Fixed, 0},
    {"LOCATED", WordCode::Located},
    {"USERNAME", WordCode::UserName},
    {"SENTBY", WordCode::SentBy},
    {"NAME", WordCode::Name},
    {"ONLINEBAUD", WordCode::OnlineBaud},
    {"NODE", WordCode::Node},
    {"NETNAME", WordCode::NetName},
    {"ENTER", WordCode::Enter, LengthRule::Fixed, 5},
    {"TIMELEFT", WordCode::TimeLeft},
    {"TIME", WordCode::Time, LengthRule::Fixed, 8},
    {"DATE", WordCode::Date, LengthRule::Fixed, 8},
    {"DELAY", WordCode::Delay, LengthRule::Fixed, 5},
    {"PROTOCOL", WordCode::Protocol},
    {"PAUSEOFF", WordCode::PauseOff, LengthRule::Unchanged},
    {"PAUSEON", WordCode::PauseOn, LengthRule::Unchanged},
    {"PAUSE", WordCode::Pause, LengthRule::Fixed, 5},
    {"DLBYTES", WordCode::DlBytes},
    {"RATIOTYPE", WordCode::RatioType},
    {"RATIO", WordCode::Ratio},
    {"MSGLEFT", WordCode::MsgLeft},
    {"MSGREAD", WordCode::MsgRead},
    {"LASTDATEON", WordCode::LastDateOn},
    {"SECURITY", WordCode::Security},
    {"UPBYTES", WordCode::UpBytes},
    {"DLFILES", WordCode::DlFiles},
    {"UPFILES", WordCode::UpFiles},
    {"UP", WordCode::Up},
    {"DOWN", WordCode::Down},
    {"GOTOXY:", WordCode::GotoXy, LengthRule::Fixed, 0},
    {"MCI", WordCode::Mci},
};

// Foreground by digit (case as given) and background by digit (upper-cased).
constexpr std::string_view kHexDigits = "0123456789ABCDEF";
constexpr std::string_view kForegroundTexts[] = {
    "[0;30", "[0;34", "[0;32", "[0;36", "[0;31", "[0;35", "[0;33", "[0;37",
    "[1;30", "[1;34", "[1;32", "[1;36", "[1;31", "[1;35", "[1;33", "[1;37",
};
constexpr std::string_view kBackgroundTexts[] = {
    ";40",   ";44",   ";42",   ";46",   ";41",   ";45",   ";43",   ";47",
    ";40;5", ";44;5", ";42;5", ";46;5", ";41;5", ";45;5", ";43;5", ";47;5",
};
constexpr std::string_view kOtherForeground = "[1;30";
constexpr std::string_view kOtherBackground = ";47";

char upper(char c) {
  return toUpperAscii(c);
}
bool isAlignLetter(char c) {
  return upper(c) == 'A' || upper(c) == 'B';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whether the text from a 1-based position reads as word, letters compared
// upper-cased (word itself is upper case).
bool matchesUpper(const ShortStr& text, size_t pos, std::string_view word) {
  if (pos < 1 || pos + word.size() - 1 > text.length()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (upper(text.at(pos + i)) != word[i]) return false;
  }
  return true;
}

// The longest colour sequence: ESC, "[1;30", ";40;5" and "m".
constexpr size_t kLongestColourSequence = 12;
// A digit that is no hexadecimal digit picks the row after the sixteen.
constexpr size_t kOtherDigit = 16;
constexpr size_t kDigitChoices = kOtherDigit + 1;

struct ColourText {
  std::array<char, kLongestColourSequence> bytes{};
  uint8_t length = 0;
  std::string_view view() const { return {bytes.data(), length}; }
};

constexpr ColourText makeColourText(size_t background, size_t foreground) {
  ColourText text;
  auto add = [&text](std::string_view part) {
    for (char c : part) text.bytes[text.length++] = c;
  };
  add(std::string_view(&kEsc, 1));
  add(foreground == kOtherDigit ? kOtherForeground : kForegroundTexts[foreground]);
  add(background == kOtherDigit ? kOtherBackground : kBackgroundTexts[background]);
  add("m");
  return text;
}

// Every colour sequence, worked out once: a listing sends one for each
// field of each line.
constexpr auto kColourTexts = [] {
  std::array<std::array<ColourText, kDigitChoices>, kDigitChoices> table{};
  for (size_t b = 0; b < kDigitChoices; ++b) {
    for (size_t f = 0; f < kDigitChoices; ++f) table[b][f] = makeColourText(b, f);
  }
  return table;
}();

// The row of the table for each byte a colour code may hold: a listing
// looks two up for every field of every line.
constexpr auto kDigitChoice = [] {
  std::array<uint8_t, 256> choice{};
  choice.fill(kOtherDigit);
  for (size_t d = 0; d < kHexDigits.size(); ++d) {
    choice[static_cast<unsigned char>(kHexDigits[d])] = static_cast<uint8_t>(d);
  }
  return choice;
}();

size_t digitChoice(char digit) {
  return kDigitChoice[static_cast<unsigned char>(digit)];
}

const ColourText& colourEntry(char background, char foreground) {
  return kColourTexts[digitChoice(upper(background))][digitChoice(foreground)];
}

// The blocks as they are filled: plain buffers, so that a colour sequence
// goes in as one copy of a fixed size rather than one of a length known
// only at run time. They become the caller's strings once, at the end.
class BlockBuffers {
 public:
  size_t length(size_t b) const { return length_[b]; }
  // Cut at the longest block, as a string is.
  void add(size_t b, std::string_view more) {
    const size_t take = std::min(more.size(), ShortStr::kMaxLength - length_[b]);
    std::memcpy(bytes_[b].data() + length_[b], more.data(), take);
    length_[b] += take;
  }
  // The whole table entry is copied; only its length counts.
  void add(size_t b, const ColourText& colour) {
    std::memcpy(bytes_[b].data() + length_[b], colour.bytes.data(), colour.bytes.size());
    length_[b] = std::min(length_[b] + colour.length, ShortStr::kMaxLength);
  }
  void cut(size_t b, size_t newLength) { length_[b] = std::min(length_[b], newLength); }
  void copyTo(OutputBlocks& out) const {
    for (size_t b = 0; b < OutputBlocks::kCount; ++b) {
      if (length_[b] != 0) out.block[b] = ShortStr(std::string_view(bytes_[b].data(), length_[b]));
    }
  }

 private:
  // Room past the longest block for a whole table entry.
  static constexpr size_t kRoom = ShortStr::kMaxLength + kLongestColourSequence;
  // Left unset: only the first length_ bytes of each are ever read.
  std::array<std::array<char, kRoom>, OutputBlocks::kCount> bytes_;
  std::array<size_t, OutputBlocks::kCount> length_{};
};

// The words that do something rather than show a value.
bool acts(WordCode code) {
  switch (code) {
    case WordCode::HangUp:
    case WordCode::Delay:
    case WordCode::PauseOff:
    case WordCode::PauseOn:
    case WordCode::Pause:
    case WordCode::GotoXy:
      return true;
    default:
      return false;
  }
}

class Expander {
 public:
  // The blocks are filled where the caller keeps them.
  Expander(const ShortStr& text, Expansion expansion, CodeHost& host, OutputBlocks& out)
      : text_(text),
        live_(expansion == Expansion::Live),
        listText_(expansion == Expansion::ListText),
        host_(host),
        out_(out) {}

  void run() {
    while (p_ <= text_.length()) step();
    blocks_.copyTo(out_);
  }

 private:
  // p stands inside the text.
  void step() {
    const char c = text_.data()[p_ - 1];
    if (c == kCodeStart) {
      code();
    } else if (c == kAlignStart && codeContext_ && isAlignLetter(text_.at(p_ + 1))) {
      ++p_;
      align();
    } else {
      ordinary(c);
    }
  }

  // p stands on an "@". A colour code starts with "X" and a clear screen
  // with "C", so the order in which they are looked for does not matter.
  void code() {
    const char next = upper(text_.at(p_ + 1));
    if (next == 'X' && p_ < text_.length()) {
      colour();
    } else if (next == 'C' && !listText_ && matchesUpper(text_, p_ + 1, "CLS@")) {
      clearScreen();
    } else {
      ++p_;
      wordCode();
    }
  }

  void ordinary(char c) {
    codeContext_ = false;
    if (c == kPressKeyByte && !listText_) {
      ++p_;
      // The capture copy of the same line must not ask for a second key.
      if (live_) host().pressKeyPrompt();
      return;
    }
    recordedLength_ = 0;
    // The characters up to the next one that may start a code go in as one
    // run; with the code context gone, a ":" among them is plain text.
    const std::string_view rest(text_.data() + p_ - 1, text_.length() - (p_ - 1));
    const size_t run = plainRunLength(rest);
    p_ += run;
    appendPlain(rest.substr(0, run));
  }

  // The characters from the first of rest (which is plain) up to the next
  // "@" or, where it acts, press-a-key byte.
  size_t plainRunLength(std::string_view rest) const {
    size_t end = rest.find(kCodeStart, 1);
    if (end == std::string_view::npos) end = rest.size();
    if (listText_) return end;
    const size_t pressKey = rest.substr(0, end).find(kPressKeyByte, 1);
    return pressKey == std::string_view::npos ? end : pressKey;
  }

  void clearScreen() {
    ShortStr clear = ansiMode() ? ShortStr(std::string("\x1B[2J")) : ShortStr::ofChar(kFormFeed);
    // The clear wipes what block 1 held before it, so a full block gives up
    // its tail rather than cut the sequence.
    if (blocks_.length(0) + clear.length() > ShortStr::kMaxLength) {
      blocks_.cut(0, ShortStr::kMaxLength - clear.length());
    }
    blocks_.add(0, clear.view());
    host().setLineCount(1);
    p_ += 5;
  }

  void colour() {
    char background = text_.at(p_ + 2);
    char foreground = text_.at(p_ + 3);
    p_ += 4;
    if (ansiMode()) append(colourEntry(background, foreground));
  }

  void wordCode() {
    codeContext_ = true;
    const WordRow* row = match();
    if (!row) {
      // Not a code: the "@" stands for itself and the word is read as text.
      append(std::string_view("@"), kBlockLimit);
      return;
    }
    p_ += row->word.size();
    ShortStr value = evaluate(row->code);
    switch (row->rule) {
      case LengthRule::OfValue:
        recordedLength_ = value.length();
        break;
      case LengthRule::Fixed:
        recordedLength_ = row->fixedLength;
        break;
      case LengthRule::Unchanged:
        break;
    }
    lastExpansion_ = value;
    // A code that takes no room swallows the next character; any other
    // swallows only its (optional) closing "@".
    if (recordedLength_ == 0 || text_.at(p_) == kCodeStart) ++p_;
    append(value, kBlockLimit);
  }

  const WordRow* match() const {
    for (const WordRow& row : kWordCodes) {
      if (row.code == WordCode::HangUp && !live_) continue;
      // In list text a word that acts is no code: it shows as written.
      if (listText_ && acts(row.code)) continue;
      if (matchesUpper(text_, p_, row.word)) return &row;
    }
    return nullptr;
  }

  ShortStr evaluate(WordCode code) {
    switch (code) {
      case WordCode::Left:
        return "\x1B[1D";
      case WordCode::Right:
        return "\x1B[1C";
      case WordCode::Up:
        return "\x1B[1A";
      case WordCode::Down:
        return "\x1B[1B";
      case WordCode::Enter:
        return "\r\n";
      case WordCode::HangUp:
        host().hangUp();
        return {};
      case WordCode::Delay:
        if (live_) host().delayMs(kDelayCodeMs);
        return {};
      case WordCode::PauseOff:
        host().setPause(false);
        return {};
      case WordCode::PauseOn:
        host().setPause(true);
        return {};
      case WordCode::Pause:
        if (!live_) return "@PAUSE@";
        host().pressKeyPrompt();
        return {};
      case WordCode::GotoXy:
        gotoXY();
        return {};
      case WordCode::Mci: {
        char digit = text_.at(p_);
        if (p_ <= text_.length()) ++p_;
        return host().mciText(isDigit(digit) ? static_cast<uint8_t>(digit - '0') : 0);
      }
      default:
        return host().wordValue(code);
    }
  }

  // "@GOTOXY:" column "," row "@": up to two characters each. p is left on
  // the closing "@", which the code's zero length then swallows.
  void gotoXY() {
    ShortStr column = field(',');
    if (text_.at(p_) == ',') ++p_;
    ShortStr row = field(kCodeStart);
    if (live_) host().gotoXY(toInt(column), toInt(row));
  }

  ShortStr field(char end) {
    ShortStr f;
    for (int i = 0; i < kGotoFieldChars && p_ <= text_.length(); ++i) {
      char c = text_.at(p_);
      if (c == end || c == kCodeStart) break;
      f += c;
      ++p_;
    }
    return f;
  }

  // p stands on the "A" or "B" of a suffix that follows a word code.
  void align() {
    char letter = text_.at(p_);
    ShortStr digits;
    size_t q = p_ + 1;
    while (static_cast<int>(digits.length()) < kAlignWidthDigits && q <= text_.length() &&
           text_.at(q) != kCodeStart) {
      digits += text_.at(q++);
    }
    bool closed = text_.at(q) == kCodeStart;
    bool number =
        !digits.empty() && std::all_of(digits.view().begin(), digits.view().end(), isDigit);
    codeContext_ = false;
    size_t recorded = recordedLength_;
    recordedLength_ = 0;
    if (!closed || !number) {
      // Not a suffix after all: shown as text, and the rest read as text.
      ShortStr shown = ShortStr::ofChar(kAlignStart) + letter;
      append(shown, kBlockLimit);
      ++p_;
      return;
    }
    p_ = q + 1;
    size_t width = 0;
    for (char d : digits.view()) width = width * 10 + static_cast<size_t>(d - '0');
    const size_t current = blocks_.length(current_);
    if (upper(letter) == 'A') {
      if (lastExpansion_.length() > width) {
        size_t excess = lastExpansion_.length() - width;
        blocks_.cut(current_, current - std::min(excess, current));
      }
      if (width > recorded) append(ShortStr::repeated(' ', width - recorded), kBlockLimit);
    } else {
      blocks_.cut(current_, current - std::min(recorded, current));
      ShortStr aligned;
      if (width > recorded) aligned = ShortStr::repeated(' ', width - recorded);
      aligned += lastExpansion_.copy(1, width);
      append(aligned, kBlockLimit);
    }
  }

  // Moves on to the next block (while there is one) when the current would
  // reach limit with more characters.
  void makeRoom(size_t more, size_t limit) {
    if (current_ + 1 < OutputBlocks::kCount && blocks_.length(current_) + more >= limit) {
      ++current_;
    }
  }
  void append(std::string_view more, size_t limit) {
    makeRoom(more.size(), limit);
    blocks_.add(current_, more);
  }
  void append(const ShortStr& more, size_t limit) { append(more.view(), limit); }
  void append(const ColourText& colour) {
    makeRoom(colour.length, kColourBlockLimit);
    blocks_.add(current_, colour);
  }

  // Plain characters, block by block as appending them one at a time
  // would place them: a block that is not the last takes a character only
  // while it stays below the block limit.
  void appendPlain(std::string_view run) {
    while (!run.empty()) {
      if (current_ + 1 == OutputBlocks::kCount) {
        blocks_.add(current_, run);
        return;
      }
      const size_t length = blocks_.length(current_);
      if (length + 1 >= kBlockLimit) {
        ++current_;
        continue;
      }
      const size_t take = std::min(run.size(), kBlockLimit - 1 - length);
      blocks_.add(current_, run.substr(0, take));
      run.remove_prefix(take);
    }
  }

  // The terminal mode, asked once for all the colour codes of a text: only
  // a call to the host can change it, and each call forgets the answer.
  bool ansiMode() {
    if (!ansiMode_) ansiMode_ = host_.ansiMode();
    return *ansiMode_;
  }
  CodeHost& host() {
    ansiMode_.reset();
    return host_;
  }

  const ShortStr& text_;
  bool live_;
  bool listText_;
  CodeHost& host_;
  OutputBlocks& out_;
  BlockBuffers blocks_;
  size_t p_ = 1;
  size_t current_ = 0;
  size_t recordedLength_ = 1;
  bool codeContext_ = false;
  ShortStr lastExpansion_;
  std::optional<bool> ansiMode_;
};

}  // namespace

ShortStr colourSequence(char background, char foreground) {
  return colourEntry(background, foreground).view();
}

OutputBlocks expandCodes(const ShortStr& text, Expansion expansion, CodeHost& host) {
  OutputBlocks out;
  Expander(text, expansion, host, out).run();
  return out;
}

}  // namespace lx::velora
