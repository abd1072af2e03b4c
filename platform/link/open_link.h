// Opens the link an LX_COM<n> setting names. Listen links wait here for
// their caller, telling the sysop so; a connect that fails is an error.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/link/fd_link.h"
#include "platform/link/link_spec.h"

namespace lx::pc {

struct LinkOpenHooks {
  // Lines for the sysop's screen ("COM1: waiting for a caller on ...").
  std::function<void(const std::string&)> notice;
  // The same lines where a script reads them, for those a script needs as
  // soon as they exist: the address a listening link took, a pty's path.
  std::function<void(const std::string&)> announce;
  // Asked several times a second while waiting for a caller; false gives up.
  std::function<bool()> keepWaiting;
};

constexpr int kConnectTimeoutMs = 10000;

// `portName` ("COM1") starts every notice. nullptr with a message (without
// the variable's name) when the link cannot be had.
std::unique_ptr<FdLink> openLink(const LinkSpec& spec, const std::string& portName,
                                 const LinkOpenHooks& hooks, std::string& error);

}  // namespace lx::pc
