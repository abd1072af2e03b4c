/*
 * Looks conferences up in the host's text files. Each look-up sets its "not found" value first,
 * then has eachLine pass it the lines one by one; the visitor returns false to stop early. Because
 * eachLine reports no errors, an unreadable file and a missing entry give the same result.
 */
#include "kit_velora/conference_codes.h"

#include <algorithm>
#include <functional>

#include "core/str_util.h"
#include "core/text.h"
#include "platform/dos/dos.h"

namespace lx::velora {

namespace {

constexpr char kConferenceWord[] = "CONFERENCE";
constexpr char kFileAreaWord[] = "CONF_FILEPATH";
constexpr char kCommentStart = ';';
constexpr size_t kNameNumberColumn = 14;
constexpr size_t kNameNumberWidth = 3;
constexpr size_t kNameColumn = 20;
constexpr size_t kNameMaxLength = 20;
constexpr uint8_t kDirectoryWord = 4;

// Calls visit for each line until it returns false or the file ends.
void eachLine(const std::string& path, const std::function<bool(const ShortStr&)>& visit) {
  pc::dos::TextFile file;
  if (file.openRead(path) != pc::dos::kOk) return;
  std::string line;
  // A read error ends the loop just as the end of the file does.
  while (file.readLine(line, ShortStr::kMaxLength) == pc::dos::kOk) {
    if (!visit(ShortStr(line))) break;
  }
  file.close();
}

bool isComment(const ShortStr& line) {
  return line.at(1) == kCommentStart;
}

// A number field laid out in fixed columns may be padded on either side.
int32_t fieldNumber(ShortStr field) {
  while (!field.empty() && field.last() == ' ') field.setLength(field.length() - 1);
  return toLong(field);
}

}  // namespace

// With CONFERENCE lines numbered 5, 0 and 9, conference 9 is at position 2, since the 0 is not
// counted.
int32_t conferencePosition(const std::string& accessFilePath, int32_t conference) {
  if (conference == 0) return 0;
  int32_t position = -1;
  int32_t counted = 0;
  eachLine(accessFilePath, [&](const ShortStr& line) {
    // An empty line ends the search, so entries below it are not seen.
    if (line.empty()) return false;
    if (upperCase(wordAt(line, 1)) != kConferenceWord) return true;
    int32_t number = toLong(wordAt(line, 2));
    if (number != 0) ++counted;
    if (number != conference) return true;
    position = counted;
    return false;
  });
  return position;
}

ShortStr conferenceName(const std::string& namesFilePath, int32_t conference) {
  ShortStr name;
  eachLine(namesFilePath, [&](const ShortStr& line) {
    if (line.empty()) return false;
    if (isComment(line)) return true;
    // Compared as written, so a lower-case keyword is passed over, unlike in conferencePosition.
    if (line.copy(1, 10) != kConferenceWord) return true;
    if (fieldNumber(line.copy(kNameNumberColumn, kNameNumberWidth)) != conference) return true;
    ShortStr rest = line.copy(kNameColumn, kNameMaxLength);
    size_t space = rest.pos(" ");
    // The name is cut at its first space before underscores become spaces; the other way round,
    // Main_Board would end as Main.
    if (space != 0) rest.setLength(space - 1);
    for (size_t i = 1; i <= rest.length(); ++i) {
      if (rest.at(i) == '_') rest.set(i, ' ');
    }
    name = rest;
    return false;
  });
  return name;
}

// Works in two passes: the first finds the conference's directory, the second reads that
// directory's CONFDATA file for the node.
int32_t lastFileArea(const std::string& conferenceFilePath, int32_t conference,
                     const ShortStr& node) {
  ShortStr directory;
  bool found = false;
  // Matched as text, not as a number: an entry written 05 does not match conference 5.
  ShortStr number = longToText(conference, 0);
  eachLine(conferenceFilePath, [&](const ShortStr& line) {
    if (isComment(line) || wordAt(line, 2) != number) return true;
    directory = wordAt(line, kDirectoryWord);
    found = true;
    return false;
  });
  if (!found) return 0;
  int32_t highest = 0;
  std::string dataFile = (directory + "\\CONFDATA." + node).str();
  eachLine(dataFile, [&](const ShortStr& line) {
    if (!isComment(line) && upperCase(wordAt(line, 1)) == kFileAreaWord) {
      highest = std::max(highest, toLong(wordAt(line, 2)));
    }
    // Goes on to the end of the file, because the areas need not be in order.
    return true;
  });
  return highest;
}

}  // namespace lx::velora
