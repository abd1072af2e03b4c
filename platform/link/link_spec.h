// The LINK part of an LX_COM<n> setting, read apart from opening it:
//   listen:[ADDR:]PORT  telnet-listen:[ADDR:]PORT  connect:HOST:PORT
//   telnet-connect:HOST:PORT  fd:N  stdio  tty:DEVICE  pty
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/link/tcp_socket.h"

namespace lx::pc {

enum class LinkKind : uint8_t { Listen, Connect, Descriptor, Stdio, Tty, Pty };
enum class LinkProtocol : uint8_t { Raw, Telnet };

struct LinkSpec {
  LinkKind kind = LinkKind::Stdio;
  LinkProtocol protocol = LinkProtocol::Raw;
  HostPort address;    // Listen, Connect
  int fd = -1;         // Descriptor
  std::string device;  // Tty
};

constexpr std::string_view kDefaultListenHost = "127.0.0.1";

// False with a short message (without the variable's name) when malformed.
bool parseLinkSpec(std::string_view text, LinkSpec& spec, std::string& error);

// A decimal number of at most `max`, the whole text.
bool parseDecimal(std::string_view text, uint32_t max, uint32_t& value);

}  // namespace lx::pc
