// Result codes of the serial driver, left in comStatus by every call.
// A code of 10000 or more is the reported form of the code 10000 below it:
// it went through comReportError.
#pragma once
#include <cstdint>

namespace lx::corvane {

constexpr uint16_t kComOk = 0;
constexpr uint16_t kComNoMemory = 8;
constexpr uint16_t kComNoSlot = 2900;
constexpr uint16_t kComOverrun = 2901;
constexpr uint16_t kComParityError = 2902;
constexpr uint16_t kComFramingError = 2903;
constexpr uint16_t kComBufferFull = 2921;
constexpr uint16_t kComNothingToRead = 2922;
constexpr uint16_t kComTimeout = 2923;
constexpr uint16_t kComAborted = 2926;
constexpr uint16_t kComBadBufferSize = 8901;
constexpr uint16_t kComNotSupported = 8905;
constexpr uint16_t kComNoUart = 8906;
constexpr uint16_t kComBadThresholds = 18901;
constexpr uint16_t kComBadSpeed = 18903;
constexpr uint16_t kComBadArgument = 18904;

constexpr uint16_t kComReported = 10000;
constexpr uint16_t reported(uint16_t code) {
  return static_cast<uint16_t>(code + kComReported);
}

}  // namespace lx::corvane
