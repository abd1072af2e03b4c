/*
 * Translates between the PC's byte characters and Unicode, and encodes the result as UTF-8. The
 * two tables and a few special cases give a byte its glyph, and appendCp437Utf8 passes that glyph
 * to the general encoder. The way back uses only the printable range and the high table, so not
 * every glyph returns to its byte. Nothing is kept between calls; the encoders only append to the
 * caller's string.
 */
#include "platform/screen/cp437.h"

#include <array>

namespace lx::pc {

namespace {

// Also the length of the control table, so a byte below it is always a valid index there.
constexpr uint8_t kFirstPrintable = 0x20;
constexpr uint8_t kDelete = 0x7F;
constexpr uint8_t kFirstHigh = 0x80;
constexpr char32_t kHouse = 0x2302;  // the PC draws 7Fh as a small house

// The pictures the PC's font has in the control range 00h..1Fh.
constexpr std::array<char32_t, kFirstPrintable> kControlGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
};

// 80h..FFh.
constexpr std::array<char32_t, 128> kHighGlyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// UTF-8: lead bytes carry the length, continuation bytes six bits each.
constexpr char32_t kMaxOneByte = 0x7F;
constexpr char32_t kMaxTwoBytes = 0x7FF;
constexpr char32_t kMaxThreeBytes = 0xFFFF;
constexpr uint32_t kLeadTwo = 0xC0;
constexpr uint32_t kLeadThree = 0xE0;
constexpr uint32_t kLeadFour = 0xF0;
constexpr uint32_t kContinuation = 0x80;
constexpr uint32_t kSixBits = 0x3F;
constexpr int kBitsPerContinuation = 6;

}  // namespace

// The high table starts at 80h, so B0h reads entry 30h, the light shade 2591h. Bytes 20h..7Eh fall
// through as their own code.
char32_t cp437Glyph(uint8_t byte) {
  if (byte < kFirstPrintable) return kControlGlyphs[byte];
  if (byte == kDelete) return kHouse;
  if (byte >= kFirstHigh) return kHighGlyphs[byte - kFirstHigh];
  return byte;
}

void appendUtf8(std::string& out, char32_t ch) {
  // 2591h is above 7FFh and within FFFFh, so it takes two continuation bytes and comes out as E2
  // 96 91.
  int continuations = ch <= kMaxOneByte ? 0 : ch <= kMaxTwoBytes ? 1 : ch <= kMaxThreeBytes ? 2 : 3;
  // Indexed by the number of continuation bytes; a single byte needs no marker bits.
  constexpr uint32_t kLeads[] = {0, kLeadTwo, kLeadThree, kLeadFour};
  out.push_back(
      static_cast<char>(kLeads[continuations] | (ch >> (kBitsPerContinuation * continuations))));
  // The highest six bits go first, as UTF-8 orders them.
  for (int i = continuations - 1; i >= 0; --i) {
    out.push_back(
        static_cast<char>(kContinuation | ((ch >> (kBitsPerContinuation * i)) & kSixBits)));
  }
}

void appendCp437Utf8(std::string& out, uint8_t byte) {
  appendUtf8(out, cp437Glyph(byte));
}

// A space gives 20h, never 00h, though both are drawn alike. The house of 7Fh gives nullopt, as it
// is in neither range searched.
std::optional<uint8_t> cp437FromUnicode(char32_t ch) {
  if (ch >= kFirstPrintable && ch < kDelete) return static_cast<uint8_t>(ch);
  for (size_t i = 0; i < kHighGlyphs.size(); ++i) {
    // The index is at most 127, so the sum stays within a byte: E9h is entry 2 and gives 82h.
    if (kHighGlyphs[i] == ch) return static_cast<uint8_t>(kFirstHigh + i);
  }
  return std::nullopt;
}

}  // namespace lx::pc
