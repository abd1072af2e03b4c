// The video BIOS on interrupt 10h as a program and the emulated adapter both
// see it: function numbers (AH), the subfunctions the door uses, the answers
// that tell the adapters apart, and the bits of a text attribute byte.
#pragma once
#include <array>
#include <cstdint>

namespace lx::pc::video {

// Functions (AH).
constexpr uint8_t kSetMode = 0x00;
constexpr uint8_t kCursorShape = 0x01;  // CH start line, CL end line
constexpr uint8_t kSetCursor = 0x02;    // BH page, DH row, DL column
constexpr uint8_t kGetCursor = 0x03;
constexpr uint8_t kSelectPage = 0x05;
constexpr uint8_t kScrollUp = 0x06;
constexpr uint8_t kScrollDown = 0x07;
constexpr uint8_t kReadCell = 0x08;
constexpr uint8_t kWriteCell = 0x09;  // character and attribute
constexpr uint8_t kWriteChar = 0x0A;
constexpr uint8_t kBorder = 0x0B;
constexpr uint8_t kTeletype = 0x0E;
constexpr uint8_t kGetMode = 0x0F;
constexpr uint8_t kAttributes = 0x10;
constexpr uint8_t kFont = 0x11;
constexpr uint8_t kAlternate = 0x12;
constexpr uint8_t kDisplayCombination = 0x1A;
constexpr uint8_t kStateBuffer = 0x1C;

// Function 10h subfunctions (AL).
constexpr uint8_t kAttrSetBorder = 0x01;  // BH the colour
constexpr uint8_t kAttrSetAll = 0x02;
constexpr uint8_t kAttrBlink = 0x03;  // BL: kBlinkOn, or kBlinkOff for bright backgrounds
constexpr uint8_t kAttrGetBorder = 0x08;
constexpr uint8_t kBlinkOff = 0;
constexpr uint8_t kBlinkOn = 1;

// Function 12h subfunctions (BL).
constexpr uint8_t kAltEgaInfo = 0x10;          // BH answers 0 colour, 1 mono
constexpr uint8_t kAltVideoAddressing = 0x32;  // AL 0 enables
constexpr uint8_t kAltRefresh = 0x36;          // AL kRefreshOn, or 1 off
constexpr uint8_t kAltSupported = 0x12;        // AL after a subfunction the adapter has
constexpr uint8_t kRefreshOn = 0;
constexpr uint8_t kEgaColour = 0;
constexpr uint8_t kEgaMono = 1;

// Function 1Ah and 1Ch: AL answers when the adapter has them (VGA class).
constexpr uint8_t kStateGetSize = 0x00;  // function 1Ch AL: buffer size in BX
constexpr uint8_t kDccSupported = 0x1A;
constexpr uint8_t kStateSupported = 0x1C;

// Text modes (function 00h AL, function 0Fh answer).
constexpr uint8_t kModeGreyText = 0x02;
constexpr uint8_t kModeColourText = 0x03;
constexpr uint8_t kModeMonoText = 0x07;

// A cursor shape start line with this bit set hides the cursor.
constexpr uint8_t kCursorHiddenBit = 0x20;

// The attribute byte of a text cell: foreground in bits 0..3 (bit 3
// bright), background in bits 4..6, and bit 7 blink or, with blinking
// off, a bright background.
constexpr uint8_t kForegroundBits = 0x0F;
constexpr uint8_t kBrightBit = 0x08;
constexpr uint8_t kColourBits = 0x07;
constexpr uint8_t kBackgroundBits = 0x70;
constexpr int kBackgroundShift = 4;
constexpr uint8_t kBlinkBit = 0x80;

// The eight colours in ANSI order (black, red, green, yellow, blue, magenta,
// cyan, white) as the attribute numbers them (black, blue, green, cyan, red,
// magenta, brown, white): what a terminal's colour sequence means here.
constexpr std::array<uint8_t, 8> kAnsiColourToPc = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace lx::pc::video
