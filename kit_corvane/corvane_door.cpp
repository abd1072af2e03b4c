/*
 * Starts the door for one caller and leaves the end of the visit to closeKit. The start-up steps
 * share kit_ and run in a fixed order, each using what earlier ones stored: the node number ends
 * the file names, the SYSTEM directory leads to the node configuration, and that names the drop
 * file's directory. Capture, serial line and local window follow, since they depend on the loaded
 * records. A missing or invalid input ends the program through kitFail before the serial line is
 * opened.
 */
#include "kit_corvane/corvane_door.h"

#include <optional>
#include <string>

#include "core/start_warnings.h"
#include "core/str_util.h"
#include "kit_corvane/door_files.h"
#include "kit_corvane/kit_close.h"
#include "kit_corvane/kit_fail.h"
#include "kit_corvane/serial_line.h"
#include "platform/dos/dos.h"
#include "platform/dos/sysop_report.h"
#include "platform/screen/crt.h"

namespace lx::corvane {

namespace dos = pc::dos;

namespace {

constexpr size_t kMaxSystemDirectory = 80;
constexpr const char* kUsage = "Usage  : DOORNAME <Node Number>";

ShortStr marked(const char* text) {
  return ShortStr(kMessageMark) + text;
}

ShortStr fileNotFound(const ShortStr& directory, const char* name, const ShortStr& node) {
  return marked(" File Not Found: ") + upperCase(directory) + name + node;
}

constexpr const char* kNodeHint =
    "give the node number (1 to 255) as the first word of the command line (lx_corvane --help)";

}  // namespace

void CorvaneDoor::readNode() {
  if (dos::paramCount() < 1) kitFail(kUsage, kNodeHint);
  const std::optional<uint8_t> node = parseNodeNumber(dos::paramStr(1));
  if (!node) kitFail(marked(" Invalid Node Number!"), kNodeHint);
  kit_.node = *node;
  // Made from the parsed number, not the typed word, so leading zeros go: "007" looks for
  // CONFIG.7.
  kit_.nodeText = std::to_string(*node);
}

void CorvaneDoor::readSystemDirectory() {
  ShortStr system = ShortStr(dos::getEnv("SYSTEM")).copy(1, kMaxSystemDirectory);
  if (system.empty()) {
    kitFail(marked(" You Must have enviroment SYSTEM set to point to your bbs path!\r\n") +
                kMessageMark + " Example: SET SYSTEM=C:\\BBS\\",
            "set SYSTEM to the BBS directory as a DOS path (SYSTEM='C:\\BBS') and map its drive "
            "with LX_DRIVE_C=/host/directory");
  }
  // The string cannot be empty here. "C:\BBS" becomes "C:\BBS\", while a path already ending in
  // "\" stays as it is.
  if (system.last() != '\\') system += '\\';
  kit_.systemDirectory = system;
}

void CorvaneDoor::loadNodeConfig() {
  // SYSTEM already ends in "\": the path holds two in a row, which DOS reads as one.
  const std::string path = (kit_.systemDirectory + "\\CONFIG." + kit_.nodeText).str();
  // Asked first so that the sysop sees the path and what to set; readNodeConfig would end with a
  // bare I/O error.
  if (!dos::fileExists(path)) {
    kitFail(fileNotFound(kit_.systemDirectory, "\\CONFIG.", kit_.nodeText),
            "the node configuration is " + dos::describePath(path) +
                ": check SYSTEM and the LX_DRIVE_ variable of its drive");
  }
  readNodeConfig(path, kit_.nodeConfig);
}

void CorvaneDoor::loadDropRecord() {
  const std::string path = kit_.dropFilePath();
  if (!dos::fileExists(path)) {
    kitFail(fileNotFound(kit_.nodeConfig.nodeDirectory(), "\\CVDOOR.", kit_.nodeText),
            "the drop file is " + dos::describePath(path) +
                ": the BBS writes it into the node directory its node configuration names");
  }
  readDropRecord(path, kit_.drop);
}

void CorvaneDoor::setUpLocalWindow() {
  // Read before the window changes, because later positions count from the new window's corner.
  const int column = pc::crt::whereX();
  const int row = pc::crt::whereY();
  kit_.bottomRow = pc::crt::windowBottom();
  pc::crt::window(1, kit_.windowTop(), kScreenColumns, kit_.bottomRow);
  // Input::supervise counts the inactivity limit and the one-second status redraw from these
  // marks, so both start now.
  kit_.marks.lastStatusTicks = kit_.marks.lastKeyTicks = kit_.ticks.now();
  kit_.marks.twoMinuteWarned = false;
  if (kit_.statusShown()) {
    status_.drawStatus(StatusPart::Prepare);
    status_.drawStatus(StatusPart::All);
    // The same screen position in the window below the status line.
    pc::crt::gotoXY(column, row - kStatusRows);
  } else if (row > 1) {
    // Output starts at column 1 of the row the cursor was on.
    pc::crt::gotoXY(column, row - 1);
    // With the cursor found at column 12 of row 5, this goes from row 4 to column 1 of row 5.
    pc::crt::writeLn("");
  }
  output_.takeConsoleCursor();
}

void CorvaneDoor::doorStart() {
  kit_.marks.startTicks = kit_.ticks.now();
  readNode();
  readSystemDirectory();
  loadNodeConfig();
  loadDropRecord();
  if (kit_.captureOn()) kit_.capture.open(kit_.capturePath());
  if (!kit_.localMode()) {
    warnIfPortHasNoLink(kit_.nodeConfig.portNumber());
    openSerialLine(kit_);
  }
  // Exactly "ANS": the BBS writes it in capitals.
  kit_.outputMode = kit_.drop.terminalMode() == kModeAnsi ? kModeAnsi : kModeAscii;
  setUpLocalWindow();
}

void CorvaneDoor::doorClose() {
  closeKit(kit_);
}

}  // namespace lx::corvane
