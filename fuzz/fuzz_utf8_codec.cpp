// The UTF-8 caller's input: whatever bytes arrive, however they are split,
// the door gets the same CP437 bytes, never more than came in, and every
// ASCII byte the caller sent. The door's output: runs of bytes encode as
// the same bytes one at a time do, wherever the runs are cut.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/codec_runs.h"
#include "fuzz/fuzz_support.h"
#include "platform/link/utf8_codec.h"

namespace {

using lx::fuzz::mustHold;
using lx::pc::RawCodec;
using lx::pc::RxItem;
using lx::pc::Utf8Codec;

constexpr size_t kMaxChunk = 16;
constexpr uint8_t kFirstHigh = 0x80;

std::string decodeIn(Utf8Codec& codec, const std::string& bytes) {
  std::deque<RxItem> rx;
  std::string wire;
  codec.decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), rx, wire);
  mustHold(wire.empty());
  std::string out;
  for (const RxItem& item : rx) out.push_back(static_cast<char>(item.byte));
  return out;
}

void checkRuns(const std::vector<size_t>& cuts, const std::string& door) {
  Utf8Codec single(std::make_unique<RawCodec>());
  Utf8Codec runs(std::make_unique<RawCodec>());
  lx::fuzz::mustEncodeRunsAsSingleBytes(single, runs, cuts, door);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<size_t> cuts(in.ConsumeIntegralInRange<size_t>(0, 8));
  for (size_t& cut : cuts) cut = in.ConsumeIntegralInRange<size_t>(0, kMaxChunk);
  const std::string stream = in.ConsumeRemainingBytesAsString();

  Utf8Codec whole(std::make_unique<RawCodec>());
  const std::string once = decodeIn(whole, stream);
  mustHold(once.size() <= stream.size());

  Utf8Codec pieces(std::make_unique<RawCodec>());
  std::string split;
  size_t at = 0;
  for (size_t cut : cuts) {
    size_t n = std::min(cut, stream.size() - at);
    split += decodeIn(pieces, stream.substr(at, n));
    at += n;
  }
  split += decodeIn(pieces, stream.substr(at));
  mustHold(split == once);

  // What arrives below 80h is the caller's own ASCII, in its order.
  auto asciiOf = [](const std::string& text) {
    std::string ascii;
    for (char c : text)
      if (static_cast<uint8_t>(c) < kFirstHigh) ascii.push_back(c);
    return ascii;
  };
  mustHold(asciiOf(once) == asciiOf(stream));
  checkRuns(cuts, stream);
  return 0;
}
