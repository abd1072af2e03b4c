/*
 * Moves the caller to another conference and swaps the list being shown for that conference's
 * newest one. The access file says which numbers may be joined; joining writes the number and
 * directory to the drop record, and openConferenceList then works from that directory. Because
 * joining comes before it is known whether a list opens, both commands save the caller's
 * whereabouts first and put them back when every attempt has failed. The open list, its read
 * position and the current area are shared through lister.state.
 */
#include "core/conference_change.h"

#include <algorithm>

#include "core/conference_files.h"
#include "core/host_text_file.h"
#include "core/listing_output.h"
#include "core/str_util.h"
#include "core/text.h"
#include "platform/dos/dos.h"
#include "platform/dos/sysop_report.h"
#include "platform/screen/crt.h"

namespace lx {

namespace dos = pc::dos;

namespace {

constexpr const char* kConferenceTag = "CONFERENCE";
constexpr uint8_t kConferenceNumberWord = 2;
// One character is read at this column, so the areas openConferenceList can tell apart are 0 to 9.
constexpr size_t kAreaDigitColumn = 19;
constexpr size_t kDirectoryWidth = 60;
// A conference number is 8-bit: a walk of more steps has gone all round.
constexpr int kConferenceSteps = 256;

// The first word is cut to the tag's length before the comparison, so a longer word that begins
// with the tag counts too, in upper or lower case.
bool isAreaLine(const ShortStr& line) {
  return upperCase(padText(wordAt(line, 1), kFileAreaTagLength, Pad::No)) == kFileAreaTag;
}

// Calls visit with the conference word of every "CONFERENCE" line until it
// returns false.
template <class Visit>
void forEachListedConference(Lister& lister, Visit visit) {
  const std::string path = accessFilePath(lister);
  // The program ends here when the file is missing, so the callers have no such case to handle.
  if (!dos::fileExists(path)) {
    pc::crt::writeLn("\xFE ACP-info file not found.");
    dos::reportToSysop("\xFE ACP-info file not found.");
    dos::reportToSysop("the conference access file is " + dos::describePath(path));
    dos::terminate(kNoAccessFileExitCode);
  }
  HostTextFile file(path);
  ShortStr line;
  while (file.next(line)) {
    if (upperCase(wordAt(line, 1)) != kConferenceTag) continue;
    if (!visit(wordAt(line, kConferenceNumberWord))) return;
  }
}

// Where the caller was before a conference command, to put him back.
struct Whereabouts {
  int32_t conference;
  ShortStr directory;
  uint8_t area;
};

Whereabouts whereabouts(Lister& lister) {
  records::DropRecord& drop = lister.io.dropRecord();
  return {drop.currentConference(), drop.conferenceDirectory(), lister.state.currentArea};
}

// The list that was shown stays open; it starts again from its end.
void putBack(Lister& lister, const Whereabouts& was) {
  records::DropRecord& drop = lister.io.dropRecord();
  drop.setCurrentConference(was.conference);
  drop.setConferenceDirectory(was.directory);
  lister.state.currentArea = was.area;
  lister.state.recordsRead = 0;
}

void afterAttempt(Lister& lister) {
  restartListing(lister);
  lister.state.jumpNewer = true;
}

// Tries one number after another, reading the access file again for each. With 9 as the last
// conference, a step up from 9 gives 10, which wraps to 1. The walk can come back to the
// conference it started from and join that. The conference found is joined here, so that
// stepConference's next call goes on from it.
std::optional<uint8_t> stepListed(Lister& lister, int step) {
  const int last = lastConference(lister);
  int n = lister.conference();
  for (int i = 0; i < kConferenceSteps; ++i) {
    n += step;
    if (step > 0 && n > last) n = 1;
    if (step < 0 && n < 1) n = last;
    if (isConferenceListed(lister, static_cast<uint8_t>(n))) {
      joinConference(lister, static_cast<uint8_t>(n));
      return static_cast<uint8_t>(n);
    }
  }
  return std::nullopt;
}

// One openConferenceList with the screen restarted after it; nothing when
// the prompt is to go on trying.
std::optional<ConferenceChange> attempt(Lister& lister) {
  const ListOpen result = openConferenceList(lister);
  // This counts as finished, not as a failed try: the callers return at once, with the new
  // conference still joined and the former list still open.
  if (result == ListOpen::NoFileArea) return ConferenceChange::NoFileArea;
  afterAttempt(lister);
  if (result == ListOpen::Opened) return ConferenceChange::Listing;
  return std::nullopt;
}

}  // namespace

std::string accessFilePath(Lister& lister) {
  return joinPath(lister.io.nodeConfig().infoDirectory(),
                  lister.io.dropRecord().conferenceAccessGroup().str() + ".NFO");
}

bool isConferenceListed(Lister& lister, uint8_t n) {
  // Numbers are compared as text, so a line with "05" does not list conference 5.
  const ShortStr wanted = intToText(n, 0);
  bool listed = false;
  forEachListedConference(lister, [&](const ShortStr& number) {
    listed = number == wanted;
    return !listed;
  });
  return listed;
}

uint8_t lastConference(Lister& lister) {
  uint8_t last = 0;
  forEachListedConference(lister, [&](const ShortStr& number) {
    last = static_cast<uint8_t>(toInt(number));
    return true;
  });
  return last;
}

void joinConference(Lister& lister, uint8_t n) {
  records::DropRecord& drop = lister.io.dropRecord();
  // The number has to be set before the directory is looked up: for an unlisted n, conferenceDirOf
  // sets the current conference to 1, and setting n afterwards would undo that.
  drop.setCurrentConference(n);
  drop.setConferenceDirectory(padText(conferenceDirOf(lister.io, n), kDirectoryWidth, Pad::No));
}

std::optional<uint8_t> nextConference(Lister& lister) {
  return stepListed(lister, +1);
}

std::optional<uint8_t> prevConference(Lister& lister) {
  return stepListed(lister, -1);
}

ListOpen openConferenceList(Lister& lister) {
  const ShortStr directory = lister.io.dropRecord().conferenceDirectory();
  int16_t highest = 0;
  {
    HostTextFile data(joinPath(stripTrailingBackslash(directory), "CONFDATA." + lister.nodeWord()));
    ShortStr line;
    bool found = false;
    while (!found && data.next(line)) found = isAreaLine(line);
    if (!found) {
      writeNoFileArea(lister.io);
      return ListOpen::NoFileArea;
    }
    // The line already holds the first area line, so it is tested before another is read. The
    // first line of another kind ends the run: digits 1, 3, 2 give 3, and DIR3.TXT is opened.
    do {
      if (!isAreaLine(line)) break;
      highest = std::max(highest, toInt(line.copy(kAreaDigitColumn, 1)));
    } while (data.next(line));
  }
  // Opened in a local file first, so that a failure leaves the list shown, its position and the
  // current area untouched.
  dos::File list;
  const std::string path = listFilePath(directory, intToText(highest, 0));
  if (list.open(path, dos::Access::ReadWrite, dos::Share::Compatibility) != dos::kOk) {
    return ListOpen::Failed;
  }
  lister.state.listFile.close();
  lister.state.listFile = std::move(list);
  lister.state.recordsRead = 0;
  lister.state.currentArea = static_cast<uint8_t>(highest);
  return ListOpen::Opened;
}

ConferenceChange stepConference(Lister& lister, Direction direction) {
  lister.state.rescanRequested = true;
  const Whereabouts was = whereabouts(lister);
  std::optional<uint8_t> first;
  for (int i = 0; i < kConferenceSteps; ++i) {
    const std::optional<uint8_t> n =
        direction == Direction::Next ? nextConference(lister) : prevConference(lister);
    // If 2 and 5 are listed and neither opens, a caller in 1 gets 2, 5 and then 2 again, which
    // ends the loop.
    if (!n || n == first) break;  // nothing listed, or all the way round
    if (!first) first = n;
    if (auto done = attempt(lister)) return *done;
  }
  if (!first) return ConferenceChange::NotJoined;
  putBack(lister, was);
  return ConferenceChange::Listing;
}

ConferenceChange joinConferenceByDigit(Lister& lister, uint8_t d) {
  if (!isConferenceListed(lister, d)) return ConferenceChange::NotJoined;
  lister.state.rescanRequested = true;
  const Whereabouts was = whereabouts(lister);
  joinConference(lister, d);
  if (auto done = attempt(lister)) return *done;
  // Looks the old conference's directory up afresh; only putBack restores the saved one.
  joinConference(lister, static_cast<uint8_t>(was.conference));
  if (auto done = attempt(lister)) return *done;
  putBack(lister, was);
  return ConferenceChange::Listing;
}

}  // namespace lx
