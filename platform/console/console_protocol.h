// The sysop console protocol: the messages between a node's console server
// (the door side) and a console attached to it (lx_console, its web mode).
// Every message is a frame: one type byte, a two-byte little-endian payload
// length, the payload. The first message each way is a greeting that carries
// the protocol version; docs/console-protocol.md is the reference.
//
// Encoding and decoding only: no descriptors, no machine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lx::pc::console {

constexpr uint8_t kProtocolVersion = 1;
// Four bytes that open both greetings, so a stray client is told apart at once.
constexpr std::string_view kMagic = "LXCP";
constexpr size_t kFrameHeaderBytes = 3;
// Large enough for every cell of the tallest screen (50 rows) in one frame.
constexpr size_t kMaxPayloadBytes = 16384;
constexpr size_t kMaxTextBytes = 255;

enum class MessageType : uint8_t {
  Hello = 0x01,    // console -> door
  Welcome = 0x02,  // door -> console
  Cells = 0x03,
  Cursor = 0x04,
  Display = 0x05,
  Summary = 0x06,
  Keys = 0x07,  // console -> door
  Bell = 0x08,
  Bye = 0x09,  // either way
};

// What a console wants of the node.
enum class AttachMode : uint8_t {
  Drive = 0,    // screen and keys
  Watch = 1,    // screen only; keys are ignored
  Summary = 2,  // one Summary, then the door says Bye
};

struct Hello {
  uint8_t version = kProtocolVersion;
  AttachMode mode = AttachMode::Drive;
};

struct Welcome {
  uint8_t version = kProtocolVersion;
  uint8_t rows = 25;
  uint8_t columns = 80;
};

// A run of neighbouring cells in one row: character and attribute bytes,
// as video memory holds them. 0-based row and column.
struct CellRun {
  uint8_t row = 0;
  uint8_t column = 0;
  std::vector<uint8_t> cells;  // ch, attribute, ch, attribute, ...
  bool operator==(const CellRun&) const = default;
};

struct Cells {
  std::vector<CellRun> runs;
};

struct Cursor {
  uint8_t row = 0;
  uint8_t column = 0;
  bool visible = true;
};

// How the cells are to be shown: bit 7 of an attribute is blink (else a
// bright background); a screen switched off shows black.
struct Display {
  bool blink = true;
  bool visible = true;
};

// What --list shows of a node. The door fills it in; -1 is not known.
struct Summary {
  uint16_t node = 0;
  std::string program;
  std::string caller;
  int32_t timeLeftSeconds = -1;
  std::string state;
  int32_t idleSeconds = -1;
};

// PC key words: scan code high byte, character low byte.
struct Keys {
  std::vector<uint16_t> keys;
};

struct Bell {};

struct Bye {
  std::string reason;
};

using Message = std::variant<Hello, Welcome, Cells, Cursor, Display, Summary, Keys, Bell, Bye>;

bool operator==(const Hello&, const Hello&);
bool operator==(const Welcome&, const Welcome&);
bool operator==(const Cells&, const Cells&);
bool operator==(const Cursor&, const Cursor&);
bool operator==(const Display&, const Display&);
bool operator==(const Summary&, const Summary&);
bool operator==(const Keys&, const Keys&);
bool operator==(const Bell&, const Bell&);
bool operator==(const Bye&, const Bye&);

// Appends the message's frame. Texts longer than kMaxTextBytes are cut;
// a Cells or Keys message must fit in kMaxPayloadBytes (use the splitting
// helpers below for large ones).
void encode(const Message& message, std::string& out);
std::string encode(const Message& message);

// Cells messages of at most kMaxPayloadBytes each, in order, for these runs
// (a run too long for one frame is split).
std::vector<Cells> splitCells(const std::vector<CellRun>& runs);
std::vector<Keys> splitKeys(const std::vector<uint16_t>& keys);

// Takes a byte stream apart into messages. Errors are final: the peer is
// then to be disconnected with error() as the reason.
class Decoder {
 public:
  enum class Result : uint8_t { NeedMore, Message, Error };

  void feed(const void* bytes, size_t size);
  // The next whole message, if one has come. An oversized frame is an
  // error as soon as its header arrives, so an endless message never fills
  // memory.
  Result next(Message& message);
  const std::string& error() const { return error_; }
  // Bytes held that are not yet a whole message.
  size_t buffered() const { return buffer_.size() - start_; }

 private:
  Result fail(std::string reason);

  std::string buffer_;
  size_t start_ = 0;
  std::string error_;
};

// Decodes one payload of the given type (the frame header already taken
// off). false with a reason when the payload does not fit the type.
bool decodePayload(uint8_t type, std::string_view payload, Message& message, std::string& error);

std::string_view attachModeName(AttachMode mode);

}  // namespace lx::pc::console
