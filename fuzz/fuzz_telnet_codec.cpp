// The telnet codec reads whatever a remote peer sends. Properties: a stream
// decodes the same however it is split across reads, what the codec
// encodes decodes back to the bytes sent (binary both ways: exactly; NVT
// mode: with the LF of each CR LF folded into the CR), and runs of bytes
// encode as the same bytes one at a time do, wherever the runs are cut.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "fuzz/codec_runs.h"
#include "fuzz/fuzz_support.h"
#include "platform/link/telnet_codec.h"

namespace {

using lx::fuzz::mustHold;
using lx::pc::RxItem;
using lx::pc::TelnetCodec;

constexpr char kIac = static_cast<char>(0xFF);
constexpr char kWill = static_cast<char>(0xFB);
constexpr char kDo = static_cast<char>(0xFD);
constexpr char kBinaryOption = 0x00;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr size_t kMaxChunk = 64;

struct Decoded {
  std::deque<RxItem> rx;
  std::string wire;
};

bool sameItems(const std::deque<RxItem>& a, const std::deque<RxItem>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].byte != b[i].byte) return false;
  }
  return true;
}

void decodeAll(TelnetCodec& codec, const std::string& bytes, Decoded& out) {
  codec.decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out.rx, out.wire);
}

// `offered`: both codecs made the link's offers first, as a connected link
// does, so the peer's answers meet options in the waiting state.
void checkSplitting(bool offered, const std::vector<size_t>& cuts, const std::string& stream) {
  TelnetCodec whole;
  Decoded once;
  if (offered) whole.start(once.wire);
  decodeAll(whole, stream, once);

  TelnetCodec pieces;
  Decoded split;
  if (offered) pieces.start(split.wire);
  size_t at = 0;
  for (size_t cut : cuts) {
    size_t n = std::min(cut, stream.size() - at);
    decodeAll(pieces, stream.substr(at, n), split);
    at += n;
  }
  decodeAll(pieces, stream.substr(at), split);

  mustHold(sameItems(once.rx, split.rx));
  mustHold(once.wire == split.wire);
  mustHold(whole.receivesBinary() == pieces.receivesBinary());
  mustHold(whole.sendsBinary() == pieces.sendsBinary());
}

// What a receiver in NVT mode makes of what a sender in NVT mode sent.
std::string nvtFolded(const std::string& sent) {
  std::string expected;
  for (size_t i = 0; i < sent.size(); ++i) {
    bool lfOfCrLf =
        i > 0 && static_cast<uint8_t>(sent[i - 1]) == kCr && static_cast<uint8_t>(sent[i]) == kLf;
    if (!lfOfCrLf) expected.push_back(sent[i]);
  }
  return expected;
}

void checkRoundTrip(bool binary, const std::string& sent) {
  TelnetCodec sender, receiver;
  if (binary) {
    Decoded ignored;
    decodeAll(sender, std::string{kIac, kDo, kBinaryOption}, ignored);
    decodeAll(receiver, std::string{kIac, kWill, kBinaryOption}, ignored);
    mustHold(sender.sendsBinary() && receiver.receivesBinary());
  }
  std::string wire;
  for (char c : sent) sender.encode(static_cast<uint8_t>(c), wire);
  Decoded got;
  decodeAll(receiver, wire, got);

  const std::string expected = binary ? sent : nvtFolded(sent);
  mustHold(got.rx.size() == expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    mustHold(got.rx[i].kind == RxItem::Kind::Byte);
    mustHold(got.rx[i].byte == static_cast<uint8_t>(expected[i]));
  }
}

void checkRuns(bool binary, const std::vector<size_t>& cuts, const std::string& sent) {
  TelnetCodec single, runs;
  if (binary) {
    Decoded ignored;
    decodeAll(single, std::string{kIac, kDo, kBinaryOption}, ignored);
    decodeAll(runs, std::string{kIac, kDo, kBinaryOption}, ignored);
  }
  lx::fuzz::mustEncodeRunsAsSingleBytes(single, runs, cuts, sent);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  bool binary = in.ConsumeBool();
  bool offered = in.ConsumeBool();
  std::vector<size_t> cuts(in.ConsumeIntegralInRange<size_t>(0, 8));
  for (size_t& cut : cuts) cut = in.ConsumeIntegralInRange<size_t>(0, kMaxChunk);
  std::string stream = in.ConsumeRemainingBytesAsString();
  checkSplitting(offered, cuts, stream);
  checkRoundTrip(binary, stream);
  checkRuns(binary, cuts, stream);
  return 0;
}
