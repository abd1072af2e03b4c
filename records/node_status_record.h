// The node status record that host kit A writes as the only record of
// "NODE." + node for the BBS's who-is-online display: 106 bytes, every byte
// outside a field 0.
#pragma once
#include <cstddef>
#include <cstdint>

#include "records/raw_record.h"

namespace lx::records {

namespace node_status {
constexpr size_t kSize = 106;
constexpr size_t kNameCapacity = 30;
// Offsets count from 0, and a string[n] takes n + 1 bytes because its length byte comes first. The
// name therefore fills 0..30, the location 31..61, and the first long starts at 62.
constexpr size_t kUserName = 0;              // string[30]
constexpr size_t kUserLocation = 31;         // string[30]
// The fields follow each other without padding, so the longs sit at offsets such as 62 and 93 that
// are not multiples of 4. They have to be read byte by byte through i32, not through a pointer to
// a long.
constexpr size_t kConnectSpeed = 62;         // long
constexpr size_t kPortSpeed = 66;            // long
constexpr size_t kListedInWhoIsOnline = 70;  // byte
constexpr size_t kNodeStatus = 71;           // byte
constexpr uint8_t kStatusInChat = 17;
constexpr uint8_t kStatusClosing = 0;
constexpr size_t kActivity = 72;  // string[20], cut or filled with spaces to 20
constexpr size_t kActivityCapacity = 20;
constexpr size_t kSecondsLeft = 93;         // long
constexpr size_t kStatusCopyLong = 97;      // long
constexpr size_t kCurrentConference = 101;  // long
constexpr size_t kStatusCopyByte = 105;     // byte

// 72 + 20 + 1 = 93: the text and its length byte end exactly where the next long begins.
static_assert(kActivity + kActivityCapacity + 1 == kSecondsLeft);
static_assert(kStatusCopyByte + 1 == kSize);
}  // namespace node_status

// Adds named access only. The bytes live in RawRecord, which starts them all at 0, so a field that
// is never set is written as 0 or as an empty string.
class NodeStatusRecord : public RawRecord<node_status::kSize> {
 public:
  ShortStr userName() const { return str(node_status::kUserName, node_status::kNameCapacity); }
  void setUserName(const ShortStr& s) {
    // A name over 30 bytes is cut. A shorter one changes only the length byte and its own bytes,
    // so the tail of an earlier, longer name stays in the field.
    setStr(node_status::kUserName, node_status::kNameCapacity, s);
  }
  ShortStr userLocation() const {
    return str(node_status::kUserLocation, node_status::kNameCapacity);
  }
  void setUserLocation(const ShortStr& s) {
    setStr(node_status::kUserLocation, node_status::kNameCapacity, s);
  }
  int32_t connectSpeed() const { return i32(node_status::kConnectSpeed); }
  void setConnectSpeed(int32_t v) { setI32(node_status::kConnectSpeed, v); }
  int32_t portSpeed() const { return i32(node_status::kPortSpeed); }
  void setPortSpeed(int32_t v) { setI32(node_status::kPortSpeed, v); }
  uint8_t listedInWhoIsOnline() const { return u8(node_status::kListedInWhoIsOnline); }
  void setListedInWhoIsOnline(uint8_t v) { setU8(node_status::kListedInWhoIsOnline, v); }
  uint8_t nodeStatus() const { return u8(node_status::kNodeStatus); }
  void setNodeStatus(uint8_t v) { setU8(node_status::kNodeStatus, v); }
  ShortStr activity() const { return str(node_status::kActivity, node_status::kActivityCapacity); }
  // The activity text always takes the whole field: cut, or filled with
  // spaces.
  void setActivity(const ShortStr& s) {
    ShortStr filled = s;
    // Works on a copy, so the caller's string keeps its length. "Chat" becomes 4 letters and 16
    // spaces with a length byte of 20, and activity() returns those spaces too.
    filled.setLength(node_status::kActivityCapacity);
    setStr(node_status::kActivity, node_status::kActivityCapacity, filled);
  }
  int32_t secondsLeft() const { return i32(node_status::kSecondsLeft); }
  void setSecondsLeft(int32_t v) { setI32(node_status::kSecondsLeft, v); }
  int32_t statusCopyLong() const { return i32(node_status::kStatusCopyLong); }
  void setStatusCopyLong(int32_t v) { setI32(node_status::kStatusCopyLong, v); }
  int32_t currentConference() const { return i32(node_status::kCurrentConference); }
  void setCurrentConference(int32_t v) { setI32(node_status::kCurrentConference, v); }
  uint8_t statusCopyByte() const { return u8(node_status::kStatusCopyByte); }
  void setStatusCopyByte(uint8_t v) { setU8(node_status::kStatusCopyByte, v); }
};

// bytes() can be written out as one whole record only while the class holds nothing else; a data
// member or a virtual function here would make it larger.
static_assert(sizeof(NodeStatusRecord) == node_status::kSize);

}  // namespace lx::records
