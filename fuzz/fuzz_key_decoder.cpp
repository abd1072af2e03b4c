// The key decoder reads the bytes the sysop's terminal sends, with their
// arrival times. Properties: one byte finishes at most two keys (an ESC
// that was a key, then the byte's own), an end of a sequence at most one;
// a flush, or a time-out after the last byte, leaves nothing pending.
#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/screen/key_decoder.h"

namespace {

using lx::fuzz::mustHold;
using lx::pc::KeyDecoder;

constexpr size_t kMaxKeysPerByte = 2;
constexpr size_t kMaxKeysPerEnd = 1;
constexpr int64_t kMaxGapMs = 3 * KeyDecoder::kEscapeTimeoutMs;

enum class Step : uint8_t { Byte, Expire, Flush };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  KeyDecoder decoder;
  std::vector<uint16_t> keys;
  int64_t nowMs = 0;
  int64_t lastByteMs = 0;
  while (in.remaining_bytes() > 0) {
    // Most steps are bytes that arrive close together, as a terminal sends them.
    auto step = in.ConsumeIntegralInRange<uint8_t>(0, 15) < 14
                    ? Step::Byte
                    : (in.ConsumeBool() ? Step::Expire : Step::Flush);
    nowMs += in.ConsumeBool() ? 0 : in.ConsumeIntegralInRange<int64_t>(0, kMaxGapMs);
    size_t before = keys.size();
    switch (step) {
      case Step::Byte: {
        // The bytes come from the front, the steps and gaps from the back,
        // so a seed can be written as the sequence a terminal sends.
        std::vector<uint8_t> byte = in.ConsumeBytes<uint8_t>(1);
        if (byte.empty()) break;
        decoder.feed(byte[0], nowMs, keys);
        lastByteMs = nowMs;
        mustHold(keys.size() - before <= kMaxKeysPerByte + kMaxKeysPerEnd);
        break;
      }
      case Step::Expire:
        decoder.expire(nowMs, keys);
        mustHold(keys.size() - before <= kMaxKeysPerEnd);
        if (nowMs - lastByteMs >= KeyDecoder::kEscapeTimeoutMs) mustHold(!decoder.pending());
        break;
      case Step::Flush:
        decoder.flush(keys);
        mustHold(keys.size() - before <= kMaxKeysPerEnd);
        mustHold(!decoder.pending());
        break;
    }
  }
  decoder.flush(keys);
  mustHold(!decoder.pending());
  return 0;
}
