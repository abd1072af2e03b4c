// The scan loop: reads the list from its end towards its start, one
// 1000-byte record at a time, puts the lines back together, gathers each
// file entry and shows it, with the prompt whenever the scan mode says the
// page is full. It holds one record and one entry, never the whole list.
#pragma once
#include <cstdint>

#include "core/lister.h"

namespace lx {

// Lists until nothing asks to go on (the caller quit, or the end-of-list
// prompt left rescanRequested clear).
void runScan(Lister& lister);

}  // namespace lx
