/*
 * Turns the LX_ settings, fetched by name through a lookup function, into a SerialSettings value.
 * Each COM value is split at commas into a link and its options, and the parsers below return
 * false with a message that readSerialSettings() prefixes with the variable's name. Once all ports
 * are read, their addresses are compared with each other, and the FOSSIL and PS/2 settings follow.
 * Results are built in local copies and handed over only on success, so a failed read leaves the
 * caller's settings as they were.
 */
#include "platform/com/serial_settings.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <vector>

#include "platform/link/socket_activation.h"
#include "platform/serial/uart_regs.h"

namespace lx::pc {

namespace {

constexpr std::string_view kFossilVariable = "LX_FOSSIL";
constexpr std::string_view kPs2Variable = "LX_PS2";
constexpr std::string_view kFossilOn = "on";
constexpr std::string_view kFossilOff = "off";
constexpr std::string_view kPs2On = "1";

struct CharsetName {
  std::string_view name;
  Charset charset;
};
constexpr CharsetName kCharsetNames[] = {{"cp437", Charset::Cp437}, {"utf8", Charset::Utf8}};

struct UartName {
  std::string_view name;
  UartType type;
};
constexpr UartName kUartNames[] = {
    {"8250B", UartType::Uart8250B},
    {"16450", UartType::Uart16450},
    {"16550", UartType::Uart16550},
    {"16550A", UartType::Uart16550A},
};

// Ports a serial chip may not take: the system board's (PIC, timer,
// keyboard, DMA, ...) and the video adapters'.
struct PortRange {
  uint16_t first, last;
};
constexpr PortRange kReservedPorts[] = {{0x0000, 0x00FF}, {0x03B0, 0x03DF}};
// The last base whose whole register block still fits below 10000h; a block of 8, for instance,
// could start no higher than FFF8h.
constexpr uint16_t kHighestBase = 0xFFFF - (uart::kRegisterCount - 1);

// IRQ 0 (timer), 1 (keyboard) and 2 (the cascade) belong to the system board.
constexpr int kLowestIrq = 3;
constexpr int kHighestIrq = 15;

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII letters only, so the result does not depend on the process locale.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool overlaps(uint16_t base, const PortRange& r) {
  // Kept in 32 bits, since a 16-bit sum could wrap to a small number near the top of the port
  // range and hide an overlap. Both ends are inclusive: a block ending at 03AFh is clear of a
  // range starting at 03B0h.
  uint32_t last = base + uart::kRegisterCount - 1u;
  return base <= r.last && last >= r.first;
}

// Hexadecimal, optionally written 0x3F8 or 3F8h.
bool parseHex(std::string_view text, uint32_t& value) {
  // from_chars does not accept a 0x prefix itself, so it is cut off first. A bare "0x" is too
  // short to be cut and fails below at the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) text.remove_suffix(1);
  // Catches an empty value and a lone "h", which the suffix step has just emptied.
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // from_chars stops at the first character that is no digit, so "3G8" would pass as 3 without the
  // test that all the text was used. A number too big for 32 bits fails through ec.
  return ec == std::errc() && end == text.data() + text.size();
}

bool parseUartType(std::string_view text, UartType& type) {
  for (const UartName& u : kUartNames) {
    if (equalsIgnoringCase(u.name, text)) {
      type = u.type;
      return true;
    }
  }
  return false;
}

bool parseCharset(std::string_view text, Charset& charset, std::string& error) {
  for (const CharsetName& c : kCharsetNames) {
    if (equalsIgnoringCase(c.name, text)) {
      charset = c.charset;
      return true;
    }
  }
  error = "unknown charset " + quoted(text) + " (cp437 or utf8)";
  return false;
}

bool parseBase(std::string_view text, uint16_t& base, std::string& error) {
  uint32_t value = 0;
  bool ok = parseHex(text, value) && value > 0 && value <= kHighestBase;
  // The cast to 16 bits is harmless: once `ok` is false, as for a value above kHighestBase,
  // overlaps() is no longer called. "60h" passes the range test but is refused here, as it lies in
  // 0000h to 00FFh.
  for (const PortRange& r : kReservedPorts) ok = ok && !overlaps(static_cast<uint16_t>(value), r);
  if (!ok) {
    error = "bad base address " + quoted(text);
    return false;
  }
  base = static_cast<uint16_t>(value);
  return true;
}

bool parseIrq(std::string_view text, int& irq, std::string& error) {
  uint32_t value = 0;
  // Accepts 3 to 15; `irq` keeps its old value on failure.
  if (!parseDecimal(text, kHighestIrq, value) || value < kLowestIrq) {
    error = "bad IRQ " + quoted(text);
    return false;
  }
  irq = static_cast<int>(value);
  return true;
}

bool parseOption(std::string_view option, ComSetting& setting, std::string& error) {
  size_t equals = option.find('=');
  std::string_view key = option.substr(0, equals);
  // An option without "=" becomes a key with an empty value, so a bare "uart" is reported as an
  // unknown UART type and a bare "base" as a bad address. Keys must be in lower case, while UART
  // and charset names may be in either.
  std::string_view value = equals == std::string_view::npos ? "" : option.substr(equals + 1);
  if (key == "uart") {
    if (parseUartType(value, setting.uart)) return true;
    error = "unknown UART type " + quoted(value);
    return false;
  }
  if (key == "base") return parseBase(value, setting.base, error);
  if (key == "irq") return parseIrq(value, setting.irq, error);
  if (key == "charset") return parseCharset(value, setting.link.charset, error);
  error = "unknown option " + quoted(option);
  return false;
}

// Unset is on: a BBS machine of the time had its FOSSIL driver loaded.
bool parseFossil(std::string_view value, bool& fossil, std::string& error) {
  if (value.empty() || equalsIgnoringCase(value, kFossilOn)) {
    fossil = true;
  } else if (equalsIgnoringCase(value, kFossilOff)) {
    fossil = false;
  } else {
    error = std::string(kFossilVariable) + "=" + std::string(value) +
            ": expected on (a FOSSIL driver is resident) or off (none is)";
    return false;
  }
  return true;
}

// Gives at least one part, even for empty text, which lets parseComSetting() use parts[0]
// untested. Empty parts are kept: "a,,b" gives three, and parseOption() refuses the empty one. The
// parts are views into `text` and must not outlive it.
std::vector<std::string_view> splitCommas(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    size_t comma = text.find(',');
    parts.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return parts;
    text.remove_prefix(comma + 1);
  }
}

// Two chips may share an IRQ (as COM1 and COM3 do) but not an address.
bool checkAddresses(const SerialSettings& settings, std::string& error) {
  for (int a = 0; a < kComPortCount; ++a) {
    // Taking b below a compares each pair once and puts the blame on the higher port: if COM1 and
    // COM2 both have base 3F8h, the message is for LX_COM2.
    for (int b = 0; b < a; ++b) {
      if (!settings.com[a] || !settings.com[b]) continue;
      uint16_t baseA = settings.com[a]->base;
      if (overlaps(baseA,
                   {settings.com[b]->base,
                    static_cast<uint16_t>(settings.com[b]->base + uart::kRegisterCount - 1)})) {
        error = comVariable(a + 1) + ": base address overlaps COM" + std::to_string(b + 1) + "'s";
        return false;
      }
    }
  }
  return true;
}

}  // namespace

std::string comVariable(int comNumber) {
  return "LX_COM" + std::to_string(comNumber);
}

std::string environmentSetting(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // getenv returns null for an unset variable, from which no string may be built. Unset and empty
  // thus look the same to the callers.
  return value ? value : "";
}

bool parseComSetting(int comNumber, std::string_view text, ComSetting& setting,
                     std::string& error) {
  std::vector<std::string_view> parts = splitCommas(text);
  ComSetting parsed;
  // `comNumber` indexes the table directly, so the caller must keep it within 1..8. The standard
  // address and IRQ are put in first so that options can replace them; when an option is repeated,
  // the last one wins.
  const uart::ComPortAddress& standard = uart::kStandardComPorts[comNumber - 1];
  parsed.base = standard.base;
  parsed.irq = standard.irq;
  if (!parseLinkSpec(parts[0], parsed.link, error)) return false;
  for (size_t i = 1; i < parts.size(); ++i) {
    if (!parseOption(parts[i], parsed, error)) return false;
  }
  setting = parsed;
  return true;
}

bool readSerialSettings(const SettingLookup& lookup, SerialSettings& settings, std::string& error) {
  return readSerialSettings(lookup, static_cast<long>(::getpid()), settings, error);
}

bool readSerialSettings(const SettingLookup& lookup, long pid, SerialSettings& settings,
                        std::string& error) {
  SerialSettings parsed;
  for (int n = 1; n <= kComPortCount; ++n) {
    std::string value = lookup(comVariable(n));
    // A port without a setting stays empty in the result, and checkAddresses() passes over it.
    if (value.empty()) continue;
    ComSetting com;
    std::string why;
    bool ok = parseComSetting(n, value, com, why);
    // The text only says that the link is socket-activated; its descriptor depends on the process,
    // so it is looked up here. A failure is reported like a malformed value.
    if (ok && com.link.activated) ok = activatedDescriptor(lookup, pid, com.link.fd, why);
    if (!ok) {
      error = comVariable(n) + ": " + why;
      return false;
    }
    parsed.com[n - 1] = com;
  }
  // Has to wait until all ports are read, because an overlap may involve any two of them.
  if (!checkAddresses(parsed, error)) return false;
  if (!parseFossil(lookup(std::string(kFossilVariable)), parsed.fossil, error)) return false;
  // Just the exact text "1" turns this on. Any other value counts as off without an error, unlike
  // LX_FOSSIL, where an unknown word fails the read.
  parsed.ps2 = lookup(std::string(kPs2Variable)) == kPs2On;
  settings = parsed;
  return true;
}

}  // namespace lx::pc
