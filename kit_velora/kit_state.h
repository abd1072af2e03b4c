// Everything host kit A keeps for one run: the node, the host records, the
// string table, the caller's visit, the serial line, the capture file and
// the local ANSI interpreter. The kit's modules share it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/short_str.h"
#include "kit_velora/capture_file.h"
#include "kit_velora/local_ansi.h"
#include "kit_velora/online_state.h"
#include "kit_velora/serial/serial_port.h"
#include "kit_velora/string_table.h"
#include "records/host_records.h"

namespace lx::velora {

struct KitState {
  uint8_t node = 0;
  // The first command-line word as typed: the existence checks use it,
  // every file that is opened uses the number.
  ShortStr nodeWord;
  bool quick = false;

  records::NodeConfig nodeConfig;
  records::DropRecord drop;
  StringTable strings;
  SerialPort port;
  CaptureFile capture;
  LocalAnsi ansi;
  // The texts the display code "MCI" picks; nothing in this system adds any.
  std::vector<ShortStr> mciTexts;

  // The caller's visit (made on first use, so that nothing reaches a
  // missing one after the close has freed it).
  // Inline: asked many times for every listed line.
  OnlineState& online() {
    if (!online_) allocateOnline();
    return *online_;
  }
  void allocateOnline();
  void releaseOnline();

  // The node number as file names carry it: decimal, no leading zeros.
  ShortStr nodeText() const;
  // Terminal mode "ANS", compared upper-cased.
  bool ansiMode() const;
  // No output to and no input from the serial line.
  bool localMode() const { return drop.localMode(); }
  // The caller's lines per page: the low 8 bits count.
  uint8_t callerLines() const { return static_cast<uint8_t>(drop.linesPerPage()); }

 private:
  std::unique_ptr<OnlineState> online_;
};

// A directory from a host record joined with a file name by "\".
std::string hostPath(const ShortStr& directory, const ShortStr& name);

}  // namespace lx::velora
