#include "kit_velora/capture_file.h"

namespace lx::velora {

namespace {
void check(int error) {
  if (error != pc::dos::kOk) pc::dos::runtimeError(error);
}
}  // namespace

void CaptureFile::open(const std::string& dosPath) {
  if (file_.isOpen()) file_.close();
  check(pc::dos::fileExists(dosPath) ? file_.openAppend(dosPath) : file_.create(dosPath));
}

void CaptureFile::close() {
  if (file_.isOpen()) check(file_.close());
}

void CaptureFile::closeQuietly() {
  if (file_.isOpen()) file_.close();
}

void CaptureFile::write(const ShortStr& text) {
  if (file_.isOpen()) check(file_.write(text.str()));
}

void CaptureFile::writeLine(const ShortStr& text) {
  if (file_.isOpen()) check(file_.writeLine(text.str()));
}

}  // namespace lx::velora
