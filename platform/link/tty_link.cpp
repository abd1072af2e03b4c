/*
 * Runs a serial device as a link: opening it sets raw mode and hands the descriptor to FdLink as
 * owned. Later calls work on that same descriptor to read the modem lines, switch DTR and RTS, and
 * rewrite speed and framing. Each service pass compares carrier with the previous pass, so a loss
 * is acted on once.
 */
#include "platform/link/tty_link.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lx::pc {

namespace {

struct SpeedEntry {
  uint32_t baud;
  speed_t code;
};
constexpr SpeedEntry kSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800},
};

tcflag_t sizeFlag(uint8_t dataBits) {
  switch (dataBits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

tcflag_t parityFlags(char parity) {
  switch (parity) {
    case 'O':
      return PARENB | PARODD;
    case 'E':
      return PARENB;
    // CMSPAR makes the parity bit constant: with PARODD it is always 1 (mark), without it always 0
    // (space).
    case 'M':
      return PARENB | CMSPAR | PARODD;
    case 'S':
      return PARENB | CMSPAR;
    default:
      return 0;
  }
}

}  // namespace

// The strict comparison keeps the earlier, slower entry on a tie: 14400 is 4800 away from both
// 9600 and 19200, and gives B9600.
speed_t ttySpeedFor(uint32_t baud) {
  if (baud == 0) return 0;
  const SpeedEntry* best = &kSpeeds[0];
  for (const SpeedEntry& e : kSpeeds) {
    auto distance = [baud](uint32_t b) { return b > baud ? b - baud : baud - b; };
    if (distance(e.baud) < distance(best->baud)) best = &e;
  }
  return best->code;
}

std::unique_ptr<TtyLink> TtyLink::open(const std::string& device,
                                       std::unique_ptr<StreamCodec> codec, std::string& error) {
  // O_NONBLOCK keeps the open from waiting for carrier; O_NOCTTY keeps the device from becoming
  // the controlling terminal.
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = "cannot open " + device + ": " + std::strerror(errno);
    return nullptr;
  }
  termios mode{};
  if (::tcgetattr(fd, &mode) != 0) {
    error = device + " is not a serial device";
    ::close(fd);
    return nullptr;
  }
  ::cfmakeraw(&mode);
  // The device is read whatever its carrier; the modem lines are read and
  // driven by hand. The call must survive this program's end (a FOSSIL
  // door leaves DTR up), so closing does not lower DTR.
  mode.c_cflag |= CLOCAL | CREAD;
  mode.c_cflag &= ~(HUPCL | CRTSCTS);
  ::tcsetattr(fd, TCSANOW, &mode);
  return std::unique_ptr<TtyLink>(new TtyLink(fd, device, std::move(codec)));
}

TtyLink::TtyLink(int fd, const std::string& device, std::unique_ptr<StreamCodec> codec)
    : FdLink(fd, fd, FdOwnership::Owned, std::move(codec), "tty " + device) {
  // Starts from the real line state, so a call already connected is not missed when it later
  // drops.
  carrier_ = modemLines().dcd;
}

ModemLines TtyLink::modemLines() {
  int status = 0;
  if (!isOpen() || ::ioctl(rxFd(), TIOCMGET, &status) != 0) return {};
  return {(status & TIOCM_CAR) != 0, (status & TIOCM_DSR) != 0, (status & TIOCM_CTS) != 0,
          (status & TIOCM_RNG) != 0};
}

void TtyLink::service() {
  FdLink::service();
  bool carrier = modemLines().dcd;
  // Only a fall from present to absent drops output; a device that never shows carrier keeps its
  // queue.
  if (carrier_ && !carrier) dropOutput();
  carrier_ = carrier;
}

void TtyLink::setLine(int line, bool on) {
  if (isOpen()) ::ioctl(rxFd(), on ? TIOCMBIS : TIOCMBIC, &line);
}

void TtyLink::setModemControl(bool dtr, bool rts) {
  // Hanging up: what the program sent before goes out first, as it would
  // have left a real UART before the program reached DTR.
  if (dtr_ && !dtr) drain(kHangUpDrainMs);
  if (dtr != dtr_) setLine(TIOCM_DTR, dtr);
  if (rts != rts_) setLine(TIOCM_RTS, rts);
  dtr_ = dtr;
  rts_ = rts;
}

void applyLineSettings(termios& mode, const LineSettings& settings) {
  // A baud of 0 yields speed 0, which leaves the mode's present speed alone.
  if (speed_t speed = ttySpeedFor(settings.baud)) ::cfsetspeed(&mode, speed);
  // The old framing must be cleared first, since size codes share bits: CS6 left under CS7 would
  // read as CS8.
  mode.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  mode.c_cflag |= sizeFlag(settings.dataBits) | parityFlags(settings.parity);
  if (settings.stopBits == 2) mode.c_cflag |= CSTOPB;
}

void TtyLink::setLineSettings(const LineSettings& settings) {
  termios mode{};
  // Starting from the current mode keeps the raw and CLOCAL settings made at opening.
  if (!isOpen() || ::tcgetattr(rxFd(), &mode) != 0) return;
  applyLineSettings(mode, settings);
  ::tcsetattr(rxFd(), TCSANOW, &mode);
}

}  // namespace lx::pc
