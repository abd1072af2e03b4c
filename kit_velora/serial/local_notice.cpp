/*
 * Writes straight to the local screen through the CRT routines, bypassing the output pipeline, so
 * notices reach neither the caller nor the capture file.
 */
#include "kit_velora/serial/local_notice.h"

#include "platform/screen/crt.h"

namespace lx::velora {

void setColourTextMode() {
  pc::crt::textMode(pc::crt::kCo80);
}

void writeNoticeHeader(const ShortStr& banner) {
  pc::crt::writeLn(banner.view());
  pc::crt::writeLn(ShortStr::repeated(kNoticeRuleChar, kNoticeRuleWidth).view());
}

void writeNoticeLine(const ShortStr& message) {
  ShortStr line = ShortStr::ofChar(kNoticeBullet) + " " + message;
  pc::crt::writeLn(line.view());
}

}  // namespace lx::velora
