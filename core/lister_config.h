// The door's own configuration: its configuration file (banner text and
// fourteen colour strings) and its command-line switches.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/colours.h"
#include "core/listing_state.h"
#include "core/short_str.h"

namespace lx {

struct ListerConfig {
  ShortStr bannerText;
  Colours colours;
};

// Reads the configuration file: the banner text, then the colour strings
// (first four characters of their lines), comment lines skipped, missing
// values empty. Nothing when the file is not there.
std::optional<ListerConfig> readListerConfig(const std::string& path);

// The scan mode the "-SC", "-ID" and "-LN" words ask for (any letter case,
// the last one winning), or the given mode when none does.
ScanMode scanModeFromSwitches(const std::vector<std::string>& words, ScanMode mode);

// The lowest security level that may open the private list, from the
// second command-line word; nothing (closed to every caller) when the word
// is missing or not a decimal number from 0 to 255.
std::optional<uint8_t> privateMinLevel(const std::string& word);

// The program's command-line words, the first included.
std::vector<std::string> commandLineWords();

}  // namespace lx
