/*
 * Works through one node's set-up from the machine settings to the file lists, printing a line per
 * item and turning the count of failures into the exit code. checkSetup builds a SetupCheck, whose
 * run() first installs the DOS layer that the later checks read variables and open files through.
 * The host's files then fill config_ and drop_, and listerFiles() takes its paths from those two
 * records, so the order is fixed. A failure ends only the checks that depend on it, so one run can
 * report several faults. fileListLayoutFault uses none of this state and can be called alone.
 */
#include "core/setup_check.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "core/conference_files.h"
#include "core/host_text_file.h"
#include "core/lister_config.h"
#include "core/str_util.h"
#include "core/text.h"
#include "platform/com/serial_setup.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_setup.h"
#include "platform/dos/sysop_report.h"
#include "platform/screen/screen_setup.h"
#include "records/host_records.h"
#include "records/string_record.h"

namespace lx {

namespace dos = pc::dos;

namespace {

constexpr int kExitAllPass = 0;
constexpr int kExitSomeFail = 1;
constexpr uint8_t kHighestVeloraNode = 225;
constexpr uint8_t kHighestCorvaneNode = 255;
// How many lines of each file list are held against the layout.
constexpr size_t kLayoutLines = 20;

// The columns of a file line (1-based), as the listing output reads them.
constexpr size_t kSizeLastColumn = 21;
constexpr size_t kGapFirstColumn = 22;
constexpr size_t kDateFirstColumn = 24;
constexpr size_t kDateLength = 8;         // MM-DD-YY
// Positions count from 1 within the date, which starts in column 24, so 3 and 6 are columns 26 and
// 29 of the line.
constexpr size_t kDateDashes[] = {3, 6};  // within the date
constexpr char kDateDash = '-';
constexpr char kCommentLead = ';';
constexpr uint8_t kConferenceNumberWord = 2;
constexpr uint8_t kConferenceDirectoryWord = 4;
constexpr uint8_t kAreaNumberWord = 2;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// A column past the end reads as a space, so a short line fails a digit test instead of being read
// out of bounds. Columns start at 1; with 0 the subtraction would wrap.
char at(const std::string& line, size_t column) {
  return column <= line.size() ? line[column - 1] : ' ';
}

// The tests run from left to right and the first misfit is returned; an empty string means the
// line fits. A line of only 10 characters reads as a space in column 21 and is reported for its
// size.
std::string layoutFaultOf(const std::string& line) {
  if (!isDigit(at(line, kSizeLastColumn))) return "the size must end in column 21";
  if (at(line, kGapFirstColumn) != ' ' || at(line, kGapFirstColumn + 1) != ' ') {
    return "columns 22 and 23 must be spaces";
  }
  for (size_t i = 1; i <= kDateLength; ++i) {
    const char c = at(line, kDateFirstColumn + i - 1);
    const bool dash = i == kDateDashes[0] || i == kDateDashes[1];
    // Positions 3 and 6 must hold a dash and the other six a digit. Only the shape is tested, so
    // 99-99-99 fits.
    if (dash ? c != kDateDash : !isDigit(c)) return "the date MM-DD-YY must be in columns 24 to 31";
  }
  return {};
}

// One node's check: the items, their count of failures, the files met.
class SetupCheck {
 public:
  SetupCheck(HostKind kind, std::string nodeWord) : kind_(kind), nodeWord_(std::move(nodeWord)) {}

  int run(char** envp) {
    // False comes back only when the clock or the DOS layer could not be set up. A bad screen or
    // serial setting is counted as a failure, but the checks go on.
    if (!machineSettings(envp)) return kExitSomeFail;
    nodeNumber();
    if (kind_ == HostKind::Velora) {
      veloraHostFiles();
    } else {
      corvaneHostFiles();
    }
    // Runs even when the host's files failed, because the door's own configuration can be checked
    // without them.
    listerFiles();
    return failures_ == 0 ? kExitAllPass : kExitSomeFail;
  }

 private:
  void ok(const std::string& item) { std::printf("OK    %s\n", item.c_str()); }
  // run() takes its exit code from this count, so a fault printed by other means would still end
  // in 0.
  void fail(const std::string& item, const std::string& why) {
    ++failures_;
    std::printf("FAIL  %s: %s\n", item.c_str(), why.c_str());
  }

  // The machine as the door would boot it, but with no screen, no serial
  // link and no signal handler: only the settings are read.
  bool machineSettings(char** envp) {
    std::string error;
    std::unique_ptr<pc::Clock> clock = dos::makeClockFromEnvironment(error);
    if (!clock) {
      fail("machine settings", error);
      return false;
    }
    // machine_ owns the machine, which takes over the clock. setCurrentMachine gets a plain
    // pointer to it, which checkSetup clears at the end.
    machine_ = std::make_unique<pc::Machine>(std::move(clock));
    pc::setCurrentMachine(machine_.get());
    std::string program = kind_ == HostKind::Velora ? "lx_velora" : "lx_corvane";
    // installDos is given a command line like a program's own. Both strings must be writable and
    // outlive the call; the count of 2 leaves out the closing null.
    char* argv[] = {program.data(), nodeWord_.data(), nullptr};
    if (dos::installDos(*machine_, 2, argv, envp, error) != 0) {
      fail("drive mapping", error);
      return false;
    }
    // Both settings are tested before the result is judged, so a screen fault does not hide a
    // serial one. The single OK line needs both to pass.
    const bool screen = pc::checkScreenSettings(error);
    if (!screen) fail("machine settings", error);
    const bool serial = pc::checkSerialSettings(error);
    if (!serial) fail("machine settings", error);
    if (screen && serial)
      ok("machine settings (LX_CLOCK, LX_ROWS, LX_SCREEN, LX_KEYBOARD, LX_COMn, LX_FOSSIL)");
    driveMapping();
    return true;
  }

  void driveMapping() {
    bool any = false;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      if (!dos::dosState().drives.isMapped(letter)) continue;
      any = true;
      const std::string item = std::string("drive ") + letter + ": (LX_DRIVE_" + letter + ")";
      const std::string dir = dos::dosState().drives.hostDirectory(letter);
      if (dos::isDirectory(std::string(1, letter) + ":\\")) {
        ok(item + " = " + dir);
      } else {
        fail(item, dir + " is not a directory; set LX_DRIVE_" + letter +
                       " to the host directory that is drive " + letter + ":");
      }
    }
    if (!any) {
      fail("drive mapping",
           "no LX_DRIVE_<L> is set; map the BBS's drive, e.g. LX_DRIVE_C=/srv/bbs");
    }
  }

  void nodeNumber() {
    const uint8_t highest = kind_ == HostKind::Velora ? kHighestVeloraNode : kHighestCorvaneNode;
    // The upper limit depends on the host: 230 is in range for Corvane and out of range for
    // Velora. A bad number does not stop the check, and the file names built later end in
    // nodeWord_ as it was given, not in n.
    const int16_t n = toInt(ShortStr(nodeWord_));
    if (n >= 1 && n <= highest) {
      ok("node number " + nodeWord_);
    } else {
      fail("node number " + nodeWord_,
           "the node number is 1 to " + std::to_string(highest) + "; give the BBS's node number");
    }
  }

  // A DOS path the environment names, as a directory.
  std::optional<std::string> directoryVariable(const char* name, const char* what) {
    // A variable set to nothing counts as not set. The value returned stays a DOS path, since the
    // callers join file names to it; describePath serves only the printed text.
    const std::string value = dos::getEnv(name);
    const std::string item = std::string(name) + " (" + what + ")";
    if (value.empty()) {
      fail(item, std::string("not set; set ") + name + " to it as a DOS path, e.g. " + name +
                     "='C:\\BBS'");
      return std::nullopt;
    }
    if (!dos::isDirectory(value)) {
      fail(item, dos::describePath(value) + " is not a directory");
      return std::nullopt;
    }
    ok(item + " = " + dos::describePath(value));
    return value;
  }

  void writableDirectory(const std::string& item, const std::string& dosPath) {
    // The tests go from the general to the particular, so one line names the first cause. The
    // empty case is for paths out of the node configuration; those from directoryVariable are not
    // empty by then.
    if (dosPath.empty()) {
      fail(item, "the node configuration names no directory");
    } else if (!dos::isDirectory(dosPath)) {
      fail(item, dos::describePath(dosPath) + " is not a directory");
    } else if (!dos::isWritableDirectory(dosPath)) {
      fail(item, dos::describePath(dosPath) + " is not writable for this user");
    } else {
      ok(item + " " + dos::describePath(dosPath) + " is writable");
    }
  }

  // A record file: present, readable and of its size; read into `into`.
  template <class Record>
  bool hostRecord(const std::string& what, const std::string& dosPath, Record* into = nullptr) {
    const std::string item = what + " " + dos::describePath(dosPath);
    dos::File file;
    if (int rc = file.open(dosPath, dos::Access::Read, dos::Share::DenyNone)) {
      fail(item, dos::dosErrorText(rc) + "; the BBS writes it, or lx_bbsgen builds it");
      return false;
    }
    uint32_t size = 0;
    file.size(size);
    // The size must match exactly; a longer file is refused as well as a shorter one.
    if (size != Record::kSize) {
      fail(item, std::to_string(size) + " bytes, and this record is " +
                     std::to_string(Record::kSize) + "; it is not a " + what);
      return false;
    }
    Record record;
    size_t got = 0;
    if (file.read(record.bytes(), Record::kSize, got) != dos::kOk || got != Record::kSize) {
      fail(item, "cannot be read");
      return false;
    }
    // The caller's record is written only after a full read, so on failure config_ or drop_ keeps
    // what it held.
    if (into) *into = record;
    ok(item);
    return true;
  }

  void veloraHostFiles() {
    // Both variables are looked up before the first return, so a missing VELORA does not keep
    // SYSTEM from being reported.
    std::optional<std::string> home = directoryVariable("VELORA", "the BBS home directory");
    std::optional<std::string> system = directoryVariable("SYSTEM", "where the flag file goes");
    if (system) writableDirectory("flag directory (SYSTEM)", *system);
    if (!home) return;
    if (!hostRecord("node configuration", joinPath(ShortStr(*home), "CONFIG." + nodeWord_),
                    &config_)) {
      return;
    }
    // Usable only now that config_ has been read; the drop record is looked for in the directory
    // it names.
    const ShortStr nodeDirectory = config_.nodeDirectory();
    haveDrop_ = hostRecord("drop record", joinPath(nodeDirectory, "VLRDOOR." + nodeWord_), &drop_);
    writableDirectory("node directory", nodeDirectory.str());
    if (config_.readCorvaneDropFile()) {
      const std::string other = joinPath(nodeDirectory, "CVDOOR." + nodeWord_);
      // This file is optional, but once present it decides: its result replaces haveDrop_ and its
      // record replaces drop_. If it fails its check, haveDrop_ becomes false even when the first
      // record was good, and the checks that need a drop record are skipped.
      if (dos::fileExists(other)) haveDrop_ = hostRecord("drop record", other, &drop_);
    }
    if (haveDrop_) stringTable();
  }

  void stringTable() {
    namespace st = records::string_table;
    // The language comes from the drop record, hence the haveDrop_ test before the call. Language
    // 2 on node 5 gives STRS2.5.
    const std::string path =
        joinPath(config_.systemDirectory(),
                 "STRS" + std::to_string(drop_.languageNumber()) + "." + nodeWord_);
    const std::string item = "string table " + dos::describePath(path);
    dos::File file;
    uint32_t size = 0;
    if (int rc = file.open(path, dos::Access::Read, dos::Share::DenyNone)) {
      // A table that cannot be opened is reported here; one that opens goes on to the size test,
      // where a larger file passes because the required count is a minimum.
      fail(item, dos::dosErrorText(rc) +
                     "; the BBS's string converter writes it (or start the "
                     "door with QUICK, which does without)");
    } else if (file.size(size); size < st::kRequiredTextCount * st::kRecordSize) {
      fail(item, std::to_string(size) + " bytes, and the door needs at least " +
                     std::to_string(st::kRequiredTextCount) + " texts of " +
                     std::to_string(st::kRecordSize) + " bytes");
    } else {
      ok(item);
    }
  }

  void corvaneHostFiles() {
    std::optional<std::string> system = directoryVariable("SYSTEM", "the BBS directory");
    // The node configuration lies in this directory, so without it there is nothing more to look
    // for and haveDrop_ stays false.
    if (!system) return;
    writableDirectory("flag directory (SYSTEM)", *system);
    if (!hostRecord("node configuration", joinPath(ShortStr(*system), "CONFIG." + nodeWord_),
                    &config_)) {
      return;
    }
    const ShortStr nodeDirectory = config_.nodeDirectory();
    haveDrop_ = hostRecord("drop record", joinPath(nodeDirectory, "CVDOOR." + nodeWord_), &drop_);
    writableDirectory("drop directory (the node directory)", nodeDirectory.str());
  }

  // The door's own configuration and the conference and area files.
  void listerFiles() {
    const HostTraits& traits = hostTraits(kind_);
    const std::string cfg = traits.configFileName;
    if (readListerConfig(cfg)) {
      ok("door configuration " + dos::describePath(cfg));
    } else {
      fail("door configuration " + dos::describePath(cfg),
           "not found; it belongs in the directory the door is started in (now " +
               dos::dosState().drives.currentDirectory() + ")");
    }
    // A drop record is read only after the node configuration, so this one test vouches for both
    // config_ and drop_ in the checks below.
    if (!haveDrop_) return;
    serialLine();
    conferences();
    const std::string access =
        joinPath(config_.infoDirectory(), drop_.conferenceAccessGroup().str() + ".NFO");
    // No vector is passed, so textFile only opens the file and prints the OK line itself.
    textFile("conference access file", access);
    if (traits.hasPrivateList) {
      fileList("private list", joinPath(config_.privateListDirectory(), "DIR0.TXT"));
    }
  }

  // A call that is not local needs a link on the node configuration's port.
  void serialLine() {
    // Either condition is enough for local mode, and the port's link is then not asked for.
    if (drop_.localMode() || config_.portSpeed() == 0) {
      ok("serial line: local mode (the drop record or a port speed of 0 says so)");
      return;
    }
    const std::string port = std::to_string(config_.portNumber());
    if (pc::comPortHasLink(config_.portNumber())) {
      ok("serial line: COM" + port + " has its link (LX_COM" + port + ")");
    } else {
      fail("serial line: COM" + port, "the call is not local and LX_COM" + port +
                                          " is not set; set it to the caller's link (fd:N, "
                                          "stdio, telnet-listen:PORT, tty:DEVICE ...)");
    }
  }

  // Reads a text file's lines; false (and a FAIL) when it cannot be read.
  bool textFile(const std::string& what, const std::string& dosPath,
                std::vector<std::string>* lines = nullptr, size_t most = SIZE_MAX) {
    const std::string item = what + " " + dos::describePath(dosPath);
    dos::TextFile file;
    if (int rc = file.openRead(dosPath)) {
      fail(item, dos::dosErrorText(rc));
      return false;
    }
    std::string line;
    // Without a vector nothing is read. With one, reading stops at `most` lines, at the end of the
    // file or at an error; what was read until then is kept and the result is still true.
    while (lines && lines->size() < most && file.readLine(line) == dos::kOk) {
      lines->push_back(line);
    }
    file.close();
    // A caller that wants the lines judges their content and prints its own OK line, so printing
    // one here too would report the item twice.
    if (!lines) ok(item);
    return true;
  }

  void conferences() {
    const std::string path = joinPath(config_.systemDirectory(), "CONFcfg." + nodeWord_);
    std::vector<std::string> lines;
    if (!textFile("conference configuration", path, &lines)) return;
    std::vector<std::pair<std::string, ShortStr>> listed;  // number, directory
    for (const std::string& text : lines) {
      if (text.empty()) break;  // the door's search stops there too
      const ShortStr line(text);
      if (line.at(1) == kCommentLead) continue;
      const ShortStr number = wordAt(line, kConferenceNumberWord);
      const ShortStr directory = wordAt(line, kConferenceDirectoryWord);
      // A line lacking its number or directory is passed over without a FAIL; only a file with no
      // usable line at all fails.
      if (!number.empty() && !directory.empty()) listed.emplace_back(number.str(), directory);
    }
    const std::string item = "conference configuration " + dos::describePath(path);
    if (listed.empty()) {
      fail(item, "lists no conference (a line: CONFERENCE, number, name, directory)");
      return;
    }
    ok(item + ": " + std::to_string(listed.size()) + " conference(s)");
    // Each conference is followed into its own directory, so one that fails does not keep the next
    // from being checked.
    for (const auto& [number, directory] : listed) conferenceData(number, directory);
  }

  void conferenceData(const std::string& conference, const ShortStr& directory) {
    const std::string path = joinPath(directory, "CONFDATA." + nodeWord_);
    std::vector<std::string> lines;
    const std::string what = "conference " + conference + " data";
    if (!textFile(what, path, &lines)) return;
    std::vector<ShortStr> areas;
    for (const std::string& text : lines) {
      const ShortStr line(text);
      // The tag is compared in upper case, so its case in the file does not matter. Unlike the
      // search in conferences(), an empty line does not end this one.
      if (upperCase(wordAt(line, 1)) == kFileAreaTag)
        areas.push_back(wordAt(line, kAreaNumberWord));
    }
    const std::string item = what + " " + dos::describePath(path);
    if (areas.empty()) {
      fail(item, "names no file area (a line: CONF_FILEPATH, area number, directory)");
      return;
    }
    ok(item + ": " + std::to_string(areas.size()) + " area(s)");
    for (const ShortStr& area : areas) {
      fileList("conference " + conference + " area " + area.str() + " list",
               listFilePath(directory, area));
    }
  }

  void fileList(const std::string& what, const std::string& dosPath) {
    std::vector<std::string> lines;
    // Only the first 20 lines are read, which keeps the check short on long lists; a misfit
    // further down is not reported. A list with no lines passes.
    if (!textFile(what, dosPath, &lines, kLayoutLines)) return;
    const std::string fault = fileListLayoutFault(lines);
    if (fault.empty()) {
      ok(what + " " + dos::describePath(dosPath));
    } else {
      fail(what + " " + dos::describePath(dosPath), fault);
    }
  }

  HostKind kind_;
  std::string nodeWord_;
  std::unique_ptr<pc::Machine> machine_;
  records::NodeConfig config_;
  records::DropRecord drop_;
  // Set only from hostRecord's result; drop_ has meaning only while this is true.
  bool haveDrop_ = false;
  int failures_ = 0;
};

}  // namespace

std::string fileListLayoutFault(const std::vector<std::string>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty() || line[0] == ' ') continue;  // continuation lines have no columns
    std::string fault = layoutFaultOf(line);
    if (!fault.empty()) {
      // Lines are numbered from 1 for the reader. The quotation ends with the date, at 24 + 8 - 1
      // = 31 characters, or earlier when the line is shorter.
      return "line " + std::to_string(i + 1) + " (" +
             line.substr(0, kDateFirstColumn + kDateLength - 1) + "): " + fault +
             " (see the file list layout in the guide)";
    }
  }
  return {};
}

int checkSetup(HostKind kind, const std::string& nodeWord, char** envp) {
  int code;
  {
    // The block ends the check, and with it the machine it owns, before the closing message. Only
    // the exit code is carried out of it.
    SetupCheck check(kind, nodeWord);
    code = check.run(envp);
  }
  std::printf("%s\n", code == kExitAllPass ? "All checks passed." : "Some checks failed.");
  // The machine ended with the block above, so the pointer to it is cleared before returning to
  // the caller.
  pc::setCurrentMachine(nullptr);
  return code;
}

}  // namespace lx
