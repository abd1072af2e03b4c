/*
 * Pins down the console protocol's byte format through its encoder, decoder and frame splitters. A
 * frame is a type byte, a two-byte payload length with the low byte first, then the payload. One
 * table pairs messages with their exact bytes and drives both the byte-at-a-time and the
 * all-at-once decoding tests; a second lists malformed frames with part of the error each must
 * give. The remaining tests work at the limits: an oversized header, a payload exactly at the
 * maximum, updates too big for one frame, and texts too long for their field.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/console/console_protocol.h"

namespace lx::pc::console {
namespace {

// Takes each byte as unsigned char, since a negative char shifted right would index before the
// digit table.
std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 0xF];
  }
  return out;
}

// Spaces separate bytes, and each byte needs both its digits: the loop steps two characters at a
// time, so a lone digit would swallow the space after it.
std::string unhex(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    i += 2;
  }
  return out;
}

struct Encoding {
  const char* name;
  Message message;
  const char* bytes;  // hex
};

// The wire form of every message, as docs/console-protocol.md gives it.
const Encoding kEncodings[] = {
    {"hello drive", Hello{1, AttachMode::Drive}, "01 06 00 4c 58 43 50 01 00"},
    {"hello watch", Hello{1, AttachMode::Watch}, "01 06 00 4c 58 43 50 01 01"},
    {"hello summary", Hello{1, AttachMode::Summary}, "01 06 00 4c 58 43 50 01 02"},
    {"welcome 50 rows", Welcome{1, 50, 80}, "02 07 00 4c 58 43 50 01 32 50"},
    {"cells two runs",
     Cells{{CellRun{0, 79, {'A', 0x1F}}, CellRun{24, 0, {0xDB, 0x8E, ' ', 0x07}}}},
     "03 0c 00 00 4f 01 41 1f 18 00 02 db 8e 20 07"},
    {"cells none", Cells{}, "03 00 00"},
    {"cursor shown", Cursor{2, 10, true}, "04 03 00 02 0a 01"},
    {"cursor hidden", Cursor{0, 0, false}, "04 03 00 00 00 00"},
    {"display", Display{false, true}, "05 02 00 00 01"},
    {"summary", Summary{3, "lx_velora", "Ann", 3599, "prompt", -1},
     "06 1f 00 03 00 09 6c 78 5f 76 65 6c 6f 72 61 03 41 6e 6e 0f 0e 00 00 06 70 72 6f 6d 70 74 "
     "ff ff ff ff"},
    {"keys F1 and a", Keys{{0x3B00, 0x1E61}}, "07 04 00 00 3b 61 1e"},
    {"bell", Bell{}, "08 00 00"},
    {"bye", Bye{"bye"}, "09 04 00 03 62 79 65"},
};

TEST(ConsoleProtocol, EncodesAndDecodesEveryMessage) {
  for (const Encoding& e : kEncodings) {
    SCOPED_TRACE(e.name);
    const std::string wire = encode(e.message);
    // Both sides pass through hex(), so a mismatch prints as readable bytes and the table's
    // spacing does not matter.
    EXPECT_EQ(hex(wire), hex(unhex(e.bytes)));

    // Fed a byte at a time, the decoder gives the message only at its end.
    Decoder decoder;
    Message decoded;
    for (size_t i = 0; i < wire.size(); ++i) {
      // Asked before byte i goes in, so the decoder holds i bytes here: from an empty buffer up to
      // a frame that lacks just its last byte.
      ASSERT_EQ(decoder.next(decoded), Decoder::Result::NeedMore);
      decoder.feed(&wire[i], 1);
    }
    ASSERT_EQ(decoder.next(decoded), Decoder::Result::Message) << decoder.error();
    EXPECT_TRUE(decoded == e.message);
    // The finished frame must have left the buffer, or the next call would return the same message
    // again.
    EXPECT_EQ(decoder.next(decoded), Decoder::Result::NeedMore);
    EXPECT_EQ(decoder.buffered(), 0u);
  }
}

TEST(ConsoleProtocol, DecodesMessagesThatArriveTogether) {
  std::string wire;
  // This form of encode appends to wire, so the frames lie back to back in table order.
  for (const Encoding& e : kEncodings) encode(e.message, wire);
  Decoder decoder;
  decoder.feed(wire.data(), wire.size());
  for (const Encoding& e : kEncodings) {
    Message decoded;
    ASSERT_EQ(decoder.next(decoded), Decoder::Result::Message) << e.name;
    EXPECT_TRUE(decoded == e.message) << e.name;
  }
}

TEST(ConsoleProtocol, GreetingOfAnotherVersionKeepsOnlyItsVersion) {
  // A later version may lay out the rest of its greeting differently.
  Decoder decoder;
  // The payload is 8 bytes: the four of the greeting's mark, version 7, and three that version 1
  // gives no meaning to.
  const std::string wire = unhex("01 08 00 4c 58 43 50 07 aa bb cc");
  decoder.feed(wire.data(), wire.size());
  Message decoded;
  ASSERT_EQ(decoder.next(decoded), Decoder::Result::Message) << decoder.error();
  ASSERT_TRUE(std::holds_alternative<Hello>(decoded));
  EXPECT_EQ(std::get<Hello>(decoded).version, 7);
}

// reason is only a part of the error text; the test searches for it, so the wording around it may
// change.
struct BadInput {
  const char* name;
  const char* bytes;  // hex
  const char* reason;
};

// Apart from the endless message, each frame is complete by its own length, so the fault lies in
// type or content. For example, "cell run past its frame" announces 5 payload bytes: row 0, column
// 0, count 2, then only 2 of the 4 bytes two cells need.
const BadInput kBadInputs[] = {
    {"unknown type", "7f 00 00", "unknown message type 127"},
    {"type zero", "00 00 00", "unknown message type 0"},
    {"text where a greeting goes", "01 06 00 47 45 54 20 2f 20", "not a console greeting"},
    {"greeting cut short", "01 04 00 4c 58 43 50", "greeting without a version"},
    {"unknown attach mode", "01 06 00 4c 58 43 50 01 03", "unknown attach mode"},
    {"welcome without size", "02 05 00 4c 58 43 50 01", "without the screen size"},
    {"empty cell run", "03 03 00 00 00 00", "broken cell run"},
    {"cell run past its frame", "03 05 00 00 00 02 41 07", "broken cell run"},
    {"odd key bytes", "07 03 00 00 3b 00", "broken key list"},
    {"cursor flag not 0 or 1", "04 03 00 00 00 02", "broken message of type 4"},
    {"bell with a payload", "08 01 00 00", "broken message of type 8"},
    {"bye text past its frame", "09 02 00 05 41", "broken message of type 9"},
    {"endless message", "07 ff ff", "longer than the limit of 16384"},
};

TEST(ConsoleProtocol, BadInputIsAnErrorWithAReason) {
  for (const BadInput& bad : kBadInputs) {
    SCOPED_TRACE(bad.name);
    const std::string wire = unhex(bad.bytes);
    Decoder decoder;
    decoder.feed(wire.data(), wire.size());
    Message decoded;
    ASSERT_EQ(decoder.next(decoded), Decoder::Result::Error);
    EXPECT_NE(decoder.error().find(bad.reason), std::string::npos) << decoder.error();
    // Errors are final: nothing after them is read.
    const std::string more = encode(Bell{});
    // A well-formed frame follows the bad one, so a decoder that picked up again would return a
    // message here.
    decoder.feed(more.data(), more.size());
    EXPECT_EQ(decoder.next(decoded), Decoder::Result::Error);
  }
}

TEST(ConsoleProtocol, OversizedFrameFailsOnItsHeaderAlone) {
  Decoder decoder;
  // The length bytes 01 40 read as 0x4001, one more than 16384. No payload follows, so a decoder
  // that waited for it would answer NeedMore.
  const std::string header = unhex("03 01 40");  // 16385 bytes announced
  decoder.feed(header.data(), header.size());
  Message decoded;
  EXPECT_EQ(decoder.next(decoded), Decoder::Result::Error);
}

TEST(ConsoleProtocol, LargestFrameIsAccepted) {
  // A key takes two bytes on the wire, so half the limit in keys fills the payload to its last
  // byte and must still make one frame.
  std::vector<uint16_t> keys(kMaxPayloadBytes / 2, 0x1C0D);
  const std::vector<Keys> frames = splitKeys(keys);
  ASSERT_EQ(frames.size(), 1u);
  const std::string wire = encode(frames[0]);
  EXPECT_EQ(wire.size(), kFrameHeaderBytes + kMaxPayloadBytes);
  Decoder decoder;
  decoder.feed(wire.data(), wire.size());
  Message decoded;
  ASSERT_EQ(decoder.next(decoded), Decoder::Result::Message) << decoder.error();
  EXPECT_EQ(std::get<Keys>(decoded).keys, keys);
}

TEST(ConsoleProtocol, SplitsLargeUpdatesIntoFramesThatFit) {
  // A 50-row screen sent as one run per cell is more than a frame.
  std::vector<CellRun> runs;
  for (int row = 0; row < 50; ++row) {
    for (int column = 0; column < 80; ++column) {
      runs.push_back(CellRun{static_cast<uint8_t>(row),
                             static_cast<uint8_t>(column),
                             {static_cast<uint8_t>('a' + row % 26), 0x07}});
    }
  }
  // And a run longer than a run's count can say.
  runs.push_back(CellRun{0, 0, std::vector<uint8_t>(2 * 300, 0x41)});

  // The 4000 single-cell runs take 5 bytes each (row, column, count, character, attribute), 20000
  // in all, which is over the 16384 a frame may carry.
  const std::vector<Cells> frames = splitCells(runs);
  ASSERT_GT(frames.size(), 1u);
  std::vector<uint8_t> rejoined;
  size_t pieces = 0;
  for (const Cells& frame : frames) {
    EXPECT_LE(encode(frame).size(), kFrameHeaderBytes + kMaxPayloadBytes);
    for (const CellRun& run : frame.runs) {
      EXPECT_LE(run.cells.size(), 2u * 255);
      ++pieces;
      // pieces has already counted this run, so the first 4000, the single cells, are passed over
      // and only the parts of the long run are joined.
      if (pieces > 4000) rejoined.insert(rejoined.end(), run.cells.begin(), run.cells.end());
    }
  }
  // The count of a run is one byte, so 300 cells become 255 and 45: two pieces, the second
  // starting at column 255.
  EXPECT_EQ(pieces, 4000u + 2);
  EXPECT_EQ(rejoined.size(), 600u);
  const CellRun& last = frames.back().runs.back();
  EXPECT_EQ(last.column, 255);
  EXPECT_EQ(last.cells.size(), 2u * 45);
}

TEST(ConsoleProtocol, LongTextsAreCut) {
  Bye bye{std::string(300, 'x')};
  Decoder decoder;
  // The encoder shortens the text instead of refusing it, so the frame stays valid and the reader
  // gets the first kMaxTextBytes characters.
  const std::string wire = encode(bye);
  decoder.feed(wire.data(), wire.size());
  Message decoded;
  ASSERT_EQ(decoder.next(decoded), Decoder::Result::Message);
  EXPECT_EQ(std::get<Bye>(decoded).reason, std::string(kMaxTextBytes, 'x'));
}

}  // namespace
}  // namespace lx::pc::console
