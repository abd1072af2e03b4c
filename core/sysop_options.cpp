/*
 * Answers the sysop's command-line options before the door itself starts. runSysopOption compares
 * the first argument with the three options and either does the work and returns an exit code, or
 * returns nullopt so that the caller goes on to start the door. The help text is put together from
 * parts that belong to one program, chosen by HostKind, and parts shared by both. Requested texts
 * go to stdout and usage errors to stderr.
 */
#include "core/sysop_options.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "core/setup_check.h"

#ifndef LX_VERSION
#error "LX_VERSION is set by the build"
#endif
#ifndef LX_GUIDE_PATH
#error "LX_GUIDE_PATH is set by the build"
#endif

namespace lx {

namespace {

constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";
constexpr std::string_view kCheckOption = "--check";
constexpr int kExitOk = 0;
constexpr int kExitUsage = 2;

// The parts of the help that differ between the programs. helpText joins them with the shared
// texts without adding line ends after them, so head and exits must each end with a newline.
struct ProgramTexts {
  const char* name;
  const char* head;   // usage, the node word, the door's environment
  const char* exits;  // the exit codes of this program alone
};

constexpr ProgramTexts kVelora = {
    "lx_velora",
    "Usage: lx_velora NODE [QUICK] [-SC|-ID|-LN]\n"
    "       lx_velora --check NODE\n"
    "       lx_velora --help | --version\n"
    "\n"
    "The reverse file lister door for the Velora BBS. The BBS starts it for one caller:\n"
    "NODE is the node number (1 to 225), QUICK skips the string table, -SC, -ID or -LN\n"
    "choose the scan mode. --check NODE tests the node's set-up without a caller.\n"
    "\n"
    "Door environment:\n"
    "  VELORA   the BBS home directory (a DOS path), where CONFIG.<node> is\n"
    "  SYSTEM   the directory of the flag file GLOBFLAG.<node>\n"
    "The door's configuration VLRLX.CFG is read from the current directory.\n",
    "  0     the caller quit, the lister ended early (no configuration, no list), or\n"
    "        the kit closed the call (carrier lost, time used up, inactivity, the\n"
    "        sysop's hang-up key)\n"
    "  100   the sysop's exit key: the caller goes back to the BBS online\n"
    "  1     a start-up failure of the kit (VELORA, node number, host file), or a\n"
    "        machine setting (LX_*) is wrong; the line on stderr names it\n",
};

// Besides its own names and files, this program differs in the second word, a security level
// instead of QUICK, and in exit code 0, which here also covers a kit that could not start.
constexpr ProgramTexts kCorvane = {
    "lx_corvane",
    "Usage: lx_corvane NODE [LEVEL] [-SC|-ID|-LN]\n"
    "       lx_corvane --check NODE\n"
    "       lx_corvane --help | --version\n"
    "\n"
    "The reverse file lister door for the Corvane BBS. The BBS starts it for one caller:\n"
    "NODE is the node number (1 to 255), LEVEL the lowest security level that may open\n"
    "the private list, -SC, -ID or -LN choose the scan mode. --check NODE tests the\n"
    "node's set-up without a caller.\n"
    "\n"
    "Door environment:\n"
    "  SYSTEM   the BBS directory (a DOS path), where CONFIG.<node> is; the flag file\n"
    "           FILEFLAG.<node> is written there too\n"
    "The door's configuration TGLLX.CFG is read from the current directory.\n",
    "  0     the caller quit, the lister ended early, the kit closed the call, or the\n"
    "        kit could not start (SYSTEM, node number, host file, COM port)\n"
    "  1     a machine setting (LX_*) is wrong; the line on stderr names it\n",
};

// One text for both programs, so a change here shows in both helps. The adjacent literals join
// into one string, and a doubled backslash prints as one.
constexpr const char kMachineSettings[] =
    "Machine settings (the environment of the emulated PC the door runs on):\n"
    "  LX_DRIVE_<L>=DIR     DOS drive L: is host directory DIR (C:\\BBS\\X is DIR/BBS/X)\n"
    "  LX_COM<n>=LINK[,uart=TYPE][,base=HEX][,irq=N][,charset=cp437|utf8]\n"
    "                       a UART at COM n whose far side is LINK: fd:N, stdio,\n"
    "                       telnet-fd:N, telnet-stdio, listen:[ADDR:]PORT,\n"
    "                       telnet-listen:[ADDR:]PORT, connect:HOST:PORT,\n"
    "                       telnet-connect:HOST:PORT, tty:DEVICE, pty\n"
    "  LX_FOSSIL=on|off     a FOSSIL driver is resident (default on)\n"
    "  LX_PS2=1             the machine is PS/2-class\n"
    "  LX_CLOCK=YYYY-MM-DDTHH:MM:SS[xRATE]   the PC clock's start and rate\n"
    "  LX_ROWS=25|28|43|50  rows of the local screen\n"
    "  LX_SCREEN=auto|none|DEVICE   where the sysop's screen is drawn\n"
    "  LX_KEYBOARD=auto|none|fd:N   where the sysop's keys come from\n"
    "  LX_CONSOLE=unix:PATH the screen and sysop keys served for lx_console\n"
    "  LX_SCREEN_DUMP=FILE  the screen is written there at exit and on SIGUSR1\n";

// These lines continue the list that the program's own exits text begins, so they have no heading
// and must keep the same indent and column.
constexpr const char kCommonExits[] =
    "  2     the conference access file is missing at a conference change\n"
    "  N     a checked file operation failed with DOS error N (2 file not found,\n"
    "        3 path not found, 5 access denied, 100 short read, 101 write failed)\n"
    "  143   ended by SIGTERM (SIGHUP counts as the caller's carrier dropping)\n";

// Every kind other than Velora gets the Corvane texts, so a further HostKind would need its own
// branch here. The reference stays valid because both tables are constants with static lifetime.
const ProgramTexts& textsOf(HostKind kind) {
  return kind == HostKind::Velora ? kVelora : kCorvane;
}

// Prints the reason and hands back the exit code, so that a caller can report and return in one
// statement.
int usageError(HostKind kind, const std::string& why) {
  std::fprintf(stderr, "%s: %s (see %s --help)\n", textsOf(kind).name, why.c_str(),
               textsOf(kind).name);
  return kExitUsage;
}

}  // namespace

std::string helpText(HostKind kind) {
  const ProgramTexts& texts = textsOf(kind);
  // The first part is made a std::string because two character pointers cannot be added.
  // LX_GUIDE_PATH is joined to its neighbours by the compiler, so the build must define it as a
  // quoted string literal; the same holds for LX_VERSION in versionText.
  return std::string(texts.head) + "\n" + kMachineSettings + "\nExit codes:\n" + texts.exits +
         kCommonExits +
         "\nEvery failure is also written to stderr, with what to set or fix.\n"
         "The guide: " LX_GUIDE_PATH " (and the manual page " +
         texts.name + "(1)).\n";
}

std::string versionText(HostKind kind) {
  return std::string(textsOf(kind).name) + " " LX_VERSION "\n";
}

std::optional<int> runSysopOption(int argc, char** argv, char** envp, HostKind kind) {
  // Without this test argv[1] could be the null pointer that ends the argument list, and a
  // string_view cannot be built from that.
  if (argc < 2) return std::nullopt;
  const std::string_view first = argv[1];
  // The whole argument must match, case included: "--Help" or "--help=x" falls through to nullopt.
  // Words after --help or --version are ignored.
  if (first == kHelpOption) {
    std::fputs(helpText(kind).c_str(), stdout);
    return kExitOk;
  }
  if (first == kVersionOption) {
    std::fputs(versionText(kind).c_str(), stdout);
    return kExitOk;
  }
  if (first == kCheckOption) {
    // The count of 3 is the program name, the option and the node. The node is passed on as text,
    // and what checkSetup returns becomes the exit code.
    if (argc != 3) return usageError(kind, "--check takes the node number and nothing else");
    return checkSetup(kind, argv[2], envp);
  }
  // No value is different from exit code 0: 0 means that an option ran and the program should end.
  return std::nullopt;
}

}  // namespace lx
