/*
 * Sets the starting status of a driver call and takes fresh chip status for a port.
 */
#include "kit_corvane/serial/uart_internal.h"

#include "kit_corvane/serial/com_status.h"

namespace lx::corvane::detail {

using namespace pc::uart;

bool startCall(ComPort* port) {
  SerialState& s = serialState();
  s.comStatus = port ? kComOk : kComBadArgument;
  return port != nullptr;
}

void refreshStatus(ComPort& port) {
  // Assignment drops errors gathered so far, where noteLineStatus would add to them.
  port.lineErrors = chip::readReg(port.base, kLsr);
  port.modemStatus = chip::readReg(port.base, kMsr);
  chip::readReg(port.base, kRbr);
  chip::readReg(port.base, kIir);
}

}  // namespace lx::corvane::detail
