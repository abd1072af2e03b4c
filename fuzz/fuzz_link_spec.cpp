// The LX_COM<n> settings as the sysop writes them. Properties: a setting
// that is accepted names a usable line (a port in range, a descriptor, a
// device), a chip base clear of the system board and video ports, an IRQ
// the serial cards may use; no two accepted chips share an address.
#include <fuzzer/FuzzedDataProvider.h>

#include <map>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/com/serial_settings.h"
#include "platform/link/link_spec.h"
#include "platform/serial/uart_regs.h"

namespace {

using namespace lx::pc;
using lx::fuzz::mustHold;

constexpr uint16_t kFirstFreePort = 0x100;  // below: the system board
constexpr uint16_t kVideoFirst = 0x3B0;
constexpr uint16_t kVideoLast = 0x3DF;
constexpr int kLowestSerialIrq = 3;
constexpr int kHighestIrq = 15;

void checkLink(const LinkSpec& spec) {
  switch (spec.kind) {
    case LinkKind::Listen:
      mustHold(!spec.address.host.empty());
      break;
    case LinkKind::Connect:
      mustHold(!spec.address.host.empty() && spec.address.port != 0);
      break;
    case LinkKind::Descriptor:
      mustHold(spec.activated ? spec.fd == -1 : spec.fd >= 0);
      break;
    case LinkKind::Tty:
      mustHold(!spec.device.empty());
      break;
    case LinkKind::Stdio:
    case LinkKind::Pty:
      break;
  }
}

void checkCom(const ComSetting& com) {
  checkLink(com.link);
  uint32_t last = com.base + uart::kRegisterCount - 1u;
  mustHold(com.base >= kFirstFreePort && last <= 0xFFFF);
  mustHold(last < kVideoFirst || com.base > kVideoLast);
  mustHold(com.irq >= kLowestSerialIrq && com.irq <= kHighestIrq);
}

void checkDecimal(std::string_view text, uint32_t max) {
  uint32_t value = 0;
  if (!parseDecimal(text, max, value)) return;
  mustHold(value <= max && !text.empty());
  for (char c : text) mustHold(c >= '0' && c <= '9');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  int comNumber = in.ConsumeIntegralInRange<int>(1, kComPortCount);
  uint32_t max = in.ConsumeIntegral<uint32_t>();
  std::string text = in.ConsumeRandomLengthString();

  checkDecimal(text, max);
  LinkSpec spec;
  std::string error;
  if (parseLinkSpec(text, spec, error)) checkLink(spec);
  ComSetting com;
  if (parseComSetting(comNumber, text, com, error)) checkCom(com);

  // The rest: one setting per line, LX_COM1.. in turn, then LX_FOSSIL and LX_PS2.
  std::map<std::string, std::string> environment;
  environment["LX_COM" + std::to_string(comNumber)] = text;
  for (int n = 1; n <= kComPortCount + 2 && in.remaining_bytes() > 0; ++n) {
    std::string name = n <= kComPortCount       ? comVariable(n)
                       : n == kComPortCount + 1 ? "LX_FOSSIL"
                                                : "LX_PS2";
    environment[name] = in.ConsumeRandomLengthString();
  }
  SerialSettings settings;
  auto lookup = [&](const std::string& name) {
    auto it = environment.find(name);
    return it == environment.end() ? std::string() : it->second;
  };
  if (readSerialSettings(lookup, settings, error)) {
    for (int a = 0; a < kComPortCount; ++a) {
      if (!settings.com[a]) continue;
      checkCom(*settings.com[a]);
      for (int b = 0; b < a; ++b) {
        if (!settings.com[b]) continue;
        int distance = settings.com[a]->base - settings.com[b]->base;
        mustHold(distance >= uart::kRegisterCount || -distance >= uart::kRegisterCount);
      }
    }
  } else {
    mustHold(!error.empty());
  }
  return 0;
}
