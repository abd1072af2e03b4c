/*
 * Measures the open list in whole records and the listing's progress in percent, using integers so
 * that exact halves can be recognised.
 */
#include "core/list_records.h"

namespace lx {

namespace dos = pc::dos;

namespace {

constexpr int32_t kPercent = 100;

}  // namespace

int32_t wholeRecords(const dos::File& listFile) {
  uint32_t bytes = 0;
  if (listFile.size(bytes) != dos::kOk) return 0;
  return static_cast<int32_t>(bytes / kListRecordSize);
}

int32_t percentOf(int32_t recordsRead, int32_t wholeRecords) {
  const int64_t scaled = static_cast<int64_t>(recordsRead) * kPercent;
  const int64_t divisor = static_cast<int64_t>(wholeRecords) + 1;
  int64_t quotient = scaled / divisor;
  const int64_t twiceRest = 2 * (scaled % divisor);
  // With 7 whole records the divisor is 8: 1 read gives 12.5 and stays at 12, 3 read give 37.5 and
  // become 38.
  if (twiceRest > divisor || (twiceRest == divisor && quotient % 2 != 0)) ++quotient;
  return static_cast<int32_t>(quotient);
}

}  // namespace lx
