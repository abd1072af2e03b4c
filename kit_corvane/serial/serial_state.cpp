/*
 * Reaches the current machine's serial state and offers shortcuts into it. serialStateOf is the
 * one place that creates it, so it must run for a machine before the shortcuts work.
 */
#include "kit_corvane/serial/serial_state.h"

#include <memory>
#include <stdexcept>

namespace lx::corvane {

SerialState* findSerialState() {
  if (!pc::hasMachine()) return nullptr;
  return pc::machine().findComponent<SerialState>();
}

SerialState& serialStateOf(pc::Machine& machine) {
  if (SerialState* s = machine.findComponent<SerialState>()) return *s;
  return machine.addComponent(std::make_unique<SerialState>());
}

SerialState& serialState() {
  SerialState* s = findSerialState();
  // Null covers two cases: no current machine, or no state added yet.
  if (!s) throw std::logic_error("serial driver not started");
  return *s;
}

ComDriver& comDriver() {
  return serialState().driver;
}
uint16_t comStatus() {
  return serialState().comStatus;
}
void setComStatus(uint16_t code) {
  serialState().comStatus = code;
}

}  // namespace lx::corvane
