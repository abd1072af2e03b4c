// A run of transmitted bytes through a codec goes on the wire as the same
// bytes one at a time would, and stops at the same byte when the wire is
// full: for the raw line, telnet in NVT and in binary mode, and UTF-8 over
// either.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/link/stream_codec.h"
#include "platform/link/telnet_codec.h"
#include "platform/link/utf8_codec.h"

namespace lx::pc {
namespace {

using namespace std::string_literals;

constexpr char kIac = '\xFF';
constexpr char kDo = '\xFD';
constexpr char kBinaryOption = '\x00';

std::unique_ptr<StreamCodec> binaryTelnet() {
  auto codec = std::make_unique<TelnetCodec>();
  const std::string agree{kIac, kDo, kBinaryOption};
  std::deque<RxItem> rx;
  std::string reply;
  codec->decode(reinterpret_cast<const uint8_t*>(agree.data()), agree.size(), rx, reply);
  EXPECT_TRUE(codec->sendsBinary());
  return codec;
}

struct CodecCase {
  const char* name;
  std::function<std::unique_ptr<StreamCodec>()> make;
};

const CodecCase kCodecs[] = {
    {"Raw", [] { return std::make_unique<RawCodec>(); }},
    {"TelnetNvt", [] { return std::make_unique<TelnetCodec>(); }},
    {"TelnetBinary", binaryTelnet},
    {"Utf8OverRaw", [] { return std::make_unique<Utf8Codec>(std::make_unique<RawCodec>()); }},
    {"Utf8OverTelnet", [] { return std::make_unique<Utf8Codec>(std::make_unique<TelnetCodec>()); }},
};

// IAC alone and doubled, CR before LF, before another byte and at a run's
// end, code page 437 glyphs and the controls that stay controls.
const std::string kDoorBytes =
    "plain text \xFF\xFFx\r\nline\rnext\r\xB3\xC4\xDB box \x1B[1;32m colour "s + "\x00\x07\x08\t"s +
    std::string(300, 'a') + "\r";

// What encode() one byte at a time makes, taking each byte only while the
// wire is shorter than the limit; how many bytes it took goes to `taken`.
std::string oneAtATime(StreamCodec& codec, const std::string& bytes, size_t wireLimit,
                       size_t& taken) {
  std::string wire;
  taken = 0;
  while (taken < bytes.size() && wire.size() < wireLimit) {
    codec.encode(static_cast<uint8_t>(bytes[taken++]), wire);
  }
  return wire;
}

class CodecRuns : public ::testing::TestWithParam<CodecCase> {};

TEST_P(CodecRuns, ARunIsWhatBytesOneAtATimeMakeWhereverItIsSplit) {
  size_t taken = 0;
  const std::string expected = oneAtATime(*GetParam().make(), kDoorBytes, std::string::npos, taken);
  for (size_t chunk : {1u, 2u, 3u, 7u, 64u, 1000u}) {
    auto codec = GetParam().make();
    std::string wire;
    const auto* bytes = reinterpret_cast<const uint8_t*>(kDoorBytes.data());
    for (size_t at = 0; at < kDoorBytes.size();) {
      const size_t count = std::min(chunk, kDoorBytes.size() - at);
      const size_t took = codec->encodeRun(bytes + at, count, wire, std::string::npos);
      ASSERT_EQ(took, count) << "chunk " << chunk;
      at += took;
    }
    EXPECT_EQ(wire, expected) << "chunk " << chunk;
  }
}

TEST_P(CodecRuns, AFullWireStopsTheRunAtTheByteOneAtATimeStopsAt) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(kDoorBytes.data());
  for (size_t limit : {0u, 1u, 11u, 12u, 13u, 17u, 40u, 200u}) {
    size_t expectedTaken = 0;
    const std::string expected = oneAtATime(*GetParam().make(), kDoorBytes, limit, expectedTaken);
    auto codec = GetParam().make();
    std::string wire;
    EXPECT_EQ(codec->encodeRun(bytes, kDoorBytes.size(), wire, limit), expectedTaken)
        << "limit " << limit;
    EXPECT_EQ(wire, expected) << "limit " << limit;
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, CodecRuns, ::testing::ValuesIn(kCodecs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lx::pc
