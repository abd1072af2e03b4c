/*
 * Gives the lister's parts the node word, screen length, conference and next key, fetched anew at
 * each call, so a changed drop record shows at once.
 */
#include "core/lister.h"

#include "core/str_util.h"
#include "platform/dos/dos.h"

namespace lx {

namespace {

constexpr int kNodeWord = 1;

uint8_t upperCaseKey(uint8_t c) {
  return upperCase(ShortStr::ofChar(static_cast<char>(c))).byteAt(1);
}

}  // namespace

std::string Lister::nodeWord() const {
  return pc::dos::paramStr(kNodeWord);
}

uint8_t Lister::screenLength() const {
  // Only the low 8 bits survive: 300 lines read as 44.
  return static_cast<uint8_t>(io.dropRecord().linesPerPage());
}

uint8_t Lister::conference() const {
  return static_cast<uint8_t>(io.dropRecord().currentConference());
}

uint8_t Lister::readKey() {
  return upperCaseKey(getKey(io, arrows));
}

}  // namespace lx
