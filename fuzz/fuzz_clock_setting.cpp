// LX_CLOCK as the sysop writes it. Properties: an accepted setting starts
// the clock at exactly the date and time written (read back through the DOS
// date and time), its rate is a positive finite number, and a clock running
// at that rate can be read without overflow.
#include <cmath>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/clock.h"

namespace {

using lx::fuzz::mustHold;

std::string dateTimeText(lx::pc::Clock& clock) {
  lx::pc::DosDate d = clock.date();
  lx::pc::DosTime t = clock.time();
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", unsigned{d.year},
                unsigned{d.month}, unsigned{d.day}, unsigned{t.hour}, unsigned{t.minute},
                unsigned{t.second});
  return text;
}

constexpr size_t kDateTimeLength = 19;  // YYYY-MM-DDTHH:MM:SS

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = lx::fuzz::asText(data, size);
  std::optional<lx::pc::ClockSetting> setting = lx::pc::parseClockSetting(text);
  if (!setting) return 0;
  mustHold(setting->rate > 0 && std::isfinite(setting->rate));
  mustHold(text.size() == kDateTimeLength || text[kDateTimeLength] == 'x');

  lx::pc::ManualClock start(setting->startMs);
  mustHold(dateTimeText(start) == text.substr(0, kDateTimeLength));
  mustHold(start.time().hundredths == 0);

  lx::pc::RealClock running(setting->startMs, setting->rate);
  mustHold(running.nowMs() >= setting->startMs);
  (void)running.date();
  (void)running.ticksSinceMidnight();
  return 0;
}
