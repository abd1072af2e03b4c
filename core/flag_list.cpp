#include "core/flag_list.h"

#include <optional>

#include "core/str_util.h"
#include "core/text.h"

namespace lx {

namespace {

ShortStr comparable(const ShortStr& name) {
  return upperCase(padText(name, FlagList::kNameWidth, Pad::Yes));
}

// Calls visit with each word of flagString up to the first empty one.
template <class Visit>
void forEachFlagWord(const ShortStr& flagString, Visit visit) {
  for (size_t n = 1; n <= ShortStr::kMaxLength; ++n) {
    ShortStr word = wordAt(flagString, static_cast<uint8_t>(n));
    if (word.empty()) return;
    visit(word);
  }
}

}  // namespace

void addToFlagFileNames(FlagList& list, const ShortStr& name, uint8_t conference, uint8_t area) {
  list.flagFileIndex = static_cast<uint16_t>(list.flagFileIndex + 1);
  if (list.flagFileIndex > FlagList::kSlotCount) list.flagFileIndex = 1;
  FlagSlot& slot = list.flagFileNames[list.flagFileIndex - 1];
  slot.name = padText(name, FlagList::kNameWidth, Pad::No);
  slot.conference = conference;
  slot.area = area;
}

void addFlagged(FlagList& list, const ShortStr& name, uint8_t conference, uint8_t area) {
  addToFlagFileNames(list, name, conference, area);
  list.flagString += name;
  list.flagString += ' ';
}

bool isFlagged(const FlagList& list, std::string_view name) {
  // A listing with nothing flagged asks for every file line: an empty
  // string has no first word. Else the name is made comparable at the
  // first word.
  if (list.flagString.empty()) return false;
  std::optional<ShortStr> wanted;
  bool found = false;
  forEachFlagWord(list.flagString, [&](const ShortStr& word) {
    if (!wanted) wanted = comparable(ShortStr(name));
    if (comparable(word) == *wanted) found = true;
  });
  return found;
}

void unflag(FlagList& list, const ShortStr& name) {
  const ShortStr unwanted = comparable(name);
  ShortStr kept;
  forEachFlagWord(list.flagString, [&](const ShortStr& word) {
    if (comparable(word) == unwanted) return;
    kept += upperCase(word);
    kept += ' ';
  });
  list.flagString = kept;
}

void clearFlagString(FlagList& list) {
  list.flagString = ShortStr();
}

}  // namespace lx
