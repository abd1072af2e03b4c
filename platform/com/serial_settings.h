// The machine's serial set-up as its settings give it, read apart from any
// effect:
//   LX_COM<n>  LINK[,uart=TYPE][,base=HEX][,irq=N][,charset=cp437|utf8]   (n = 1..8)
//   LX_FOSSIL  on (the default): a FOSSIL driver is resident; off: none is
//   LX_PS2     1: the machine is PS/2-class
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/link/link_spec.h"
#include "platform/serial/uart.h"

namespace lx::pc {

constexpr int kComPortCount = 8;

struct ComSetting {
  LinkSpec link;
  UartType uart = UartType::Uart16550A;
  uint16_t base = 0;
  int irq = 0;
};

struct SerialSettings {
  std::array<std::optional<ComSetting>, kComPortCount> com;  // [0] is COM1
  bool fossil = true;
  bool ps2 = false;
};

// A setting's value by name; empty when it is not set.
using SettingLookup = std::function<std::string(const std::string& name)>;
// The process environment.
std::string environmentSetting(const std::string& name);

// One LX_COM<n> value for COM `comNumber` (1..8); false with a short message
// (without the variable's name) when malformed.
bool parseComSetting(int comNumber, std::string_view text, ComSetting& setting, std::string& error);
// All of them, a socket-activated descriptor looked up for process `pid`;
// false with a one-line message naming the variable.
bool readSerialSettings(const SettingLookup& lookup, SerialSettings& settings, std::string& error);
bool readSerialSettings(const SettingLookup& lookup, long pid, SerialSettings& settings,
                        std::string& error);

// "LX_COM1" for 1.
std::string comVariable(int comNumber);

}  // namespace lx::pc
