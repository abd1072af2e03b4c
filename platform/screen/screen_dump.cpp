/*
 * Saves the emulated screen as two text files, one for the glyphs and one for the attributes and
 * cursor. The dumper registers itself to be woken by a signal, and its service call then checks
 * for a request and writes both files. Other code can also call dump directly. Both files go
 * through writeWhole, which fills a temporary file and renames it over the target.
 */
#include "platform/screen/screen_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/signals.h"
#include "platform/screen/cp437.h"

namespace lx::pc {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr int kNibbleBits = 4;
constexpr uint8_t kNibbleMask = 0x0F;
constexpr mode_t kDumpFileMode = 0644;
constexpr const char* kAttributeSuffix = ".attr";
constexpr const char* kPartialSuffix = ".tmp";

// The rename comes only after every byte is written and close has succeeded, so a failure leaves
// an earlier dump at the path as it was.
bool writeWhole(const std::string& path, const std::string& text, std::string& error) {
  std::string partial = path + kPartialSuffix;
  int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kDumpFileMode);
  bool ok = fd >= 0;
  for (size_t done = 0; ok && done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // An interrupted write has stored nothing, so it is repeated from the same offset; a short
    // write advances done and the loop sends the rest.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (ok && ::rename(partial.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    // The message is built before unlink, which may change errno.
    error = path + ": " + std::strerror(errno);
    ::unlink(partial.c_str());
  }
  return ok;
}

}  // namespace

std::string screenDumpText(const Video& video) {
  std::string out;
  for (int row = 0; row < video.rows(); ++row) {
    for (int column = 0; column < video.columns(); ++column) {
      appendCp437Utf8(out, video.cell(row, column).ch);
    }
    out.push_back('\n');
  }
  return out;
}

std::string screenDumpAttributes(const Video& video) {
  std::string out;
  for (int row = 0; row < video.rows(); ++row) {
    for (int column = 0; column < video.columns(); ++column) {
      uint8_t attribute = video.cell(row, column).attribute;
      // Attribute 1Eh becomes the two characters "1E".
      out.push_back(kHexDigits[attribute >> kNibbleBits]);
      out.push_back(kHexDigits[attribute & kNibbleMask]);
    }
    out.push_back('\n');
  }
  Video::Position at = video.cursor();
  // The video's cursor counts from 0, so the top left corner is written as "cursor 1 1".
  out += "cursor " + std::to_string(at.row + 1) + " " + std::to_string(at.column + 1) + "\n";
  return out;
}

bool writeScreenDump(const Video& video, const std::string& path, std::string& error) {
  // The attributes go first: whoever sees the new text finds them in place.
  return writeWhole(path + kAttributeSuffix, screenDumpAttributes(video), error) &&
         writeWhole(path, screenDumpText(video), error);
}

ScreenDumper::ScreenDumper(const Video& video, std::string path)
    : video_(video), path_(std::move(path)), wokenBySignal_(dos::wakeOnSignal(*this)) {}

ScreenDumper::~ScreenDumper() {
  // Ends the registration made in the constructor, so that no signal tries to wake a destroyed
  // object.
  dos::stopWakingOnSignal(*this);
}

void ScreenDumper::service() {
  // Going quiet is right only when a signal can wake this source; otherwise it stays in the normal
  // round of service calls, and requests are noticed there.
  if (wokenBySignal_) quietUntil(kQuietForever);
  if (dos::takeScreenDumpRequest()) dump();
}

void ScreenDumper::dump() {
  // A dump that cannot be written must not disturb the program; there is
  // no one to tell while the screen is drawn.
  std::string error;
  writeScreenDump(video_, path_, error);
}

}  // namespace lx::pc
