/*
 * Turns the process's environment and arguments into the machine's DosState, and a clock setting
 * into a Clock. The drive map, environment and words are gathered in locals and moved into the
 * state only once each drive entry has passed, so a refused entry leaves the machine untouched. A
 * refusal is reported through the return value, with the message in `error`.
 */
#include "platform/dos/dos_setup.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/dos/dos.h"

namespace lx::pc::dos {

namespace {

constexpr std::string_view kDrivePrefix = "LX_DRIVE_";
constexpr std::string_view kClockVariable = "LX_CLOCK";
constexpr std::string_view kWordSeparators = " \t";

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads one LX_DRIVE_<L>=DIR entry into the map; false with a message when
// the name or the directory is wrong.
bool addDrive(std::string_view entry, DriveMap& drives, std::string& error) {
  size_t eq = entry.find('=');
  std::string name(entry.substr(0, eq));
  std::string dir =
      eq == std::string_view::npos ? std::string() : std::string(entry.substr(eq + 1));
  // The caller must have matched kDrivePrefix already: on a shorter name this substr would throw.
  // LX_DRIVE_C=/srv/c leaves "C", while LX_DRIVE_=/srv/c leaves an empty letter, refused below.
  std::string_view letter = std::string_view(name).substr(kDrivePrefix.size());
  if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'Z') {
    error = name + ": a drive is one letter A..Z (LX_DRIVE_A .. LX_DRIVE_Z)";
    return false;
  }
  if (dir.empty()) {
    error = name + ": no directory given";
    return false;
  }
  if (!isDirectory(dir)) {
    error = name + "=" + dir + ": not a directory";
    return false;
  }
  drives.mapDrive(letter[0], dir);
  return true;
}

// " a\tb " gives "a" and "b": runs of separators yield no empty words, and a blank text adds
// nothing.
void appendWords(std::string_view text, std::vector<std::string>& words) {
  size_t i = text.find_first_not_of(kWordSeparators);
  while (i != std::string_view::npos) {
    size_t end = text.find_first_of(kWordSeparators, i);
    words.emplace_back(text.substr(i, end == std::string_view::npos ? end : end - i));
    i = end == std::string_view::npos ? end : text.find_first_not_of(kWordSeparators, end);
  }
}

}  // namespace

int installDos(Machine& m, int argc, char** argv, char** envp, std::string& error) {
  DriveMap drives;
  std::vector<std::string> environment;
  for (char** e = envp; e && *e; ++e) {
    std::string_view entry = *e;
    if (entry.starts_with(kDrivePrefix) && !addDrive(entry, drives, error)) return 1;
    // Drive entries stay in the environment as well, so the program can read them.
    environment.emplace_back(entry);
  }
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    if (i == 0) {
      // The program name is kept whole, even with spaces or when null, because paramCount() takes
      // args[0] to be exactly that.
      args.emplace_back(argv[0] ? argv[0] : "");
    } else {
      appendWords(argv[i] ? argv[i] : "", args);
    }
  }
  DosState* dos = m.findComponent<DosState>();
  // An existing state is reused, so exit procedures and handlers registered earlier survive.
  if (!dos) dos = &m.addComponent(std::make_unique<DosState>());
  dos->drives = std::move(drives);
  dos->environment = std::move(environment);
  dos->args = std::move(args);
  return 0;
}

std::unique_ptr<Clock> makeClockFromSetting(std::string_view setting, std::string& error) {
  // A variable set to nothing counts as not set.
  if (setting.empty()) return std::make_unique<RealClock>();
  std::optional<ClockSetting> parsed = parseClockSetting(setting);
  if (!parsed) {
    error = std::string(kClockVariable) + "=" + std::string(setting) +
            ": expected YYYY-MM-DDTHH:MM:SS or YYYY-MM-DDTHH:MM:SSxRATE";
    return nullptr;
  }
  return std::make_unique<RealClock>(parsed->startMs, parsed->rate);
}

std::unique_ptr<Clock> makeClockFromEnvironment(std::string& error) {
  const char* value = std::getenv(std::string(kClockVariable).c_str());
  return makeClockFromSetting(value ? value : "", error);
}

}  // namespace lx::pc::dos
