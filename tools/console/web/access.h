// Who may use the web console: the token (printed at start or read from a
// file the sysop names) travels in the page address once and in a cookie
// after; WebSocket upgrades must come from the page's own origin. Pure
// string work, so each rule is tested on its own.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace lx::tools::console::web {

// Shorter tokens are refused: they could be guessed over the network.
constexpr size_t kMinTokenBytes = 16;
constexpr std::string_view kTokenParameter = "token";

// A new random token, as lower-case hex; empty when the system has no
// random source.
std::string newToken();

// The first line of the file, spaces trimmed. false with a sysop-facing
// error naming the file when it cannot be read or the token is too short.
bool readTokenFile(const std::string& path, std::string& token, std::string& error);

// Compares without leaking, through timing, how much of a guess was right.
bool sameToken(std::string_view given, std::string_view token);

// The cookie that carries the token; one name per port, so two consoles on
// one host do not overwrite each other's.
std::string cookieName(unsigned port);

// A request target's path (before "?") and one of its query parameters,
// %-decoded; nullopt when the parameter is missing.
std::string_view targetPath(std::string_view target);
std::optional<std::string> queryParameter(std::string_view target, std::string_view name);
// A cookie's value from a Cookie header; nullopt when it is not there.
std::optional<std::string> cookieValue(std::string_view header, std::string_view name);

// The token a request carries, in its address or its cookie.
bool requestHasToken(std::string_view target, std::string_view cookieHeader,
                     std::string_view cookie, std::string_view token);

// A browser's WebSocket upgrade is accepted only from a page served here:
// its Origin must be this server's own ("http://" + the Host it asked for).
// A missing Origin is refused too, as only browsers are clients.
bool originAllowed(std::string_view origin, std::string_view host);

}  // namespace lx::tools::console::web
