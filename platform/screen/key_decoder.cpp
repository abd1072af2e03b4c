#include "platform/screen/key_decoder.h"

#include <optional>

#include "platform/screen/cp437.h"
#include "platform/screen/pc_keys.h"

namespace lx::pc {

namespace {

using keys::Modifiers;
using keys::NavKey;

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kCsiIntroducer = '[';
constexpr uint8_t kSs3Introducer = 'O';
constexpr uint8_t kFirstPrintable = 0x20;
constexpr uint8_t kDelete = 0x7F;
constexpr uint8_t kFirstHigh = 0x80;
// Sequence bytes: parameters and intermediates, then one final byte.
constexpr uint8_t kFirstSequenceByte = 0x20;
constexpr uint8_t kLastParameterByte = 0x3F;
constexpr uint8_t kFirstFinalByte = 0x40;
constexpr uint8_t kLastFinalByte = 0x7E;
constexpr size_t kMaxParameterBytes = 16;  // longer is garbage, not a key
constexpr char kParameterSeparator = ';';
constexpr int kDecimalBase = 10;
constexpr int kMaxParameter = 9999;

// UTF-8 lead bytes of two, three and four byte characters, and the payload
// bits they carry.
constexpr uint8_t kFirstLead = 0xC2;
constexpr uint8_t kFirstLeadThree = 0xE0;
constexpr uint8_t kFirstLeadFour = 0xF0;
constexpr uint8_t kLastLead = 0xF4;
constexpr uint8_t kContinuationMask = 0xC0;
constexpr uint8_t kContinuationTag = 0x80;
constexpr uint8_t kContinuationBits = 0x3F;
constexpr uint8_t kLeadTwoBits = 0x1F;
constexpr uint8_t kLeadThreeBits = 0x0F;
constexpr uint8_t kLeadFourBits = 0x07;
constexpr int kBitsPerContinuation = 6;

// xterm's application keypad: ESC O j..y are the keys * + , - . / 0..9,
// whose characters lie 40h below the final byte.
constexpr uint8_t kFirstKeypadFinal = 'j';
constexpr uint8_t kLastKeypadFinal = 'y';
constexpr uint8_t kKeypadFinalOffset = 0x40;
constexpr uint8_t kKeypadEnterFinal = 'M';

std::optional<NavKey> navigationFinal(uint8_t final) {
  switch (final) {
    case 'A':
      return NavKey::Up;
    case 'B':
      return NavKey::Down;
    case 'C':
      return NavKey::Right;
    case 'D':
      return NavKey::Left;
    case 'H':
      return NavKey::Home;
    case 'F':
      return NavKey::End;
    default:
      return std::nullopt;
  }
}

// F1..F4 as SS3 P..S (and CSI 1;m P..S with a modifier).
int functionFinal(uint8_t final) {
  return final >= 'P' && final <= 'S' ? final - 'P' + 1 : 0;
}

// The number before "~" of the editing and function keys (11..15 are
// F1..F5 of older xterms; the gaps at 16 and 22 are xterm's).
struct TildeNav {
  int number;
  NavKey key;
};
constexpr TildeNav kTildeNav[] = {{1, NavKey::Home}, {2, NavKey::Insert}, {3, NavKey::Delete},
                                  {4, NavKey::End},  {5, NavKey::PgUp},   {6, NavKey::PgDn},
                                  {7, NavKey::Home}, {8, NavKey::End}};
struct TildeFunction {
  int number;
  int functionKey;
};
constexpr TildeFunction kTildeFunction[] = {{11, 1}, {12, 2},  {13, 3},  {14, 4},
                                            {15, 5}, {17, 6},  {18, 7},  {19, 8},
                                            {20, 9}, {21, 10}, {23, 11}, {24, 12}};

uint16_t tildeKey(int number, Modifiers modifiers) {
  for (const TildeNav& t : kTildeNav) {
    if (t.number == number) return keys::navigationKey(t.key, modifiers);
  }
  for (const TildeFunction& t : kTildeFunction) {
    if (t.number == number) return keys::functionKey(t.functionKey, modifiers);
  }
  return 0;
}

void put(std::vector<uint16_t>& keys, uint16_t key) {
  if (key != 0) keys.push_back(key);
}

}  // namespace

void KeyDecoder::feed(uint8_t byte, int64_t nowMs, std::vector<uint16_t>& keys) {
  expire(nowMs, keys);
  lastByteMs_ = nowMs;
  switch (state_) {
    case State::Ground:
      ground(byte, keys);
      break;
    case State::Escape:
      escape(byte, keys);
      break;
    case State::Csi:
    case State::Ss3:
      sequence(byte, keys);
      break;
    case State::Utf8:
      utf8(byte, keys);
      break;
  }
}

void KeyDecoder::expire(int64_t nowMs, std::vector<uint16_t>& keys) {
  if (pending() && nowMs - lastByteMs_ >= kEscapeTimeoutMs) flush(keys);
}

void KeyDecoder::flush(std::vector<uint16_t>& keys) {
  switch (state_) {
    case State::Escape:
      keys.push_back(keys::kKeyEsc);
      break;
    case State::Csi:
      // ESC [ alone was Alt-[; a sequence cut short is dropped.
      if (params_.empty()) put(keys, keys::altKey(kCsiIntroducer));
      break;
    case State::Ss3:
      if (params_.empty()) put(keys, keys::altKey(kSs3Introducer));
      break;
    case State::Ground:
    case State::Utf8:
      break;
  }
  state_ = State::Ground;
  params_.clear();
  overlong_ = false;
}

void KeyDecoder::ground(uint8_t byte, std::vector<uint16_t>& keys) {
  if (byte == kEsc) {
    state_ = State::Escape;
  } else if (byte == keys::kCharLineFeed) {
    keys.push_back(keys::kKeyEnter);  // terminals send CR or LF for Enter
  } else if (byte == kDelete) {
    keys.push_back(keys::kKeyBackspace);  // what the Backspace key sends
  } else if (byte >= kFirstLead && byte <= kLastLead) {
    state_ = State::Utf8;
    utf8Remaining_ = byte >= kFirstLeadFour ? 3 : byte >= kFirstLeadThree ? 2 : 1;
    uint8_t bits = utf8Remaining_ == 3   ? kLeadFourBits
                   : utf8Remaining_ == 2 ? kLeadThreeBits
                                         : kLeadTwoBits;
    utf8Value_ = byte & bits;
  } else if (byte < kFirstHigh) {
    keys.push_back(keys::characterKey(byte));
  }
  // Any other byte above 7Fh is not the start of a character: dropped.
}

void KeyDecoder::escape(uint8_t byte, std::vector<uint16_t>& keys) {
  if (byte == kCsiIntroducer || byte == kSs3Introducer) {
    state_ = byte == kCsiIntroducer ? State::Csi : State::Ss3;
    params_.clear();
    return;
  }
  if (byte == kEsc) {
    keys.push_back(keys::kKeyEsc);  // the first was a key; the second may start a sequence
    return;
  }
  state_ = State::Ground;
  uint16_t alt = byte <= kDelete ? keys::altKey(byte) : 0;
  if (alt != 0) {
    keys.push_back(alt);
  } else {
    keys.push_back(keys::kKeyEsc);
    ground(byte, keys);
  }
}

void KeyDecoder::sequence(uint8_t byte, std::vector<uint16_t>& keys) {
  if (byte >= kFirstFinalByte && byte <= kLastFinalByte) {
    State was = state_;
    state_ = State::Ground;
    if (overlong_) {
      overlong_ = false;
    } else if (was == State::Csi) {
      finishCsi(byte, keys);
    } else {
      finishSs3(byte, keys);
    }
    params_.clear();
    return;
  }
  if (byte >= kFirstSequenceByte && byte <= kLastParameterByte) {
    // A sequence too long to be a key is read to its end and dropped.
    if (params_.size() < kMaxParameterBytes) {
      params_.push_back(static_cast<char>(byte));
    } else {
      overlong_ = true;
    }
    return;
  }
  // Not a key sequence after all: drop what was gathered, start over with the byte.
  state_ = State::Ground;
  params_.clear();
  overlong_ = false;
  if (byte < kFirstPrintable || byte > kLastFinalByte) ground(byte, keys);
}

void KeyDecoder::utf8(uint8_t byte, std::vector<uint16_t>& keys) {
  if ((byte & kContinuationMask) != kContinuationTag) {
    state_ = State::Ground;  // a broken character is dropped
    ground(byte, keys);
    return;
  }
  utf8Value_ = (utf8Value_ << kBitsPerContinuation) | (byte & kContinuationBits);
  if (--utf8Remaining_ > 0) return;
  state_ = State::Ground;
  if (std::optional<uint8_t> ch = cp437FromUnicode(utf8Value_)) {
    keys.push_back(keys::characterKey(*ch));
  }
}

std::vector<int> KeyDecoder::parameters() const {
  std::vector<int> values{0};
  for (char c : params_) {
    if (c == kParameterSeparator) {
      values.push_back(0);
    } else if (c >= '0' && c <= '9' && values.back() < kMaxParameter) {
      values.back() = values.back() * kDecimalBase + (c - '0');
    }
  }
  return values;
}

void KeyDecoder::finishCsi(uint8_t final, std::vector<uint16_t>& keys) {
  std::vector<int> values = parameters();
  Modifiers modifiers = Modifiers::fromXterm(values.size() >= 2 ? values[1] : 0);
  if (std::optional<NavKey> nav = navigationFinal(final)) {
    keys.push_back(keys::navigationKey(*nav, modifiers));
  } else if (int number = functionFinal(final)) {
    keys.push_back(keys::functionKey(number, modifiers));
  } else if (final == 'Z') {
    keys.push_back(keys::kKeyShiftTab);
  } else if (final == '~') {
    put(keys, tildeKey(values[0], modifiers));
  }
}

void KeyDecoder::finishSs3(uint8_t final, std::vector<uint16_t>& keys) {
  // Some terminals put the modifier alone between O and the final byte.
  Modifiers modifiers = Modifiers::fromXterm(parameters().back());
  if (std::optional<NavKey> nav = navigationFinal(final)) {
    keys.push_back(keys::navigationKey(*nav, modifiers));
  } else if (int number = functionFinal(final)) {
    keys.push_back(keys::functionKey(number, modifiers));
  } else if (final == kKeypadEnterFinal) {
    keys.push_back(keys::kKeyEnter);
  } else if (final >= kFirstKeypadFinal && final <= kLastKeypadFinal) {
    keys.push_back(keys::characterKey(static_cast<uint8_t>(final - kKeypadFinalOffset)));
  }
}

}  // namespace lx::pc
