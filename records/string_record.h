// The host's string table "STRS" + language + "." + node: 200 texts in the
// caller's language, one 256-byte record each (a length byte and 255
// bytes); record k, counted from 1, is text k.
#pragma once
#include <cstddef>
#include <cstdint>

#include "records/raw_record.h"

namespace lx::records {

namespace string_table {
constexpr size_t kRecordSize = 256;
constexpr size_t kTextCapacity = 255;
constexpr size_t kText = 0;  // string[255]
constexpr size_t kTextCount = 200;
// Texts 1..150 must be there; the rest may be missing.
constexpr size_t kRequiredTextCount = 150;
// The texts are held in four blocks: 1..50, 51..99, 100..150, 151..200.
constexpr size_t kBlockCount = 4;
constexpr size_t kBlockFirstText[kBlockCount] = {1, 51, 100, 151};
constexpr size_t kBlockTextCount[kBlockCount] = {50, 49, 51, 50};

// Texts the kit uses.
constexpr size_t kChatStartText = 10;
constexpr size_t kChatEndText = 11;
constexpr size_t kPressAKeyText = 71;
constexpr size_t kMorePromptText = 72;
constexpr size_t kFileViewFirstText = 73;
constexpr size_t kFileViewSecondText = 74;
constexpr size_t kTimeWarningText = 200;

static_assert(kText + kTextCapacity + 1 == kRecordSize);
static_assert(kBlockFirstText[kBlockCount - 1] + kBlockTextCount[kBlockCount - 1] - 1 ==
              kTextCount);
}  // namespace string_table

class StringRecord : public RawRecord<string_table::kRecordSize> {
 public:
  ShortStr text() const { return str(string_table::kText, string_table::kTextCapacity); }
  void setText(const ShortStr& s) { setStr(string_table::kText, string_table::kTextCapacity, s); }
};

static_assert(sizeof(StringRecord) == string_table::kRecordSize);

}  // namespace lx::records
