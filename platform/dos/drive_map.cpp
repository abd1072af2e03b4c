// DOS paths to host paths: drive letters, both separators, case-blind names.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/dos/case_fold.h"
#include "platform/dos/dos.h"

namespace lx::pc::dos {

namespace {

constexpr char kDriveSeparator = ':';
constexpr std::string_view kCurrentDirName = ".";
constexpr std::string_view kParentDirName = "..";

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

char driveKey(char letter) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
}

bool startsWithDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == kDriveSeparator &&
         std::isalpha(static_cast<unsigned char>(path[0]));
}

std::string joinPath(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string parentOf(const std::string& dir) {
  size_t slash = dir.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
}

// True when `dir` is `base` or lies below it.
bool isWithin(const std::string& dir, const std::string& base) {
  if (base == "/") return true;
  return dir.compare(0, base.size(), base) == 0 &&
         (dir.size() == base.size() || dir[base.size()] == '/');
}

enum class Want : uint8_t { Directory, Anything };

bool hasKind(const std::string& path, Want want) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return want == Want::Anything || S_ISDIR(st.st_mode);
}

// The name of `name` in `dir`: the exact name when that entry exists, else
// the first entry (in byte order, so the choice does not depend on the
// directory's order) that differs from it only in case; nullopt when there
// is none. A directory that cannot be searched for want of descriptors is
// error 4, not a missing name.
int findEntry(const std::string& dir, std::string_view name, Want want,
              std::optional<std::string>& found) {
  found.reset();
  if (hasKind(joinPath(dir, name), want)) {
    found = std::string(name);
    return kOk;
  }
  DIR* d = ::opendir(dir.c_str());
  if (!d) return errno == EMFILE || errno == ENFILE ? kErrTooManyOpenFiles : kOk;
  while (const dirent* e = ::readdir(d)) {
    std::string_view entry = e->d_name;
    if (!equalsIgnoringCase(entry, name) || (found && entry >= *found)) continue;
    if (hasKind(joinPath(dir, entry), want)) found = std::string(entry);
  }
  ::closedir(d);
  return kOk;
}

std::vector<std::string_view> splitComponents(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && isSeparator(path[i])) ++i;
    size_t start = i;
    while (i < path.size() && !isSeparator(path[i])) ++i;
    if (i > start) parts.push_back(path.substr(start, i - start));
  }
  return parts;
}

std::string canonicalDirectory(std::string dir) {
  char resolved[PATH_MAX];
  if (::realpath(dir.c_str(), resolved)) return resolved;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace

void DriveMap::mapDrive(char letter, std::string hostDirectory) {
  drives_[driveKey(letter)] = canonicalDirectory(std::move(hostDirectory));
}

bool DriveMap::isMapped(char letter) const {
  return drives_.count(driveKey(letter)) != 0;
}

std::string DriveMap::hostDirectory(char letter) const {
  auto it = drives_.find(driveKey(letter));
  return it == drives_.end() ? std::string() : it->second;
}

void DriveMap::setCurrentDirectory(const std::string& hostDirectory) {
  currentDirectory_ = hostDirectory.empty() ? std::string() : canonicalDirectory(hostDirectory);
}

std::string DriveMap::currentDirectory() const {
  if (!currentDirectory_.empty()) return currentDirectory_;
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/");
}

std::optional<char> DriveMap::currentDrive() const {
  std::string cwd = currentDirectory();
  std::optional<char> best;
  // The deepest drive directory holding the current directory is the
  // current drive (drives may be nested); ties go to the first letter.
  for (const auto& [letter, dir] : drives_) {
    if (isWithin(cwd, dir) && (!best || dir.size() > drives_.at(*best).size())) best = letter;
  }
  return best;
}

int DriveMap::resolve(const std::string& dosPath, std::string& hostPath) const {
  // The host would end the name at a NUL and so reach another file.
  if (dosPath.empty() || dosPath.find('\0') != std::string::npos) return kErrPathNotFound;
  std::string_view rest = dosPath;
  const std::string cwd = currentDirectory();
  std::string root;  // where ".." stops
  std::string dir;   // where the walk starts
  if (rest.front() == '/') {
    root = dir = "/";
  } else if (startsWithDrive(rest)) {
    char letter = driveKey(rest.front());
    if (!isMapped(letter)) return kErrPathNotFound;
    root = drives_.at(letter);
    rest.remove_prefix(2);
    bool rooted = !rest.empty() && isSeparator(rest.front());
    dir = !rooted && isWithin(cwd, root) ? cwd : root;
  } else {
    std::optional<char> current = currentDrive();
    root = current ? drives_.at(*current) : std::string("/");
    dir = isSeparator(rest.front()) ? root : cwd;
  }

  std::vector<std::string_view> parts = splitComponents(rest);
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string_view part = parts[i];
    if (part == kCurrentDirName) continue;
    if (part == kParentDirName) {
      if (dir != root) dir = parentOf(dir);
      continue;
    }
    bool last = i + 1 == parts.size();
    std::optional<std::string> found;
    if (int rc = findEntry(dir, part, last ? Want::Anything : Want::Directory, found)) return rc;
    if (!found) {
      if (!last) return kErrPathNotFound;
      found = std::string(part);  // a new file keeps the case it was given
    }
    dir = joinPath(dir, *found);
  }
  hostPath = dir;
  return kOk;
}

}  // namespace lx::pc::dos
