// A UTF-8 caller in front of a line's codec: the door's CP437 bytes out as
// the glyphs the PC's font draws (controls kept), the caller's UTF-8 back as
// CP437, however it is split, with malformed input dropped.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

#include "platform/link/telnet_codec.h"
#include "platform/link/utf8_codec.h"

namespace lx::pc {
namespace {

std::string encoded(Utf8Codec& codec, const std::string& door) {
  std::string wire;
  for (unsigned char c : door) codec.encode(c, wire);
  return wire;
}

std::string decoded(Utf8Codec& codec, const std::string& caller) {
  std::deque<RxItem> rx;
  std::string wire;
  codec.decode(reinterpret_cast<const uint8_t*>(caller.data()), caller.size(), rx, wire);
  std::string bytes;
  for (const RxItem& item : rx) bytes.push_back(static_cast<char>(item.byte));
  return bytes;
}

Utf8Codec rawUtf8() {
  return Utf8Codec(std::make_unique<RawCodec>());
}

TEST(Utf8Codec, DoorBytesGoOutAsTheirGlyphsWithTheTerminalsControlsKept) {
  const std::pair<std::string, std::string> cases[] = {
      {"caf\x82", "caf\u00e9"},
      {"\xC9\xCD\xBB", "\u2554\u2550\u2557"},            // a box's top
      {"\x1E\x1F\x10\x11", "\u25B2\u25BC\u25BA\u25C4"},  // the prompt bar's triangles
      {"\x01\x7F\xFF", "\u263A\u2302\u00A0"},
      {"\x1B[1;33mA\r\n\t\x08\x07\x0C", "\x1B[1;33mA\r\n\t\x08\x07\x0C"},
      {std::string("\0", 1), std::string("\0", 1)},
  };
  for (const auto& [door, caller] : cases) {
    Utf8Codec codec = rawUtf8();
    EXPECT_EQ(encoded(codec, door), caller) << door;
  }
}

TEST(Utf8Codec, EveryByteComesBackFromItsGlyph) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    Utf8Codec codec = rawUtf8();
    std::string glyph = encoded(codec, std::string(1, static_cast<char>(byte)));
    EXPECT_EQ(decoded(codec, glyph), std::string(1, static_cast<char>(byte))) << byte;
  }
}

TEST(Utf8Codec, CallersTextBecomesCp437AndWhatHasNoFormIsDropped) {
  const std::pair<std::string, std::string> cases[] = {
      {"\u00e9", "\x82"},
      {"abc\r", "abc\r"},
      {"x\u20ACy", "xy"},      // the euro sign: no CP437 form
      {"x\U0001F600y", "xy"},  // four bytes, no form
      {"a\x80\xBF"
       "b",
       "ab"},  // stray continuations
      {"a\xC3"
       "b",
       "ab"},  // a cut character, then a new one
      {"a\xE2\x94"
       "b",
       "ab"},
      {"\xC0\x80\xC1\xBF", ""},  // overlong forms
      {"\xE0\x80\xAF", ""},
      {"\xED\xA0\x80", ""},      // a surrogate
      {"\xF4\x90\x80\x80", ""},  // past the last character
      {"\xF8\xFE\xFF"
       "z",
       "z"},                 // bytes UTF-8 never uses
      {"\u263A\u25B2", ""},  // the pictures of control bytes are not keys
  };
  for (const auto& [caller, door] : cases) {
    Utf8Codec codec = rawUtf8();
    EXPECT_EQ(decoded(codec, caller), door) << caller;
  }
}

TEST(Utf8Codec, ACharacterSplitAcrossReadsArrivesOnce) {
  const std::string caller = "\u00e9\u2554q\u00c7";
  for (size_t cut = 0; cut <= caller.size(); ++cut) {
    Utf8Codec codec = rawUtf8();
    std::string got = decoded(codec, caller.substr(0, cut));
    got += decoded(codec, caller.substr(cut));
    EXPECT_EQ(got, "\x82\xC9q\x80") << "cut at " << cut;
  }
}

TEST(Utf8Codec, OverTelnetTheProtocolIsUndoneFirst) {
  Utf8Codec codec(std::make_unique<TelnetCodec>());
  // An option command cuts nothing out of the character around it.
  EXPECT_EQ(decoded(codec, "\xC3\xFF\xFB\x01\xA9!"), "\x82!");
  std::string wire = encoded(codec, "\x82\r");
  EXPECT_EQ(wire, std::string("\xC3\xA9\r", 3));
  wire.clear();
  codec.encode('x', wire);  // the NVT CR NUL once it is known not to be CR LF
  EXPECT_EQ(wire, std::string("\0x", 2));
}

}  // namespace
}  // namespace lx::pc
