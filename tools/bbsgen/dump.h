// Shows the fields of a record file, as "name = value" lines in the
// description's own syntax (strings in quotes, odd bytes as {xHH}) or as one
// JSON object whose strings hold the bytes as Latin-1 code points.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "tools/bbsgen/fields.h"
#include "tools/bbsgen/record_kinds.h"

namespace bbsgen {

enum class DumpFormat { Text, Json };

inline std::string dumpLines(const std::vector<FieldValue>& values, DumpFormat format,
                             size_t fileSize) {
  std::string out;
  if (format == DumpFormat::Text) {
    out += "size = " + std::to_string(fileSize) + "\n";
    for (const FieldValue& v : values) out += v.name + " = " + v.text + "\n";
    return out;
  }
  out = "{\"_size\": " + std::to_string(fileSize);
  for (const FieldValue& v : values) out += ", " + jsonText(v.name) + ": " + v.json;
  return out + "}\n";
}

// A record file: a short file reads as if zero-filled, as the door's own
// reads leave a record.
inline std::string dumpRecord(const RecordKind& kind, std::string bytes, DumpFormat format) {
  size_t fileSize = bytes.size();
  bytes.resize(kind.size, '\0');
  return dumpLines(readAll(reinterpret_cast<const uint8_t*>(bytes.data()), kind.fields), format,
                   fileSize);
}

// Fixed-size records one after the other; a partial one at the end is left out.
template <class Each>
std::vector<FieldValue> perRecord(const std::string& bytes, size_t recordSize, Each each) {
  std::vector<FieldValue> values;
  for (size_t i = 0; (i + 1) * recordSize <= bytes.size(); ++i) {
    values.push_back(each(reinterpret_cast<const uint8_t*>(bytes.data()) + i * recordSize,
                          std::to_string(i + 1)));
  }
  return values;
}

inline std::string dumpStrings(const std::string& bytes, DumpFormat format) {
  namespace st = lx::records::string_table;
  auto values = perRecord(bytes, st::kRecordSize, [](const uint8_t* r, const std::string& n) {
    return readValue(r, n, Place{st::kText, FieldType::Str, st::kTextCapacity});
  });
  return dumpLines(values, format, bytes.size());
}

inline std::string dumpCorvaneFlags(const std::string& bytes, DumpFormat format) {
  auto values =
      perRecord(bytes, flag_file::kCorvaneRecordSize, [](const uint8_t* r, const std::string& n) {
        return readValue(r, n, Place{0, FieldType::Str, flag_file::kCorvaneNameCapacity});
      });
  return dumpLines(values, format, bytes.size());
}

inline std::string dumpVeloraFlags(const std::string& bytes, DumpFormat format) {
  auto values =
      perRecord(bytes, flag_file::kVeloraRecordSize, [](const uint8_t* r, const std::string& n) {
        FieldValue path = readValue(r, n, Place{0, FieldType::Str, flag_file::kVeloraPathCapacity});
        std::string conference = std::to_string(r[flag_file::kVeloraConference]);
        std::string last = std::to_string(r[flag_file::kVeloraLastByte]);
        return FieldValue{n, path.text + " " + conference + " " + last,
                          "{\"path\": " + path.json + ", \"conference\": " + conference +
                              ", \"last\": " + last + "}"};
      });
  return dumpLines(values, format, bytes.size());
}

// The kinds the dump knows, for the usage text.
inline constexpr std::string_view kDumpKinds =
    "node_config, drop_record, node_status, strings, flags_corvane, flags_velora";

// Why a file of `size` bytes cannot be of the kind (a record kind is one
// record exactly; the others are whole records of theirs); empty when it
// can, or when the kind is unknown.
inline std::string sizeFault(std::string_view kind, size_t size) {
  auto whole = [&](size_t recordSize) -> std::string {
    if (size % recordSize == 0) return {};
    return std::to_string(size) + " bytes is not a whole number of " + std::string(kind) +
           " records of " + std::to_string(recordSize) + " bytes";
  };
  if (const RecordKind* k = recordKindNamed(kind)) {
    if (size == k->size) return {};
    return std::to_string(size) + " bytes, and a " + std::string(kind) + " is " +
           std::to_string(k->size) + ": not a file of that kind";
  }
  if (kind == "strings") return whole(lx::records::string_table::kRecordSize);
  if (kind == "flags_corvane") return whole(flag_file::kCorvaneRecordSize);
  if (kind == "flags_velora") return whole(flag_file::kVeloraRecordSize);
  return {};
}

// False when the kind is unknown.
inline bool dumpFile(std::string_view kind, const std::string& bytes, DumpFormat format,
                     std::string& out) {
  if (const RecordKind* k = recordKindNamed(kind)) {
    out = dumpRecord(*k, bytes, format);
  } else if (kind == "strings") {
    out = dumpStrings(bytes, format);
  } else if (kind == "flags_corvane") {
    out = dumpCorvaneFlags(bytes, format);
  } else if (kind == "flags_velora") {
    out = dumpVeloraFlags(bytes, format);
  } else {
    return false;
  }
  return true;
}

}  // namespace bbsgen
