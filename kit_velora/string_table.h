// The host's 200 texts in the caller's language, held in four heap blocks
// (texts 1..50, 51..99, 100..150, 151..200) from start-up to the close.
#pragma once
#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "core/short_str.h"
#include "records/string_record.h"

namespace lx::velora {

class StringTable {
 public:
  void allocate();
  void release();
  bool allocated() const { return blocks_[0] != nullptr; }

  // Texts 1..150 are read with I/O checking: a missing file or a short one
  // ends the program with the runtime's I/O error. Texts 151..200 are read
  // while they last.
  void load(const std::string& dosPath);

  // Text n (from 1); every text is empty when the table was not loaded.
  ShortStr stringAt(size_t n) const;

 private:
  using Block = std::unique_ptr<records::StringRecord[]>;
  records::StringRecord* slot(size_t n) const;

  std::array<Block, records::string_table::kBlockCount> blocks_;
};

}  // namespace lx::velora
