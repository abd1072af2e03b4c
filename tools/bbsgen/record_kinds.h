// The binary files the builder writes and the dump reads: the host records,
// the string table and the two flag files, with their sizes and fields.
#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "core/flag_file.h"
#include "records/host_records.h"
#include "records/node_status_record.h"
#include "records/record_fields.h"
#include "records/string_record.h"
#include "tools/bbsgen/description.h"

namespace bbsgen {

// The flag files' layouts are the lister core's own.
namespace flag_file {
constexpr size_t kCorvaneRecordSize = lx::kBareNameRecordSize;
constexpr size_t kCorvaneNameCapacity = lx::kBareNameCapacity;
constexpr size_t kVeloraRecordSize = lx::kPathRecordSize;
constexpr size_t kVeloraPathCapacity = lx::kPathCapacity;
constexpr size_t kVeloraConference = lx::kPathRecordConference;
constexpr size_t kVeloraLastByte = lx::kPathRecordSpare;
}  // namespace flag_file

struct RecordKind {
  std::string_view name;
  SectionKind section;
  size_t size;
  std::span<const FieldInfo> fields;
};

inline std::span<const RecordKind> recordKinds() {
  static const RecordKind kinds[] = {
      {"node_config", SectionKind::NodeConfig, lx::records::node_config::kSize,
       lx::records::nodeConfigFields()},
      {"drop_record", SectionKind::DropRecord, lx::records::drop_record::kSize,
       lx::records::dropRecordFields()},
      {"node_status", SectionKind::NodeStatus, lx::records::node_status::kSize,
       lx::records::nodeStatusFields()},
  };
  return kinds;
}

inline const RecordKind* recordKindOf(SectionKind section) {
  for (const RecordKind& k : recordKinds()) {
    if (k.section == section) return &k;
  }
  return nullptr;
}

inline const RecordKind* recordKindNamed(std::string_view name) {
  for (const RecordKind& k : recordKinds()) {
    if (k.name == name) return &k;
  }
  return nullptr;
}

}  // namespace bbsgen
