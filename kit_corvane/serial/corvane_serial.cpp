/*
 * Starts the port layer first, because its stubs would otherwise overwrite the procedures the UART
 * driver puts in.
 */
#include "kit_corvane/serial/corvane_serial.h"

#include "kit_corvane/serial/port_layer.h"
#include "kit_corvane/serial/serial_state.h"
#include "kit_corvane/serial/uart_driver.h"

namespace lx::corvane {

void startCorvaneSerial() {
  SerialState& state = serialStateOf(pc::machine());
  portLayerStart(state);
  uartDriverStart(state);
}

}  // namespace lx::corvane
