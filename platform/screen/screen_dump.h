// The screen dump (LX_SCREEN_DUMP): the local screen as text for tests and
// sysops. PATH holds one UTF-8 line of 80 glyphs per row (every byte as the
// PC's font draws it, 0 and 32 as a space, nothing trimmed); PATH.attr one
// line per row of 80 attributes as two upper-case hex digits each, then
// "cursor ROW COL" (1-based). Each file is written beside and renamed into
// place, so a reader never sees half a dump.
#pragma once
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/screen/video.h"

namespace lx::pc {

std::string screenDumpText(const Video& video);
std::string screenDumpAttributes(const Video& video);
// false with `error` (naming the file) when a file cannot be written.
bool writeScreenDump(const Video& video, const std::string& path, std::string& error);

// Writes the dump whenever SIGUSR1 asks for one, and when the program ends.
class ScreenDumper final : public IdleSource {
 public:
  ScreenDumper(const Video& video, std::string path);
  ~ScreenDumper() override;
  ScreenDumper(const ScreenDumper&) = delete;
  ScreenDumper& operator=(const ScreenDumper&) = delete;
  void addPollFds(std::vector<pollfd>&) override {}
  // Quiet between requests: the signal that asks for a dump wakes it.
  void service() override;
  void dump();

 private:
  const Video& video_;
  std::string path_;
  bool wokenBySignal_ = false;
};

}  // namespace lx::pc
