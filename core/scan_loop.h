// The scan loop: reads the list from its end towards its start, one
// 1000-byte record at a time, puts the lines back together, gathers each
// file entry and shows it, with the prompt whenever the scan mode says the
// page is full. It holds one record and one entry, never the whole list.
#pragma once
#include <cstdint>

#include "core/lister.h"

namespace lx {

constexpr uint32_t kListRecordSize = 1000;

// Lists until nothing asks to go on (the caller quit, or the end-of-list
// prompt left rescanRequested clear).
void runScan(Lister& lister);

// Whole 1000-byte records in the open list (its length div 1000).
int32_t wholeRecords(const pc::dos::File& listFile);

// recordsRead as a share of (whole records + 1), in percent, rounded to
// the nearest whole number with halves to the even one.
int32_t percentOf(int32_t recordsRead, int32_t wholeRecords);

}  // namespace lx
