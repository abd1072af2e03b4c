// The serial driver's state for one machine: the driver table, comStatus,
// the port tables, portTable and the interrupt slots. It is a component of
// the machine, so the interrupt entries (plain functions, as vectors are)
// reach it through the current machine.
#pragma once
#include <array>
#include <cstdint>

#include "kit_corvane/serial/com_driver.h"
#include "kit_corvane/serial/com_port.h"
#include "kit_corvane/serial/port_tables.h"
#include "platform/machine.h"

namespace lx::corvane {

constexpr uint8_t kPortTableSlots = 36;
constexpr uint8_t kIsrSlots = 4;

struct SerialState {
  uint16_t comStatus = 0;
  ComDriver driver;
  PortTables tables;
  // Slots are numbered from 1; index 0 is never used.
  std::array<ComPort*, kPortTableSlots + 1> portTable{};
  std::array<bool, kIsrSlots + 1> isrBusy{};
  std::array<pc::IsrHandler, kIsrSlots + 1> isrEntry{};
};

// The state of the current machine, made on first use by the port layer's
// start; reaching it before that start is a programming error.
SerialState& serialState();
SerialState& serialStateOf(pc::Machine& machine);
SerialState* findSerialState();

// The driver table and the result of the last driver call.
ComDriver& comDriver();
uint16_t comStatus();
void setComStatus(uint16_t code);

}  // namespace lx::corvane
