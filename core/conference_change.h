// Changing conference from the prompt: the caller's conference access file
// (which conferences may be joined), joining one, and opening its newest
// file list in place of the one being shown.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/lister.h"

namespace lx {

// Exit code when the access file is missing at a conference change.
constexpr int kNoAccessFileExitCode = 2;

// Info directory + "\" + access group + ".NFO".
std::string accessFilePath(Lister& lister);
// The access file has a "CONFERENCE" line for n. A missing access file
// ends the program (local message, exit code 2).
bool isConferenceListed(Lister& lister, uint8_t n);
// The number on the access file's last "CONFERENCE" line; 0 when none.
uint8_t lastConference(Lister& lister);

// Makes n the current conference, with its directory (conference 1's when
// n is not in the conference configuration file).
void joinConference(Lister& lister, uint8_t n);
// Steps to the next or previous listed conference, wrapping around, and
// joins it. Nothing when no conference in reach is listed.
std::optional<uint8_t> nextConference(Lister& lister);
std::optional<uint8_t> prevConference(Lister& lister);

enum class ListOpen : uint8_t { Opened, Failed, NoFileArea };
// Opens the newest list of the current conference as the list shown, from
// its end. The list shown before stays open until the new one opens.
ListOpen openConferenceList(Lister& lister);

// What a conference command did to the prompt.
enum class ConferenceChange : uint8_t {
  Listing,     // a list is being shown from its newest entry
  NoFileArea,  // the conference has no file area: the prompt returns at once
  NotJoined,   // nothing could be joined; the listing goes on unchanged
};
enum class Direction : uint8_t { Previous, Next };
// "/" and "*": steps on until a conference's list opens. When none of the
// listed conferences has one, the caller is put back in the conference he
// was in, at the newest entry of the list that was being shown.
ConferenceChange stepConference(Lister& lister, Direction direction);
// A digit: joins conference d if the access file lists it (NotJoined
// otherwise); when its list
// does not open, the conference he was in is joined again (and its newest
// list opened); when that fails too, he stays with the list being shown.
ConferenceChange joinConferenceByDigit(Lister& lister, uint8_t d);

}  // namespace lx
