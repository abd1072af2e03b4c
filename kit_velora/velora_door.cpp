/*
 * Brings the door up and takes it down. Start-up is a chain: the environment and command line
 * locate the node configuration, that record names the directories of the drop record and the
 * language strings, and the online state, serial line, capture file and local screen are then set
 * up from what was read. What is learned goes into the shared kit state that the output, input and
 * service objects also hold. A missing setting or file ends the program through one failure path,
 * while a record that cannot be read is reported and the start goes on.
 */
#include "kit_velora/velora_door.h"

#include <algorithm>
#include <string>

#include "core/start_warnings.h"
#include "core/str_util.h"
#include "kit_velora/serial/local_notice.h"
#include "kit_velora/status_bar.h"
#include "platform/dos/dos.h"
#include "platform/dos/sysop_report.h"
#include "platform/screen/crt.h"

namespace lx::velora {

namespace {

// Must stay in upper case, because the command line word is upper-cased before the comparison.
constexpr char kQuickWord[] = "QUICK";

// Reads one whole record; on any failure the record stays all zeros, and
// the sysop is told (the door goes on with it, as the kit always has).
template <class Record>
void readWholeRecord(const std::string& path, Record& record) {
  pc::dos::RecordFile file(Record::kSize);
  int error = file.open(path, pc::dos::Access::Read, pc::dos::Share::Compatibility);
  // Reading into a separate record keeps a partial read out of the caller's: it is assigned only
  // once the open and the read have both succeeded.
  Record read;
  if (error == pc::dos::kOk) error = file.read(read.bytes());
  if (error == pc::dos::kOk) record = read;
  if (file.isOpen()) file.close();
  if (error == pc::dos::kOk) return;
  pc::dos::reportToSysop("warning: " + pc::dos::describePath(path) + ": " +
                         pc::dos::dosErrorText(error) + "; a whole record is " +
                         std::to_string(Record::kSize) + " bytes, and the door reads it as zeros");
}

constexpr const char* kHomeHint =
    "set VELORA to the BBS's home directory as a DOS path (VELORA='C:\\BBS') and map its "
    "drive with LX_DRIVE_C=/host/directory";
constexpr const char* kNodeHint =
    "give the node number (1 to 225) as the first word of the command line (lx_velora --help)";

}  // namespace

PortSettings portSettingsOf(const records::NodeConfig& config) {
  PortSettings settings;
  settings.driver = config.portDriver();
  settings.line.portNumber = config.portNumber();
  settings.line.speed = config.portSpeed();
  settings.line.irqOverride = config.irqOverride();
  settings.line.baseText = config.portBaseOverride();
  settings.line.vectorText = config.interruptVectorOverride();
  settings.line.dataBits = config.dataBits();
  settings.line.parity = config.parity();
  settings.line.stopBits = config.stopBits();
  return settings;
}

// Does not return, so callers carry on after a failed check without a return of their own, and the
// code below each check may rely on it having passed.
void VeloraDoor::startFailure(const ShortStr& message, const std::string& hint) {
  pc::crt::clrScr();
  writeNoticeHeader(kKitBanner);
  writeNoticeLine(message);
  pc::dos::reportToSysop(message.view());
  if (!hint.empty()) pc::dos::reportToSysop(hint);
  pc::dos::terminate(kExitStartFailure);
}

void VeloraDoor::doorStart() {
  kit_.ansi.reset();

  ShortStr home = pc::dos::getEnv("VELORA");
  if (home.empty()) startFailure("Set enviromentstring (e.g. SET VELORA=C:\\VELORA)", kHomeHint);
  readCommandLine();
  const std::string config = hostPath(home, "CONFIG." + kit_.nodeWord);
  if (!pc::dos::fileExists(config)) {
    startFailure(stripTrailingBackslash(home) + "\\CONFIG." + kit_.nodeWord + " does not exist!",
                 "the node configuration is " + pc::dos::describePath(config) +
                     ": check VELORA and the LX_DRIVE_ variable of its drive");
  }

  // The online state has to be allocated before it is filled, and the host records read before the
  // string file can be found: they hold the language number and the system directory. Language 2
  // on node 5 gives STRS2.5.
  kit_.strings.allocate();
  kit_.allocateOnline();
  readHostRecords(home);
  if (!kit_.quick) {
    ShortStr name = "STRS" + intToText(kit_.drop.languageNumber(), 0) + "." + kit_.nodeText();
    kit_.strings.load(hostPath(kit_.nodeConfig.systemDirectory(), name));
  }
  // This resets the whole online state, so it must come before the events are read into it; run
  // later, it would wipe the next event.
  fillOnlineState();
  // The node's events apply from the start of the call, not only once the
  // start values' midnight event has run: a call that never crosses
  // midnight would otherwise never see them.
  services_.readEvents();
  openSerialLine();
  openCapture();
  setUpLocalScreen();
}

void VeloraDoor::readCommandLine() {
  ShortStr word = pc::dos::paramCount() >= 1 ? ShortStr(pc::dos::paramStr(1)) : ShortStr();
  int16_t node = toInt(word);
  if (word.empty() || node < 1 || node > kHighestNode) {
    startFailure("Nodenumber expected on Commandline [1-225]", kNodeHint);
  }
  kit_.nodeWord = word;
  // The node was checked as a 16-bit number first, so the narrowing loses nothing: 225 fits a
  // byte, while 257 would have become 1 had it been narrowed before the check.
  kit_.node = static_cast<uint8_t>(node);
  kit_.quick = pc::dos::paramCount() >= 2 && upperCase(pc::dos::paramStr(2)) == kQuickWord;
}

void VeloraDoor::readHostRecords(const ShortStr& home) {
  // The configuration comes first because it names the node directory in which both drop files are
  // looked for.
  readWholeRecord(hostPath(home, "CONFIG." + kit_.nodeText()), kit_.nodeConfig);
  ShortStr nodeDirectory = kit_.nodeConfig.nodeDirectory();
  const std::string dropPath = hostPath(nodeDirectory, "VLRDOOR." + kit_.nodeWord);
  if (!pc::dos::fileExists(dropPath)) {
    startFailure(
        stripTrailingBackslash(nodeDirectory) + "\\VLRDOOR." + kit_.nodeWord + " does not exist!",
        "the drop record is " + pc::dos::describePath(dropPath) +
            ": the BBS writes it into the node directory its node configuration names");
  }
  readWholeRecord(hostPath(nodeDirectory, "VLRDOOR." + kit_.nodeText()), kit_.drop);
  std::string corvane = hostPath(nodeDirectory, "CVDOOR." + kit_.nodeText());
  // The second drop file is used only when the configuration asks for it and it exists; a
  // successful read then replaces the whole drop record, not single fields.
  if (kit_.nodeConfig.readCorvaneDropFile() && pc::dos::fileExists(corvane)) {
    readWholeRecord(corvane, kit_.drop);
  }
}

void VeloraDoor::fillOnlineState() {
  OnlineState& online = kit_.online();
  online = OnlineState{};
  online.screenLines = kit_.nodeConfig.screen25Lines() ? OnlineState::kShortScreenLines
                                                       : OnlineState::kTallScreenLines;
  online.startSecondsLeft = kit_.drop.secondsLeft();
  online.statusPage = std::clamp(kit_.nodeConfig.firstStatusPage(), OnlineState::kFirstStatusPage,
                                 OnlineState::kLastStartStatusPage);
  // A port speed of 0 means there is no line to serve, so the call is marked local here, before
  // the serial line is opened.
  if (kit_.nodeConfig.portSpeed() == 0) kit_.drop.setLocalMode(true);
}

void VeloraDoor::openSerialLine() {
  if (!kit_.localMode()) warnIfPortHasNoLink(kit_.nodeConfig.portNumber());
  kit_.port.configure(portSettingsOf(kit_.nodeConfig));
  if (!kit_.port.present()) return;
  kit_.port.portInit();
  kit_.port.portOpen();
  // Only the built-in driver's sends wait on the line.
  uartUnit().transmitWaitWatch = [this](TransmitWait pass) { input_.whileOutputWaits(pass); };
}

void VeloraDoor::openCapture() {
  if (!kit_.drop.captureOn()) return;
  kit_.capture.open(hostPath(kit_.nodeConfig.captureDirectory(), "VLRCAP." + kit_.nodeText()));
}

void VeloraDoor::setUpLocalScreen() {
  // The cursor is noted in whole-screen coordinates, since the window it is relative to is about
  // to change. A cursor at row 4 of a window whose top is 3 is at screen row 6.
  int x = pc::crt::whereX() + pc::crt::windowLeft() - 1;
  int y = pc::crt::whereY() + pc::crt::windowTop() - 1;
  drawStatusBar(kit_);
  OnlineState& online = kit_.online();
  // When the screen has too few rows for the configured layout, the online state and both
  // configuration flags change together, so that code reading either one sees the same height.
  if (pc::crt::screenRows() + 1 < online.screenLines) {
    online.screenLines = OnlineState::kShortScreenLines;
    kit_.nodeConfig.setScreen25Lines(true);
    kit_.nodeConfig.setScreen50Lines(false);
  }
  local_.setOutputWindow();
  // The row is turned back into one relative to the new window: screen row 10 under a window top
  // of 3 becomes row 8. A cursor that stood above the window would give 0 or less and is put on
  // row 1.
  pc::crt::gotoXY(x, std::max(1, y - (pc::crt::windowTop() - 1)));
}

// After this the strings and the online state are gone, so nothing that uses them may run until
// another start has allocated them again.
void VeloraDoor::doorClose() {
  if (kit_.drop.captureOn()) kit_.capture.close();
  kit_.strings.release();
  kit_.releaseOnline();
  kit_.port.portClose();
}

}  // namespace lx::velora
