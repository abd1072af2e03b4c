// A real serial device as the far side of a chip: speed and framing follow
// the UART's divisor and line control, DTR and RTS follow its modem control
// register, and CTS, DSR, DCD and RI are the device's own lines.
//
// Unlike a socket, the device stays open when the carrier drops (a modem
// hangs up and can take the next call): losing DCD only drops what was
// queued, and lowering DTR is the hang-up itself.
#pragma once
#include <memory>
#include <string>

#include "platform/link/fd_link.h"

namespace lx::pc {

class TtyLink final : public FdLink {
 public:
  // Opens and configures the device; nullptr with a message when it fails.
  static std::unique_ptr<TtyLink> open(const std::string& device,
                                       std::unique_ptr<StreamCodec> codec, std::string& error);

  ModemLines modemLines() override;
  // The device's lines change on their own: the chip and the link look at
  // them at every service point.
  bool tellsChanges() const override { return false; }
  // The device's lines may change at any byte: a run asks for them at each.
  size_t txPutRun(const uint8_t* bytes, size_t count) override { return txPutEach(bytes, count); }
  void setModemControl(bool dtr, bool rts) override;
  void setLineSettings(const LineSettings& settings) override;
  void service() override;

 private:
  TtyLink(int fd, const std::string& device, std::unique_ptr<StreamCodec> codec);
  void setLine(int line, bool on);

  // DTR and RTS as the program last set them; the device is changed only
  // where they change, so the chip's power-on state does not hang up a
  // call the BBS left connected.
  bool dtr_ = false;
  bool rts_ = false;
  bool carrier_ = false;
};

// Speed (when known) and framing of `settings` into a terminal mode.
void applyLineSettings(termios& mode, const LineSettings& settings);

// The nearest speed the host's serial driver knows (B50 .. B115200 and
// above), as a termios speed constant; 0 for an unknown speed.
speed_t ttySpeedFor(uint32_t baud);

}  // namespace lx::pc
