// The keyboard indicator lights (bits of the BIOS keyboard flag byte) and
// switching the display back on, for the incoming-call alarm.
#pragma once

namespace lx::velora {

void setCapsLight(bool on);
void setNumLight(bool on);
void setScrollLight(bool on);
// Video BIOS: enable video refresh.
void videoOn();

}  // namespace lx::velora
