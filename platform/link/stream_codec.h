// How the bytes on a descriptor map to what the chip receives and sends: a
// raw line passes every byte untouched, a telnet line speaks the protocol.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/link.h"

namespace lx::pc {

class StreamCodec {
 public:
  virtual ~StreamCodec() = default;
  // What the link says first, once connected (an option offer).
  virtual void start(std::string& wire) { (void)wire; }
  // Bytes read from the peer: received items to `rx`, any protocol answer
  // to `wire`. State carries over between calls, so a sequence may be split
  // across reads anywhere.
  virtual void decode(const uint8_t* data, size_t size, std::deque<RxItem>& rx,
                      std::string& wire) = 0;
  // One byte the chip transmits, as it goes on the wire.
  virtual void encode(uint8_t byte, std::string& wire) = 0;
  // True when encode() appends the byte itself and nothing else, whatever
  // came before.
  virtual bool passesBytesAsTheyAre() const { return false; }
  // encode() for each byte in turn while the wire is shorter than
  // wireLimit; returns how many bytes it took.
  virtual size_t encodeRun(const uint8_t* bytes, size_t count, std::string& wire,
                           size_t wireLimit) {
    size_t taken = 0;
    while (taken < count && wire.size() < wireLimit) encode(bytes[taken++], wire);
    return taken;
  }
};

class RawCodec final : public StreamCodec {
 public:
  void decode(const uint8_t* data, size_t size, std::deque<RxItem>& rx,
              std::string& wire) override {
    (void)wire;
    for (size_t i = 0; i < size; ++i) rx.push_back({RxItem::Kind::Byte, data[i]});
  }
  void encode(uint8_t byte, std::string& wire) override { wire.push_back(static_cast<char>(byte)); }
  bool passesBytesAsTheyAre() const override { return true; }
  size_t encodeRun(const uint8_t* bytes, size_t count, std::string& wire,
                   size_t wireLimit) override {
    if (wire.size() >= wireLimit) return 0;
    const size_t taken = std::min(count, wireLimit - wire.size());
    wire.append(reinterpret_cast<const char*>(bytes), taken);
    return taken;
  }
};

}  // namespace lx::pc
