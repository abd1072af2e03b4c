// The combined port operations the kit uses on top of the ComDriver table,
// and the exit procedure that closes every port still open at program end
// so that no interrupt vector is left pointing into a program that is gone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kit_corvane/serial/com_port.h"
#include "kit_corvane/serial/serial_state.h"

namespace lx::corvane {

// Fills the ComDriver table with stubs, clears portTable and chains the
// exit procedure in front of the program's exit chain.
void portLayerStart(SerialState& state);

uint16_t comTxFree(ComPort* port);
// Sends from the start of bytes what the UART driver can send in one step
// in place of comTxFree and comWrite byte by byte (none when the table holds
// other procedures); returns how many. The rest is for comWrite.
size_t comWriteRun(ComPort* port, std::string_view bytes);
// Waits until everything queued is sent, at most `ticks` BIOS ticks;
// 12923 when the time ran out, 12926 when the port's abort function said so.
void comWaitDrained(ComPort* port, int32_t ticks);
void comSetDtr(ComPort* port, bool on);
void comSetRts(ComPort* port, bool on);
// Modem status as the driver last saw it; then clears the bits outside keepMask.
uint8_t comModemBits(ComPort* port, uint8_t keepMask);
bool comCarrier(ComPort* port);
// Clears option bits; the controller bit 1000h is the driver's and stays.
void comClearOptions(ComPort* port, uint16_t mask);

// Closes every port in portTable, slot by slot (what the exit procedure does).
void closeOpenPorts();

}  // namespace lx::corvane
