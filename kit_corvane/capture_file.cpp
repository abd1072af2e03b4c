/*
 * Wraps one TextFile and passes the result of each open, write, flush and close to checkIo.
 */
#include "kit_corvane/capture_file.h"

namespace lx::corvane {

namespace dos = pc::dos;

void CaptureFile::open(const std::string& dosPath) {
  // A second open keeps the current file, even if the path differs.
  if (file_.isOpen()) return;
  dos::checkIo(dos::fileExists(dosPath) ? file_.openAppend(dosPath) : file_.create(dosPath));
}

void CaptureFile::write(const ShortStr& text) {
  if (!file_.isOpen()) return;
  dos::checkIo(file_.write(text.str()));
  dos::checkIo(file_.flush());
}

void CaptureFile::close() {
  if (file_.isOpen()) dos::checkIo(file_.close());
}

}  // namespace lx::corvane
