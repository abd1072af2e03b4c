// A window of a file's bytes kept from one host read, for a handle that
// reads its file backwards (each read ending where the one before began, as
// the lister reads its list a record at a time): one host read then serves
// many of the program's reads, and never more of the file is held than the
// window.
//
// What the window holds is used only while the file is as it was when the
// window was filled, as its stamp tells. A stamp shows every later change
// only when the file's change time is older than the finest step the host's
// file times can move by: a change within that step could leave every
// field as it was. Only such settled stamps fill a window.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/dos/dos.h"

struct stat;

namespace lx::pc::dos {

FileStamp stampOf(const struct stat& st);

// The stamp of an open file (fstat); false when the host cannot tell.
bool stampOfOpen(int fd, FileStamp& stamp);

// True when any change of the file after this stamp was taken must show in
// a later stamp. realNowNs: the host's real time read before the stamp.
bool stampIsSettled(const FileStamp& stamp, int64_t realNowNs);

// The host's real time (the clock the file times come from), in ns.
int64_t hostRealNowNs();

class ReadBackWindow {
 public:
  static constexpr size_t kBytes = 8192;

  // Copies bytes [position, position + count) when the window holds them
  // all and was filled under this stamp.
  bool serve(uint32_t position, void* out, size_t count, const FileStamp& now) const;
  // Fills the window from fd with the bytes that end at `end` (fewer at the
  // start of the file), taken under `stamp`; false when the host read fails.
  bool fill(int fd, uint32_t end, const FileStamp& stamp);
  void forget() { length_ = 0; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  uint32_t start_ = 0;
  size_t length_ = 0;
  FileStamp stamp_;
};

}  // namespace lx::pc::dos
