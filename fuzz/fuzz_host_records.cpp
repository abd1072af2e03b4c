// Host records read from whatever bytes a file holds. Properties, for every
// field of every record kind: a string never reads past its field (a length
// byte above the capacity reads as the capacity), a write through a field
// changes no byte outside it and reads back as written, and an indexed text
// outside its table reads as empty.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "records/host_records.h"
#include "records/node_status_record.h"
#include "records/record_fields.h"
#include "records/string_record.h"

namespace {

using namespace lx::records;
using lx::ShortStr;
using lx::fuzz::mustHold;

// Non-string fields pass untested here, as any bytes are a valid number. For a string the byte at
// offset is the stored length and the characters start one byte later: with a capacity of 8, a
// length byte of 200 must give the 8 characters after it, a length byte of 3 just three.
template <class Record>
void checkRead(const Record& record, const FieldInfo& field, size_t offset) {
  if (field.type != FieldType::Str) return;
  ShortStr s = record.str(offset, field.capacity);
  size_t stored = record.bytes()[offset];
  mustHold(s.length() == std::min(stored, field.capacity));
  mustHold(std::memcmp(s.data(), record.bytes() + offset + 1, s.length()) == 0);
}

template <class Record>
void write(Record& record, const FieldInfo& field, size_t offset, FuzzedDataProvider& in) {
  switch (field.type) {
    case FieldType::U8:
    case FieldType::Char: {
      auto v = in.ConsumeIntegral<uint8_t>();
      record.setU8(offset, v);
      mustHold(record.u8(offset) == v);
      break;
    }
    case FieldType::U16: {
      auto v = in.ConsumeIntegral<uint16_t>();
      record.setU16(offset, v);
      // The signed view must come from the same two bytes: 0xFFFF written reads back as -1 through
      // i16.
      mustHold(record.u16(offset) == v && record.i16(offset) == static_cast<int16_t>(v));
      break;
    }
    case FieldType::I32: {
      auto v = in.ConsumeIntegral<int32_t>();
      record.setI32(offset, v);
      mustHold(record.i32(offset) == v && record.u32(offset) == static_cast<uint32_t>(v));
      break;
    }
    case FieldType::Real: {
      double v = in.ConsumeFloatingPoint<double>();
      record.setReal(offset, v);
      double back = record.real(offset);
      // Compared byte by byte because == would accept 0.0 read back for -0.0.
      mustHold(std::memcmp(&back, &v, sizeof v) == 0);
      break;
    }
    case FieldType::Str: {
      ShortStr v(in.ConsumeRandomLengthString(ShortStr::kMaxLength));
      record.setStr(offset, field.capacity, v);
      // The text may be longer than the field, so the expected value is its first capacity
      // characters, counted from 1.
      mustHold(record.str(offset, field.capacity) == v.copy(1, field.capacity));
      break;
    }
  }
}

// The front of the input becomes the record's image; a short input leaves the remaining bytes as
// constructed. What is left drives the writes, which build up in the same record.
template <class Record>
void checkFields(const uint8_t* data, size_t size, std::span<const FieldInfo> fields) {
  FuzzedDataProvider in(data, size);
  Record record;
  std::vector<uint8_t> image = in.ConsumeBytes<uint8_t>(Record::kSize);
  // An empty vector may hand out a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (!image.empty()) std::memcpy(record.bytes(), image.data(), image.size());

  for (const FieldInfo& field : fields) {
    for (size_t i = field.firstIndex; i < field.firstIndex + field.count; ++i) {
      checkRead(record, field, field.offsetOf(i));
    }
  }
  // Writes into fields the input picks.
  while (in.remaining_bytes() > 0) {
    // A pick from a single possible value consumes no input, so with a one-field table the loop
    // ends because each write consumes some.
    const FieldInfo& field = fields[in.ConsumeIntegralInRange<size_t>(0, fields.size() - 1)];
    size_t index = field.firstIndex + in.ConsumeIntegralInRange<size_t>(0, field.count - 1);
    size_t offset = field.offsetOf(index);
    Record before = record;
    write(record, field, offset, in);
    for (size_t b = 0; b < Record::kSize; ++b) {
      // At offset 10 with a width of 9, bytes 10 to 18 may change; byte 9 and byte 19 may not.
      if (b < offset || b >= offset + field.width()) {
        mustHold(record.bytes()[b] == before.bytes()[b]);
      }
    }
  }
}

// Indexes count from 1, so 0 and count + 1 are the nearest ones outside each table. The
// configuration holds the same leading bytes that checkFields loads, so the texts are tried on
// arbitrary contents.
void checkIndexedTexts(const uint8_t* data, size_t size) {
  NodeConfig config;
  std::memcpy(config.bytes(), data, std::min(size, NodeConfig::kSize));
  for (size_t k = 0; k <= node_config::kSysopMacroCount + 1; ++k) {
    bool inside = k >= 1 && k <= node_config::kSysopMacroCount;
    if (!inside) mustHold(config.sysopMacro(k).empty());
    if (k <= node_config::kProtocolCount + 1 && !(k >= 1 && k <= node_config::kProtocolCount)) {
      mustHold(config.protocolName(k).empty());
    }
    if (k <= node_config::kLanguageCount + 1 && !(k >= 1 && k <= node_config::kLanguageCount)) {
      mustHold(config.languageDirectory(k).empty());
    }
  }
  // The largest index catches a bounds check whose arithmetic wraps round, such as one that adds 1
  // before comparing.
  mustHold(config.sysopMacro(SIZE_MAX).empty() && config.protocolName(SIZE_MAX).empty() &&
           config.languageDirectory(SIZE_MAX).empty());
}

const FieldInfo kStringText[] = {
    {"text", string_table::kText, FieldType::Str, string_table::kTextCapacity},
};

}  // namespace

// The first byte picks the record kind by its remainder (6 gives 2, the node status record) and is
// then skipped, so an empty input must return before it is read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t kind = data[0] % 4;
  ++data;
  --size;
  switch (kind) {
    case 0:
      checkFields<NodeConfig>(data, size, nodeConfigFields());
      checkIndexedTexts(data, size);
      break;
    case 1:
      checkFields<DropRecord>(data, size, dropRecordFields());
      break;
    case 2:
      checkFields<NodeStatusRecord>(data, size, nodeStatusFields());
      break;
    default:
      checkFields<StringRecord>(data, size, kStringText);
      break;
  }
  return 0;
}
