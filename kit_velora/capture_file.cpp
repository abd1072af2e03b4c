/*
 * Wraps one text file: while it is closed, writes and closes do nothing, so callers need not test
 * first.
 */
#include "kit_velora/capture_file.h"

namespace lx::velora {

void CaptureFile::open(const std::string& dosPath) {
  // The previous file is closed first and its result ignored, so only one capture file is held at
  // a time.
  if (file_.isOpen()) file_.close();
  pc::dos::checkIo(pc::dos::fileExists(dosPath) ? file_.openAppend(dosPath)
                                                : file_.create(dosPath));
}

void CaptureFile::close() {
  if (file_.isOpen()) pc::dos::checkIo(file_.close());
}

void CaptureFile::closeQuietly() {
  if (file_.isOpen()) file_.close();
}

void CaptureFile::write(const ShortStr& text) {
  if (file_.isOpen()) pc::dos::checkIo(file_.write(text.str()));
}

void CaptureFile::writeLine(const ShortStr& text) {
  if (file_.isOpen()) pc::dos::checkIo(file_.writeLine(text.str()));
}

}  // namespace lx::velora
