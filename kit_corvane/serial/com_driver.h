// The ComDriver table: the port procedures the kit reaches its serial
// driver through, in slot order. The port layer fills it with stubs at
// program start; the UART driver then puts its own procedures in.
#pragma once
#include <cstdint>

#include "kit_corvane/serial/com_port.h"

namespace lx::corvane {

struct ComDriver {
  void (*comOpenSet)(ComPort*& port, uint8_t comIndex, uint32_t speed, uint8_t parity,
                     uint8_t dataBits, uint8_t stopBits, uint16_t rxSize, uint16_t txSize,
                     uint16_t options) = nullptr;
  void (*comOpen)(ComPort*& port, uint8_t comIndex, uint16_t rxSize, uint16_t txSize) = nullptr;
  void (*comClose)(ComPort*& port) = nullptr;
  void (*comSetLine)(ComPort* port, uint32_t speed, uint8_t parity, uint8_t dataBits,
                     uint8_t stopBits) = nullptr;
  void (*comGetLine)(ComPort* port, uint32_t& speed, uint8_t& parity, uint8_t& dataBits,
                     uint8_t& stopBits, bool fromChip) = nullptr;
  void (*comSetModem)(ComPort* port, bool dtr, bool rts) = nullptr;
  void (*comGetModem)(ComPort* port, bool& dtr, bool& rts) = nullptr;
  void (*comRead)(ComPort* port, uint8_t& c) = nullptr;
  void (*comPeek)(ComPort* port, uint8_t& c, uint16_t n) = nullptr;
  void (*comWrite)(ComPort* port, uint8_t c) = nullptr;
  void (*comTxKick)(ComPort* port) = nullptr;
  bool (*comRxReady)(ComPort* port) = nullptr;
  bool (*comTxReady)(ComPort* port) = nullptr;
  void (*comBreak)(ComPort* port) = nullptr;
  void (*comHook)(ComPort* port, bool setVector) = nullptr;
  void (*comUnhook)(ComPort* port, bool restoreVector) = nullptr;
  void (*comSaveUart)(ComPort* port, UartState& state) = nullptr;
  void (*comRestoreUart)(ComPort* port, const UartState& state) = nullptr;
  void (*comReportError)(ComPort* port, uint16_t code) = nullptr;
  uint8_t (*comReadLsr)(ComPort* port) = nullptr;
  uint8_t (*comReadMsr)(ComPort* port) = nullptr;
  void (*comSetHwFlow)(ComPort* port, bool enable, uint16_t stopAt, uint16_t resumeAt,
                       uint8_t options) = nullptr;
  uint8_t (*comHwFlowState)(ComPort* port) = nullptr;
  void (*comSetSwFlow)(ComPort* port, bool enable, uint16_t stopAt, uint16_t resumeAt,
                       uint8_t options) = nullptr;
  uint8_t (*comSwFlowState)(ComPort* port) = nullptr;
  void (*comSetFlowChars)(ComPort* port, uint8_t xon, uint8_t xoff, bool resume) = nullptr;
  void (*comCounts)(ComPort* port, uint16_t& rxFree, uint16_t& txFree, uint16_t& rxUsed,
                    uint16_t& txUsed) = nullptr;
  void (*comPurge)(ComPort* port, bool rx, bool tx) = nullptr;
  void (*comSetPortTable)(uint8_t comIndex, uint16_t base, uint8_t irq, uint8_t vector) = nullptr;
};

// Every slot but comReportError gets a stub that only sets comStatus to
// 8905 (function not supported); function slots also return 0 or false.
void fillComDriverStubs(ComDriver& table);

}  // namespace lx::corvane
