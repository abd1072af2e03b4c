#include "platform/link.h"

namespace lx::pc {

// Out of line, so that a caller of these through a Link does not carry a
// guessed copy of them for the links that override them.
LineState Link::lineState() {
  return lineStateOf(*this);
}

Link::Offer Link::txOffer(uint8_t byte) {
  return txOfferTo(*this, byte);
}

}  // namespace lx::pc
