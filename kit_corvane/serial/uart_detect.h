// Finding out whether a UART answers at an address and which kind it is,
// and switching its FIFO.
#pragma once
#include <cstdint>
#include <string_view>

namespace lx::corvane {

// Types returned by uartDetect.
constexpr uint8_t kUartNone = 0;
constexpr uint8_t kUart8250B = 1;   // no scratch register
constexpr uint8_t kUart16450 = 2;   // no FIFO
constexpr uint8_t kUart16550 = 3;   // FIFO that does not work
constexpr uint8_t kUart16550A = 4;  // working FIFO

std::string_view uartTypeName(uint8_t type);

enum class PresenceTest : uint8_t { Skip, Run };

// Both presence tests: reserved bits of IER, IIR and MCR read 0, and IER
// reads back 0 after 0 is written to it (its old value is put back).
bool uartAnswers(uint16_t base);

uint8_t uartDetect(uint16_t base, PresenceTest presenceTest);

// Trigger levels (bytes) for uartSetFifo.
constexpr uint8_t kFifoTrigger1 = 1;
constexpr uint8_t kFifoTrigger4 = 4;
constexpr uint8_t kFifoTrigger8 = 8;
constexpr uint8_t kFifoTrigger14 = 14;

enum class Fifo : uint8_t { Off, On };
void uartSetFifo(uint16_t base, Fifo fifo, uint8_t trigger);

}  // namespace lx::corvane
