/*
 * Gives the kit one serial port whichever driver serves it: each operation asks driver() and
 * passes the work to the FOSSIL object or the UART functions. With no usable driver, sends do
 * nothing and queries answer false or 0. The order is configure, portInit, portOpen, then traffic.
 */
#include "kit_velora/serial/serial_port.h"

#include <array>
#include <cstring>

namespace lx::velora {

namespace {
constexpr char kCr = '\r';
constexpr char kLf = '\n';
}  // namespace

void SerialPort::configure(const PortSettings& settings) {
  settings_ = settings;
  // Built whichever driver is chosen, so the FOSSIL branches can use it without a test once
  // configure has run.
  fossil_.emplace(settings.line.portNumber);
}

// A driver number that matches neither known value counts as no port at all.
PortDriver SerialPort::driver() const {
  if (!present()) return PortDriver::None;
  switch (settings_.driver) {
    case static_cast<uint8_t>(PortDriver::Fossil):
      return PortDriver::Fossil;
    case static_cast<uint8_t>(PortDriver::Uart):
      return PortDriver::Uart;
    default:
      return PortDriver::None;
  }
}

void SerialPort::portInit() {
  // A missing FOSSIL driver ends the program inside this call.
  if (driver() == PortDriver::Fossil) fossil_->fossilCheck();
}

void SerialPort::portOpen() {
  const UartSettings& line = settings_.line;
  switch (driver()) {
    case PortDriver::Fossil:
      fossil_->fossilSetLine(line.speed, line.dataBits, line.parity, line.stopBits);
      break;
    case PortDriver::Uart:
      uartOpen(line);
      break;
    case PortDriver::None:
      break;
  }
}

bool SerialPort::portCharReady() {
  switch (driver()) {
    case PortDriver::Fossil:
      // Peeking leaves the byte in place for portReadChar.
      return fossil_->peek() != fossil::kNothingWaiting;
    case PortDriver::Uart:
      return uartCharReady();
    case PortDriver::None:
      break;
  }
  return false;
}

uint8_t SerialPort::portReadChar() {
  switch (driver()) {
    case PortDriver::Fossil:
      return fossil_->receiveChar();
    case PortDriver::Uart:
      return uartReadChar();
    case PortDriver::None:
      break;
  }
  // This 0 looks the same as a received zero byte, so ask portCharReady first.
  return 0;
}

void SerialPort::portSend(const ShortStr& text) {
  switch (driver()) {
    case PortDriver::Fossil:
      fossil_->send(text);
      break;
    case PortDriver::Uart:
      uartSendChars(reinterpret_cast<const uint8_t*>(text.data()), text.length());
      break;
    case PortDriver::None:
      break;
  }
}

void SerialPort::portSendLine(const ShortStr& text) {
  switch (driver()) {
    case PortDriver::Fossil:
      fossil_->send(text);
      fossil_->sendChar(kCr);
      fossil_->sendChar(kLf);
      break;
    case PortDriver::Uart: {
      // The line end goes with the text, so the whole line can be one run.
      // Only the bytes written are sent, so none is filled first.
      std::array<uint8_t, ShortStr::kMaxLength + 2> line;
      // The buffer has room for the longest ShortStr and the two bytes of the line end.
      const size_t length = text.length();
      std::memcpy(line.data(), text.data(), length);
      line[length] = kLf;
      line[length + 1] = kCr;
      uartSendChars(line.data(), length + 2);
      break;
    }
    case PortDriver::None:
      break;
  }
}

bool SerialPort::portCarrier() {
  switch (driver()) {
    case PortDriver::Fossil:
      return fossil_->carrier();
    case PortDriver::Uart:
      return uartCarrier();
    case PortDriver::None:
      break;
  }
  return false;
}

bool SerialPort::portRingDetected() {
  switch (driver()) {
    case PortDriver::Fossil:
      // Through a FOSSIL a carriage return at the head of the input stands for the ring. It is not
      // taken out, so the answer stays true until something reads it.
      return fossil_->peek() == kCr;
    case PortDriver::Uart:
      return uartRingIndicator();
    case PortDriver::None:
      break;
  }
  return false;
}

void SerialPort::portFlush() {
  switch (driver()) {
    case PortDriver::Fossil:
      fossil_->flushOutput();
      break;
    case PortDriver::Uart:
      uartFlushInput();
      break;
    case PortDriver::None:
      break;
  }
}

bool SerialPort::portHangUp() {
  switch (driver()) {
    case PortDriver::Fossil:
      return fossil_->fossilHangUp();
    case PortDriver::Uart:
      return uartHangUp();
    case PortDriver::None:
      break;
  }
  // False covers both a missing port and a carrier that stayed up.
  return false;
}

void SerialPort::portClose() {
  // Only the UART is closed; a FOSSIL driver gets no call here.
  if (driver() == PortDriver::Uart) uartClose();
}

}  // namespace lx::velora
