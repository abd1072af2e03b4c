// Start of the serial modules at program start, in their order: the port
// layer (stubs, portTable, exit procedure), then the UART driver (its
// procedures, interrupt entries and slots). The tick timer needs no start:
// it reads the machine's BIOS tick counter each time.
#pragma once

namespace lx::corvane {

void startCorvaneSerial();

}  // namespace lx::corvane
