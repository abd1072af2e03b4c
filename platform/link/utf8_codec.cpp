#include "platform/link/utf8_codec.h"

#include <array>

#include "platform/screen/cp437.h"

namespace lx::pc {

namespace {

constexpr uint8_t kFirstHigh = 0x80;
constexpr uint8_t kNul = 0x00;
constexpr uint8_t kBell = 0x07;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kFormFeed = 0x0C;
constexpr uint8_t kReturn = 0x0D;
constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kFirstPrintable = 0x20;
constexpr uint8_t kDelete = 0x7F;

// UTF-8 bytes: a continuation is 10xxxxxx; a lead byte says how many
// continuations follow. C0h, C1h and F5h..FFh never appear.
constexpr uint8_t kContinuationMask = 0xC0;
constexpr uint8_t kContinuationTag = 0x80;
constexpr uint8_t kContinuationBits = 0x3F;
constexpr int kContinuationShift = 6;
struct LeadByte {
  uint8_t first, last, valueMask;
  int continuations;
};
constexpr std::array<LeadByte, 3> kLeadBytes = {{
    {0xC2, 0xDF, 0x1F, 1},
    {0xE0, 0xEF, 0x0F, 2},
    {0xF0, 0xF4, 0x07, 3},
}};
// The smallest value each length may carry (anything less is overlong).
constexpr std::array<char32_t, 5> kSmallestOfLength = {0, 0, 0x80, 0x800, 0x10000};
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;
constexpr char32_t kLastCharacter = 0x10FFFF;

// NUL is kept too: a terminal ignores it, where the font's blank would move
// the cursor.
bool staysControl(uint8_t byte) {
  switch (byte) {
    case kNul:
    case kBell:
    case kBackspace:
    case kTab:
    case kLineFeed:
    case kFormFeed:
    case kReturn:
    case kEscape:
      return true;
    default:
      return false;
  }
}

bool isPlainAscii(uint8_t byte) {
  return byte >= kFirstPrintable && byte < kDelete;
}

bool passesAsItIs(uint8_t byte) {
  return staysControl(byte) || isPlainAscii(byte);
}

}  // namespace

Utf8Codec::Utf8Codec(std::unique_ptr<StreamCodec> line) : line_(std::move(line)) {}

void Utf8Codec::encode(uint8_t byte, std::string& wire) {
  if (passesAsItIs(byte)) {
    line_->encode(byte, wire);
    return;
  }
  glyph_.clear();
  appendCp437Utf8(glyph_, byte);
  for (char c : glyph_) line_->encode(static_cast<uint8_t>(c), wire);
}

size_t Utf8Codec::encodeRun(const uint8_t* bytes, size_t count, std::string& wire,
                            size_t wireLimit) {
  size_t taken = 0;
  while (taken < count && wire.size() < wireLimit) {
    size_t plain = taken;
    while (plain < count && passesAsItIs(bytes[plain])) ++plain;
    if (plain == taken) {
      encode(bytes[taken++], wire);
      continue;
    }
    taken += line_->encodeRun(bytes + taken, plain - taken, wire, wireLimit);
  }
  return taken;
}

void Utf8Codec::decode(const uint8_t* data, size_t size, std::deque<RxItem>& rx,
                       std::string& wire) {
  lineItems_.clear();
  line_->decode(data, size, lineItems_, wire);
  for (const RxItem& item : lineItems_) {
    if (item.kind == RxItem::Kind::Byte) {
      take(item.byte, rx);
    } else {
      rx.push_back(item);
    }
  }
}

void Utf8Codec::take(uint8_t byte, std::deque<RxItem>& rx) {
  if (wanted_ > 0) {
    if ((byte & kContinuationMask) == kContinuationTag) {
      value_ = (value_ << kContinuationShift) | (byte & kContinuationBits);
      if (--wanted_ == 0) finish(rx);
      return;
    }
    // The character was cut short: what it had is dropped, and this byte
    // starts afresh.
    wanted_ = 0;
  }
  if (byte < kFirstHigh) {
    rx.push_back({RxItem::Kind::Byte, byte});
    return;
  }
  for (const LeadByte& lead : kLeadBytes) {
    if (byte >= lead.first && byte <= lead.last) {
      wanted_ = lead.continuations;
      length_ = lead.continuations + 1;
      value_ = byte & lead.valueMask;
      return;
    }
  }
  // A stray continuation or a byte UTF-8 never uses: dropped.
}

void Utf8Codec::finish(std::deque<RxItem>& rx) {
  bool wellFormed = value_ >= kSmallestOfLength[length_] && value_ <= kLastCharacter &&
                    (value_ < kFirstSurrogate || value_ > kLastSurrogate);
  if (!wellFormed) return;
  if (std::optional<uint8_t> byte = cp437FromUnicode(value_); byte && *byte >= kFirstHigh) {
    rx.push_back({RxItem::Kind::Byte, *byte});
  }
}

}  // namespace lx::pc
