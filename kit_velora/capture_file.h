// The capture file: a copy of what the caller is shown, without colours,
// kept while the sysop has capture on. Every failure ends the program with
// the runtime's I/O error.
#pragma once
#include <string>

#include "core/short_str.h"
#include "platform/dos/dos.h"

namespace lx::velora {

class CaptureFile {
 public:
  // Appends to the file when it exists, else creates it.
  void open(const std::string& dosPath);
  void close();
  // A close whose failure is passed over (the close-down always ends with
  // its own exit code).
  void closeQuietly();
  bool isOpen() const { return file_.isOpen(); }
  void write(const ShortStr& text);
  void writeLine(const ShortStr& text);

 private:
  pc::dos::TextFile file_;
};

}  // namespace lx::velora
