// Lines for the sysop on stderr: what the program shows on its local screen
// when it fails or ends early, and its warnings at start. The local screen
// is gone once the program ends (and a BBS may run the door with no screen
// at all), so these lines are what the sysop has to go on.
//
// A line waits while the sysop's screen is drawn on the terminal that
// stderr leads to (it would be drawn over) and is written once that
// terminal is restored: program end writes whatever still waits, after the
// exit chain.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace lx::pc::dos {

// Reports text (CP437, as the local screen shows it) as one line on stderr
// per line of text, in UTF-8, each headed by the program's name.
void reportToSysop(std::string_view cp437Text);

// Set by the screen: true while stderr's lines would land on the drawn
// screen. Empty: never.
void setSysopReportHold(std::function<bool()> held);
// Writes the lines that wait, if the hold allows it now.
void flushSysopReport();
// Replaces stderr as the place report lines go (tests collect them).
void setSysopReportWriter(std::function<void(const std::string&)> writer);

// Where a file operation failed last, for the runtime error's report.
void noteFileFailure(const std::string& dosPath, const std::string& hostPath, int error);
// "<DOS path> (host path <path>)" when it resolves, else which variable
// maps its drive: what a sysop needs to find the file a message names.
std::string describePath(const std::string& dosPath);
// A DOS or runtime error number in words ("file not found").
std::string dosErrorText(int error);
// The report line of a runtime error: its number, what it means and the
// DOS and host path of the file operation that failed with it.
std::string runtimeErrorReport(int code);

}  // namespace lx::pc::dos
