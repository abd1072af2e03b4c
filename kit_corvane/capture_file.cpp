#include "kit_corvane/capture_file.h"

namespace lx::corvane {

namespace dos = pc::dos;

namespace {
void checked(int error) {
  if (error != dos::kOk) dos::runtimeError(error);
}
}  // namespace

void CaptureFile::open(const std::string& dosPath) {
  if (file_.isOpen()) return;
  checked(dos::fileExists(dosPath) ? file_.openAppend(dosPath) : file_.create(dosPath));
}

void CaptureFile::write(const ShortStr& text) {
  if (!file_.isOpen()) return;
  checked(file_.write(text.str()));
  checked(file_.flush());
}

void CaptureFile::close() {
  if (file_.isOpen()) checked(file_.close());
}

}  // namespace lx::corvane
