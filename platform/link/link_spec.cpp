/*
 * Turns a link description such as "telnet-connect:HOST:PORT" into a LinkSpec. parseLinkSpec looks
 * the name up in a table, which gives the kind, the protocol and whether an argument may follow,
 * and parseArgument then reads the argument as that kind needs. A failure returns false with a
 * message in error.
 */
#include "platform/link/link_spec.h"

#include <charconv>
#include <climits>

namespace lx::pc {

namespace {

constexpr uint32_t kMaxPort = 65535;
// The limit keeps the cast to int in parseArgument in range.
constexpr uint32_t kMaxDescriptor = INT_MAX;

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// "HOST:PORT" (HOST may be a bracketed IPv6 address); without a colon the
// whole text is the port and the host is `defaultHost` (when there is one).
bool parseHostPort(std::string_view text, std::string_view defaultHost, uint32_t minPort,
                   HostPort& where, std::string& error) {
  // The last colon splits, since an IPv6 host has colons of its own: "[::1]:23" gives host "::1"
  // and port 23.
  size_t colon = text.rfind(':');
  std::string_view host = colon == std::string_view::npos ? defaultHost : text.substr(0, colon);
  std::string_view port = colon == std::string_view::npos ? text : text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  // The default host stands in only when there is no colon, so ":23" fails here even for a
  // listener.
  if (host.empty()) {
    error = "missing host in " + quoted(text);
    return false;
  }
  uint32_t number = 0;
  if (!parseDecimal(port, kMaxPort, number) || number < minPort) {
    error = "bad port " + quoted(port);
    return false;
  }
  where.host = std::string(host);
  where.port = static_cast<uint16_t>(number);
  return true;
}

enum class Argument : uint8_t { Required, None, Optional };

struct KindName {
  std::string_view name;
  LinkKind kind;
  LinkProtocol protocol;
  Argument argument;
};

constexpr KindName kKinds[] = {
    {"listen", LinkKind::Listen, LinkProtocol::Raw, Argument::Required},
    {"telnet-listen", LinkKind::Listen, LinkProtocol::Telnet, Argument::Required},
    {"connect", LinkKind::Connect, LinkProtocol::Raw, Argument::Required},
    {"telnet-connect", LinkKind::Connect, LinkProtocol::Telnet, Argument::Required},
    {"fd", LinkKind::Descriptor, LinkProtocol::Raw, Argument::Optional},
    {"telnet-fd", LinkKind::Descriptor, LinkProtocol::Telnet, Argument::Optional},
    {"stdio", LinkKind::Stdio, LinkProtocol::Raw, Argument::None},
    {"telnet-stdio", LinkKind::Stdio, LinkProtocol::Telnet, Argument::None},
    {"tty", LinkKind::Tty, LinkProtocol::Raw, Argument::Required},
    {"pty", LinkKind::Pty, LinkProtocol::Raw, Argument::None},
};

// The argument may be empty here, as in "tty:", because the caller checks only that a colon was
// there. Each kind that takes an argument refuses an empty one.
bool parseArgument(std::string_view argument, LinkSpec& spec, std::string& error) {
  uint32_t number = 0;
  switch (spec.kind) {
    case LinkKind::Listen:
      // Port 0 asks for any free port; the waiting line names the one taken.
      return parseHostPort(argument, kDefaultListenHost, 0, spec.address, error);
    case LinkKind::Connect:
      return parseHostPort(argument, {}, 1, spec.address, error);
    case LinkKind::Descriptor:
      if (!parseDecimal(argument, kMaxDescriptor, number)) {
        error = "bad descriptor " + quoted(argument);
        return false;
      }
      spec.fd = static_cast<int>(number);
      return true;
    case LinkKind::Tty:
      if (argument.empty()) {
        error = "missing device";
        return false;
      }
      spec.device = std::string(argument);
      return true;
    case LinkKind::Stdio:
    case LinkKind::Pty:
      break;
  }
  return true;
}

}  // namespace

// Takes digits only, the whole text and nothing above max: "23x" stops early and "-1" does not
// start, so both fail. On failure value keeps what it had.
bool parseDecimal(std::string_view text, uint32_t max, uint32_t& value) {
  if (text.empty()) return false;
  uint32_t number = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (ec != std::errc() || end != text.data() + text.size() || number > max) return false;
  value = number;
  return true;
}

bool parseLinkSpec(std::string_view text, LinkSpec& spec, std::string& error) {
  // The first colon ends the name, so "connect:host:23" leaves "host:23" as the argument. Without
  // a colon, substr takes the whole text as the name.
  size_t colon = text.find(':');
  std::string_view name = text.substr(0, colon);
  for (const KindName& k : kKinds) {
    if (k.name != name) continue;
    bool hasArgument = colon != std::string_view::npos;
    if (!hasArgument && k.argument == Argument::Required) {
      error = "link " + quoted(name) + " needs an argument";
      return false;
    }
    if (hasArgument && k.argument == Argument::None) {
      error = "link " + quoted(name) + " takes no argument";
      return false;
    }
    // Start from defaults so nothing from an earlier parse survives. From here on spec is changed
    // even if the argument turns out bad.
    spec = LinkSpec{};
    spec.kind = k.kind;
    spec.protocol = k.protocol;
    // Plain "fd" sets activated and leaves the descriptor at its default; "fd:5" clears activated
    // and stores 5.
    spec.activated = !hasArgument && k.kind == LinkKind::Descriptor;
    return !hasArgument || parseArgument(text.substr(colon + 1), spec, error);
  }
  error = "unknown link kind " + quoted(name);
  return false;
}

}  // namespace lx::pc
