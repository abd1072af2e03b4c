// The code page 437 glyphs the core draws with.
#pragma once

namespace lx {

// The small square that marks a flagged or tagged file.
constexpr char kFlaggedMark = '\xFE';
// The triangles of the cursor-key hints in the bars.
constexpr char kDownTriangle = 31;
constexpr char kUpTriangle = 30;

}  // namespace lx
