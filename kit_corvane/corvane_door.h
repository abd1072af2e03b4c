// Host kit B: the Corvane door kit, the DoorIo of lx_corvane.
#pragma once
#include <cstdint>

#include "core/ansi_cursor.h"
#include "core/door_io.h"
#include "kit_corvane/input.h"
#include "kit_corvane/kit_state.h"
#include "kit_corvane/local_screen.h"
#include "kit_corvane/output.h"
#include "kit_corvane/status_line.h"
#include "kit_corvane/time_account.h"

namespace lx::corvane {

class CorvaneDoor final : public DoorIo {
 public:
  CorvaneDoor() : output_(kit_, screen_, input_), status_(kit_), input_(kit_, output_, status_) {}

  // The local screen module's start, the first of the program's module
  // starts (before the serial modules and doorStart).
  void startLocalScreen() { screen_.start(); }

  // Reads the command line, "SYSTEM", the node configuration and the drop
  // record, opens the capture file and the serial line, and sets up the
  // local window and the status line. Any failure ends the program.
  void doorStart() override;
  // The normal close: the drop record goes back to the BBS, the caller
  // stays online.
  void doorClose() override;

  void writeText(const ShortStr& text) override { output_.writeText(text); }
  void writeLine(const ShortStr& text) override { output_.writeLine(text); }
  void writeRaw(const ShortStr& text) override { output_.writeRaw(text); }
  void writeRawLine(const ShortStr& text) override { output_.writeRawLine(text); }
  void writeListText(const ShortStr& text) override { output_.writeListText(text); }
  void writeListLine(const ShortStr& text) override { output_.writeListLine(text); }

  PolledKey pollKey() override { return input_.pollKey(); }
  ShortStr readLine(uint8_t maxLength) override { return input_.readLine(maxLength); }

  // The kit has no cursor moves of its own: the core's ANSI moves serve.
  void cursorUp(int16_t n) override { ansiCursorUp(*this, n); }
  void cursorDown(int16_t n) override { ansiCursorDown(*this, n); }
  void cursorRight(int16_t n) override { ansiCursorRight(*this, n); }
  void cursorLeft(int16_t n) override { ansiCursorLeft(*this, n); }
  void eraseLeft(uint8_t n) override { ansiEraseLeft(*this, n); }

  uint8_t nodeNumber() const override { return kit_.node; }
  records::NodeConfig& nodeConfig() override { return kit_.nodeConfig; }
  records::DropRecord& dropRecord() override { return kit_.drop; }
  // The drop record keeps the start's seconds; the visit's time runs on.
  int32_t secondsLeftNow() override { return secondsLeft(kit_); }

  KitState& kit() { return kit_; }
  LocalScreen& screen() { return screen_; }
  Output& output() { return output_; }
  StatusLine& status() { return status_; }
  Input& input() { return input_; }

 private:
  void readNode();
  void readSystemDirectory();
  void loadNodeConfig();
  void loadDropRecord();
  void setUpLocalWindow();

  KitState kit_;
  LocalScreen screen_;
  Output output_;
  StatusLine status_;
  Input input_;
};

}  // namespace lx::corvane
