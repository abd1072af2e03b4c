// The interrupt-driven driver for the 8250 family of UARTs on the COM
// ports: receive and transmit rings per port, XON/XOFF and hardware flow
// control, modem status, and the hooking of the port's hardware interrupt.
//
// Every procedure sets comStatus to 0 first (comReportError excepted) and
// leaves an error code there when it fails. A nil port is refused with
// "bad argument" rather than followed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kit_corvane/serial/com_port.h"
#include "kit_corvane/serial/serial_state.h"

namespace lx::corvane {

constexpr uint16_t kMinBufferSize = 10;
constexpr uint16_t kMaxBufferSize = 65521;
constexpr uint32_t kMinSpeed = 110;
constexpr uint32_t kMaxSpeed = 115200;

// Parity values 0..4.
constexpr uint8_t kParityNone = 0;
constexpr uint8_t kParityOdd = 1;
constexpr uint8_t kParityEven = 2;
constexpr uint8_t kParityMark = 3;
constexpr uint8_t kParitySpace = 4;
const char* parityName(uint8_t parity);

// comSetHwFlow options: which lines receive flow control toggles and at
// what level it leaves them, and which modem inputs gate sending.
constexpr uint8_t kHwFlowDtr = 0x01;
constexpr uint8_t kHwFlowRts = 0x02;
constexpr uint8_t kHwFlowDsr = 0x04;     // send only while DSR is high
constexpr uint8_t kHwFlowCts = 0x08;     // send only while CTS is high
constexpr uint8_t kHwFlowDtrLow = 0x10;  // DTR's resting level is low
constexpr uint8_t kHwFlowRtsLow = 0x20;  // RTS's resting level is low
constexpr uint8_t kHwFlowDsrLow = 0x40;  // send while DSR is low instead
constexpr uint8_t kHwFlowCtsLow = 0x80;  // send while CTS is low instead

// Puts the driver's procedures into the ComDriver table, sets up the four
// interrupt entries and marks the interrupt slots free.
void uartDriverStart(SerialState& state);

void comOpen(ComPort*& port, uint8_t comIndex, uint16_t rxSize, uint16_t txSize);
void comOpenSet(ComPort*& port, uint8_t comIndex, uint32_t speed, uint8_t parity, uint8_t dataBits,
                uint8_t stopBits, uint16_t rxSize, uint16_t txSize, uint16_t options);
void comClose(ComPort*& port);
void comSetLine(ComPort* port, uint32_t speed, uint8_t parity, uint8_t dataBits, uint8_t stopBits);
void comGetLine(ComPort* port, uint32_t& speed, uint8_t& parity, uint8_t& dataBits,
                uint8_t& stopBits, bool fromChip);
void comSetModem(ComPort* port, bool dtr, bool rts);
void comGetModem(ComPort* port, bool& dtr, bool& rts);
void comRead(ComPort* port, uint8_t& c);
void comPeek(ComPort* port, uint8_t& c, uint16_t n);
void comWrite(ComPort* port, uint8_t c);
void comTxKick(ComPort* port);
bool comRxReady(ComPort* port);
bool comTxReady(ComPort* port);
void comBreak(ComPort* port);
void comHook(ComPort* port, bool setVector);
void comUnhook(ComPort* port, bool restoreVector);
void comSaveUart(ComPort* port, UartState& state);
void comRestoreUart(ComPort* port, const UartState& state);
void comReportError(ComPort* port, uint16_t code);
uint8_t comReadLsr(ComPort* port);
uint8_t comReadMsr(ComPort* port);
void comSetHwFlow(ComPort* port, bool enable, uint16_t stopAt, uint16_t resumeAt, uint8_t options);
uint8_t comHwFlowState(ComPort* port);
void comSetSwFlow(ComPort* port, bool enable, uint16_t stopAt, uint16_t resumeAt, uint8_t options);
uint8_t comSwFlowState(ComPort* port);
void comSetFlowChars(ComPort* port, uint8_t xon, uint8_t xoff, bool resume);
void comCounts(ComPort* port, uint16_t& rxFree, uint16_t& txFree, uint16_t& rxUsed,
               uint16_t& txUsed);
void comPurge(ComPort* port, bool rx, bool tx);
void comSetPortTable(uint8_t comIndex, uint16_t base, uint8_t irq, uint8_t vector);

// The defaults a port opens with: no error procedure, no abort.
void comDefaultErrorProc(void* data, uint16_t& code);
bool comDefaultAbort();

// The interrupt side (the handler body and the transmitter steps it shares
// with the main line).
void comIsr(ComPort& port);
void comTxNext(ComPort& port);
void comTxByte(ComPort& port, uint8_t c);

// Sends from the start of bytes as many as comWrite would pass straight
// through an empty ring, each raising and answering its own THRE interrupt,
// when each such pass would leave the driver, chip and PIC as it found them
// but for the ring's positions and the byte on the line; returns how many.
// The first byte not sent is for comWrite.
size_t comWriteRun(ComPort& port, const uint8_t* bytes, size_t count);

}  // namespace lx::corvane
