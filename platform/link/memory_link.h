// The far end that tests play: bytes in memory, modem lines set by hand.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/link.h"

namespace lx::pc {

// An in-memory link for tests: the test plays the peer.
class MemoryLink final : public Link {
 public:
  std::deque<RxItem> toChip;     // bytes the peer has sent
  std::string fromChip;          // bytes the chip has sent
  size_t txCapacity = SIZE_MAX;  // how many more bytes the peer takes
  ModemLines lines{true, true, true, false};
  bool dtr = false, rts = false;
  int hangUps = 0;
  LineSettings settings;

  void send(const std::string& bytes) {
    for (unsigned char c : bytes) toChip.push_back({RxItem::Kind::Byte, c});
  }
  bool rxAvailable() override { return !toChip.empty(); }
  RxItem rxTake() override {
    RxItem item = toChip.front();
    toChip.pop_front();
    return item;
  }
  bool txReady() override { return txCapacity > 0; }
  void txPut(uint8_t byte) override {
    fromChip.push_back(static_cast<char>(byte));
    if (txCapacity != SIZE_MAX) --txCapacity;
  }
  void flush() override {}
  ModemLines modemLines() override { return lines; }
  void setModemControl(bool newDtr, bool newRts) override {
    if (dtr && !newDtr) ++hangUps;
    dtr = newDtr;
    rts = newRts;
  }
  void setLineSettings(const LineSettings& s) override { settings = s; }
  std::string describe() const override { return "memory"; }
  void addPollFds(std::vector<pollfd>&) override {}
  void service() override {}
};

}  // namespace lx::pc
