/*
 * Lets the caller walk through the tag buffer and mark files, then adds the marked ones to the
 * flag list. runTagging replaces the prompt bar with one that fits the listing mode and calls
 * tagStep once per key until the caller leaves; flagTagged runs after that. The marks live in the
 * buffer's entries, while the current entry's number is passed by reference from step to step.
 * Cursor moves are relative, so each step must end where it began, at the start of the bar's row.
 */
#include "core/tag_screen.h"

#include "core/coloured_text.h"
#include "core/screen_glyphs.h"
#include "core/str_util.h"
#include "core/text.h"

namespace lx {

namespace {

// The visible width of every bar, colour codes not counted; writeBar moves back by this much, so a
// changed text needs its dashes adjusted. The Screen bar is 8 + 15 + 3 + 51 = 77 columns.
constexpr int kBarWidth = 77;
constexpr uint8_t kNameWidth = 12;
// The 12 name columns and the mark after them; kNameBracket has the same 13 blanks between its
// brackets.
constexpr int16_t kNameAndMark = 13;
constexpr uint8_t kEnter = 13;
constexpr const char* kNameBracket = "[             ]";

enum class Style : uint8_t { Screen, NonstopLine, ModeLine };

Style styleOf(const Lister& lister) {
  // Nonstop is tested first and so wins over line mode: a nonstop scan gets the nonstop bar in
  // either case.
  if (lister.state.nonstop) return Style::NonstopLine;
  if (lister.state.scanMode == ScanMode::Line) return Style::ModeLine;
  return Style::Screen;
}

ShortStr dashes(size_t n) {
  return ShortStr::repeated('-', n);
}

void writeBar(Lister& lister, Style style) {
  const Colours& c = lister.state.colours;
  auto part = [&](std::initializer_list<Piece> pieces) { lister.io.writeText(compose(c, pieces)); };
  const ShortStr down = ShortStr::ofChar(kDownTriangle);
  const ShortStr up = ShortStr::ofChar(kUpTriangle);
  switch (style) {
    case Style::NonstopLine:
      part({Colour::Brackets, kNameBracket, Colour::Dashes, "-", Colour::Words, "Nonstop",
            Colour::Dashes, "-", Colour::Words, "tagging"});
      part({Colour::Dashes,   "-", Colour::Brackets,  "[",   Colour::Highlight, "+",
            Colour::Words,    "/", Colour::Highlight, "-",   Colour::Brackets,  "]",
            Colour::Dashes,   "-", Colour::Words,     "Tag", Colour::Dashes,    "-",
            Colour::Brackets, "["});
      part({Colour::Highlight, "SPACE", Colour::Brackets, "]", Colour::Dashes, "-", Colour::Words,
            "Quit", Colour::Dashes, "-"});
      part({Colour::Brackets, "[", Colour::Highlight, "ENTER", Colour::Brackets, "]"});
      part({Colour::Dashes, dashes(14), Colour::Brackets, "]"});
      break;
    case Style::ModeLine:
      part({Colour::Brackets, kNameBracket, Colour::Dashes, "-", Colour::Dashes, "-", Colour::Words,
            "Line", Colour::Dashes, "-"});
      part({Colour::Words,     "tagging", Colour::Dashes, "-", Colour::Brackets,  "[",
            Colour::Highlight, down,      Colour::Words,  "/", Colour::Highlight, up,
            Colour::Brackets,  "]",       Colour::Dashes, "-", Colour::Words,     "Quit",
            Colour::Dashes,    "-"});
      part({Colour::Brackets, "[", Colour::Highlight, "ENTER", Colour::Brackets, "]"});
      part({Colour::Dashes, dashes(28), Colour::Brackets, "]"});
      break;
    case Style::Screen:
      part({Colour::Brackets, "[", Colour::Dashes, "--", Colour::Words, "Tag", Colour::Dashes, "-",
            Colour::Brackets, "["});
      part({Colour::Highlight, "SPACE", Colour::Brackets, "]", Colour::Dashes, "--", Colour::Words,
            "Select", Colour::Dashes, "-"});
      part({Colour::Brackets, "[", Colour::Highlight, down, Colour::Words, "/"});
      part({Colour::Highlight, up, Colour::Brackets, "]", Colour::Dashes, dashes(48),
            Colour::Brackets, "]"});
      break;
  }
  lister.cursor.left(kBarWidth);
}

char markOf(const TagEntry& entry) {
  return entry.tagged ? kFlaggedMark : ' ';
}

// One key on the current entry; false when the caller leaves.
bool tagStep(Lister& lister, Style style, int16_t rowCount, uint16_t& current) {
  TagBuffer& buffer = lister.state.tagBuffer;
  // The ends wrap round: with 3 entries, "+" on 3 gives 4, which becomes 1, and "-" on 1 gives 0,
  // which becomes 3. The correction happens here, at the start of the next step, not where the key
  // is handled.
  if (current > buffer.count()) current = 1;
  if (current < 1) current = buffer.count();
  // An empty buffer still shows its blank first entry.
  TagEntry& entry = buffer.entry(current < 1 ? 1 : current);
  // Files flagged earlier show as tagged as soon as they become current.
  if (isFlagged(lister.flags, entry.name.view())) entry.tagged = true;

  const bool onScreen = style == Style::Screen;
  // The number of rows from the bar up to the entry on the listing: with the bar on row 20 and the
  // entry on row 15, the cursor goes up 5 and later down 5.
  const int16_t distance = static_cast<int16_t>(rowCount - entry.row);
  if (onScreen) lister.cursor.up(distance);
  if (!onScreen) lister.cursor.right(1);
  // Kept from before the key, because the entry is redrawn in its normal colour before the key
  // takes effect. A toggle by the space bar shows in the next step, which draws the same entry
  // again.
  const char markBefore = markOf(entry);
  lister.io.writeListText(lister.colour(Colour::TagCurrent) +
                          padText(entry.name, kNameWidth, Pad::Yes) + markBefore);
  lister.cursor.left(kNameAndMark);
  uint8_t key = lister.readKey();
  if (onScreen) {
    lister.io.writeListText(lister.colour(Colour::FileName) + entry.name + markBefore);
  }
  lister.cursor.left(kNameAndMark);
  if (onScreen) lister.cursor.down(distance);

  // The arrow flags are looked at after readKey and replace whatever key it returned, so arrows
  // and "+" or "-" share the cases below.
  if (lister.arrows.up) key = '-';
  if (lister.arrows.down) key = '+';
  switch (key) {
    case '+':
      ++current;
      break;
    case '-':
      --current;
      break;
    case 'Q':
    case kEnter:
      return false;
    case ' ':
      // Clearing the mark alone would not last: the next step would find the name still flagged
      // and tag it again.
      if (entry.tagged) unflag(lister.flags, entry.name);
      entry.tagged = !entry.tagged;
      break;
    default:
      break;
  }
  return true;
}

void flagTagged(Lister& lister) {
  const TagBuffer& buffer = lister.state.tagBuffer;
  for (uint16_t n = 1; n <= buffer.count(); ++n) {
    const TagEntry& entry = buffer.entry(n);
    if (!entry.tagged) continue;
    // Each name goes in front, so the last tagged entry comes first: tagging A and then C gives "C
    // A " before the older text.
    lister.flags.flagString = firstWord(entry.name) + " " + lister.flags.flagString;
    addToFlagFileNames(lister.flags, wordAt(entry.name, 1), lister.conference(),
                       lister.state.currentArea);
  }
}

}  // namespace

void runTagging(Lister& lister, int16_t& rowCount) {
  for (int i = 0; i < kBarWidth; ++i) lister.cursor.eraseLeft(1);
  const Style style = styleOf(lister);
  writeBar(lister, style);
  // The bar styles add a row here that the decrement after the loop takes back, so 20 stays 20;
  // the Screen style ends at 19.
  if (style != Style::Screen) ++rowCount;
  uint16_t current = 1;
  while (tagStep(lister, style, rowCount, current)) {
  }
  // This has to wait until the loop is done, since tagStep measures its distances from rowCount.
  --rowCount;
  flagTagged(lister);
}

}  // namespace lx
