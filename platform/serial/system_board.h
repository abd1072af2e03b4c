// The system board's identity: the BIOS model byte at F000h:FFFEh and the
// INT 15h AH=C0h system configuration table, as an AT (the default) or a
// PS/2-class machine answers them.
#pragma once

#include "platform/machine.h"

namespace lx::pc {

// Byte offsets of the configuration table INT 15h AH=C0h points ES:BX at.
constexpr uint16_t kConfigLength = 0;  // word: bytes that follow
constexpr uint16_t kConfigModel = 2;
constexpr uint16_t kConfigSubmodel = 3;
constexpr uint16_t kConfigRevision = 4;
constexpr uint16_t kConfigFeature1 = 5;  // feature bytes 1..5 follow
constexpr uint16_t kConfigFeatureCount = 5;

constexpr uint8_t kFeature1SecondPic = 0x40;

// INT 15h answers.
constexpr uint8_t kSystemGetConfiguration = 0xC0;
constexpr uint8_t kSystemUnsupported = 0x86;  // AH with carry set

// Writes the model byte and the table into the BIOS area and serves INT 15h.
void installSystemBoard(Machine& machine, bool ps2);

}  // namespace lx::pc
