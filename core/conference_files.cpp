/*
 * Finds conference directories and file area paths in the host's text files, reading them from the
 * top at every call. An area lookup goes through two files: the configuration file gives the
 * conference's directory, and the CONFDATA file there gives the area's. A conference that is not
 * listed falls back to conference 1, which also changes the current conference in the drop record,
 * so these lookups are not free of side effects.
 */
#include "core/conference_files.h"

#include <string>

#include "core/host_text_file.h"
#include "core/str_util.h"
#include "core/text.h"

namespace lx {

namespace {

constexpr char kCommentLead = ';';
constexpr uint8_t kDefaultConference = 1;
constexpr uint8_t kConferenceNumberWord = 2;
constexpr uint8_t kConferenceDirectoryWord = 4;
constexpr uint8_t kAreaNumberWord = 2;
constexpr uint8_t kAreaDirectoryWord = 3;

bool isComment(const ShortStr& line) {
  return line.at(1) == kCommentLead;
}

std::string nodeText(DoorIo& io) {
  return std::to_string(io.nodeNumber());
}

// Matches at column 1 and in exact case, whereas lookUpArea takes the first word in either case.
bool startsWithAreaTag(const ShortStr& line) {
  return line.copy(1, kFileAreaTagLength) == kFileAreaTag;
}

// Searches the configuration file from the top; an empty line ends the
// search as the end of the file does.
std::optional<ShortStr> findConference(const std::string& path, uint8_t n) {
  const ShortStr wanted(std::to_string(n));
  HostTextFile file(path);
  ShortStr line;
  while (file.next(line)) {
    if (line.empty()) break;
    if (isComment(line)) continue;
    if (wordAt(line, kConferenceNumberWord) == wanted) {
      return wordAt(line, kConferenceDirectoryWord);
    }
  }
  return std::nullopt;
}

}  // namespace

std::string conferenceConfigPath(DoorIo& io) {
  return joinPath(io.nodeConfig().systemDirectory(), "CONFcfg." + nodeText(io));
}

void noteUnlistedConference(DoorIo& io) {
  io.dropRecord().setCurrentConference(kDefaultConference);
}

ShortStr conferenceDirOf(DoorIo& io, uint8_t n) {
  return lookUpConference(io, n).directory;
}

ConferenceLookup lookUpConference(DoorIo& io, uint8_t n) {
  const std::string path = conferenceConfigPath(io);
  if (auto dir = findConference(path, n)) return {*dir, false};
  noteUnlistedConference(io);
  // Conference 1 has just been searched for in vain, so a second search is spared and the
  // directory stays empty.
  if (n == kDefaultConference) return {{}, true};
  return {findConference(path, kDefaultConference).value_or(ShortStr()), true};
}

ShortStr areaPathOf(DoorIo& io, uint8_t n, uint16_t a) {
  return lookUpArea(io, n, a).path;
}

AreaLookup lookUpArea(DoorIo& io, uint8_t n, uint16_t a) {
  const ConferenceLookup conference = lookUpConference(io, n);
  AreaLookup result{
      {}, joinPath(conference.directory, "CONFDATA." + nodeText(io)), conference.unlisted};
  HostTextFile file(result.dataFile);
  ShortStr line;
  while (file.next(line)) {
    if (isComment(line)) continue;
    if (upperCase(wordAt(line, 1)) != kFileAreaTag) continue;
    // The path is stored before the number is compared, so an area that is not found gets the
    // directory of the last area line: with areas 1 and 2, asking for 5 gives that of 2. Without
    // any area line the path stays empty.
    result.path = wordAt(line, kAreaDirectoryWord);
    // The area is narrowed to the signed 16 bits that toInt returns, so numbers above 32767
    // compare as negative on both sides.
    if (toInt(wordAt(line, kAreaNumberWord)) == static_cast<int16_t>(a)) break;
  }
  return result;
}

// Areas 1, 4, 2 followed by some other line give 4, whatever area lines come later. No area line
// at all gives nothing, which differs from a highest number of 0.
std::optional<int32_t> highestAreaOfFirstRun(const std::string& dataFilePath) {
  HostTextFile file(dataFilePath);
  ShortStr line;
  bool found = false;
  while (file.next(line)) {
    if (startsWithAreaTag(line)) {
      found = true;
      break;
    }
  }
  if (!found) return std::nullopt;
  int32_t highest = 0;
  do {
    if (!startsWithAreaTag(line)) break;
    highest = std::max(highest, toLong(wordAt(line, kAreaNumberWord)));
  } while (file.next(line));
  return highest;
}

std::string listFilePath(const ShortStr& directory, const ShortStr& area) {
  return joinPath(directory, "DIR" + area.str() + ".TXT");
}

void writeNoFileArea(DoorIo& io) {
  io.writeRawLine(ShortStr());
  io.writeRawLine(kNoFileAreaText);
  io.writeRawLine(ShortStr());
}

}  // namespace lx
