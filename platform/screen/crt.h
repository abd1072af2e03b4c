// The language runtime's console on the local screen: a text window with
// its cursor, attribute and line-feed scrolling, clear screen and clear to
// end of line, sound, millisecond delay, and the local keyboard.
// Coordinates are 1-based and relative to the window, as the runtime's are.
#pragma once
#include <cstdint>
#include <string_view>

namespace lx::pc::crt {

bool keyPressed();
// A key's character; for an extended key 0 first and its scan code on the
// next call.
uint8_t readKey();

void window(int x1, int y1, int x2, int y2);
void gotoXY(int x, int y);
int whereX();
int whereY();
// Window bounds in screen coordinates (1-based).
int windowTop();
int windowBottom();
int windowLeft();
int windowRight();
int screenRows();

void clrScr();
void clrEol();
void setTextAttr(uint8_t attribute);
uint8_t textAttr();
// Writes through the window: CR, LF, BS and BEL act; other bytes are drawn.
void write(std::string_view text);
void writeLn(std::string_view text);

void sound(unsigned hz);
void noSound();
void delay(uint32_t delayMs);

}  // namespace lx::pc::crt
