// Writing and reading host record fields by name, for the builder and the
// dump. Field names and layouts come from the records' own field tables.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_fields.h"

namespace bbsgen {

using lx::records::FieldInfo;
using lx::records::FieldType;

// A field resolved to one place: a named field, one index of a table
// ("sysop_macro.3"), or a raw place ("@766:u8", "@900:str20").
struct Place {
  // For a Str this is the position of the length byte; the text follows at offset + 1.
  size_t offset;
  FieldType type;
  // Read for Str only: the longest text, not counting the length byte.
  size_t capacity;
};

// Takes an optional sign, then decimal digits or hex after "0x" or "$", so "-$10" is -16. The text
// must be used up to its end; "12a" gives nullopt.
inline std::optional<long long> parseInteger(std::string_view text) {
  std::string s(text);
  if (s.empty()) return std::nullopt;
  int base = 10;
  size_t start = 0;
  bool negative = false;
  if (s[0] == '-' || s[0] == '+') {
    negative = s[0] == '-';
    start = 1;
  }
  // After a lone sign, start equals s.size(); compare allows that position and simply finds no
  // match.
  if (s.compare(start, 2, "0x") == 0 || s.compare(start, 2, "0X") == 0) {
    base = 16;
    start += 2;
  } else if (s.compare(start, 1, "$") == 0) {
    base = 16;
    start += 1;
  }
  // Without this test a bare "-" or "0x" would leave strtoll an empty string, where end points at
  // the terminator at once and the result would pass as 0.
  if (start >= s.size()) return std::nullopt;
  char* end = nullptr;
  long long v = std::strtoll(s.c_str() + start, &end, base);
  if (*end != '\0') return std::nullopt;
  return negative ? -v : v;
}

inline std::optional<FieldType> parseTypeName(std::string_view name, size_t& capacity) {
  capacity = 0;
  if (name == "u8") return FieldType::U8;
  if (name == "u16") return FieldType::U16;
  if (name == "i32") return FieldType::I32;
  if (name == "real") return FieldType::Real;
  if (name == "char") return FieldType::Char;
  if (name.starts_with("str")) {
    auto n = parseInteger(name.substr(3));
    // 255 is the most that a one-byte length can express.
    if (!n || *n < 0 || *n > 255) return std::nullopt;
    capacity = static_cast<size_t>(*n);
    return FieldType::Str;
  }
  return std::nullopt;
}

// A name starting with "@" is taken as a raw place, anything else is looked up in the field table.
// On failure the result is empty and error tells why; the caller adds the line number.
inline std::optional<Place> resolvePlace(std::span<const FieldInfo> fields, std::string_view name,
                                         size_t recordSize, std::string& error) {
  if (name.starts_with("@")) {
    size_t colon = name.find(':');
    auto offset =
        parseInteger(name.substr(1, colon == std::string_view::npos ? name.npos : colon - 1));
    size_t capacity = 0;
    std::optional<FieldType> type = colon == std::string_view::npos
                                        ? std::nullopt
                                        : parseTypeName(name.substr(colon + 1), capacity);
    if (!offset || *offset < 0 || !type) {
      error = "raw place must read @OFFSET:TYPE (u8, u16, i32, real, char, strN)";
      return std::nullopt;
    }
    FieldInfo probe{"", static_cast<size_t>(*offset), *type, capacity};
    // This check is what keeps a raw place inside the buffer, since writeValue trusts the offset
    // it is given.
    if (probe.offset + probe.width() > recordSize) {
      error = "raw place lies outside the record";
      return std::nullopt;
    }
    return Place{probe.offset, *type, capacity};
  }
  std::string_view base = name;
  std::optional<long long> index;
  if (size_t dot = name.find('.'); dot != std::string_view::npos) {
    base = name.substr(0, dot);
    index = parseInteger(name.substr(dot + 1));
    if (!index) {
      error = "bad index in " + std::string(name);
      return std::nullopt;
    }
  }
  for (const FieldInfo& f : fields) {
    if (f.name != base) continue;
    // Indexed fields must be given an index and plain ones must not, so a whole table can't be
    // written by mistake through its bare name.
    if (f.indexed() != index.has_value()) {
      error = f.indexed() ? std::string(name) + " needs an index (name.N)"
                          : std::string(name) + " takes no index";
      return std::nullopt;
    }
    // Indexes use the field's own numbering, starting at firstIndex: with firstIndex 1 and count
    // 10, 1 to 10 are accepted. A negative index turns into a huge value here, but the signed
    // comparison below rejects it before i is used.
    size_t i = index ? static_cast<size_t>(*index) : f.firstIndex;
    if (index && (*index < static_cast<long long>(f.firstIndex) ||
                  static_cast<size_t>(*index) >= f.firstIndex + f.count)) {
      error = "index out of range for " + std::string(base);
      return std::nullopt;
    }
    return Place{f.offsetOf(i), f.type, f.capacity};
  }
  error = "no field named " + std::string(base);
  return std::nullopt;
}

// Writes one value into a record's bytes; error text when it does not fit.
inline bool writeValue(uint8_t* bytes, const Place& p, std::string_view value, std::string& error) {
  // Lowest byte first, whatever the machine's order: 0x1234 in two bytes becomes 34 12. Negative
  // values arrive as two's complement, so -1 becomes FF FF.
  auto putLittleEndian = [&](unsigned long long v, size_t width) {
    for (size_t i = 0; i < width; ++i) bytes[p.offset + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  switch (p.type) {
    case FieldType::Str:
      if (value.size() > p.capacity) {
        error = "text longer than the field's " + std::to_string(p.capacity) + " characters";
        return false;
      }
      bytes[p.offset] = static_cast<uint8_t>(value.size());
      // Only the new characters are written. If "XY" replaces "ABCDE", the length becomes 2 but C,
      // D and E stay in the bytes behind it, as can happen with a record begun by like=.
      std::memcpy(bytes + p.offset + 1, value.data(), value.size());
      return true;
    case FieldType::Char:
      if (value.size() != 1) {
        error = "a char field takes one character";
        return false;
      }
      bytes[p.offset] = static_cast<uint8_t>(value[0]);
      return true;
    case FieldType::Real: {
      std::string s(value);
      char* end = nullptr;
      double d = std::strtod(s.c_str(), &end);
      // The empty case needs its own test, because strtod then stops right at the terminator and
      // would look successful.
      if (s.empty() || *end != '\0') {
        error = "not a number: " + s;
        return false;
      }
      // Copied in the machine's own byte order, unlike the integers.
      std::memcpy(bytes + p.offset, &d, sizeof d);
      return true;
    }
    case FieldType::U8:
    case FieldType::U16:
    case FieldType::I32: {
      auto v = parseInteger(value);
      const size_t width = FieldInfo{"", 0, p.type}.width();
      // The range spans both the signed and the unsigned reading: a two-byte field takes -32768 to
      // 65535, and -1 and 65535 store the same bytes. Input too big for long long is clamped by
      // strtoll and still falls outside.
      const long long high = p.type == FieldType::I32 ? 0xFFFFFFFFLL : (1LL << (8 * width)) - 1;
      const long long low = p.type == FieldType::I32 ? -2147483648LL : -(1LL << (8 * width - 1));
      if (!v || *v < low || *v > high) {
        error =
            "not a number for a " + std::to_string(width) + "-byte field: " + std::string(value);
        return false;
      }
      putLittleEndian(static_cast<unsigned long long>(*v), width);
      return true;
    }
  }
  return false;
}

// Bytes as text: printable ASCII as it is, every other byte as {xHH} (the
// description's own escape), so a dump can be pasted back.
inline std::string visibleText(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    // "{" is escaped as {x7B} as well; left plain, text such as {now} would be expanded when the
    // dump is used as a description.
    if (c >= 0x20 && c < 0x7F && c != '{') {
      out += static_cast<char>(c);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "{x%02X}", c);
      out += buffer;
    }
  }
  return out;
}

// A JSON string whose characters are the bytes as Latin-1 code points.
inline std::string jsonText(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    }
  }
  return out + "\"";
}

// One field ready for printing. Both value forms are already quoted and escaped where needed, so
// the dump joins them without further treatment.
struct FieldValue {
  std::string name;
  std::string text;  // for the text dump
  std::string json;  // for the JSON dump
};

inline FieldValue readValue(const uint8_t* bytes, const std::string& name, const Place& p) {
  auto littleEndian = [&](size_t width) {
    unsigned long long v = 0;
    for (size_t i = 0; i < width; ++i)
      v |= static_cast<unsigned long long>(bytes[p.offset + i]) << (8 * i);
    return v;
  };
  switch (p.type) {
    case FieldType::Str: {
      // A damaged length byte is cut to the capacity: 200 in a 20-character field shows 20
      // characters and does not run into the next field.
      size_t len = bytes[p.offset] > p.capacity ? p.capacity : bytes[p.offset];
      std::string_view s(reinterpret_cast<const char*>(bytes + p.offset + 1), len);
      return {name, "\"" + visibleText(s) + "\"", jsonText(s)};
    }
    case FieldType::Char: {
      std::string_view s(reinterpret_cast<const char*>(bytes + p.offset), 1);
      return {name, "\"" + visibleText(s) + "\"", jsonText(s)};
    }
    case FieldType::Real: {
      double d;
      std::memcpy(&d, bytes + p.offset, sizeof d);
      char buffer[64];
      // 17 significant digits are enough for a double to read back as the same value.
      std::snprintf(buffer, sizeof buffer, "%.17g", d);
      return {name, buffer, buffer};
    }
    case FieldType::U8:
      return {name, std::to_string(bytes[p.offset]), std::to_string(bytes[p.offset])};
    case FieldType::U16: {
      std::string v = std::to_string(littleEndian(2));
      return {name, v, v};
    }
    case FieldType::I32: {
      // Passing through 32 bits restores the sign: FF FF FF FF shows as -1, even if it was written
      // as 4294967295.
      std::string v = std::to_string(static_cast<int32_t>(static_cast<uint32_t>(littleEndian(4))));
      return {name, v, v};
    }
  }
  return {name, "?", "null"};
}

// Every field of a table, indexed ones once per index.
inline std::vector<FieldValue> readAll(const uint8_t* bytes, std::span<const FieldInfo> fields) {
  std::vector<FieldValue> out;
  for (const FieldInfo& f : fields) {
    for (size_t i = 0; i < f.count; ++i) {
      size_t index = f.firstIndex + i;
      std::string name(f.name);
      // Gives names such as "sysop_macro.3", the form resolvePlace accepts. The caller must supply
      // bytes covering the whole table; dumpRecord pads short files for this.
      if (f.indexed()) name += "." + std::to_string(index);
      out.push_back(readValue(bytes, name, Place{f.offsetOf(index), f.type, f.capacity}));
    }
  }
  return out;
}

}  // namespace bbsgen
