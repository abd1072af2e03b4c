// The sysop's local file view (Alt-V): the sysop types the name of any file
// at the local keyboard and the caller is shown it as a display file.
#pragma once
#include <cstddef>

#include "core/short_str.h"
#include "kit_velora/display_files.h"
#include "kit_velora/kit_state.h"
#include "kit_velora/local_screen.h"
#include "kit_velora/output.h"

namespace lx::velora {

namespace file_view {
constexpr char kPrompt[] = "@X07Enter local filename to view:";
constexpr size_t kNameLength = 255;
}  // namespace file_view

// A line typed at the local keyboard and echoed on the local screen, as the
// runtime's line input reads it: Backspace takes back a character, Enter
// ends; extended keys and other control keys are passed over.
ShortStr readLocalLine(size_t maxLength);

// Asks the sysop for a file name on the local screen only (the screen is
// put back afterwards), then shows the file to the caller, page pause on,
// and waits for a key.
void localFileView(KitState& kit, Output& output, LocalScreen& local, DisplayFiles& files);

}  // namespace lx::velora
