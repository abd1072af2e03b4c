// The port layer: one serial line over the FOSSIL driver or the built-in
// UART driver, as the node configuration chooses. With a port speed of 0
// (no serial line) every operation does nothing and answers false or 0.
#pragma once
#include <cstdint>
#include <optional>

#include "core/short_str.h"
#include "kit_velora/serial/fossil.h"
#include "kit_velora/serial/uart_driver.h"

namespace lx::velora {

enum class PortDriver : uint8_t { None = 0, Fossil = 1, Uart = 2 };

struct PortSettings {
  uint8_t driver = 0;  // 1 FOSSIL, 2 built-in UART, anything else: none
  UartSettings line;   // port number, speed, framing and UART overrides
};

class SerialPort {
 public:
  void configure(const PortSettings& settings);
  const PortSettings& settings() const { return settings_; }
  // True when the node has a serial line at all (port speed not 0).
  bool present() const { return settings_.line.speed != 0; }

  void portInit();
  void portOpen();
  bool portCharReady();
  uint8_t portReadChar();
  void portSend(const ShortStr& text);
  // The text and the driver's line end: CR LF over FOSSIL, LF CR over the UART.
  void portSendLine(const ShortStr& text);
  bool portCarrier();
  bool portRingDetected();
  void portFlush();
  bool portHangUp();
  void portClose();

 private:
  PortDriver driver() const;

  PortSettings settings_;
  std::optional<Fossil> fossil_;
};

}  // namespace lx::velora
