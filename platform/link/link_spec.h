// The LINK part of an LX_COM<n> setting, read apart from opening it:
//   listen:[ADDR:]PORT  telnet-listen:[ADDR:]PORT  connect:HOST:PORT
//   telnet-connect:HOST:PORT  fd:N  telnet-fd:N  stdio  telnet-stdio
//   tty:DEVICE  pty
// `fd` and `telnet-fd` without a number take the descriptor that socket
// activation passed (LISTEN_FDS and LISTEN_PID, see socket_activation.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/link/tcp_socket.h"

namespace lx::pc {

enum class LinkKind : uint8_t { Listen, Connect, Descriptor, Stdio, Tty, Pty };
enum class LinkProtocol : uint8_t { Raw, Telnet };
// What the caller's terminal reads and writes: the door's bytes as they are
// (a PC-font terminal), or UTF-8.
enum class Charset : uint8_t { Cp437, Utf8 };

struct LinkSpec {
  LinkKind kind = LinkKind::Stdio;
  LinkProtocol protocol = LinkProtocol::Raw;
  HostPort address;  // Listen, Connect
  int fd = -1;       // Descriptor
  // Descriptor: the number is socket activation's, found when the settings
  // are read.
  bool activated = false;
  std::string device;  // Tty
  Charset charset = Charset::Cp437;
};

constexpr std::string_view kDefaultListenHost = "127.0.0.1";

// False with a short message (without the variable's name) when malformed.
bool parseLinkSpec(std::string_view text, LinkSpec& spec, std::string& error);

// A decimal number of at most `max`, the whole text.
bool parseDecimal(std::string_view text, uint32_t max, uint32_t& value);

}  // namespace lx::pc
