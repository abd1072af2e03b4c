/*
 * Ties an open DOS text file to an object's lifetime, and sends every open or read error through
 * dos::checkIo except the end of the file, which next reports as false, leaving the line
 * unchanged.
 */
#include "core/host_text_file.h"

namespace lx {

namespace dos = pc::dos;

HostTextFile::HostTextFile(const std::string& path) {
  int error = file_.openRead(path);
  dos::checkIo(error);
}

HostTextFile::~HostTextFile() {
  file_.close();
}

bool HostTextFile::next(ShortStr& line) {
  std::string text;
  int error = file_.readLine(text, ShortStr::kMaxLength);
  if (error == dos::kIoReadPastEnd) return false;
  dos::checkIo(error);
  line = ShortStr(text);
  return true;
}

std::string joinPath(const ShortStr& directory, const std::string& name) {
  return directory.str() + "\\" + name;
}

}  // namespace lx
