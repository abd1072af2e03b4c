// The telnet protocol (RFC 854) on a link, through libtelnet's state
// machine: commands, option negotiation and every subnegotiation, whatever
// its length, are taken out of the input, and the same stream decodes to the
// same bytes however it is split across reads. IAC IAC is one FFh, IAC BRK
// is a break, and IAC is doubled on output.
//
// The link offers WILL ECHO, WILL SUPPRESS-GO-AHEAD and binary both ways
// once, and answers the peer by the rules of RFC 1143 (libtelnet's option
// states), so a plain telnet client goes to character mode and passes all
// 256 byte values, and a client that agreed to all of it before (with the
// BBS that handed the connection over) is neither asked in a loop nor taken
// for an NVT. Where a direction is not binary, the NVT end-of-line rules
// hold: CR NUL and CR LF from the peer are one CR, and a CR not followed by
// LF goes out as CR NUL.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "platform/link/stream_codec.h"

struct telnet_t;
union telnet_event_t;

namespace lx::pc {

class TelnetCodec final : public StreamCodec {
 public:
  TelnetCodec();
  ~TelnetCodec() override;
  TelnetCodec(const TelnetCodec&) = delete;
  TelnetCodec& operator=(const TelnetCodec&) = delete;

  void start(std::string& wire) override;
  void decode(const uint8_t* data, size_t size, std::deque<RxItem>& rx, std::string& wire) override;
  void encode(uint8_t byte, std::string& wire) override;
  size_t encodeRun(const uint8_t* bytes, size_t count, std::string& wire,
                   size_t wireLimit) override;

  // Whether the peer agreed to send, and to receive, binary.
  bool receivesBinary() const { return rxBinary_; }
  bool sendsBinary() const { return txBinary_; }

 private:
  static void onEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void handle(const telnet_event_t& event);
  void receiveData(const char* data, size_t size);
  void negotiated(int eventType, uint8_t option);

  // Takes every subnegotiation out of the input before the state machine
  // sees it, keeping only the state of the scan between reads. The link
  // agrees to no option that has one, and the library would otherwise hold
  // up to its buffer's size of payload, let the rest of a longer one through
  // as data, and start inflating on a compression request. What passes on
  // is appended to `forward`.
  void stripSubnegotiations(const uint8_t* data, size_t size, std::string& forward);
  // After an IAC that the scan held back: what the command byte starts.
  void afterIac(uint8_t command, std::string& forward);
  // After IAC WONT/DONT BINARY (or another command on binary): a refusal
  // ends binary in its direction, once what came before it is decoded.
  void binaryRefusal(std::string& forward);
  enum class Scan : uint8_t { Data, Iac, Option, SbOption, Sb, SbIac };
  Scan scan_ = Scan::Data;
  uint8_t optionCommand_ = 0;  // the command of the option being read

  telnet_t* telnet_ = nullptr;
  // Where events of the call in progress go.
  std::deque<RxItem>* rx_ = nullptr;
  std::string* wire_ = nullptr;
  bool rxBinary_ = false;
  bool txBinary_ = false;
  bool rxAfterCr_ = false;  // the last data byte received was CR
  bool txAfterCr_ = false;  // the last byte sent was CR
};

}  // namespace lx::pc
