// The host's node configuration ("CONFIG." + node, 10000 bytes) and drop
// record (1453 bytes), as raw bytes with named accessors by offset.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kit_velora/records/raw_record.h"

namespace lx::records {

namespace node_config {
constexpr size_t kSize = 10000;
// A string[60] field takes 61 bytes, its length byte and 60 characters, so this one ends before
// offset 174.
constexpr size_t kSystemDirectory = 113;   // string[60]
constexpr size_t kPrivateListDirectory = 418;  // string[60]
constexpr size_t kInfoDirectory = 601;     // string[60]
constexpr size_t kDirectoryCapacity = 60;
}  // namespace node_config

namespace drop_record {
constexpr size_t kSize = 1453;
// The neighbouring fields fit without a gap: 202 plus a length byte and 3 characters gives 206,
// and the 4-byte long there ends at 210, where the lines per page begin.
constexpr size_t kConferenceAccessGroup = 202;  // string[3]
constexpr size_t kCurrentConference = 206;      // long
constexpr size_t kLinesPerPage = 210;           // word
constexpr size_t kSecurityLevel = 214;          // byte
constexpr size_t kConferenceDirectory = 766;    // string[60]
constexpr size_t kCommandWords = 858;           // string[255]
}  // namespace drop_record

// Its accessors here only read; the three directories share one capacity, so a field of another
// length needs its own constant.
class NodeConfig : public RawRecord<node_config::kSize> {
 public:
  ShortStr systemDirectory() const {
    return str(node_config::kSystemDirectory, node_config::kDirectoryCapacity);
  }
  ShortStr privateListDirectory() const {
    return str(node_config::kPrivateListDirectory, node_config::kDirectoryCapacity);
  }
  ShortStr infoDirectory() const {
    return str(node_config::kInfoDirectory, node_config::kDirectoryCapacity);
  }
};

// Only the current conference and its directory have setters here; the other fields are read.
class DropRecord : public RawRecord<drop_record::kSize> {
 public:
  ShortStr conferenceAccessGroup() const { return str(drop_record::kConferenceAccessGroup, 3); }
  int32_t currentConference() const { return i32(drop_record::kCurrentConference); }
  void setCurrentConference(int32_t v) { setI32(drop_record::kCurrentConference, v); }
  uint16_t linesPerPage() const { return u16(drop_record::kLinesPerPage); }
  uint8_t securityLevel() const { return u8(drop_record::kSecurityLevel); }
  ShortStr conferenceDirectory() const { return str(drop_record::kConferenceDirectory, 60); }
  // The capacity must be the same 60 that the getter uses, or the two would disagree about where
  // the field ends.
  void setConferenceDirectory(const ShortStr& s) { setStr(drop_record::kConferenceDirectory, 60, s); }
  ShortStr commandWords() const { return str(drop_record::kCommandWords, 255); }
};

}  // namespace lx::records
