// A caller whose terminal speaks UTF-8, in front of the line's own codec
// (raw or telnet). The door writes code page 437: each byte goes out as the
// UTF-8 of the glyph the PC's font draws for it, except the controls an
// ANSI-BBS terminal acts on, which stay controls (the parameters of an ANSI
// sequence are plain ASCII and pass as they are). The caller's UTF-8 comes
// back as code page 437; a character without a CP437 form, and every byte
// of a malformed sequence, is dropped. A sequence may be split across reads.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/link/stream_codec.h"

namespace lx::pc {

class Utf8Codec final : public StreamCodec {
 public:
  explicit Utf8Codec(std::unique_ptr<StreamCodec> line);

  void start(std::string& wire) override { line_->start(wire); }
  void decode(const uint8_t* data, size_t size, std::deque<RxItem>& rx, std::string& wire) override;
  void encode(uint8_t byte, std::string& wire) override;
  // Runs of bytes that pass as they are go to the line's codec in one step.
  size_t encodeRun(const uint8_t* bytes, size_t count, std::string& wire,
                   size_t wireLimit) override;

 private:
  // One byte of the caller's UTF-8; a finished character goes to `rx`.
  void take(uint8_t byte, std::deque<RxItem>& rx);
  void finish(std::deque<RxItem>& rx);

  std::unique_ptr<StreamCodec> line_;
  std::deque<RxItem> lineItems_;  // what the line's codec decoded, reused
  std::string glyph_;             // one output glyph's UTF-8, reused
  // The character being read: continuation bytes still wanted, those it
  // has in all, and its value so far.
  int wanted_ = 0;
  int length_ = 0;
  char32_t value_ = 0;
};

}  // namespace lx::pc
