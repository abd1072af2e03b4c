/*
 * Queues messages for the sysop as UTF-8 lines, writes them when the hold allows, and words the
 * text of runtime errors. The queue, hold, writer and last file failure live in one component of
 * the current machine, made at first use; without a machine, lines go straight to stderr and
 * settings are dropped. reportToSysop queues before it flushes, so lines held back earlier come
 * out first, in order. noteFileFailure must run before runtimeErrorReport for a path to appear in
 * its line.
 */
#include "platform/dos/sysop_report.h"

#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/machine.h"
#include "platform/screen/cp437.h"

namespace lx::pc::dos {

namespace {

constexpr const char* kDriveVariablePrefix = "LX_DRIVE_";
constexpr char kPathSeparator = '/';

struct FileFailure {
  std::string dosPath;
  std::string hostPath;
  int error = kOk;
};

// The report's state in the current machine.
struct SysopReport {
  std::vector<std::string> waiting;
  std::function<bool()> held;
  std::function<void(const std::string&)> writer;
  FileFailure lastFailure;
};

// Null without a machine, so each caller needs a path for that case.
SysopReport* report() {
  if (!hasMachine()) return nullptr;
  Machine& m = machine();
  if (SysopReport* r = m.findComponent<SysopReport>()) return r;
  return &m.addComponent(std::make_unique<SysopReport>());
}

std::string programName() {
  std::string name = hasMachine() ? paramStr(0) : std::string();
  size_t slash = name.rfind(kPathSeparator);
  // "/opt/door/lx" gives "lx"; a name without a slash stays whole.
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

void write(const SysopReport* r, const std::string& line) {
  if (r && r->writer) {
    r->writer(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  }
}

std::string utf8Line(std::string_view cp437) {
  std::string out;
  // The cast keeps bytes from 0x80 up from turning negative where char is signed.
  for (char c : cp437) appendCp437Utf8(out, static_cast<uint8_t>(c));
  return out;
}

std::optional<char> driveOf(const std::string& dosPath) {
  if (dosPath.size() >= 2 && dosPath[1] == ':') return dosPath[0];
  return std::nullopt;
}

}  // namespace

void reportToSysop(std::string_view cp437Text) {
  const std::string name = programName();
  const std::string head = name.empty() ? std::string() : name + ": ";
  SysopReport* r = report();
  size_t start = 0;
  // CR and LF each end a piece and empty pieces are dropped, so "A\r\nB" gives A, an empty piece
  // at index 2, then B. Blank lines in the text therefore vanish. A start equal to the size is
  // still valid for substr and yields one more empty piece.
  while (start <= cp437Text.size()) {
    size_t end = cp437Text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = cp437Text.size();
    std::string_view line = cp437Text.substr(start, end - start);
    if (!line.empty()) {
      std::string text = head + utf8Line(line);
      if (r) {
        r->waiting.push_back(std::move(text));
      } else {
        write(r, text);
      }
    }
    start = end + 1;
  }
  flushSysopReport();
}

void setSysopReportHold(std::function<bool()> held) {
  if (SysopReport* r = report()) r->held = std::move(held);
}

void flushSysopReport() {
  SysopReport* r = report();
  if (!r || (r->held && r->held())) return;
  // The lines leave the queue before the first is written, so a writer that itself reports
  // something adds to a fresh queue and does not disturb this loop.
  std::vector<std::string> lines = std::move(r->waiting);
  r->waiting.clear();
  for (const std::string& line : lines) write(r, line);
}

void setSysopReportWriter(std::function<void(const std::string&)> writer) {
  if (SysopReport* r = report()) r->writer = std::move(writer);
}

void noteFileFailure(const std::string& dosPath, const std::string& hostPath, int error) {
  if (SysopReport* r = report()) r->lastFailure = {dosPath, hostPath, error};
}

// Every result begins with dosPath and one space; runtimeErrorReport cuts exactly that much off,
// so a new wording must keep this start.
std::string describePath(const std::string& dosPath) {
  std::string host;
  if (dosState().drives.resolve(dosPath, host) == kOk) {
    return dosPath + " (host path " + host + ")";
  }
  std::optional<char> drive = driveOf(dosPath);
  if (!drive) return dosPath + " (a directory on the way to it does not exist)";
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(*drive)));
  if (!dosState().drives.isMapped(letter)) {
    return dosPath + " (drive " + letter + ": is not mapped: set " + kDriveVariablePrefix + letter +
           " to the host directory that is drive " + letter + ":)";
  }
  return dosPath + " (drive " + letter + ": is " + dosState().drives.hostDirectory(letter) +
         "; a directory on the way to it does not exist)";
}

std::string dosErrorText(int error) {
  switch (error) {
    case kErrFileNotFound:
      return "file not found";
    case kErrPathNotFound:
      return "path not found";
    case kErrTooManyOpenFiles:
      return "too many open files";
    case kErrAccessDenied:
      return "access denied";
    case kErrInvalidHandle:
      return "invalid handle";
    case kErrInvalidAccess:
      return "invalid access";
    case kErrNotSameDevice:
      return "not the same device";
    case kErrSharingViolation:
      return "sharing violation (another program holds the file)";
    case kIoReadPastEnd:
      return "a read went past the end of the file, or failed";
    case kIoWriteFailed:
      return "a write failed: is the disk full?";
    case kIoFileNotOpen:
      return "file not open";
    case kIoNotOpenForInput:
      return "file not open for input";
    case kIoNotOpenForOutput:
      return "file not open for output";
    default:
      return "error " + std::to_string(error);
  }
}

std::string runtimeErrorReport(int code) {
  std::string line = "Runtime error " + std::to_string(code) + " (" + dosErrorText(code) + ")";
  const SysopReport* r = report();
  // The noted failure is used only when its number equals the code; otherwise its path would be
  // blamed for an unrelated error. The empty path test covers the state before any failure was
  // noted.
  if (!r || r->lastFailure.error != code || r->lastFailure.dosPath.empty()) return line;
  const FileFailure& f = r->lastFailure;
  line += " on " + f.dosPath;
  if (!f.hostPath.empty()) return line + " (host path " + f.hostPath + ")";
  // For "D:\X" the cut is at 5, which leaves "(drive D: ..." to follow the path already added.
  return line + " " + describePath(f.dosPath).substr(f.dosPath.size() + 1);
}

}  // namespace lx::pc::dos
