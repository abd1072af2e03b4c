// The list file as the lister reads it: whole records of 1000 bytes, and
// how far through them the listing is.
#pragma once
#include <cstdint>

#include "platform/dos/dos.h"

namespace lx {

constexpr uint32_t kListRecordSize = 1000;

// Whole 1000-byte records in the open list (its length div 1000).
int32_t wholeRecords(const pc::dos::File& listFile);

// recordsRead as a share of (whole records + 1), in percent, rounded to
// the nearest whole number with halves to the even one.
int32_t percentOf(int32_t recordsRead, int32_t wholeRecords);

}  // namespace lx
