/*
 * Appends the pieces of a stretch to one shared byte array and records where each piece's bytes
 * lie and what it changes locally. The background digit and column run on from the values given to
 * restart. Nothing here checks for space, so hasRoom has to be asked before each piece.
 */
#include "kit_corvane/output_stretch.h"

#include <algorithm>

namespace lx::corvane {

void OutputStretch::restart(char currentBg, int column) {
  size_ = 0;
  stepCount_ = 0;
  currentBg_ = currentBg;
  column_ = column;
}

StretchStep& OutputStretch::addStep(StretchStep::Kind kind, std::string_view bytes) {
  StretchStep& step = steps_[stepCount_++];
  step.kind = kind;
  step.begin = static_cast<uint16_t>(size_);
  std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(size_));
  size_ += bytes.size();
  step.end = static_cast<uint16_t>(size_);
  step.background = StretchStep::kUnchanged;
  step.foreground = StretchStep::kUnchanged;
  step.currentBg = currentBg_;
  step.inRow = false;
  return step;
}

void OutputStretch::addColour(const ColourChange& change) {
  // Set before addStep, which copies the digit into the step: the step must hold the digit after
  // the code.
  currentBg_ = change.currentBg;
  StretchStep& step = addStep(StretchStep::Kind::Colour, change.remote);
  if (change.background) step.background = *change.background;
  if (change.foreground) step.foreground = *change.foreground;
}

void OutputStretch::addText(std::string_view text, bool inRow) {
  addStep(StretchStep::Kind::Text, text).inRow = inRow;
  column_ += static_cast<int>(text.size());
}

}  // namespace lx::corvane
