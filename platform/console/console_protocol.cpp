/*
 * Turns messages into frames and a byte stream back into messages. encode() picks a payload()
 * overload through the variant and puts type and length in front; on the other side Decoder
 * collects bytes, cuts out one frame at a time and hands its payload to decodePayload(). Writer
 * and Reader hold the byte layout both directions share, so a field added to a payload() must be
 * read at the same place in its decoder. The type number comes from the message's position in the
 * variant, which ties that order to MessageType.
 */
#include "platform/console/console_protocol.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace lx::pc::console {

namespace {

constexpr int kByteBits = 8;
constexpr uint32_t kByteMask = 0xFF;
constexpr size_t kMagicBytes = 4;
constexpr size_t kRunHeaderBytes = 3;  // row, column, count
constexpr size_t kBytesPerCell = 2;
// The count in a run header is a single byte.
constexpr size_t kMaxRunCells = 255;
constexpr size_t kKeyBytes = 2;
constexpr uint8_t kFlagTrue = 1;

// readGreeting() takes kMagicBytes bytes and compares them with kMagic; with unequal lengths no
// greeting would ever match.
static_assert(kMagic.size() == kMagicBytes);

// Appends to a string owned by the caller, low byte first. It checks no sizes except in text().
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}
  void u8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void u16(uint16_t v) {
    u8(static_cast<uint8_t>(v & kByteMask));
    u8(static_cast<uint8_t>(v >> kByteBits));
  }
  void i32(int32_t v) {
    // Shifting is done unsigned, so negative values go out as two's complement: -1 becomes FF FF
    // FF FF.
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>((u >> (kByteBits * i)) & kByteMask));
  }
  void flag(bool v) { u8(v ? kFlagTrue : 0); }
  void raw(std::string_view bytes) { out_.append(bytes); }
  void text(std::string_view s) {
    // Cut before the length is written: 300 in one byte would become 44 while 300 bytes followed,
    // and the reader would take the rest for other fields.
    s = s.substr(0, kMaxTextBytes);
    u8(static_cast<uint8_t>(s.size()));
    raw(s);
  }

 private:
  std::string& out_;
};

// Walks over a payload it does not own. A read that would pass the end returns false, possibly
// with part of the value already taken, so decoding is given up at the first false.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool u8(uint8_t& v) {
    if (at_ >= bytes_.size()) return false;
    v = static_cast<uint8_t>(bytes_[at_++]);
    return true;
  }
  bool u16(uint16_t& v) {
    uint8_t lo = 0, hi = 0;
    if (!u8(lo) || !u8(hi)) return false;
    v = static_cast<uint16_t>(lo | (hi << kByteBits));
    return true;
  }
  bool i32(int32_t& v) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b = 0;
      if (!u8(b)) return false;
      u |= static_cast<uint32_t>(b) << (kByteBits * i);
    }
    v = static_cast<int32_t>(u);
    return true;
  }
  bool flag(bool& v) {
    uint8_t b = 0;
    // Only 0 and 1 are flags; a 2 fails the whole message.
    if (!u8(b) || b > kFlagTrue) return false;
    v = b == kFlagTrue;
    return true;
  }
  bool raw(size_t n, std::string_view& out) {
    // at_ never passes the size, so this subtraction cannot wrap, whereas at_ + n could for a huge
    // n.
    if (bytes_.size() - at_ < n) return false;
    out = bytes_.substr(at_, n);
    at_ += n;
    return true;
  }
  bool text(std::string& s) {
    uint8_t n = 0;
    std::string_view v;
    if (!u8(n) || !raw(n, v)) return false;
    s = v;
    return true;
  }
  size_t left() const { return bytes_.size() - at_; }
  bool done() const { return at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

void writeGreeting(Writer& w, uint8_t version) {
  w.raw(kMagic);
  w.u8(version);
}

// These overloads write the payload without the frame header. encode() selects one by the type the
// variant holds, so a new message type needs its own overload.
void payload(const Hello& m, Writer& w) {
  writeGreeting(w, m.version);
  w.u8(static_cast<uint8_t>(m.mode));
}
void payload(const Welcome& m, Writer& w) {
  writeGreeting(w, m.version);
  w.u8(m.rows);
  w.u8(m.columns);
}
void payload(const Cells& m, Writer& w) {
  for (const CellRun& run : m.runs) {
    w.u8(run.row);
    w.u8(run.column);
    // Counts cells, not bytes: a full row of 80 cells is 160 bytes and is written as 80. Runs
    // above kMaxRunCells have to pass through splitCells() first.
    w.u8(static_cast<uint8_t>(run.cells.size() / kBytesPerCell));
    w.raw(std::string_view(reinterpret_cast<const char*>(run.cells.data()), run.cells.size()));
  }
}
void payload(const Cursor& m, Writer& w) {
  w.u8(m.row);
  w.u8(m.column);
  w.flag(m.visible);
}
void payload(const Display& m, Writer& w) {
  w.flag(m.blink);
  w.flag(m.visible);
}
void payload(const Summary& m, Writer& w) {
  w.u16(m.node);
  w.text(m.program);
  w.text(m.caller);
  w.i32(m.timeLeftSeconds);
  w.text(m.state);
  w.i32(m.idleSeconds);
}
void payload(const Keys& m, Writer& w) {
  for (uint16_t key : m.keys) w.u16(key);
}
void payload(const Bell&, Writer&) {}
void payload(const Bye& m, Writer& w) {
  w.text(m.reason);
}

// The variant lists the messages in the order of their type numbers.
static_assert(std::variant_size_v<Message> == static_cast<size_t>(MessageType::Bye));
// Together with the count above this catches a message added without its type number, or a Bye
// that is no longer last. A swap in the middle goes unnoticed here.
static_assert(std::is_same_v<
              std::variant_alternative_t<static_cast<size_t>(MessageType::Bye) - 1, Message>, Bye>);
// Hello at index 0 is type 1, Bye at index 8 is type 9.
constexpr uint8_t typeNumber(const Message& message) {
  return static_cast<uint8_t>(message.index() + 1);
}

bool readGreeting(Reader& r, uint8_t& version, std::string& error) {
  std::string_view magic;
  if (!r.raw(kMagicBytes, magic) || magic != kMagic) {
    error = "not a console greeting";
    return false;
  }
  if (!r.u8(version)) {
    error = "greeting without a version";
    return false;
  }
  return true;
}

// A greeting of another version is passed on with only its version read:
// its layout after the version is that version's business, and the peer
// answers it with a Bye naming the versions.
bool decodeHello(Reader& r, Message& out, std::string& error) {
  Hello m;
  if (!readGreeting(r, m.version, error)) return false;
  if (m.version == kProtocolVersion) {
    uint8_t mode = 0;
    // Checked before the cast, so that an AttachMode from the wire is one of the named values.
    if (!r.u8(mode) || mode > static_cast<uint8_t>(AttachMode::Summary)) {
      error = "greeting with an unknown attach mode";
      return false;
    }
    m.mode = static_cast<AttachMode>(mode);
  }
  out = m;
  return true;
}

bool decodeWelcome(Reader& r, Message& out, std::string& error) {
  Welcome m;
  if (!readGreeting(r, m.version, error)) return false;
  if (m.version == kProtocolVersion && (!r.u8(m.rows) || !r.u8(m.columns))) {
    error = "greeting without the screen size";
    return false;
  }
  out = m;
  return true;
}

bool decodeCells(Reader& r, Message& out, std::string& error) {
  Cells m;
  while (!r.done()) {
    CellRun run;
    uint8_t count = 0;
    std::string_view bytes;
    // A run of 80 cells takes 3 + 160 bytes. A run of no cells is refused, but an empty payload
    // passes as a Cells without runs. No screen size is known here, so row and column go on as
    // sent.
    if (r.left() < kRunHeaderBytes || !r.u8(run.row) || !r.u8(run.column) || !r.u8(count) ||
        count == 0 || !r.raw(count * kBytesPerCell, bytes)) {
      error = "broken cell run";
      return false;
    }
    run.cells.assign(bytes.begin(), bytes.end());
    m.runs.push_back(std::move(run));
  }
  out = std::move(m);
  return true;
}

bool decodeKeys(Reader& r, Message& out, std::string& error) {
  // With the length known to be even, the loop below ends exactly at the end of the payload: 4
  // bytes give two keys, 5 are refused.
  if (r.left() % kKeyBytes != 0) {
    error = "broken key list";
    return false;
  }
  Keys m;
  uint16_t key = 0;
  while (r.u16(key)) m.keys.push_back(key);
  out = std::move(m);
  return true;
}

}  // namespace

// Compared field by field. The server uses such comparisons to send only what changed, so a field
// missing here would change without being sent.
bool operator==(const Hello& a, const Hello& b) {
  return a.version == b.version && a.mode == b.mode;
}
bool operator==(const Welcome& a, const Welcome& b) {
  return a.version == b.version && a.rows == b.rows && a.columns == b.columns;
}
bool operator==(const Cells& a, const Cells& b) {
  return a.runs == b.runs;
}
bool operator==(const Cursor& a, const Cursor& b) {
  return a.row == b.row && a.column == b.column && a.visible == b.visible;
}
bool operator==(const Display& a, const Display& b) {
  return a.blink == b.blink && a.visible == b.visible;
}
bool operator==(const Summary& a, const Summary& b) {
  return a.node == b.node && a.program == b.program && a.caller == b.caller &&
         a.timeLeftSeconds == b.timeLeftSeconds && a.state == b.state &&
         a.idleSeconds == b.idleSeconds;
}
bool operator==(const Keys& a, const Keys& b) {
  return a.keys == b.keys;
}
bool operator==(const Bell&, const Bell&) {
  return true;
}
bool operator==(const Bye& a, const Bye& b) {
  return a.reason == b.reason;
}

// The body is built apart because its length goes in front of it. A visible cursor at row 5,
// column 10 becomes 04 03 00 05 0A 01: type, length 3, then the payload. The length is cast to 16
// bits, so the caller keeps the body within kMaxPayloadBytes.
void encode(const Message& message, std::string& out) {
  std::string body;
  Writer w(body);
  std::visit([&w](const auto& m) { payload(m, w); }, message);
  Writer frame(out);
  frame.u8(typeNumber(message));
  frame.u16(static_cast<uint16_t>(body.size()));
  frame.raw(body);
}

std::string encode(const Message& message) {
  std::string out;
  encode(message, out);
  return out;
}

// Fills the last frame until the next piece does not fit; `size` is the payload that frame has so
// far. A run of 300 cells at column 0 becomes 255 cells at column 0 and 45 at column 255. Fifty
// rows of 80 cells need 50 * 163 = 8150 bytes and stay in one frame.
std::vector<Cells> splitCells(const std::vector<CellRun>& runs) {
  std::vector<Cells> frames(1);
  size_t size = 0;
  for (const CellRun& run : runs) {
    const size_t cells = run.cells.size() / kBytesPerCell;
    for (size_t first = 0; first < cells; first += kMaxRunCells) {
      const size_t count = std::min(kMaxRunCells, cells - first);
      const size_t bytes = kRunHeaderBytes + count * kBytesPerCell;
      // The largest piece is 3 + 510 bytes, so it fits in an empty frame and one new frame is
      // enough.
      if (size + bytes > kMaxPayloadBytes) {
        frames.emplace_back();
        size = 0;
      }
      CellRun piece;
      piece.row = run.row;
      piece.column = static_cast<uint8_t>(run.column + first);
      piece.cells.assign(
          run.cells.begin() + static_cast<std::ptrdiff_t>(first * kBytesPerCell),
          run.cells.begin() + static_cast<std::ptrdiff_t>((first + count) * kBytesPerCell));
      frames.back().runs.push_back(std::move(piece));
      size += bytes;
    }
  }
  // With no cells at all the result is an empty list, not a message without runs.
  if (frames.back().runs.empty()) frames.pop_back();
  return frames;
}

std::vector<Keys> splitKeys(const std::vector<uint16_t>& keys) {
  // That is 8192 keys a frame: 10000 keys go out as 8192 and 1808.
  constexpr size_t kKeysPerFrame = kMaxPayloadBytes / kKeyBytes;
  std::vector<Keys> frames;
  for (size_t first = 0; first < keys.size(); first += kKeysPerFrame) {
    const size_t last = std::min(keys.size(), first + kKeysPerFrame);
    frames.push_back(Keys{std::vector<uint16_t>(keys.begin() + static_cast<std::ptrdiff_t>(first),
                                                keys.begin() + static_cast<std::ptrdiff_t>(last))});
  }
  return frames;
}

// The caller passes an empty `error`, because text already in it would be taken for the reason. On
// false `message` may have been replaced all the same, since leftover bytes are noticed last.
bool decodePayload(uint8_t type, std::string_view payload, Message& message, std::string& error) {
  Reader r(payload);
  bool ok = true;
  switch (static_cast<MessageType>(type)) {
    case MessageType::Hello:
      ok = decodeHello(r, message, error);
      break;
    case MessageType::Welcome:
      ok = decodeWelcome(r, message, error);
      break;
    case MessageType::Cells:
      ok = decodeCells(r, message, error);
      break;
    case MessageType::Cursor: {
      Cursor m;
      ok = r.u8(m.row) && r.u8(m.column) && r.flag(m.visible);
      if (ok) message = m;
      break;
    }
    case MessageType::Display: {
      Display m;
      ok = r.flag(m.blink) && r.flag(m.visible);
      if (ok) message = m;
      break;
    }
    case MessageType::Summary: {
      Summary m;
      ok = r.u16(m.node) && r.text(m.program) && r.text(m.caller) && r.i32(m.timeLeftSeconds) &&
           r.text(m.state) && r.i32(m.idleSeconds);
      if (ok) message = std::move(m);
      break;
    }
    case MessageType::Keys:
      ok = decodeKeys(r, message, error);
      break;
    case MessageType::Bell:
      message = Bell{};
      break;
    case MessageType::Bye: {
      Bye m;
      ok = r.text(m.reason);
      if (ok) message = std::move(m);
      break;
    }
    default:
      error = "unknown message type " + std::to_string(type);
      return false;
  }
  // Bytes left over mean that the peer has another layout in mind. Greetings are exempt, as one of
  // another version may go on with fields unknown here. `ok` is tested first: only after success
  // does `message` hold the type just decoded.
  if (ok && !r.done() && !std::holds_alternative<Hello>(message) &&
      !std::holds_alternative<Welcome>(message)) {
    ok = false;
  }
  if (!ok && error.empty()) error = "broken message of type " + std::to_string(type);
  return ok;
}

void Decoder::feed(const void* bytes, size_t size) {
  if (!error_.empty()) return;
  // What has been taken is dropped before the buffer grows again.
  if (start_ > 0) {
    // next() merely moves start_ forward, so many small messages in one chunk cost a single shift
    // of the buffer here.
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(static_cast<const char*>(bytes), size);
}

// A non-empty error_ is what marks the decoder as failed, so the reason must not be empty. From
// then on feed() ignores bytes and next() keeps returning Error.
Decoder::Result Decoder::fail(std::string reason) {
  error_ = std::move(reason);
  buffer_.clear();
  start_ = 0;
  return Result::Error;
}

// Call it until it stops returning Message, since one feed() may bring several. With NeedMore
// nothing is consumed and the same bytes are looked at again after the next feed().
Decoder::Result Decoder::next(Message& message) {
  if (!error_.empty()) return Result::Error;
  std::string_view held(buffer_.data() + start_, buffer_.size() - start_);
  if (held.empty()) return Result::NeedMore;
  // The type is judged on its own first: a stray client (a web browser, a
  // shell's echo) is then named as such rather than as an oversized frame.
  const uint8_t type = static_cast<uint8_t>(held[0]);
  if (type == 0 || type > static_cast<uint8_t>(MessageType::Bye)) {
    return fail("unknown message type " + std::to_string(type));
  }
  if (held.size() < kFrameHeaderBytes) return Result::NeedMore;
  // char may be signed: without the casts a length byte of A3 would become a negative number
  // instead of 163.
  const size_t length = static_cast<uint8_t>(held[1]) |
                        (static_cast<size_t>(static_cast<uint8_t>(held[2])) << kByteBits);
  if (length > kMaxPayloadBytes) {
    return fail("message of " + std::to_string(length) + " bytes is longer than the limit of " +
                std::to_string(kMaxPayloadBytes));
  }
  if (held.size() < kFrameHeaderBytes + length) return Result::NeedMore;
  std::string reason;
  if (!decodePayload(type, held.substr(kFrameHeaderBytes, length), message, reason)) {
    return fail(reason);
  }
  // The message holds copies of its texts and cells, so the frame's bytes may be dropped by the
  // next feed().
  start_ += kFrameHeaderBytes + length;
  return Result::Message;
}

std::string_view attachModeName(AttachMode mode) {
  switch (mode) {
    case AttachMode::Drive:
      return "drive";
    case AttachMode::Watch:
      return "watch";
    case AttachMode::Summary:
      return "summary";
  }
  // Reached only by a value cast from outside the enum.
  return "unknown";
}

}  // namespace lx::pc::console
