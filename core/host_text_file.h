// Line-by-line reading of the host's DOS text files (configuration,
// conference, data and access files). Every failure other than the end of
// the file ends the program with the runtime's I/O error.
#pragma once
#include <string>

#include "core/short_str.h"
#include "platform/dos/dos.h"

namespace lx {

class HostTextFile {
 public:
  // Opens the file or ends the program with its DOS error.
  explicit HostTextFile(const std::string& path);
  ~HostTextFile();
  HostTextFile(const HostTextFile&) = delete;
  HostTextFile& operator=(const HostTextFile&) = delete;

  // The next line, cut at 255 characters; false at the end of the file.
  bool next(ShortStr& line);

 private:
  pc::dos::TextFile file_;
};

// A DOS path made of a directory and a name, joined as the host writes it.
std::string joinPath(const ShortStr& directory, const std::string& name);

}  // namespace lx
