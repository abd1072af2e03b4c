// Kit A's local ANSI interpreter on what is sent to the caller (host text
// files, the caller's echoed input). Properties: every cursor move it asks
// for lies in the 80 columns and the window's rows, whatever the sequence
// and whatever page length the host records give.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/fuzz_support.h"
#include "kit_velora/local_ansi.h"

namespace {

using lx::fuzz::mustHold;
using lx::velora::LocalAnsi;
using lx::velora::LocalScreenOps;

constexpr int kColumns = LocalAnsi::kColumns;

// A text window that checks every move and keeps its cursor inside.
class CheckedWindow final : public LocalScreenOps {
 public:
  CheckedWindow(int rows, int screenLines, int callerLines)
      : rows_(rows), screenLines_(screenLines), callerLines_(callerLines) {}

  int whereX() override { return x_; }
  int whereY() override { return y_; }
  void gotoXY(int column, int row) override {
    mustHold(column >= 1 && column <= kColumns && row >= 1 && row <= rows_);
    x_ = column;
    y_ = row;
  }
  int windowRows() override { return rows_; }
  void setAttribute(uint8_t) override {}
  void writeChar(char c) override {
    if (c == '\r') {
      x_ = 1;
    } else if (c == '\n') {
      lineFeed();
    } else if (++x_ > kColumns) {
      x_ = 1;
      lineFeed();
    }
  }
  void putCharInPlace(char) override {}
  void clearToEndOfLine() override {}
  void clearScreen() override { x_ = y_ = 1; }
  int screenLines() override { return screenLines_; }
  int callerLines() override { return callerLines_; }

 private:
  void lineFeed() {
    if (y_ < rows_) ++y_;  // at the bottom the window scrolls
  }

  int rows_, screenLines_, callerLines_;
  int x_ = 1, y_ = 1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // The window is the local screen less the status lines; the screen has
  // 25 to 50 rows; the caller's page length is a byte of the drop record.
  int screenLines = in.ConsumeIntegralInRange<int>(25, 50);
  int rows = in.ConsumeIntegralInRange<int>(1, screenLines);
  int callerLines = in.ConsumeIntegralInRange<int>(0, 255);
  CheckedWindow window(rows, screenLines, callerLines);
  LocalAnsi ansi;
  ansi.reset();
  for (char c : in.ConsumeRemainingBytesAsString()) ansi.putChar(c, window);
  return 0;
}
