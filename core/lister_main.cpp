/*
 * Runs the door from start to exit: listerMain builds one Lister, chooses and opens a list file,
 * lets runScan show it, and then saves the flagged names. The steps share that Lister and depend
 * on their order, since each one reads what earlier ones stored in it. A step that cannot go on
 * leaves through endEarly, which itself neither rewrites the flag file nor calls doorClose;
 * normalEnd does both.
 */
#include "core/lister_main.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "core/banner_help.h"
#include "core/conference_files.h"
#include "core/flag_file.h"
#include "core/host_text_file.h"
#include "core/lister.h"
#include "core/lister_config.h"
#include "core/listing_output.h"
#include "core/node_activity.h"
#include "core/scan_loop.h"
#include "core/start_warnings.h"
#include "core/str_util.h"
#include "core/text.h"
#include "platform/console/console_setup.h"
#include "platform/dos/dos.h"
#include "platform/dos/sysop_report.h"
#include "platform/screen/crt.h"

namespace lx {

namespace dos = pc::dos;

namespace {

constexpr int kNormalExit = 0;
constexpr int kSecondWord = 2;
constexpr const char* kHelpWord = "?";
constexpr const char* kPrivateWords[] = {"0", "SYSOP", "PRIVATE"};

[[noreturn]] void endEarly() {
  dos::terminate(kNormalExit);
}

std::string flagFilePath(const Lister& lister, const char* prefix) {
  // The node word becomes the extension: prefix "FILEFLAG." and word "1" give "FILEFLAG.1". The
  // temporary file's name is built here too, so both lie in the same directory and the final
  // rename stays within it.
  return systemFilePath(dos::getEnv("SYSTEM"), prefix + lister.nodeWord());
}

// The list to show and the area it belongs to.
struct ChosenList {
  std::string path;
  // The word that named the area, when a caller's word did.
  ShortStr areaWord;
  // Tells openListOrEnd to check areaWord; paths built from the host's own values skip that check.
  bool fromCallerWord = false;
};

// A caller's area word that would reach outside the conference directory.
bool leavesDirectory(const ShortStr& word) {
  // A control byte could end or bend the path as a separator does.
  auto isControl = [](char c) { return !isPrintableAscii(static_cast<uint8_t>(c)); };
  return word.view().find_first_of("\\/:") != std::string_view::npos ||
         word.view().find("..") != std::string_view::npos ||
         std::ranges::any_of(word.view(), isControl);
}

bool isPrivateWord(const ShortStr& word) {
  for (const char* p : kPrivateWords) {
    if (word == p) return true;
  }
  return false;
}

void startFlagFileAndState(Lister& lister) {
  warnIfSystemUnset();
  startFlagFile(lister.flags, lister.host.flagRecordForm,
                flagFilePath(lister, lister.host.flagFilePrefix));
  ListingState& st = lister.state;
  st.scanMode = ScanMode::Screen;
  st.rowCount = ListingState::kBannerRows;
  st.nonstop = false;
  st.colourOn = true;
  st.jumpOlder = st.jumpNewer = false;
  st.rescanRequested = true;
  clearTagBuffer(lister);
}

void readConfigOrEnd(Lister& lister) {
  // The configured name has no directory part, so the current directory decides where it is looked
  // for; the report to the sysop names that directory for this reason.
  std::optional<ListerConfig> config = readListerConfig(lister.host.configFileName);
  if (!config) {
    const std::string message = std::string("  ") + lister.host.configFileName + " not found ! ";
    pc::crt::writeLn(message);
    dos::reportToSysop(message);
    dos::reportToSysop(std::string("the door's configuration ") + lister.host.configFileName +
                       " belongs in the directory the door is started in (now " +
                       dos::dosState().drives.currentDirectory() + ")");
    endEarly();
  }
  lister.state.bannerText = config->bannerText;
  lister.state.colours = config->colours;
}

ChosenList defaultArea(Lister& lister) {
  const ShortStr directory = lister.io.dropRecord().conferenceDirectory();
  // The default list is the highest area in the first run of area lines, not the first area named.
  const std::optional<int32_t> highest =
      highestAreaOfFirstRun(joinPath(directory, "CONFDATA." + lister.nodeWord()));
  if (!highest) {
    writeNoFileArea(lister.io);
    dos::reportToSysop(kNoFileAreaText);
    dos::reportToSysop(
        "the conference data " +
        dos::describePath(joinPath(directory, "CONFDATA." + lister.nodeWord())) +
        " names no file area (the drop record's conference directory is where it is looked for)");
    endEarly();
  }
  lister.state.currentArea = static_cast<uint8_t>(*highest);
  return {listFilePath(directory, longToText(*highest, 0)), {}, false};
}

// The caller's command words: help, the private list, or another area.
void examineCommandWords(Lister& lister, const std::optional<uint8_t>& privateLevel,
                         ChosenList& chosen) {
  const records::DropRecord& drop = lister.io.dropRecord();
  const ShortStr words = drop.commandWords();
  const ShortStr second = wordAt(words, kSecondWord);
  // A text cannot hold more words than characters, so its length is a sufficient bound. Rounds
  // past the last word see an empty word, which matches neither help nor a private word.
  for (size_t n = 1; n <= words.length(); ++n) {
    const ShortStr word = wordAt(words, static_cast<uint8_t>(n));
    if (word == kHelpWord) {
      showHelp(lister);
      endEarly();
    }
    if (lister.host.hasPrivateList && isPrivateWord(word)) {
      // No level at all closes the list to everyone. Otherwise the caller needs at least that
      // level: with 50 set, 49 is refused and 50 gets in.
      if (!privateLevel || drop.securityLevel() < *privateLevel) {
        lister.io.writeRawLine("NO ACCESS TO PRIVATE DIR.");
        dos::reportToSysop("NO ACCESS TO PRIVATE DIR.");
        pressAKey(lister);
        endEarly();
      }
      // When the private word is the second one, the first round has already chosen a conference
      // list from it; this replaces that choice, and the return keeps later rounds from undoing
      // it.
      chosen = {joinPath(lister.io.nodeConfig().privateListDirectory(), "DIR0.TXT"), {}, false};
      return;
    }
    // The area comes from the second word whichever word this round looks at, so repeated rounds
    // give the same choice. Without a second word the default area stands.
    if (!second.empty()) {
      chosen = {listFilePath(drop.conferenceDirectory(), second), second, true};
      lister.state.currentArea = static_cast<uint8_t>(toInt(second));
    }
  }
}

void openListOrEnd(Lister& lister, const ChosenList& chosen) {
  // The word is judged before the open, and the || below stops there, so a rejected word never
  // reaches the disk. Its path is then left out of the sysop's report, as it was not tried.
  const bool safe = !chosen.fromCallerWord || !leavesDirectory(chosen.areaWord);
  if (!safe || lister.state.listFile.open(chosen.path, dos::Access::ReadWrite,
                                          dos::Share::Compatibility) != dos::kOk) {
    const ShortStr second = wordAt(lister.io.dropRecord().commandWords(), kSecondWord);
    lister.io.writeRawLine("Filelist not found area:" + second);
    dos::reportToSysop(("Filelist not found area:" + second).view());
    if (safe) dos::reportToSysop("the file list is " + dos::describePath(chosen.path));
    pressAKey(lister);
    endEarly();
  }
}

// The flag file is written before the wait for a key, so the names are already saved if the caller
// is lost at that prompt. doorClose comes after the last output through the kit.
[[noreturn]] void normalEnd(Lister& lister) {
  lister.state.listFile.close();
  writeBanner(lister);
  // Each name goes with the directory of the area it was flagged in: the
  // area listed at the end may lie in another conference altogether.
  endFlagFile(
      lister.flags, lister.host.flagRecordForm, flagFilePath(lister, lister.host.flagFilePrefix),
      flagFilePath(lister, lister.host.flagTempPrefix), [&](uint8_t conference, uint8_t area) {
        return lister.areaPaths.of(lister.io, conference, area);
      });
  pressAKey(lister);
  lister.io.doorClose();
  dos::terminate(kNormalExit);
}

// The node as the sysop's consoles list it, from the kit's values as they
// are when asked.
void serveNodeSummary(DoorIo& io) {
  nodeActivity().noteKey();  // idle time counts from the start
  const std::string program = std::filesystem::path(dos::paramStr(0)).filename().string();
  // The source is called after this function has returned, so it holds its own copy of the program
  // name; io is held by reference and must outlive it.
  pc::setConsoleSummarySource(pc::machine(), [&io, program] {
    pc::console::Summary summary;
    summary.node = io.nodeNumber();
    summary.program = program;
    summary.caller = std::string(io.dropRecord().userName().view());
    summary.timeLeftSeconds = io.secondsLeftNow();
    summary.state = std::string(activityName(nodeActivity().current()));
    summary.idleSeconds = nodeActivity().idleSeconds();
    return summary;
  });
}

}  // namespace

void listerMain(DoorIo& io, HostKind kind) {
  Lister lister(io, kind);
  // doorStart loads the host values, so it has to precede everything that reads the drop record or
  // node number.
  if (lister.host.coreCallsDoorStart) io.doorStart();
  serveNodeSummary(io);
  startFlagFileAndState(lister);
  const std::vector<std::string> words = commandLineWords();
  // startFlagFileAndState has just set the scan mode to Screen; reading the switches before it
  // would lose the caller's choice.
  lister.state.scanMode = scanModeFromSwitches(words, lister.state.scanMode);
  std::optional<uint8_t> privateLevel;
  if (lister.host.hasPrivateList) {
    privateLevel = privateMinLevel(words.size() >= kSecondWord ? words[kSecondWord - 1] : "");
  }
  lister.state.shownFiles.clear();
  lister.state.fileNumber = 0;
  // addToFlagFileNames raises the index before it writes, so 0 sends the first name to slot 1.
  lister.flags.flagFileIndex = 0;
  readConfigOrEnd(lister);
  // This runs before the command words are examined, so a conference without a file area ends the
  // program even when the caller asked for help or the private list.
  ChosenList chosen = defaultArea(lister);
  examineCommandWords(lister, privateLevel, chosen);
  openListOrEnd(lister, chosen);
  io.writeText("@CLS@");
  writeBanner(lister);
  runScan(lister);
  normalEnd(lister);
}

}  // namespace lx
