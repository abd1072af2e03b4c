// A stretch of the coded path's output: the caller's bytes of consecutive
// colour codes and plain texts, gathered so that they can go to the driver
// in one run, and what each piece does on the local screen afterwards. Pure:
// the output path decides where a stretch must end and carries it out.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "kit_corvane/colour_codes.h"

namespace lx::corvane {

// Left uninitialised where a stretch keeps them: only the steps added are read.
struct StretchStep {
  enum class Kind : uint8_t { Colour, Text };
  static constexpr uint8_t kUnchanged = 0xFF;
  Kind kind;
  // The piece's bytes for the caller: [begin, end) of the stretch's bytes.
  uint16_t begin;
  uint16_t end;
  // A colour code's new local background and foreground (kUnchanged: none),
  // and the background digit after it.
  uint8_t background;
  uint8_t foreground;
  char currentBg;
  // A text shown as one run on the cursor's row, touching nothing but
  // video memory.
  bool inRow;
};

class OutputStretch {
 public:
  static constexpr size_t kMaxBytes = 1024;
  static constexpr size_t kMaxSteps = 64;

  bool empty() const { return stepCount_ == 0; }
  // A stretch starts from the kit's background digit and cursor column.
  void restart(char currentBg, int column);
  // The background digit and the cursor column after the pieces so far.
  char currentBg() const { return currentBg_; }
  int column() const { return column_; }
  // Room for one more piece with this many bytes for the caller.
  bool hasRoom(size_t bytes) const { return stepCount_ < kMaxSteps && size_ + bytes <= kMaxBytes; }
  void addColour(const ColourChange& change);
  // A text; inRow as in StretchStep.
  void addText(std::string_view text, bool inRow);

  std::string_view bytes() const { return {bytes_.data(), size_}; }
  std::span<const StretchStep> steps() const { return {steps_.data(), stepCount_}; }
  std::string_view bytesOf(const StretchStep& step) const {
    return bytes().substr(step.begin, step.end - step.begin);
  }

 private:
  StretchStep& addStep(StretchStep::Kind kind, std::string_view bytes);

  // Only the first size_ bytes and stepCount_ steps are ever read.
  std::array<char, kMaxBytes> bytes_;
  std::array<StretchStep, kMaxSteps> steps_;
  size_t size_ = 0;
  size_t stepCount_ = 0;
  char currentBg_ = kNoBackground;
  int column_ = 1;
};

}  // namespace lx::corvane
