// The host files of start-up and close: the node number from the command
// line, the node configuration and the drop record, and the drop record's
// return to the BBS.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/short_str.h"
#include "kit_corvane/kit_state.h"

namespace lx::corvane {

constexpr uint8_t kHighestNode = 255;

// The first command-line word as a decimal node number 1..255.
std::optional<uint8_t> parseNodeNumber(const ShortStr& word);

// Reads the record's one record from the file (read-write with the sharing
// mode given); any failure ends the program with the runtime's I/O error.
void readNodeConfig(const std::string& dosPath, records::NodeConfig& config);
void readDropRecord(const std::string& dosPath, records::DropRecord& drop);

// Writes the drop record beside the drop file and then puts it in the
// drop file's place in one step, so that the BBS finds the old record or
// the new one, never a part of one.
void writeDropRecord(const KitState& kit);

}  // namespace lx::corvane
