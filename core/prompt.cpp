/*
 * Draws the bar at the end of a page, reads one key and carries it out. The key's outcome decides
 * whether the bar is drawn again, wiped, or left as it is on return. Most commands do little
 * themselves: they leave flags, a record position or a row count in the shared listing state, for
 * the code that called the prompt to act on. Flagging and tagging do their work here and then come
 * back to the bar.
 */
#include "core/prompt.h"

#include <algorithm>

#include "core/banner_help.h"
#include "core/coloured_text.h"
#include "core/conference_change.h"
#include "core/list_records.h"
#include "core/listing_output.h"
#include "core/node_activity.h"
#include "core/screen_glyphs.h"
#include "core/str_util.h"
#include "core/tag_screen.h"
#include "core/text.h"

namespace lx {

namespace {

constexpr int16_t kBarReturn = 78;
constexpr size_t kBarBlanks = 78;
constexpr uint8_t kPercentWidth = 2;
constexpr uint8_t kFlagAnswerLength = 255;
constexpr size_t kFlagRowWidth = 80;
// Records a jump newer goes back besides one per 1000 bytes of screen.
constexpr int32_t kJumpNewerRecords = 5;
constexpr int32_t kScreenColumns = 80;
// The tagging screen can reach file lines up to this many rows past the
// screen's length.
constexpr int16_t kTagReachRows = 4;

// Ends wipes the bar through endPrompt and returns; ShownAgain draws the bar again and waits for
// another key; ReturnsAtOnce returns without endPrompt, so neither the bar nor the tag buffer is
// touched.
enum class Outcome : uint8_t { Ends, ShownAgain, ReturnsAtOnce };

// With a two-digit percentage the visible text comes to 77 columns, within the 78 that kBarReturn
// moves back and kBarBlanks overwrites. A longer bar needs both constants raised.
void writeBar(Lister& lister) {
  const Colours& c = lister.state.colours;
  auto part = [&](std::initializer_list<Piece> pieces) { lister.io.writeText(compose(c, pieces)); };
  part({Colour::Brackets, "[", Colour::Dashes, "-", Colour::Words, "More", Colour::Brackets, "[",
        Colour::Highlight, "Y", Colour::Brackets, "/", Colour::Highlight, "N"});
  part({Colour::Brackets, "/", Colour::Highlight, "Q", Colour::Brackets, "]", Colour::Dashes, "-",
        Colour::Words, "NS", Colour::Dashes, "-", Colour::Brackets, "[", Colour::Highlight, "S"});
  part({Colour::Brackets, "]", Colour::Dashes, "-", Colour::Brackets, "[", Colour::Highlight, "F",
        Colour::Brackets, "]", Colour::Words, "lag", Colour::Dashes});
  part({"-", Colour::Brackets, "[", Colour::Highlight, "T", Colour::Brackets, "]", Colour::Words,
        "ag", Colour::Dashes, "-", Colour::Words, "Jump", Colour::Dashes, "-", Colour::Brackets});
  part({"[", Colour::Highlight, ShortStr::ofChar(kDownTriangle), Colour::Brackets, "/",
        Colour::Highlight});
  part({ShortStr::ofChar(kUpTriangle), Colour::Brackets, "]", Colour::Dashes, "-", Colour::Words,
        "Mode", Colour::Dashes, "-", Colour::Brackets, "[", Colour::Highlight, "M",
        Colour::Brackets, "]", Colour::Dashes});
  part({"-", Colour::Words, "Pos", Colour::Brackets, "[", Colour::Values,
        longToText(lister.state.percentRead, kPercentWidth), "%", Colour::Brackets, "]",
        Colour::Dashes});
  part({"-", Colour::Words, "Mode", Colour::Brackets, "[", Colour::Values,
        scanModeName(lister.state.scanMode), Colour::Brackets, "]", Colour::Brackets, "[",
        Colour::Values, zeroPad3(lister.conference()), Colour::Brackets, "]", Colour::Brackets,
        "]"});
  lister.cursor.left(kBarReturn);
  // Each drawing counts as a row, also when the bar is drawn again over itself.
  countRows(lister.state.rowCount);
}

// The key as a one-character command; the cursor keys as their characters.
char readCommand(Lister& lister) {
  // The key must be read before the arrow flags are looked at, since they tell about this key.
  const char key = static_cast<char>(lister.readKey());
  const ArrowFlags& a = lister.arrows;
  if (a.up) return '-';
  if (a.down) return '+';
  if (a.left) return '/';
  if (a.right) return '*';
  return key;
}

// Moves one record further, stopping at the list's whole records: with 10 of them, 9 becomes 10
// and 10 stays 10. The restart also sets the row count back to the banner's rows and drops the
// half-gathered entry, whose lines belong to the old position.
void jumpOlder(Lister& lister) {
  ListingState& st = lister.state;
  restartListing(lister);
  st.recordsRead = std::min(st.recordsRead + 1, wholeRecords(st.listFile));
  st.jumpOlder = true;
}

void jumpNewer(Lister& lister) {
  ListingState& st = lister.state;
  restartListing(lister);
  // The division drops the remainder: 24 rows of 80 columns are 1920 bytes, so one record, and
  // back is 5 + 1 = 6. From record 20 the listing goes to 14, from record 4 to 0.
  const int32_t back = kJumpNewerRecords + lister.screenLength() * kScreenColumns /
                                               static_cast<int32_t>(kListRecordSize);
  st.recordsRead = std::max<int32_t>(st.recordsRead - back, 0);
  st.jumpNewer = true;
  st.rescanRequested = true;
}

void toggleColours(Lister& lister) {
  ListingState& st = lister.state;
  if (st.colourOn) {
    st.colourOn = false;
    // The colours must be saved before they are cleared, as the next toggle restores them from
    // this copy.
    st.savedColours = st.colours;
    st.colours.clear();
  } else {
    st.colourOn = true;
    st.colours = st.savedColours;
  }
}

// Nothing but separators: no name at all.
bool isBlank(const ShortStr& word) {
  return word.view().find_first_not_of(" ,") == std::string_view::npos;
}

// A name as typed, or the number of a file the listing showed.
void flagWord(Lister& lister, const ShortStr& word) {
  // A word of separators alone would put a blank name in the flag file.
  if (isBlank(word)) return;
  // A word that reads as 0 is taken as a file name; any other value is taken as a listing number.
  const int16_t number = toInt(word);
  if (number == 0) {
    return addFlagged(lister.flags, word, lister.conference(), lister.state.currentArea);
  }
  // A number that names no shown file flags nothing.
  if (number < 1 || number > ShownFiles::kCount) return;
  // The range check above has to come first: ShownFiles indexes number - 1 without a check, and
  // the cast would turn 257 into 1. An empty path means that no file has been shown under this
  // number.
  const ShortStr& path = lister.state.shownFiles[static_cast<uint8_t>(number)].path;
  if (path.empty()) return;
  // The listing's name field carries trailing spaces; the name ends there.
  addFlagged(lister.flags, firstWord(nameWithExt(path)), lister.conference(),
             lister.state.currentArea);
}

void flagByName(Lister& lister) {
  ListingState& st = lister.state;
  FlagList& flags = lister.flags;
  lister.io.writeLine(ShortStr());
  lister.io.writeRaw(flags.flagString);
  // The rows the flag string fills at 80 columns: 100 characters count 2, and an empty string
  // still counts 1.
  countRows(st.rowCount, static_cast<int>(flags.flagString.length() / kFlagRowWidth) + 1);
  lister.io.writeLine(ShortStr());
  lister.io.writeText(compose(st.colours, {Colour::Words, "Files to flag: (", Colour::Highlight,
                                           "C", Colour::Words, ")lear, Enter=none:"}));
  countRows(st.rowCount);
  const ShortStr answer = [&lister] {
    // The scope lasts just for the read, so the former activity is back before the answer is
    // worked on.
    NodeActivity::Scope waiting(nodeActivity(), DoorActivity::Prompt);
    return lister.io.readLine(kFlagAnswerLength);
  }();
  nodeActivity().noteKey();
  if (answer == "C" || answer == "c") {
    clearFlagString(flags);
  } else {
    // n is wider than the uint8_t it is passed as, so that the loop can end after 255 instead of
    // wrapping to 0.
    for (size_t n = 1; n <= ShortStr::kMaxLength; ++n) {
      const ShortStr word = wordOfList(answer, static_cast<uint8_t>(n));
      if (word.empty()) break;
      flagWord(lister, word);
    }
  }
  flags.flagString = upperCase(flags.flagString);
  st.rescanRequested = true;
}

// Turns the result of a conference change into what the prompt does next; a conference that was
// not joined just moves the listing on a page.
Outcome conferenceOutcome(Lister& lister, ConferenceChange change) {
  switch (change) {
    case ConferenceChange::Listing:
      return Outcome::Ends;
    case ConferenceChange::NoFileArea:
      return Outcome::ReturnsAtOnce;
    case ConferenceChange::NotJoined:
      break;
  }
  lister.state.rowCount = 1;  // as any other key
  return Outcome::Ends;
}

Outcome tag(Lister& lister) {
  ListingState& st = lister.state;
  st.rescanRequested = true;
  // Past this reach the file lines have scrolled too far up: with a screen length of 24, tagging
  // opens up to row count 28. Nonstop skips both tests, so runTagging can then meet an empty
  // buffer, whose entry 1 is blank.
  const bool reachable =
      !st.tagBuffer.empty() && st.rowCount <= lister.screenLength() + kTagReachRows;
  if (reachable || st.nonstop) runTagging(lister, st.rowCount);
  return Outcome::ShownAgain;
}

// The state changes are made here, and the returned outcome tells runPrompt what to do with the
// bar. A row count of 1 starts a new page.
Outcome carryOut(Lister& lister, char command) {
  ListingState& st = lister.state;
  switch (command) {
    case 'N':
    case 'Q':
      st.quitRequested = true;
      st.rowCount = 1;
      return Outcome::Ends;
    case '+':
      jumpOlder(lister);
      return Outcome::Ends;
    case '-':
      jumpNewer(lister);
      return Outcome::Ends;
    case 'S':
      st.nonstop = true;
      return Outcome::Ends;
    case 'X':
      toggleColours(lister);
      return Outcome::Ends;
    case 'F':
      flagByName(lister);
      return Outcome::ShownAgain;
    case '/':
      return conferenceOutcome(lister, stepConference(lister, Direction::Previous));
    case '*':
      return conferenceOutcome(lister, stepConference(lister, Direction::Next));
    case '?':
      showHelp(lister);
      return Outcome::Ends;
    case 'M':
      st.scanMode = nextScanMode(st.scanMode);
      // Takes back the row this bar counted, because drawing it again with the new mode counts it
      // once more.
      --st.rowCount;
      st.rescanRequested = true;
      return Outcome::ShownAgain;
    case 'T':
      return tag(lister);
    default:
      break;
  }
  // '3' gives 3. '0' is left out and falls through to the next page.
  if (command >= '1' && command <= '9') {
    return conferenceOutcome(lister,
                             joinConferenceByDigit(lister, static_cast<uint8_t>(command - '0')));
  }
  st.rowCount = 1;  // "Y" and every other key: the next page
  return Outcome::Ends;
}

void endPrompt(Lister& lister) {
  ListingState& st = lister.state;
  // Line mode keeps the taggable lines while the page still has room: at a screen length of 24,
  // row count 22 keeps them and 23 clears them. A key that set the count to 1 therefore keeps them
  // too. The other modes clear them whenever the prompt ends this way.
  if (st.scanMode != ScanMode::Line || st.rowCount > lister.screenLength() - 2) {
    clearTagBuffer(lister);
  }
  lister.cursor.left(kBarReturn);
  lister.io.writeRaw(ShortStr::repeated(' ', kBarBlanks));
  // Back to the start of the blanked row, so that the next line of the listing takes the bar's
  // place.
  lister.cursor.left(kBarReturn);
}

}  // namespace

void runPrompt(Lister& lister) {
  // A jump asked for at an earlier prompt must not be taken for this one's, so both flags start
  // out false.
  lister.state.jumpOlder = false;
  lister.state.jumpNewer = false;
  for (;;) {
    writeBar(lister);
    const Outcome outcome = carryOut(lister, readCommand(lister));
    if (outcome == Outcome::ShownAgain) continue;
    if (outcome == Outcome::Ends) endPrompt(lister);
    return;
  }
}

}  // namespace lx
