// The capture file: a copy of everything sent to the caller, kept while the
// sysop has capture on. Every failure ends the program with the runtime's
// I/O error.
#pragma once
#include <string>

#include "core/short_str.h"
#include "platform/dos/dos.h"

namespace lx::corvane {

class CaptureFile {
 public:
  // Opens for appending when the file exists, else creates it.
  void open(const std::string& dosPath);
  // The text as it is (no line end added), flushed at once so that the
  // file is whole whenever the program ends.
  void write(const ShortStr& text);
  void close();
  bool isOpen() const { return file_.isOpen(); }

 private:
  pc::dos::TextFile file_;
};

}  // namespace lx::corvane
