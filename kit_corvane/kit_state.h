// Everything host kit B keeps for one run: the node, the host records, the
// output mode, the capture file, the serial port, the time marks, the
// output window and the kit's local cursor, and the input state that the
// nested waits (prompt, pause, chat) share. The kit's modules share it.
#pragma once
#include <cstdint>
#include <string>

#include "core/short_str.h"
#include "kit_corvane/capture_file.h"
#include "kit_corvane/colour_codes.h"
#include "kit_corvane/serial/com_port.h"
#include "kit_corvane/visit_ticks.h"
#include "records/host_records.h"

namespace lx::corvane {

// The two values of the output mode.
inline constexpr const char* kModeAnsi = "ANS";
inline constexpr const char* kModeAscii = "ASC";

// Screen rows the status line takes while it is shown.
inline constexpr int kStatusRows = 2;
inline constexpr int kScreenColumns = 80;

enum class KeySource : uint8_t { Caller, LocalKeyboard };

// The tick counts the visit's checks measure from, and whether the
// two-minute warning is out.
struct VisitMarks {
  int64_t startTicks = 0;
  int64_t lastKeyTicks = 0;
  int64_t lastStatusTicks = 0;
  bool twoMinuteWarned = false;
  bool operator==(const VisitMarks&) const = default;
};

struct KitState {
  uint8_t node = 0;
  // The node number as the kit's file names carry it: no leading zeros.
  ShortStr nodeText;
  ShortStr systemDirectory;  // ends in "\"

  records::NodeConfig nodeConfig;
  records::DropRecord drop;

  ShortStr outputMode = kModeAscii;
  CaptureFile capture;
  ComPort* port = nullptr;

  VisitTicks ticks;
  VisitMarks marks;

  // The last screen row; the output window ends there.
  int bottomRow = 25;
  // The coded path's own cursor, in screen rows and columns from 1.
  int cursorCol = 1;
  int cursorRow = 1;
  // Characters the current writeText put on screen (the pause prompt's
  // erase count).
  size_t visibleCount = 0;
  char currentBg = kNoBackground;

  KeySource keySource = KeySource::Caller;
  bool sysopActed = false;
  bool chatActive = false;
  // doorClose has run.
  bool closed = false;

  bool localMode() const { return drop.localMode(); }
  bool statusShown() const { return drop.statusBarShown(); }
  bool captureOn() const { return drop.captureOn(); }
  bool ansiMode() const { return outputMode == kModeAnsi; }
  // The first screen row of the output window.
  int windowTop() const { return statusShown() ? 1 + kStatusRows : 1; }

  // The host files of this node.
  std::string dropFilePath() const;
  std::string dropFileTempPath() const;
  std::string capturePath() const;
};

}  // namespace lx::corvane
