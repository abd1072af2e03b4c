// Registers of the 8250 family of UARTs (8250B, 16450, 16550, 16550A):
// offsets from the port's base address and their bits. Shared by the chip
// models, the serial drivers and the tests.
#pragma once
#include <cstdint>

namespace lx::pc::uart {

// Register offsets.
constexpr uint16_t kRbr = 0;  // receive buffer (read, DLAB 0)
constexpr uint16_t kThr = 0;  // transmit holding (write, DLAB 0)
constexpr uint16_t kDll = 0;  // divisor latch low (DLAB 1)
constexpr uint16_t kIer = 1;  // interrupt enable (DLAB 0)
constexpr uint16_t kDlm = 1;  // divisor latch high (DLAB 1)
constexpr uint16_t kIir = 2;  // interrupt identification (read)
constexpr uint16_t kFcr = 2;  // FIFO control (write)
constexpr uint16_t kLcr = 3;  // line control
constexpr uint16_t kMcr = 4;  // modem control
constexpr uint16_t kLsr = 5;  // line status
constexpr uint16_t kMsr = 6;  // modem status
constexpr uint16_t kScr = 7;  // scratch
constexpr uint16_t kRegisterCount = 8;

// IER bits.
constexpr uint8_t kIerRxData = 0x01;
constexpr uint8_t kIerThre = 0x02;
constexpr uint8_t kIerLineStatus = 0x04;
constexpr uint8_t kIerModemStatus = 0x08;
constexpr uint8_t kIerMask = 0x0F;  // the upper four bits read 0

// IIR values and bits.
constexpr uint8_t kIirNoInterrupt = 0x01;
constexpr uint8_t kIirIdMask = 0x0E;
constexpr uint8_t kIirModemStatus = 0x00;
constexpr uint8_t kIirThre = 0x02;
constexpr uint8_t kIirRxData = 0x04;
constexpr uint8_t kIirLineStatus = 0x06;
constexpr uint8_t kIirRxTimeout = 0x0C;  // 16550A: data waiting below the trigger level
constexpr uint8_t kIirFifoMask = 0xC0;
constexpr uint8_t kIirFifoBroken = 0x80;   // 16550: FIFO reported, not working
constexpr uint8_t kIirFifoEnabled = 0xC0;  // 16550A

// FCR bits.
constexpr uint8_t kFcrEnable = 0x01;
constexpr uint8_t kFcrClearRx = 0x02;
constexpr uint8_t kFcrClearTx = 0x04;
constexpr uint8_t kFcrDmaMode = 0x08;
constexpr uint8_t kFcrTriggerMask = 0xC0;
constexpr uint8_t kFcrTrigger1 = 0x00;
constexpr uint8_t kFcrTrigger4 = 0x40;
constexpr uint8_t kFcrTrigger8 = 0x80;
constexpr uint8_t kFcrTrigger14 = 0xC0;
constexpr int kFifoSize = 16;
// Receive trigger levels in bytes, indexed by FCR bits 7..6.
constexpr int kFcrTriggerShift = 6;
constexpr int kFifoTriggerLevels[4] = {1, 4, 8, 14};

// LCR bits.
constexpr uint8_t kLcrWordLengthMask = 0x03;  // 00 5 bits .. 11 8 bits
constexpr uint8_t kLcrWord5 = 0x00;
constexpr uint8_t kLcrWord6 = 0x01;
constexpr uint8_t kLcrWord7 = 0x02;
constexpr uint8_t kLcrWord8 = 0x03;
constexpr uint8_t kLcrTwoStopBits = 0x04;
constexpr uint8_t kLcrParityEnable = 0x08;
constexpr uint8_t kLcrEvenParity = 0x10;
constexpr uint8_t kLcrStickParity = 0x20;
constexpr uint8_t kLcrParityMask = 0x38;
constexpr uint8_t kLcrBreak = 0x40;
constexpr uint8_t kLcrDlab = 0x80;

// MCR bits.
constexpr uint8_t kMcrDtr = 0x01;
constexpr uint8_t kMcrRts = 0x02;
constexpr uint8_t kMcrOut1 = 0x04;
constexpr uint8_t kMcrOut2 = 0x08;  // gates the IRQ line on a PC
constexpr uint8_t kMcrLoopback = 0x10;
constexpr uint8_t kMcrMask = 0x1F;

// LSR bits.
constexpr uint8_t kLsrDataReady = 0x01;
constexpr uint8_t kLsrOverrun = 0x02;
constexpr uint8_t kLsrParityError = 0x04;
constexpr uint8_t kLsrFramingError = 0x08;
constexpr uint8_t kLsrBreak = 0x10;
constexpr uint8_t kLsrThre = 0x20;
constexpr uint8_t kLsrTemt = 0x40;
constexpr uint8_t kLsrFifoError = 0x80;
constexpr uint8_t kLsrErrorMask = kLsrOverrun | kLsrParityError | kLsrFramingError | kLsrBreak;

// MSR bits.
constexpr uint8_t kMsrDeltaCts = 0x01;
constexpr uint8_t kMsrDeltaDsr = 0x02;
constexpr uint8_t kMsrTrailingRi = 0x04;
constexpr uint8_t kMsrDeltaDcd = 0x08;
constexpr uint8_t kMsrCts = 0x10;
constexpr uint8_t kMsrDsr = 0x20;
constexpr uint8_t kMsrRi = 0x40;
constexpr uint8_t kMsrDcd = 0x80;
constexpr uint8_t kMsrDeltaMask = 0x0F;
constexpr uint8_t kMsrLineMask = 0xF0;

// What a read of a register the chip does not have returns (8250B scratch).
constexpr uint8_t kAbsentRegister = 0xFF;

// The divisor for a speed: the chip's clock is 1.8432 MHz / 16.
constexpr uint32_t kBaudClock = 115200;

// Standard COM port addresses and IRQs (COM1..COM8).
struct ComPortAddress {
  uint16_t base;
  int irq;
};
constexpr ComPortAddress kStandardComPorts[8] = {
    {0x3F8, 4},  {0x2F8, 3},  {0x3E8, 4},  {0x2E8, 3},
    {0x4220, 3}, {0x4228, 3}, {0x5220, 3}, {0x5228, 3},
};

}  // namespace lx::pc::uart
