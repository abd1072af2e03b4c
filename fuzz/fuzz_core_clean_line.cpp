// cleanLine on the raw lines of a file list. Properties: the stored line
// keeps to the entry width, holds no tab and no control byte, and shows at
// most width - 1 columns (a tab may add its seven columns at the edge;
// display codes take none).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

#include "core/lister.h"
#include "core/listing_output.h"
#include "fuzz/fuzz_support.h"

namespace {

using lx::ShortStr;
using lx::fuzz::mustHold;

constexpr uint8_t kFirstKept = 27;  // control bytes below ESC become spaces
constexpr int kTabExtraColumns = 7;
constexpr int kCodeColumns = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  uint8_t width = in.ConsumeBool() ? lx::kStoredLineWidth : in.ConsumeIntegral<uint8_t>();
  ShortStr line(in.ConsumeRemainingBytesAsString());
  ShortStr cleaned = line;
  lx::cleanLine(cleaned, width);

  mustHold(cleaned.length() <= lx::FileEntry::kLineWidth);
  for (char c : cleaned.view()) mustHold(static_cast<uint8_t>(c) >= kFirstKept);
  int codes = static_cast<int>(std::count(cleaned.view().begin(), cleaned.view().end(), '@'));
  int visible = static_cast<int>(cleaned.length()) - kCodeColumns * codes;
  mustHold(visible <= std::max(0, width - 1) + kTabExtraColumns);
  // Clean text stays as it is, up to the width.
  ShortStr again = cleaned;
  lx::cleanLine(again, width);
  if (cleaned.view().find('@') == std::string_view::npos) {
    mustHold(cleaned.view().starts_with(again.view()));
  }
  return 0;
}
