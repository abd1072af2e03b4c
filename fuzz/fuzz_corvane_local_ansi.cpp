// Kit B's local ANSI interpreter on what is sent to the caller.
// Properties: every cursor move lies in the 80 columns and the rows the
// caller's 25-row screen and the window share; the parameter text keeps
// to its bound; graphic rendition never makes an attribute from nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

#include "fuzz/fuzz_support.h"
#include "kit_corvane/local_ansi.h"

namespace {

using lx::corvane::AnsiInterpreter;
using lx::corvane::AnsiTarget;
using lx::fuzz::mustHold;

class CheckedWindow final : public AnsiTarget {
 public:
  CheckedWindow(int rows, bool mono) : rows_(rows), mono_(mono) {}

  void put(uint8_t c) override {
    if (c == '\r') {
      column_ = 1;
    } else if (c == '\n') {
      lineFeed();
    } else if (++column_ > AnsiInterpreter::kMaxColumn) {
      column_ = 1;
      lineFeed();
    }
  }
  void clearWindow() override { column_ = row_ = 1; }
  void clearToEndOfLine() override {}
  int column() override { return column_; }
  int row() override { return row_; }
  void moveTo(int column, int row) override {
    mustHold(column >= 1 && column <= AnsiInterpreter::kMaxColumn);
    mustHold(row >= 1 && row <= std::min(rows_, AnsiInterpreter::kMaxRow));
    column_ = column;
    row_ = row;
  }
  int windowRows() override { return rows_; }
  uint8_t attribute() override { return attribute_; }
  void setAttribute(uint8_t attribute) override {
    mustHold(!mono_);
    attribute_ = attribute;
  }
  bool monochrome() override { return mono_; }

 private:
  void lineFeed() {
    if (row_ < std::min(rows_, AnsiInterpreter::kMaxRow)) ++row_;
  }

  int rows_;
  bool mono_;
  int column_ = 1, row_ = 1;
  uint8_t attribute_ = 0x07;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  CheckedWindow window(in.ConsumeIntegralInRange<int>(1, 50), in.ConsumeBool());
  AnsiInterpreter ansi;
  for (uint8_t c : in.ConsumeRemainingBytes<uint8_t>()) {
    ansi.put(c, window);
    mustHold(ansi.parameterText().size() <= AnsiInterpreter::kMaxParameterText);
  }
  return 0;
}
