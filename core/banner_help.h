// The screens that frame the listing: the three-row banner, the two help
// pages and the press-a-key line.
#pragma once
#include "core/lister.h"

namespace lx {

void writeBanner(Lister& lister);
// Both pages, each closed by the banner and a key; the screen is cleared
// at the end.
void showHelp(Lister& lister);
// Waits for any key behind a 15-column line, then blanks it; the cursor
// ends at the start of the next row.
void pressAKey(Lister& lister);

}  // namespace lx
