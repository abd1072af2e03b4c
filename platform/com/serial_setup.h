// The machine's serial hardware from its settings (LX_COM1..LX_COM8,
// LX_FOSSIL, LX_PS2; see serial_settings.h): for each configured COM port a
// link and a UART at its address, the resident FOSSIL driver over the same
// links, and the system board's identity.
//
// Listening links wait here, at start-up, for their caller, with a line on
// the sysop's screen; a connect that fails fails the set-up. At program end
// (through the exit chain) what the links still hold is sent, for a short
// while at most, and descriptors handed over by the BBS get their flags and
// terminal mode back.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/com/serial_settings.h"
#include "platform/machine.h"

namespace lx::pc {

using SerialNotice = std::function<void(const std::string&)>;

// How long program end waits for the links to take what they hold.
constexpr int kExitDrainMs = 1000;

// Checks the settings without any effect; false with a one-line message
// naming the variable.
bool checkSerialSettings(std::string& error);
bool checkSerialSettings(const SettingLookup& lookup, std::string& error);

// Whether a COM port's link is the process's stdin/stdout (the sysop's
// screen must then not be drawn on the same terminal).
bool stdioLinkConfigured(const SettingLookup& lookup = environmentSetting);

// Whether LX_COM<port> gives COM port `port` (1..8) a UART and a link.
bool comPortHasLink(int port, const SettingLookup& lookup = environmentSetting);

// Builds the serial hardware into the machine. False with a one-line
// message naming the variable when a setting is malformed or its link
// cannot be had. `notice` gets the lines for the sysop (stderr when empty).
bool installSerialPorts(Machine& machine, std::string& error, SerialNotice notice = {});
bool installSerialPorts(Machine& machine, const SettingLookup& lookup, std::string& error,
                        SerialNotice notice);

// Sends what every link holds (at most kExitDrainMs) and gives handed-over
// descriptors back; the exit chain runs it.
void finishSerialLinks(Machine& machine);

// The host descriptors the links use (for the screen's choice of terminal).
std::vector<int> serialLinkDescriptors(Machine& machine);

}  // namespace lx::pc
