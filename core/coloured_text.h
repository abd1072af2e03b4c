// Building output texts from literal pieces and colour strings, in the
// order the screens are described: a colour piece stands for the current
// colour string of that number (empty while colours are off).
#pragma once
#include <initializer_list>
#include <string_view>

#include "core/colours.h"
#include "core/short_str.h"

namespace lx {

class Piece {
 public:
  constexpr Piece(Colour colour) : colour_(colour), isColour_(true) {}  // NOLINT: read as a list
  constexpr Piece(const char* text) : text_(text) {}                    // NOLINT
  constexpr Piece(std::string_view text) : text_(text) {}               // NOLINT
  // The text must outlive the piece (a temporary lives to the end of the
  // full expression, which is as long as a piece is used).
  Piece(const ShortStr& text) : text_(text.view()) {}  // NOLINT

  void appendTo(ShortStr& out, const Colours& colours) const {
    if (isColour_) {
      out += colours[colour_];
    } else {
      out += text_;
    }
  }

 private:
  std::string_view text_;
  Colour colour_ = Colour::OtherLine;
  bool isColour_ = false;
};

inline ShortStr compose(const Colours& colours, std::initializer_list<Piece> pieces) {
  ShortStr out;
  for (const Piece& piece : pieces) piece.appendTo(out, colours);
  return out;
}

}  // namespace lx
