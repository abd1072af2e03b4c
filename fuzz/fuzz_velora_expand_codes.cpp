// Kit A's display-code expansion of host texts (string tables, text files,
// the caller's own lines). Properties: the capture copy has none of the
// live effects (hang-up, waits, key prompts, cursor jumps); a text without
// "@" and the press-a-key byte comes out unchanged; the capture copy of a
// text without codes equals the live one; expansion always ends.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "fuzz/fuzz_support.h"
#include "kit_velora/expand_codes.h"

namespace {

using lx::ShortStr;
using lx::fuzz::mustHold;
using namespace lx::velora;

constexpr size_t kMaxColourSequence = 12;  // ESC [1;37;47;5m

class RecordingHost final : public CodeHost {
 public:
  RecordingHost(bool ansi, ShortStr value) : ansi_(ansi), value_(std::move(value)) {}

  bool ansiMode() const override { return ansi_; }
  ShortStr wordValue(WordCode code) override {
    // Each code shows a different cut of the same value.
    return value_.copy(1, static_cast<size_t>(code) * 7 % (value_.length() + 1));
  }
  ShortStr mciText(uint8_t n) override { return value_.copy(n + 1, 20); }
  void pressKeyPrompt() override { ++effects; }
  void hangUp() override { ++effects; }
  void delayMs(uint32_t) override { ++effects; }
  void gotoXY(int16_t, int16_t) override { ++effects; }
  void setPause(bool) override {}
  void setLineCount(uint8_t) override {}

  int effects = 0;

 private:
  bool ansi_;
  ShortStr value_;
};

std::string joined(const OutputBlocks& out) {
  std::string all;
  for (const ShortStr& b : out.block) all += b.str();
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  bool ansi = in.ConsumeBool();
  ShortStr value(in.ConsumeRandomLengthString(ShortStr::kMaxLength));
  ShortStr text(in.ConsumeRemainingBytesAsString());

  RecordingHost live(ansi, value), capture(ansi, value);
  OutputBlocks shown = expandCodes(text, Expansion::Live, live);
  OutputBlocks captured = expandCodes(text, Expansion::Capture, capture);
  mustHold(capture.effects == 0);

  const bool plain =
      text.view().find_first_of(std::string_view("@\x01", 2)) == std::string_view::npos;
  if (plain) {
    mustHold(joined(shown) == text.str());
    mustHold(joined(captured) == text.str());
  }
  if (text.length() >= 2) {
    ShortStr sequence = colourSequence(text.at(1), text.at(2));
    mustHold(sequence.length() <= kMaxColourSequence && sequence.at(1) == '\x1B' &&
             sequence.last() == 'm');
  }
  return 0;
}
