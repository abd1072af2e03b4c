// Shared by the codec fuzz targets: a codec fed a run at a time must put on
// the wire exactly what a twin fed the same bytes one at a time does,
// wherever the runs are cut.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/link/stream_codec.h"

namespace lx::fuzz {

inline void mustEncodeRunsAsSingleBytes(pc::StreamCodec& single, pc::StreamCodec& runs,
                                        const std::vector<size_t>& cuts, const std::string& sent) {
  std::string oneByOne;
  for (char c : sent) single.encode(static_cast<uint8_t>(c), oneByOne);
  std::string wire;
  const auto* bytes = reinterpret_cast<const uint8_t*>(sent.data());
  size_t at = 0;
  auto run = [&](size_t n) {
    mustHold(runs.encodeRun(bytes + at, n, wire, std::string::npos) == n);
    at += n;
  };
  for (size_t cut : cuts) run(std::min(cut, sent.size() - at));
  run(sent.size() - at);
  mustHold(wire == oneByOne);
}

}  // namespace lx::fuzz
