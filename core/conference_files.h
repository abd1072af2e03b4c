// The host's conference files: the conference configuration file (one
// line per conference, with its directory) and each conference's data file
// (one "CONF_FILEPATH" line per file area, with its number and directory).
// The three readers of the data file parse its lines slightly differently,
// as the host's own tools do; each keeps its own rule.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/door_io.h"
#include "core/short_str.h"

namespace lx {

constexpr const char* kFileAreaTag = "CONF_FILEPATH";
constexpr size_t kFileAreaTagLength = 13;

// The directory of conference n (its fourth word). A conference that is not
// listed makes the current conference 1 and gives conference 1's
// directory, or an empty text when that is missing too.
ShortStr conferenceDirOf(DoorIo& io, uint8_t n);

// The directory of area a of conference n; the last area line's directory
// when a is not listed; empty when there is no area line.
ShortStr areaPathOf(DoorIo& io, uint8_t n, uint16_t a);

// conferenceDirOf and areaPathOf with what their answers came from: the
// files read, and whether conference n was not listed (which made the
// current conference 1).
struct ConferenceLookup {
  ShortStr directory;
  bool unlisted = false;
};
ConferenceLookup lookUpConference(DoorIo& io, uint8_t n);
struct AreaLookup {
  ShortStr path;
  std::string dataFile;  // the conference data file it was read from
  bool conferenceUnlisted = false;
};
AreaLookup lookUpArea(DoorIo& io, uint8_t n, uint16_t a);
// The conference configuration file of this node.
std::string conferenceConfigPath(DoorIo& io);
// What looking up an unlisted conference does besides its answer.
void noteUnlistedConference(DoorIo& io);

// The highest area number of the first run of "CONF_FILEPATH" lines (exact
// case) in a conference data file; nothing when the file has no such line.
std::optional<int32_t> highestAreaOfFirstRun(const std::string& dataFilePath);

// "DIR" + area + ".TXT" in a directory.
std::string listFilePath(const ShortStr& directory, const ShortStr& area);

// The caller's line when a conference has no file area, and the sysop's.
constexpr const char* kNoFileAreaText = "No filearea.";
// kNoFileAreaText between two empty lines, as raw lines.
void writeNoFileArea(DoorIo& io);

}  // namespace lx
