// The language runtime's console on the local screen: a text window with
// its cursor, attribute and line-feed scrolling, clear screen and clear to
// end of line, sound, millisecond delay, and the local keyboard.
// Coordinates are 1-based and relative to the window, as the runtime's are.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/screen/scan_codes.h"

namespace lx::pc {
class Machine;
}

namespace lx::pc::crt {

// Gives the machine its console state (full-screen window, attribute 07h);
// the machine's Video and Keyboard must be there already.
void installCrt(Machine& m);

// A key is waiting. A program that keeps polling with nothing happening
// (no key, no output on the local screen) lets the machine idle from the
// third empty poll on, so the wait costs no CPU.
bool keyPressed();
// What readKey gives first for an extended key: its character byte.
constexpr uint8_t kExtendedKeyLead = keys::kExtendedChar;
// A key's character; for an extended key kExtendedKeyLead first and its
// scan code on the next call.
uint8_t readKey();

// Screen coordinates; a window off the screen or upside down is ignored, as
// the runtime does. The cursor goes to the window's top left.
void window(int x1, int y1, int x2, int y2);
// Window coordinates; a position outside the window is ignored.
void gotoXY(int x, int y);
int whereX();
int whereY();
// Window bounds in screen coordinates (1-based).
int windowTop();
int windowBottom();
int windowLeft();
int windowRight();
int screenRows();

// Text modes for textMode(); the window becomes the whole screen.
constexpr uint8_t kCo80 = 0x03;
constexpr uint8_t kMono = 0x07;
void textMode(uint8_t mode);

void clrScr();
void clrEol();
void setTextAttr(uint8_t attribute);
uint8_t textAttr();
// Foreground 0..15 (plus 128 for blink) and background 0..7 into the
// attribute, as the runtime's colour routines do.
void textColor(uint8_t colour);
void textBackground(uint8_t colour);
// Writes through the window: CR, LF, BS and BEL act; other bytes are drawn.
void write(std::string_view text);
// setTextAttr(attribute) and then write(text), in one call.
void writeIn(uint8_t attribute, std::string_view text);
// writeIn for a text the caller has found to hold no byte at or below CR,
// so none that write acts on: the console only places the characters.
void writeDrawnIn(uint8_t attribute, std::string_view text);
void writeLn(std::string_view text);

// The speaker: a tone starting rings the terminal's bell once.
void sound(unsigned hz);
void noSound();
void delay(uint32_t delayMs);

}  // namespace lx::pc::crt
