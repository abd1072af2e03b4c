/*
 * Turns texts into words, numbers, padded fields and times, working on ShortStr positions that
 * count from 1. No state is kept between calls; only the time and date functions without
 * parameters reach outside, to the machine's clock. toInt and toLong share one parser, convert,
 * which answers with no value on bad input, and they turn that into 0. secondsUntil builds on the
 * smaller pieces: it steps a time text forward minute by minute and compares it with the target.
 */
#include "core/str_util.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "platform/clock.h"
#include "platform/machine.h"

namespace lx {

namespace {

constexpr char kBackslash = '\\';
constexpr char kSpace = ' ';
constexpr char kComma = ',';
constexpr char kCodeLead = '@';
constexpr size_t kCodeLength = 4;        // "@X" and two hexadecimal digits
constexpr size_t kStripCountLimit = 80;  // the count starts at 1: 79 kept
constexpr char kHexLead = '$';
constexpr int kDecimalBase = 10;
constexpr int kHexBase = 16;

constexpr int kMinutesPerHour = 60;
constexpr int kLastHour = 23;
constexpr int kMinutesPerDay = 1440;
constexpr int32_t kSecondsPerMinute = 60;
constexpr size_t kTimeTextLength = 8;  // HH:MM:SS
constexpr int kTwoDigitYearBase1900 = 1900;
constexpr int kTwoDigitYearBase2000 = 2000;

// Only the lead and the X are tested; stripColourCodes skips the two characters after them
// whatever they are. The position may be the last character or, after a skipped code, lie past it,
// so ShortStr::at has to accept such positions.
bool isColourCodeAt(const ShortStr& text, size_t pos) {
  char next = text.at(pos + 1);
  return text.at(pos) == kCodeLead && (next == 'X' || next == 'x');
}

// The failure value 16 is not below either base, so the single test in convert rejects it for
// both; the same test rejects A to F (10 to 15) in decimal.
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return kHexBase;  // not a digit in any base used here
}

// The runtime's conversion into a signed range of `bits` bits. Decimal
// values must fit the range; hexadecimal ones may use the full bit pattern,
// which reads as the two's complement value (so "$FFFF" is -1 as 16 bits).
std::optional<int64_t> convert(const ShortStr& text, int bits) {
  std::string_view s = text.view();
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int base = kDecimalBase;
  if (i < s.size() && s[i] == kHexLead) {
    base = kHexBase;
    ++i;
  }
  // Nothing is left to read: the text was empty, all spaces, or only a sign or "$".
  if (i == s.size()) return std::nullopt;

  // For 16 bits the limits are 65536 and 32768: decimal 32767 and -32768 pass, 32768 does not, and
  // "$8000" becomes 32768 - 65536 = -32768.
  const int64_t patternLimit = int64_t{1} << bits;          // hexadecimal
  const int64_t magnitudeLimit = int64_t{1} << (bits - 1);  // decimal, negative side
  int64_t value = 0;
  for (; i < s.size(); ++i) {
    int digit = digitValue(s[i]);
    if (digit >= base) return std::nullopt;
    value = value * base + digit;
    // Testing after each digit keeps the value below 2^32 before the next multiplication, so a
    // long row of digits cannot overflow the 64-bit value.
    if (value >= patternLimit) return std::nullopt;
  }
  if (base == kHexBase) {
    if (value >= magnitudeLimit) value -= patternLimit;
    return negative ? -value : value;
  }
  if (negative) return value > magnitudeLimit ? std::nullopt : std::optional<int64_t>(-value);
  return value >= magnitudeLimit ? std::nullopt : std::optional<int64_t>(value);
}

ShortStr rightAligned(const ShortStr& digits, uint8_t width) {
  // This return also keeps the unsigned subtraction below from wrapping when the number is wider
  // than the field.
  if (digits.length() >= width) return digits;
  return ShortStr::repeated(' ', width - digits.length()) + digits;
}

bool isSeparator(char c, WordSeparators separators) {
  return c == kSpace || (separators == WordSeparators::SpacesAndCommas && c == kComma);
}

}  // namespace

ShortStr stripTrailingBackslash(const ShortStr& path) {
  // A root directory is treated like any other path: "C:\" becomes "C:".
  if (path.last() != kBackslash) return path;
  return path.copy(1, path.length() - 1);
}

ShortStr stripColourCodes(const ShortStr& text) {
  ShortStr result;
  size_t count = 1;
  size_t pos = 1;
  while (count < kStripCountLimit && pos <= text.length()) {
    while (isColourCodeAt(text, pos)) pos += kCodeLength;
    // The codes just skipped may have ended the text, so the position is tested again. In "A@X0FB"
    // the position goes from 2 to 6 and the result is "AB"; only kept characters are counted.
    if (pos <= text.length()) {
      result += text.at(pos);
      ++pos;
      ++count;
    }
  }
  return result;
}

ShortStr upperCase(const ShortStr& text) {
  ShortStr result = text;
  for (size_t pos = 1; pos <= result.length(); ++pos) result.set(pos, toUpperAscii(result.at(pos)));
  return result;
}

ShortStr padText(const ShortStr& text, uint8_t width, Pad pad) {
  if (text.length() >= width) return text.copy(1, width);
  if (pad == Pad::No) return text;
  return text + ShortStr::repeated(' ', width - text.length());
}

ShortStr wordByScheme(const ShortStr& text, uint8_t n, WordSeparators separators,
                      LeadingSpaces leading) {
  const size_t length = text.length();
  auto separatorAt = [&](size_t pos) {
    return pos <= length && isSeparator(text.at(pos), separators);
  };
  // A word is the characters from p to the next separator; separators at p
  // itself (the kept leading spaces of a first word) belong to the word.
  auto endOfWord = [&](size_t pos) {
    while (separatorAt(pos)) ++pos;
    while (pos <= length && !separatorAt(pos)) ++pos;
    return pos;
  };
  size_t p = 1;
  if (leading == LeadingSpaces::Skip) {
    while (p < length && text.at(p) == kSpace) ++p;
  }
  // Each round passes one word and the separators after it. For word 2 of "AB, CD" with commas
  // allowed, p goes from 1 to 5 and the copy takes 7 - 5 = 2 characters, "CD". When the words run
  // out, p is past the end and the result is empty.
  for (int word = 1; word < n && p <= length; ++word) {
    p = endOfWord(p);
    while (separatorAt(p)) ++p;
  }
  if (p > length) return {};
  return text.copy(p, endOfWord(p) - p);
}

ShortStr wordOf(const ShortStr& text, uint8_t n) {
  return wordByScheme(text, n, WordSeparators::Spaces, LeadingSpaces::Skip);
}

int16_t toInt(const ShortStr& text) {
  constexpr int kBits = 16;
  return static_cast<int16_t>(convert(text, kBits).value_or(0));
}

int32_t toLong(const ShortStr& text) {
  constexpr int kBits = 32;
  return static_cast<int32_t>(convert(text, kBits).value_or(0));
}

ShortStr intToText(int16_t value, uint8_t width) {
  return longToText(value, width);
}

ShortStr longToText(int32_t value, uint8_t width) {
  return rightAligned(ShortStr(std::to_string(value)), width);
}

ShortStr twoDigits(uint16_t value) {
  constexpr uint16_t kOneDigitLimit = 10;
  ShortStr digits(std::to_string(value));
  return value < kOneDigitLimit ? "0" + digits : digits;
}

ShortStr realToText(double value, uint8_t width) {
  // Adding 0.0 turns a rounded -0 into 0, which the runtime shows as "0".
  double whole = std::round(value) + 0.0;
  // A large double can have over 300 digits; snprintf cuts the text to what the buffer, and so a
  // ShortStr, can hold.
  char buffer[ShortStr::kMaxLength + 1];
  std::snprintf(buffer, sizeof buffer, "%.0f", whole);
  return rightAligned(ShortStr(buffer), width);
}

int32_t secondsUntil(const ShortStr& fromTime, const ShortStr& toTime) {
  if (toTime.length() != kTimeTextLength) return kNoTimeReachable;
  const ShortStr hourMinuteSeparator = toTime.copy(3, 1);
  const ShortStr secondsPart = toTime.copy(6, 3);  // ":SS" of the to-time
  // Taking the seconds from the to-time leaves only hours and minutes to walk. From 23:58:40 to
  // 00:01:10 the walk starts at 23:58:10 and needs 3 steps, so the answer is 180.
  ShortStr walking = fromTime.copy(1, 6) + toTime.copy(7, 2);
  int32_t count = 0;
  // A to-time that is 8 characters long but no time of day would never be
  // met; a whole day of minutes reaches every time that can be.
  while (walking != toTime) {
    if (count == kMinutesPerDay) return kNoTimeReachable;
    int hour = toInt(walking.copy(1, 2));
    int minute = toInt(walking.copy(4, 2)) + 1;
    ++count;
    if (minute >= kMinutesPerHour) {
      minute = 0;
      hour = hour == kLastHour ? 0 : hour + 1;
    }
    walking = twoDigits(static_cast<uint16_t>(hour)) + hourMinuteSeparator +
              twoDigits(static_cast<uint16_t>(minute)) + secondsPart;
  }
  return count * kSecondsPerMinute;
}

ShortStr timeHms() {
  return timeHms(pc::machine().clock().time());
}

ShortStr timeHms(const pc::DosTime& t) {
  return twoDigits(t.hour) + ":" + twoDigits(t.minute) + ":" + twoDigits(t.second);
}

ShortStr timeHm() {
  pc::DosTime t = pc::machine().clock().time();
  return twoDigits(t.hour) + ":" + twoDigits(t.minute);
}

ShortStr dateMdy() {
  pc::DosDate d = pc::machine().clock().date();
  // twoDigits fills but does not cut, so the century has to be taken off first: 1995 gives "95"
  // and 2005 gives "05".
  int base = d.year < kTwoDigitYearBase2000 ? kTwoDigitYearBase1900 : kTwoDigitYearBase2000;
  return twoDigits(d.month) + "-" + twoDigits(d.day) + "-" +
         twoDigits(static_cast<uint16_t>(d.year - base));
}

}  // namespace lx
