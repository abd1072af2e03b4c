/*
 * Opens and closes the caller's port through the driver table, keeping the modem line up across
 * each close. Start-up stores the configured overrides, opens the port once as a check, then
 * openPort closes it and opens it again with the run's buffers and speed. Both opens are followed
 * by keepLineUp, since a new port record starts with default options. The state shared by these
 * steps is kit.port, which is null whenever no port is open.
 */
#include "kit_corvane/serial_line.h"

#include "core/str_util.h"
#include "kit_corvane/kit_fail.h"
#include "kit_corvane/serial/com_status.h"
#include "kit_corvane/serial/port_layer.h"
#include "kit_corvane/serial/serial_state.h"
#include "kit_corvane/serial/uart_driver.h"

namespace lx::corvane {

namespace {

constexpr uint8_t kEightDataBits = 8;
constexpr uint8_t kOneStopBit = 1;
constexpr uint16_t kHighestBase = 0xFFFF;
constexpr uint16_t kHighestVector = 0xFF;
// Close neither restores the chip's old registers nor drops the modem
// lines: the BBS keeps the caller.
constexpr uint16_t kKeepLineOnClose = kOptRestoreUart | kOptDropModemLines;

// A configured port number of 0 wraps to 255, which comOpen refuses as a bad argument.
uint8_t driverIndex(const KitState& kit) {
  // COM1 is 1 in the node configuration and 0 for the driver.
  return static_cast<uint8_t>(kit.nodeConfig.portNumber() - 1);
}

void closeIfOpen(KitState& kit) {
  if (kit.port) comDriver().comClose(kit.port);
}

void openChecked(KitState& kit, uint16_t rxSize, uint16_t txSize) {
  comDriver().comOpen(kit.port, driverIndex(kit), rxSize, txSize);
  const uint16_t status = comStatus();
  if (status != kComOk) portFail(status);
}

void keepLineUp(KitState& kit) {
  comClearOptions(kit.port, kKeepLineOnClose);
  comSetDtr(kit.port, true);
  comSetRts(kit.port, true);
}

}  // namespace

// With a highest value of 0xFF, "$F0" gives 240, while "$100" is 256 and gives 0. Negative numbers
// give 0 too.
uint16_t overrideValue(const ShortStr& text, uint16_t highest) {
  const int32_t value = toLong(text);
  return value > 0 && value <= highest ? static_cast<uint16_t>(value) : 0;
}

void openSerialLine(KitState& kit) {
  closeIfOpen(kit);
  const records::NodeConfig& config = kit.nodeConfig;
  comDriver().comSetPortTable(
      driverIndex(kit), overrideValue(config.portBaseOverride(), kHighestBase),
      config.irqOverride(),
      static_cast<uint8_t>(overrideValue(config.interruptVectorOverride(), kHighestVector)));
  openChecked(kit, kCheckRxBuffer, kCheckTxBuffer);
  keepLineUp(kit);
  openPort(kit);
}

void openPort(KitState& kit) {
  if (kit.localMode()) return;
  closeIfOpen(kit);
  openChecked(kit, kRunRxBuffer, kRunTxBuffer);
  // A speed the driver refuses leaves the line as the BBS set it.
  comDriver().comSetLine(kit.port, static_cast<uint32_t>(kit.drop.connectSpeed()), kParityNone,
                         kEightDataBits, kOneStopBit);
  keepLineUp(kit);
}

void closeSerialLine(KitState& kit) {
  if (kit.localMode() || !kit.port) return;
  // Closing frees the transmit ring along with any bytes still in it, so they get a limited time
  // to go out first.
  comWaitDrained(kit.port, kCloseDrainTicks);
  comDriver().comClose(kit.port);
}

}  // namespace lx::corvane
